#!/usr/bin/env python3
"""The parts of scripts/run-medium that read and write files (not run by itself).

  run-medium.py plan DISK PREDICTION_JSON PLAN_FILE
      Prints mediacheck's prediction of the run and writes what the run
      needs to PLAN_FILE, NUL-separated: LC_ALL, the launcher's Windows path,
      its folder, the command line. Exit status 2 (with the reason) when the
      run cannot be made as asked.
  run-medium.py place DISK PLAN_FILE PREFIX WORK STUB32 STUB64
      Puts a view of DISK where the launcher's path says, in the prefix: a
      folder of links to the disk's own files, in which every installer that
      is a program (install/win32/setup.exe, install/win64/setup.exe) is the
      stub installer of its machine, which records how it was started.
      The disk itself is never written. What was made is noted in WORK, and
      removed by the next place or by clear.
  run-medium.py clear PREFIX WORK
  run-medium.py report PREDICTION_JSON RUN_FOLDER RECORD_FILE GATE_JSON
      Prints what happened and compares it with the prediction, and the
      gate's verdict on the disk beside it: exit status 0 when they agree
      and the gate passes, 1 when they differ, 4 when the gate fails, 5 both.
  run-medium.py gate GATE_JSON WINDOWS_FILE
      Reads the gate's report of the disk (mediacheck --strict --json, on
      the Windows the disk's platform allows): writes those Windows to
      WINDOWS_FILE, one a line, and prints the disk number the gate must
      expect when the disk is a later one of its set (nothing for disk 1).
  run-medium.py siblings GATE_JSON DISK MEDIACHECK
      Prints the disks of DISK's set that lie beside it in its parent folder
      (DISK among them), one a line in the order of their numbers: those
      whose manifest (SHA256SUMS, as mediakit writes it) names the layout
      DISK's does, as the gate's report of DISK read it. Nothing when DISK
      has no manifest, is a set's only disk, or lies alone.
  run-medium.py cdrom PREFIX WORK LETTER IMAGE
      Makes the drive LETTER of the prefix read the disc image IMAGE, as Wine
      reads a CD-ROM drive: its device (the "d::" link) is the image; the
      drive type is set in the registry by the caller. Noted in WORK, and
      removed by the next place or by clear.

Every text here comes from the command line or the disk: it is only ever
compared, written to files or printed, never handed to a shell.
"""
import json
import os
import re
import shutil
import subprocess
import sys

# The Unix locale whose LC_ALL makes Wine give a Windows language, for each
# language mediacheck knows by a tag. English is C.UTF-8: it exists on every
# machine, and a folder with letters beyond ASCII can be named through it.
LOCALES = {
    0x0409: 'C.UTF-8', 0x0809: 'en_GB.UTF-8', 0x0C09: 'en_AU.UTF-8', 0x1009: 'en_CA.UTF-8',
    0x0407: 'de_DE.UTF-8', 0x0807: 'de_CH.UTF-8', 0x0C07: 'de_AT.UTF-8', 0x1007: 'de_LU.UTF-8',
    0x0C0A: 'es_ES.UTF-8', 0x080A: 'es_MX.UTF-8',
    0x040C: 'fr_FR.UTF-8', 0x080C: 'fr_BE.UTF-8', 0x0C0C: 'fr_CA.UTF-8', 0x100C: 'fr_CH.UTF-8',
    0x0410: 'it_IT.UTF-8', 0x0810: 'it_CH.UTF-8',
    0x0411: 'ja_JP.UTF-8', 0x0412: 'ko_KR.UTF-8',
    0x0416: 'pt_BR.UTF-8', 0x0816: 'pt_PT.UTF-8',
    0x0804: 'zh_CN.UTF-8', 0x0404: 'zh_TW.UTF-8', 0x0C04: 'zh_HK.UTF-8',
    0x0413: 'nl_NL.UTF-8', 0x0813: 'nl_BE.UTF-8',
    0x041D: 'sv_SE.UTF-8', 0x0406: 'da_DK.UTF-8', 0x0414: 'nb_NO.UTF-8', 0x040B: 'fi_FI.UTF-8',
    0x0415: 'pl_PL.UTF-8', 0x0405: 'cs_CZ.UTF-8', 0x041B: 'sk_SK.UTF-8', 0x040E: 'hu_HU.UTF-8',
    0x0418: 'ro_RO.UTF-8', 0x0424: 'sl_SI.UTF-8', 0x041A: 'hr_HR.UTF-8',
    0x0419: 'ru_RU.UTF-8', 0x0422: 'uk_UA.UTF-8', 0x0402: 'bg_BG.UTF-8',
    0x0408: 'el_GR.UTF-8', 0x041F: 'tr_TR.UTF-8', 0x040D: 'he_IL.UTF-8', 0x0401: 'ar_SA.UTF-8',
    0x041E: 'th_TH.UTF-8', 0x042A: 'vi_VN.UTF-8',
    0x0425: 'et_EE.UTF-8', 0x0426: 'lv_LV.UTF-8', 0x0427: 'lt_LT.UTF-8',
}

# The exit code of an installer that could not be started.
START_FAILED = 0xE0070004

# Characters no Windows file name holds.
FORBIDDEN = re.compile(r'[<>:"|?*\x00-\x1f]')


def refuse(text):
    print('run-medium: ' + text, file=sys.stderr)
    sys.exit(2)


def read_plan(path):
    with open(path, 'rb') as file:
        locale, launcher, folder, command_line = file.read().decode('utf-8').split('\0')
    return locale, launcher, folder, command_line


def single(path):
    """A Windows path as a person reads it: runs of separators as one (a
    UNC path keeps its leading pair). The launcher passes its folder's
    separators doubled; Windows reads them as one."""
    head = '\\\\' if path.startswith('\\\\') else ''
    return head + re.sub(r'[\\/]+', lambda m: '\\', path[len(head):])


def the_case(prediction):
    cases = prediction.get('cases') or []
    if len(cases) != 1:
        refuse('mediacheck predicted %d runs where one was asked' % len(cases))
    return cases[0]


def hex32(value):
    return '0x%08X' % (value & 0xFFFFFFFF)


def folded(path):
    """A Windows path as Windows reads it: slashes as backslashes, runs of
    separators as one, letter case ignored."""
    return re.sub(r'[\\/]+', '\\\\', path).lower()


def shown(text):
    """A text on one line in brackets (spaces at its ends show), with its
    line ends and other control characters escaped."""
    def escaped(match):
        c = match.group(0)
        return {'\r': '\\r', '\n': '\\n', '\t': '\\t'}.get(c, '\\x%02x' % ord(c))
    return '[' + re.sub(r'[\x00-\x1f\x7f]', escaped, text) + ']'


def print_outcome(title, exit_code, box, program, command_line, output):
    if title:
        print(title)
    print('  exit code        ' + (hex32(exit_code) if exit_code is not None else '(none: the launcher did not end)'))
    if box is None:
        print('  message box      none')
    else:
        print('  message box      "%s"' % box[0])
        for line in box[1].split('\n'):
            print('                   | ' + line)
    if program is None:
        print('  installer        nothing started')
    else:
        print('  installer        ' + program)
        print('  its command line ' + shown(command_line))
    print('  standard output  ' + (shown(output) if output else '(nothing)'))


def plan(disk, json_path, plan_path):
    with open(json_path, encoding='utf-8') as file:
        prediction = json.load(file)
    case = the_case(prediction)
    lang_id = prediction['langId']
    locale = LOCALES.get(lang_id)
    if locale is None:
        refuse('no Unix locale is known here for the Windows language 0x%04X, so Wine cannot be asked '
               'for it; the languages run-medium runs: %s' % (lang_id, ' '.join('0x%04X' % i for i in LOCALES)))
    launcher = prediction['launcherPath']
    check_launcher_path(disk, launcher, locale)
    box = case.get('messageBox')
    child = case.get('child')
    started = case.get('installerStarted')
    print('mediacheck predicts (%d-bit Windows, language 0x%04X, %s)' % (case['windows'], lang_id,
                                                                       prediction.get('encoding', '')))
    print('  command line     ' + shown(prediction['commandLine']))
    print_outcome('', case['exitCode'], (box['title'], box['text']) if box else None,
                  single(child['path']) if started and child else None,
                  child['commandLine'] if started and child else None,
                  case.get('standardOutput', ''))
    # The launcher's folder: its path less the last name.
    folder = re.sub(r'[\\/][^\\/]*$', '', launcher)
    with open(plan_path, 'wb') as file:
        file.write('\0'.join([locale, launcher, folder, prediction['commandLine']]).encode('utf-8'))


def locale_exists(locale):
    if locale.startswith('C.'):
        return True
    wanted = locale.lower().replace('-', '')
    listed = subprocess.run(['locale', '-a'], capture_output=True, text=True, check=False).stdout.split()
    return any(name.lower().replace('-', '') == wanted for name in listed)


def pe_machine(path):
    """'i386' or 'amd64' for a Windows program (an executable image, not a
    DLL) of that machine; None for anything else."""
    try:
        with open(path, 'rb') as file:
            head = file.read(64)
            if len(head) < 64 or head[:2] != b'MZ':
                return None
            file.seek(int.from_bytes(head[60:64], 'little'))
            header = file.read(24)
    except OSError:
        return None
    if len(header) < 24 or header[:4] != b'PE\0\0':
        return None
    machine = int.from_bytes(header[4:6], 'little')
    characteristics = int.from_bytes(header[22:24], 'little')
    if not characteristics & 0x0002 or characteristics & 0x2000:  # executable image; a DLL
        return None
    return {0x014C: 'i386', 0x8664: 'amd64'}.get(machine)


def mirror(source, target, depth, stubs):
    """target as a folder of links to source's entries; install\\win32 and
    install\\win64 as folders of their own, their setup.exe the stub."""
    os.mkdir(target)
    for name in sorted(os.listdir(source)):
        entry = os.path.join(source, name)
        here = os.path.join(target, name)
        key = name.lower()
        if os.path.isdir(entry) and ((depth == 0 and key == 'install') or (depth == 1 and key in ('win32', 'win64'))):
            mirror(entry, here, depth + 1, stubs)
        elif depth == 2 and key == 'setup.exe' and os.path.isfile(entry) and pe_machine(entry) in stubs:
            shutil.copyfile(stubs[pe_machine(entry)], here)
        else:
            os.symlink(os.path.abspath(entry), here)


def entry_named(folder, name):
    """The entry of folder that Windows would take for name (letter case
    ignored); None when there is none."""
    try:
        names = os.listdir(folder)
    except OSError:
        return None
    for candidate in sorted(names):
        if candidate.lower() == name.lower():
            return candidate
    return None


def clear(prefix, work):
    made = os.path.join(work, 'made')
    if os.path.exists(made):
        with open(made, 'rb') as file:
            for path in file.read().decode('utf-8').split('\0'):
                if os.path.islink(path):
                    os.unlink(path)
                elif os.path.isdir(path):
                    shutil.rmtree(path)
        os.unlink(made)


def check_launcher_path(disk, launcher, locale):
    """Refuses a launcher path the run cannot be given."""
    parts = [part for part in re.split(r'[\\/]', launcher) if part]
    if not re.match(r'^[A-Za-z]:[\\/]', launcher):
        refuse('--launcher-path must be a full path on a drive, such as D:\\setup.exe or '
               'C:\\Users\\Jane Doe\\disk2\\setup.exe: %s' % launcher)
    letter = launcher[0].lower()
    names = parts[1:]
    if not names or launcher[-1] in '\\/':
        refuse('--launcher-path names no file: %s' % launcher)
    for name in names:
        if name in ('.', '..') or FORBIDDEN.search(name) or name[-1] in ' .':
            refuse('--launcher-path holds a name Windows cannot hold (%s): %s' % (shown(name), launcher))
    if letter == 'z':
        refuse('Z: is the drive through which Wine reaches this machine\'s files: give the launcher another drive')
    if letter == 'c' and len(names) == 1:
        refuse('the root of C: holds the Windows folder: give the launcher a folder of its own on C: '
               '(C:\\Install\\setup.exe) or another drive (D:\\setup.exe)')
    if any(ord(c) > 0x7F for c in launcher) and not locale_exists(locale):
        refuse('Wine names the folders of %s through the Unix locale %s, which this machine does not have: '
               'generate it (add "%s UTF-8" to /etc/locale.gen and run locale-gen)' % (launcher, locale, locale))
    launcher_name = entry_named(disk, names[-1])
    if launcher_name is None or not os.path.isfile(os.path.join(disk, launcher_name)):
        refuse('%s holds no file %s to run (the name --launcher-path ends with)' % (disk, names[-1]))
    return letter, names


def place(disk, plan_path, prefix, work, stub32, stub64):
    clear(prefix, work)
    locale, launcher, folder, _ = read_plan(plan_path)
    letter, names = check_launcher_path(disk, launcher, locale)
    made = []

    def note(path):  # written at once: a run stopped half-way is cleared by the next
        made.append(path)
        with open(os.path.join(work, 'made'), 'wb') as file:
            file.write('\0'.join(made).encode('utf-8'))

    if letter == 'c':
        root = os.path.join(prefix, 'drive_c')
    else:
        root = os.path.join(work, 'drive-' + letter)
        shutil.rmtree(root, ignore_errors=True)
        note(root)
        os.makedirs(root)
        link = os.path.join(prefix, 'dosdevices', letter + ':')
        if os.path.lexists(link):
            os.unlink(link)
        note(link)
        os.symlink(root, link)
    stubs = {'i386': stub32, 'amd64': stub64}
    if len(names) == 1:
        # The disk at the drive's root: the drive is the view.
        os.rmdir(root)
        mirror(disk, root, 0, stubs)
        return
    # The folders above the disk: those the prefix has, as it spells them;
    # the others made, and the first of them removed again after the run.
    here = root
    for name in names[:-2]:
        existing = entry_named(here, name)
        if existing is None:
            existing = name
            if letter == 'c' and not made:
                note(os.path.join(here, name))
            os.mkdir(os.path.join(here, name))
        elif not os.path.isdir(os.path.join(here, existing)):
            refuse('%s is a file of the Windows prefix, not a folder: give the launcher another path' % existing)
        here = os.path.join(here, existing)
    if entry_named(here, names[-2]) is not None:
        refuse('%s is already in the Windows prefix: give the launcher a folder of its own' % folder)
    if letter == 'c' and not made:
        note(os.path.join(here, names[-2]))
    mirror(disk, os.path.join(here, names[-2]), 0, stubs)


def compared_text(text, case):
    """What of a box's text the run and the prediction must share. Letter
    case is not compared: a path in the text is spelled as the folders on
    the disk are, and the prefix spells its own (C:\\users). Nor is the
    system's reason in the box of an installer that could not be started:
    Wine words it its own way ("File not found." where Windows says "The
    system cannot find the file specified.")."""
    if case['exitCode'] & 0xFFFFFFFF == START_FAILED:
        text = '\n'.join(text.split('\n')[:2])
    return text.casefold()


def gate(gate_path, windows_path):
    with open(gate_path, encoding='utf-8') as file:
        verdict = json.load(file)
    with open(windows_path, 'w') as file:
        file.write(''.join('%d\n' % bits for bits in verdict['windows']['asked']))
    if not verdict.get('firstDisk', True) and re.fullmatch(r'[1-9][0-9]?', verdict.get('diskNumber') or ''):
        print(verdict['diskNumber'])
    return 0


def manifest_header(path):
    """(layout, disk) of a manifest file's header; None when it has none."""
    layout = disk = None
    try:
        with open(path, 'rb') as file:
            for raw in file.read(1 << 20).split(b'\n'):
                line = raw.rstrip(b'\r').decode('utf-8', errors='replace')
                if not line.startswith('#'):
                    break
                match = re.fullmatch(r'# layout: ([0-9a-f]{32})', line) or None
                layout = match.group(1) if match else layout
                match = re.fullmatch(r'# disk: ([1-9][0-9]?) of [1-9][0-9]?', line)
                disk = int(match.group(1)) if match else disk
    except OSError:
        return None
    return (layout, disk) if layout and disk else None


def siblings(gate_path, disk, mediacheck):
    with open(gate_path, encoding='utf-8') as file:
        manifest = json.load(file).get('manifest')
    if not manifest or not manifest.get('readable') or (manifest.get('disks') or 1) < 2:
        return 0
    layout = manifest['layout']
    # Named as the disk was: the gate's report names them so.
    parent = os.path.dirname(disk.rstrip('/'))
    found = {}
    for name in sorted(os.listdir(parent or '.')):
        path = os.path.join(parent, name)
        if os.path.islink(path):
            continue
        header = None
        if os.path.isdir(path):
            header = manifest_header(os.path.join(path, 'SHA256SUMS'))
        elif os.path.isfile(path) and name.lower().endswith('.iso'):
            # An image's manifest is read by mediacheck, which reads images.
            done = subprocess.run([mediacheck, '--json', path], capture_output=True, check=False)
            try:
                read = json.loads(done.stdout.decode('utf-8')).get('manifest') or {}
                if read.get('readable'):
                    header = (read['layout'], read['disk'])
            except ValueError:
                header = None
        if header and header[0] == layout and header[1] not in found:
            found[header[1]] = path
    if len(found) < 2:
        return 0
    for number in sorted(found):
        print(found[number])
    return 0


def gate_line(gate_path):
    """The gate's verdict on the disk (or its set), and whether it passes."""
    with open(gate_path, encoding='utf-8') as file:
        report = json.load(file)
    verdict = report['verdict']
    on = ' on the set of %d disks beside it' % len(report['disks']) if 'disks' in report else ''
    return 'Gate: %s (mediacheck --strict%s)' % (verdict['reason'], on), verdict['ok']


def cdrom(prefix, work, letter, image):
    made_path = os.path.join(work, 'made')
    made = []
    if os.path.exists(made_path):
        with open(made_path, 'rb') as file:
            made = [path for path in file.read().decode('utf-8').split('\0') if path]
    device = os.path.join(prefix, 'dosdevices', letter.lower() + '::')
    if os.path.lexists(device):
        os.unlink(device)
    made.append(device)
    with open(made_path, 'wb') as file:
        file.write('\0'.join(made).encode('utf-8'))
    os.symlink(os.path.abspath(image), device)
    return 0


def report(json_path, run_folder, record_path, gate_path):
    with open(json_path, encoding='utf-8') as file:
        prediction = json.load(file)
    case = the_case(prediction)

    def read(path):
        try:
            with open(path, 'rb') as file:
                return file.read()
        except OSError:
            return b''

    result = dict(line.split(' ', 1) for line in read(os.path.join(run_folder, 'result.txt')).decode(
        'latin-1').splitlines() if ' ' in line)
    code_page = int(result.get('codePage', '1252'))
    encoding = 'cp%d' % code_page

    def text(hex_text):
        return bytes.fromhex(hex_text).decode(encoding, errors='replace')

    status = result.get('status')
    # A run that was not made as asked compares nothing.
    if status is None or status == 'not-started':
        print('run-medium: the launcher could not be started under Wine (%s); see %s' % (
            'error %s' % result['error'] if status else 'the runner wrote no result', run_folder), file=sys.stderr)
        return 2
    asked = prediction['langId']
    given = int(result.get('langId', '0'), 16)
    if given != asked:
        print('run-medium: Wine gave the run the language 0x%04X where 0x%04X was asked: its Unix locale '
              'does not make that language' % (given, asked), file=sys.stderr)
        return 2
    exit_code = int(result['exitCode'], 16) if status == 'ended' else None
    boxes = [line.split(' ') for line in read(os.path.join(run_folder, 'boxes.txt')).decode('ascii').splitlines()
             if line]
    boxes = [(text(title), text(body)) for body, title in boxes]
    records = [line.split(' ') for line in read(record_path).decode('ascii').splitlines() if line]
    records = [(text(module), text(command_line)) for command_line, module, _ in records]
    output = read(os.path.join(run_folder, 'stdout.bin')).decode(encoding, errors='replace')

    print()
    if status != 'ended':
        print('The launcher had not ended after the time allowed: it was ended, with all it started.')
    print_outcome('What happened (Wine %s, language 0x%s, code page %d)' % (
                  '10', result.get('langId', '?').upper(), code_page),
                  exit_code, boxes[0] if boxes else None,
                  records[0][0] if records else None, records[0][1] if records else None, output)
    for box in boxes[1:]:
        print('  and a message box "%s": %s' % (box[0], shown(box[1])))
    for module, command_line in records[1:]:
        print('  and an installer  %s, command line %s' % (module, shown(command_line)))

    differences = []
    if exit_code is None or exit_code != case['exitCode'] & 0xFFFFFFFF:
        differences.append('exit code: predicted %s, happened %s' % (
            hex32(case['exitCode']), hex32(exit_code) if exit_code is not None else 'none'))
    box = case.get('messageBox')
    predicted_boxes = [(box['title'], box['text'])] if box else []
    if [b[0] for b in boxes] != [b[0] for b in predicted_boxes]:
        differences.append('message box: predicted %s, happened %s' % (
            ' '.join('"%s"' % b[0] for b in predicted_boxes) or 'none', ' '.join('"%s"' % b[0] for b in boxes) or 'none'))
    elif boxes and compared_text(boxes[0][1], case) != compared_text(predicted_boxes[0][1], case):
        differences.append('the text of the box "%s": predicted %s, happened %s' % (
            boxes[0][0], shown(predicted_boxes[0][1]), shown(boxes[0][1])))
    child = case.get('child') if case.get('installerStarted') else None
    if not child:
        if records:
            differences.append('installer: predicted nothing started, happened %s' % records[0][0])
    elif len(records) != 1:
        differences.append('installer: predicted %s started once, happened %s' % (
            single(child['path']), 'nothing started' if not records else '%d starts' % len(records)))
    else:
        if folded(records[0][0]) != folded(child['path']):
            differences.append('installer: predicted %s, happened %s' % (single(child['path']), records[0][0]))
        if records[0][1] != child['commandLine']:
            differences.append('the installer\'s command line: predicted %s, happened %s' % (
                shown(child['commandLine']), shown(records[0][1])))
    # Standard output is in text mode: a line feed arrives as CR LF.
    predicted_output = case.get('standardOutput', '')
    if output.replace('\r\n', '\n') != predicted_output:
        differences.append('standard output: predicted %s, happened %s' % (shown(predicted_output), shown(output)))

    print()
    line, passes = gate_line(gate_path)
    status = 0 if passes else 4
    if not differences:
        print('Result: AGREE: the launcher did what mediacheck predicted.')
    else:
        print('Result: DIFFER: %s%s.' % (differences[0], ' (and %d more: %s)' % (
            len(differences) - 1, '; '.join(differences[1:])) if len(differences) > 1 else ''))
        status |= 1
    print(line)
    return status


def main(arguments):
    command = arguments[0] if arguments else ''
    if command in ('-h', '--help'):
        print(__doc__.strip())
        return 0
    if command == 'plan' and len(arguments) == 4:
        plan(*arguments[1:])
        return 0
    if command == 'place' and len(arguments) == 7:
        place(*arguments[1:])
        return 0
    if command == 'clear' and len(arguments) == 3:
        clear(*arguments[1:])
        return 0
    if command == 'report' and len(arguments) == 5:
        return report(*arguments[1:])
    if command == 'gate' and len(arguments) == 3:
        return gate(*arguments[1:])
    if command == 'siblings' and len(arguments) == 4:
        return siblings(*arguments[1:])
    if command == 'cdrom' and len(arguments) == 5:
        return cdrom(*arguments[1:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
