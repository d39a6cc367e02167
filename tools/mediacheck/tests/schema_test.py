#!/usr/bin/python3
"""Every report mediacheck --json writes meets docs/mediacheck.schema.json.

Lays out media from the kit, good and broken many ways at once (so that the
reports hold many findings of many kinds), runs mediacheck on each, on sets
and with the options that change the report's shape, and validates every
report against the schema. A report that fails names the place in it.

    schema_test.py MEDIACHECK SCHEMA KIT_DIR STUB32 STUB64
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

import jsonschema

PROPERTIES_HEAD = '<?xml version="1.0" encoding="UTF-8"?>\n<shiphome>\n  <platform>\n'


def properties(platform_id, name='Microsoft Windows'):
    return (PROPERTIES_HEAD + '     <id for="platform">' + platform_id + '    </id>\n' +
            '        <name for="platform" value="' + name + '"/> <!-- required -->\n' +
            '  </platform>\n</shiphome>\n')


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as file:
        file.write(data if isinstance(data, bytes) else data.encode('utf-8'))


def lay_out(folder, kit, stub32, stub64, disk=1, platform_id='2000'):
    """A disk of a set as mediakit lays it out: the kit, the data files and,
    on disk 1, the installers."""
    os.makedirs(folder, exist_ok=True)
    shutil.copyfile(os.path.join(kit, 'setup.exe'), os.path.join(folder, 'setup.exe'))
    shutil.copytree(os.path.join(kit, 'install'), os.path.join(folder, 'install'), dirs_exist_ok=True)
    os.makedirs(os.path.join(folder, 'stage', 'Components', 'tamvex.jdk'), exist_ok=True)
    write(os.path.join(folder, 'stage', 'disk.label'),
          '[General]\r\nNumber=%d\r\n\r\nLabel=TamvexKit 12c\r\n' % disk)
    write(os.path.join(folder, 'stage', 'shiphomeproperties.xml'), properties(platform_id))
    if disk == 1:
        for flavour, stub in (('win32', stub32), ('win64', stub64)):
            os.makedirs(os.path.join(folder, 'install', flavour), exist_ok=True)
            shutil.copyfile(stub, os.path.join(folder, 'install', flavour, 'setup.exe'))


def main():
    mediacheck, schema_path, kit, stub32, stub64 = sys.argv[1:6]
    with open(schema_path, encoding='utf-8') as file:
        schema = json.load(file)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    root = tempfile.mkdtemp(prefix='mediacheck-schema-')
    try:
        good1 = os.path.join(root, 'good', 'disk1')
        good2 = os.path.join(root, 'good', 'disk2')
        lay_out(good1, kit, stub32, stub64, disk=1)
        lay_out(good2, kit, stub32, stub64, disk=2)

        # Broken many ways at once: a text launcher, a 32-bit installer in
        # win64, a missing 32-bit one, a damaged notice library, names a
        # Windows medium cannot hold, an unknown platform id, no media label.
        broken = os.path.join(root, 'broken')
        lay_out(broken, kit, stub32, stub64, platform_id='77')
        write(os.path.join(broken, 'setup.exe'), 'not a program\n')
        shutil.copyfile(stub32, os.path.join(broken, 'install', 'win64', 'setup.exe'))
        os.remove(os.path.join(broken, 'install', 'win32', 'setup.exe'))
        write(os.path.join(broken, 'install', 'setupD.dll'), b'MZ cut short')
        write(os.path.join(broken, 'con.txt'), 'reserved name\n')
        write(os.path.join(broken, 'Stage', 'other.txt'), 'another letter case\n')
        write(os.path.join(broken, 'trailing.'), 'trailing dot\n')
        write(os.path.join(broken, 'stage', 'disk.label'), '[General]\nNumber="1"\n')

        # A signed launcher changed after signing would need a signer: a
        # certificate table that holds nothing readable stands in for it.
        unreadable = os.path.join(root, 'unreadable')
        lay_out(unreadable, kit, stub32, stub64)
        with open(os.path.join(unreadable, 'setup.exe'), 'r+b') as file:
            image = bytearray(file.read())
            pe = int.from_bytes(image[0x3C:0x40], 'little')
            magic = int.from_bytes(image[pe + 24:pe + 26], 'little')
            entry = pe + 24 + (96 if magic == 0x10B else 112) + 8 * 4
            image[entry:entry + 8] = len(image).to_bytes(4, 'little') + (8).to_bytes(4, 'little')
            image += (8).to_bytes(4, 'little') + (0x200).to_bytes(2, 'little') + (2).to_bytes(2, 'little')
            file.seek(0)
            file.write(image)

        # Disks with manifests: one listing the disk as it is (but for a
        # file added after), one that is no manifest.
        listed = os.path.join(root, 'listed', 'disk2')
        lay_out(listed, kit, stub32, stub64, disk=2)
        lines = []
        for folder, _, names in os.walk(listed):
            for name in names:
                path = os.path.join(folder, name)
                with open(path, 'rb') as file:
                    lines.append((os.path.relpath(path, listed).replace(os.sep, '/'),
                                  hashlib.sha256(file.read()).hexdigest()))
        write(os.path.join(listed, 'SHA256SUMS'),
              '# TamvexKit installation set\n# label: TamvexKit 12c\n# disk: 2 of 3\n# layout: ' + '5f0c' * 8 + '\n' +
              ''.join('%s  %s\n' % (digest, path) for path, digest in sorted(lines)))
        write(os.path.join(listed, 'stage', 'added.txt'), 'added after\n')
        malformed = os.path.join(root, 'malformed', 'disk1')
        lay_out(malformed, kit, stub32, stub64)
        write(os.path.join(malformed, 'SHA256SUMS'), 'no manifest\n')

        runs = [
            ('one good disk', [good1]),
            ('a disk of a set with its manifest, alone', [listed, '--expect-disk', '2', '--strict', '--kit', kit]),
            ('a set with manifests, unsigned allowed', [malformed, listed, '--strict', '--allow-unsigned']),
            ('a good set, unsigned allowed', [good1, good2, '--strict', '--allow-unsigned']),
            ('one good disk, strict, with the kit', [good1, '--strict', '--kit', kit]),
            ('a later disk', [good2, '--expect-disk', '2']),
            ('a set', [good1, good2]),
            ('a set with the kit', [good1, good2, '--kit', kit, '--strict']),
            ('a set with a broken disk', [good1, broken]),
            ('a broken disk', [broken, '--windows', 'both']),
            ('a broken disk, strict', [broken, '--strict']),
            ('an unreadable signature', [unreadable]),
            ('a path the code page cannot spell', [good1, '--lang', 'de', '--launcher-path',
                                                   'C:\\\u30bd\u30d5\u30c8\\setup.exe']),
            ('a Japanese folder for a Japanese user', [good1, '--lang', 'ja', '--launcher-path',
                                                       'C:\\\u30bd\u30d5\u30c8\\disk1\\setup.exe']),
            ('a runtime asked', [good1, '--', '-jreLoc', 'C:\\jdk']),
            ('typed without quotes', [good1, '--unquoted', '--launcher-path', 'C:\\my disk\\setup.exe']),
        ]
        failures = 0
        kinds = set()
        for name, arguments in runs:
            result = subprocess.run([mediacheck, '--json'] + arguments, capture_output=True)
            if result.returncode not in (0, 1):
                print('%s: mediacheck exited %d: %s' % (name, result.returncode, result.stderr.decode()))
                failures += 1
                continue
            try:
                report = json.loads(result.stdout.decode('utf-8'))
            except ValueError as error:
                print('%s: not JSON: %s' % (name, error))
                failures += 1
                continue
            errors = sorted(validator.iter_errors(report), key=lambda error: list(error.absolute_path))
            for error in errors[:5]:
                print('%s: at /%s: %s' % (name, '/'.join(str(part) for part in error.absolute_path),
                                          error.message[:300]))
            failures += 1 if errors else 0
            for disk in report.get('disks', [report]):
                for finding in disk.get('failures', []) + disk.get('warnings', []):
                    kinds.add(finding['code'])
        # The reports must have said much, or the schema proved little.
        if len(kinds) < 12:
            print('only %d kinds of finding in all reports: %s' % (len(kinds), sorted(kinds)))
            failures += 1
        print('%d reports, %d kinds of finding, %s' % (len(runs), len(kinds),
                                                       'all meet the schema' if failures == 0 else
                                                       '%d failed' % failures))
        return 1 if failures else 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
