#!/usr/bin/env python3
"""How scripts/run-medium compares a run with mediacheck's prediction: a table
of runs, each one way off the prediction (or off only where Wine words or
spells things its own way), and the status and first difference each gives;
and a table of folders beside a disk, and the disks of its set the gate
judges together.

  report_test.py CHECKOUT
"""
import contextlib
import io
import json
import os
import runpy
import sys
import tempfile
import types

# run-medium's helper, loaded as a module (its main part does not run).
run_medium = types.SimpleNamespace(**runpy.run_path(os.path.join(sys.argv[1], 'scripts', 'run-medium.py')))

COMMAND_LINE = '  -J -mx512m -XX:MaxPermSize=512m -Dtamvex.installer.appendjre=true '
START_FAILED = 'ERROR: The installer could not be started.\nD:\\install\\win32\\setup.exe\n'


def started(exit_code=0):
    return {'exitCode': exit_code, 'installerStarted': True, 'messageBox': None, 'standardOutput': '\nWAIT_OBJECT_0\n',
            'child': {'path': 'D:\\\\install\\\\win32\\\\setup.exe', 'commandLine': COMMAND_LINE}}


def boxed(exit_code, title, text):
    return {'exitCode': exit_code, 'installerStarted': False, 'messageBox': {'title': title, 'text': text},
            'standardOutput': '', 'child': None}


def hexed(text, code_page='cp1252'):
    return text.encode(code_page).hex()


RAN = {'status': 'ended', 'exitCode': '00000000', 'langId': '0409', 'codePage': '1252'}
STUB = [(COMMAND_LINE, 'D:\\install\\win32\\setup.exe')]
WAIT = '\r\nWAIT_OBJECT_0\r\n'

# name, predicted case, result fields, boxes (title, text), installer starts
# (command line, module), standard output, status wanted, the difference named
CASES = [
    ('installer as predicted', started(), RAN, [], STUB, WAIT, 0, None),
    ('another exit code', started(), dict(RAN, exitCode='e0070004'), [], STUB, WAIT, 1, 'exit code: predicted 0x00000000'),
    ('the whole 32 bits compared', boxed(0xE0070000, 'TamvexKit', 'n'), dict(RAN, exitCode='00000000'),
     [('TamvexKit', 'n')], [], '', 1, 'exit code: predicted 0xE0070000, happened 0x00000000'),
    ('a box where none was predicted', started(), RAN, [('ERROR', 'x')], STUB, WAIT, 1, 'message box: predicted none'),
    ('another title', boxed(1, 'ERROR', 'x'), dict(RAN, exitCode='00000001'), [('TamvexKit', 'x')], [], '', 1,
     'message box: predicted "ERROR"'),
    ('two boxes', boxed(1, 'ERROR', 'x'), dict(RAN, exitCode='00000001'), [('ERROR', 'x'), ('ERROR', 'x')], [], '', 1,
     'message box'),
    ('another text', boxed(0xE0070000, 'TamvexKit', 'Disk #2'), dict(RAN, exitCode='e0070000'),
     [('TamvexKit', 'Disk #3')], [], '', 1, 'the text of the box'),
    ('a path spelled in other letter case', boxed(0xE0070004, 'ERROR', START_FAILED + 'File gone.'),
     dict(RAN, exitCode='e0070004'), [('ERROR', START_FAILED.replace('D:\\install', 'd:\\INSTALL') + 'File gone.')],
     [], '', 0, None),
    ('the system\'s reason in Wine\'s words', boxed(0xE0070004, 'ERROR',
                                                    START_FAILED + 'The system cannot find the file specified.'),
     dict(RAN, exitCode='e0070004'), [('ERROR', START_FAILED + 'File not found.')], [], '', 0, None),
    ('another installer path', boxed(0xE0070004, 'ERROR', START_FAILED + 'x'), dict(RAN, exitCode='e0070004'),
     [('ERROR', START_FAILED.replace('win32', 'win64') + 'x')], [], '', 1, 'the text of the box'),
    # The prediction's path (separators doubled, as the launcher passes it)
    # is named as the run's is.
    ('nothing started', started(), RAN, [], [], WAIT, 1, 'installer: predicted D:\\install\\win32\\setup.exe'),
    ('started where nothing was predicted', boxed(1, 'ERROR', 'x'), dict(RAN, exitCode='00000001'),
     [('ERROR', 'x')], STUB, '', 1, 'installer: predicted nothing started'),
    ('started twice', started(), RAN, [], STUB * 2, WAIT, 1,
     'installer: predicted D:\\install\\win32\\setup.exe started once, happened 2 starts'),
    ('another installer', started(), RAN, [], [(COMMAND_LINE, 'D:\\install\\win64\\setup.exe')], WAIT, 1,
     'installer: predicted D:\\install\\win32\\setup.exe, happened D:\\install\\win64\\setup.exe'),
    ('another command line', started(), RAN, [], [(COMMAND_LINE + 'x', STUB[0][1])], WAIT, 1,
     'the installer\'s command line'),
    ('another wait report', started(), RAN, [], STUB, '\r\nWAIT_FAILED\r\n', 1, 'standard output'),
    ('the launcher did not end', started(), dict(RAN, status='timeout'), [], STUB, '', 1,
     'exit code: predicted 0x00000000, happened none'),
    ('Wine in another language', started(), dict(RAN, langId='0407'), [], STUB, WAIT, 2, None),
    ('the launcher not started', started(), dict(RAN, status='not-started', error='2'), [], [], '', 2, None),
    ('no result at all', started(), {}, [], [], '', 2, None),
    ('a Japanese notice read in its code page',
     boxed(0xE0070000, 'TamvexKit', 'ディスク2が挿入されています。'), dict(RAN, exitCode='e0070000', langId='0411', codePage='932'),
     [('TamvexKit', 'ディスク2が挿入されています。')], [], '', 0, None),
    # The gate's verdict on the disk beside the comparison: 4 when it fails.
    ('as predicted, the gate failing', started(), RAN, [], STUB, WAIT, 4, None, False),
    ('differing, the gate failing', started(), dict(RAN, exitCode='e0070004'), [], STUB, WAIT, 5,
     'exit code: predicted 0x00000000', False),
]


def run_case(folder, case):
    name, predicted, result, boxes, starts, output = case[:6]
    passes = case[8] if len(case) > 8 else True
    with open(os.path.join(folder, 'gate.json'), 'w', encoding='utf-8') as file:
        json.dump({'verdict': {'ok': passes, 'reason': 'PASS: every disk as it must be.' if passes else
                               'FAIL: [installer-wrong-machine] swapped installers'}}, file)
    # Asked in English but for the Japanese case; Wine's own language is the result's.
    lang_id = 0x0411 if result.get('langId') == '0411' else 0x0409
    code_page = 'cp' + result.get('codePage', '1252')
    with open(os.path.join(folder, 'prediction.json'), 'w', encoding='utf-8') as file:
        json.dump({'langId': lang_id, 'cases': [dict(predicted, windows=32)]}, file)
    run = os.path.join(folder, 'run')
    os.makedirs(run, exist_ok=True)
    for leftover in os.listdir(run):
        os.unlink(os.path.join(run, leftover))
    if result:
        with open(os.path.join(run, 'result.txt'), 'w') as file:
            file.write(''.join('%s %s\n' % item for item in result.items()))
    with open(os.path.join(run, 'boxes.txt'), 'w') as file:
        file.write(''.join('%s %s\n' % (hexed(text, code_page), hexed(title, code_page)) for title, text in boxes))
    with open(os.path.join(run, 'stdout.bin'), 'wb') as file:
        file.write(output.encode(code_page))
    with open(os.path.join(folder, 'record.txt'), 'w') as file:
        file.write(''.join('%s %s %s\n' % (hexed(command_line, code_page), hexed(module, code_page), hexed('D:\\'))
                           for command_line, module in starts))
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed), contextlib.redirect_stderr(printed):
        status = run_medium.report(os.path.join(folder, 'prediction.json'), run, os.path.join(folder, 'record.txt'),
                                   os.path.join(folder, 'gate.json'))
    return status, printed.getvalue()


LAYOUT = '5f0c' * 8
OTHER_LAYOUT = 'a1b2' * 8

# name, the folders beside the disk (name: (layout, disk) of its manifest, or
# None for none), the disk run and the manifest the gate read of it, the
# disks judged together (none: the disk alone)
SIBLING_CASES = [
    ('the whole set beside it', {'disk1': (LAYOUT, 1), 'disk2': (LAYOUT, 2), 'disk3': (LAYOUT, 3)},
     'disk2', (LAYOUT, 2, 3), ['disk1', 'disk2', 'disk3']),
    ('a disk of another layout left out', {'disk1': (OTHER_LAYOUT, 1), 'disk2': (LAYOUT, 2), 'disk3': (LAYOUT, 3)},
     'disk2', (LAYOUT, 2, 3), ['disk2', 'disk3']),
    ('alone in its folder', {'disk2': (LAYOUT, 2)}, 'disk2', (LAYOUT, 2, 3), []),
    ('a disk without a manifest', {'disk1': None, 'disk2': None}, 'disk2', None, []),
    ('a set of one disk', {'disk1': (LAYOUT, 1)}, 'disk1', (LAYOUT, 1, 1), []),
    ('two copies of one disk', {'copy': (LAYOUT, 1), 'disk1': (LAYOUT, 1)}, 'disk1', (LAYOUT, 1, 2), []),
]


def siblings_case(folder, case):
    """The disks run-medium's gate judges together, by the names beside it."""
    name, beside, disk, manifest, wanted = case
    parent = os.path.join(folder, 'siblings-%d' % SIBLING_CASES.index(case))
    for entry, header in beside.items():
        os.makedirs(os.path.join(parent, entry))
        if header:
            with open(os.path.join(parent, entry, 'SHA256SUMS'), 'w') as file:
                file.write('# TamvexKit installation set\n# label: TamvexKit 12c\n# disk: %d of 3\n# layout: %s\n'
                           % (header[1], header[0]))
    with open(os.path.join(parent, 'gate.json'), 'w') as file:
        json.dump({'manifest': {'readable': True, 'layout': manifest[0], 'disk': manifest[1], 'disks': manifest[2]}
                   if manifest else None}, file)
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        run_medium.siblings(os.path.join(parent, 'gate.json'), os.path.join(parent, disk), 'mediacheck')
    got = [os.path.basename(line) for line in printed.getvalue().splitlines()]
    return got == wanted, got


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for case in SIBLING_CASES:
            right, got = siblings_case(folder, case)
            print('%-7s siblings: %s' % ('ok' if right else 'FAILED', case[0]))
            if not right:
                failures += 1
                print('  judged together: %s, not %s' % (got, case[4]))
        for case in CASES:
            name, status_wanted, named = case[0], case[6], case[7]
            status, printed = run_case(folder, case)
            result = [line for line in printed.splitlines() if line.startswith('Result:')]
            problems = []
            if status != status_wanted:
                problems.append('status %d, not %d' % (status, status_wanted))
            if status_wanted in (1, 5) and not (result and result[0].startswith('Result: DIFFER: ' + named)):
                problems.append('the difference named is not "%s..."' % named)
            if status_wanted in (0, 4) and result != ['Result: AGREE: the launcher did what mediacheck predicted.']:
                problems.append('no agreement said')
            gate = [line for line in printed.splitlines() if line.startswith('Gate: ')]
            if status_wanted != 2 and gate != ['Gate: %s (mediacheck --strict)' % (
                    'PASS: every disk as it must be.' if status_wanted in (0, 1)
                    else 'FAIL: [installer-wrong-machine] swapped installers')]:
                problems.append('the gate\'s verdict is not beside the result: %s' % gate)
            if status_wanted == 2 and (result or 'run-medium: ' not in printed):
                problems.append('compared anyway, or did not say why not')
            print('%-7s %s' % ('FAILED' if problems else 'ok', name))
            if problems:
                failures += 1
                print('  ' + '; '.join(problems))
                print(''.join('  | %s\n' % line for line in printed.splitlines()), end='')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
