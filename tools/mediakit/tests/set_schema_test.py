#!/usr/bin/python3
"""docs/mediakit-set.schema.json describes the set files mediakit reads.

The example set file of docs/mediakit.md (the block after a line
"<!-- set file example -->") meets the schema, and mediakit lays out the set
it describes from folders named as it names them (the stub installers as
the product). Set files that the schema rejects (an unknown key, a value of
the wrong type) mediakit refuses too, naming the key, writing nothing.

    set_schema_test.py MEDIAKIT SCHEMA MEDIAKIT_DOC KIT_DIR STUB32 STUB64
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

import jsonschema

MARKER = '<!-- set file example -->'

# Each with the words mediakit's refusal must hold.
REJECTED = [
    ({'disks': 2, 'lable': 'TamvexKit'}, 'unknown key "lable"'),
    ({'disks': '3'}, '"disks" takes a whole number'),
    ({'disks': 0}, '"disks" takes a whole number'),
    ({'label': ['TamvexKit']}, '"label" takes a string, not an array'),
    ({'autorun': 'yes'}, '"autorun" takes true or false'),
    ({'content': {'one': 'content/disk1'}}, '"content": the key "one" is no disk number'),
    ({'content': {'1': 7}}, '"content": "1" takes a folder\'s path'),
    ({'medium': 'floppy'}, '"medium" takes cd, dvd, dvd-dl, bd'),
    ({'runtime': ''}, '"runtime" takes a folder\'s path'),
]


def example(doc):
    with open(doc, encoding='utf-8') as file:
        lines = file.read().split('\n')
    start = lines.index(MARKER) + 2
    end = lines.index('```', start)
    return '\n'.join(lines[start:end])


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as file:
        file.write(data if isinstance(data, bytes) else data.encode('utf-8'))


def main():
    mediakit, schema_path, doc, kit, stub32, stub64 = sys.argv[1:7]
    with open(schema_path, encoding='utf-8') as file:
        schema = json.load(file)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    failures = 0
    root = tempfile.mkdtemp(prefix='mediakit-set-schema-')
    try:
        text = example(doc)
        errors = [error.message for error in validator.iter_errors(json.loads(text))]
        if errors:
            print('FAILED: the example of %s does not meet the schema: %s' % (doc, '; '.join(errors)))
            failures += 1

        # The folders the example names, beside it.
        release = os.path.join(root, 'release')
        write(os.path.join(release, 'tamvexkit-12c.json'), text)
        write(os.path.join(release, 'product', 'win32', 'setup.exe'), open(stub32, 'rb').read())
        write(os.path.join(release, 'product', 'win64', 'setup.exe'), open(stub64, 'rb').read())
        write(os.path.join(release, 'jdk', 'bin', 'java.exe'), b'MZ stands in for the runtime')
        for disk, count in ((1, 2), (2, 3), (3, 1)):
            for i in range(count):
                write(os.path.join(release, 'content', 'disk%d' % disk, 'stage', 'Disk%d' % disk,
                                   'filegroup%d.jar' % (i + 1)), 'PK disk %d, file %d' % (disk, i + 1))
        run = subprocess.run([mediakit, kit, os.path.join(root, 'set'), '--set',
                              os.path.join(release, 'tamvexkit-12c.json')],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0 or not os.path.isfile(os.path.join(root, 'set', 'disk3', 'SHA256SUMS')):
            print('FAILED: mediakit does not lay out the example (exit status %d):\n%s' %
                  (run.returncode, run.stdout[-3000:]))
            failures += 1
        else:
            print('ok     the example of %s meets the schema and lays out its set' % doc)

        for document, words in REJECTED:
            errors = list(validator.iter_errors(document))
            path = os.path.join(root, 'bad.json')
            write(path, json.dumps(document))
            out = os.path.join(root, 'bad-set')
            run = subprocess.run([mediakit, kit, out, '--set', path],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if not errors:
                print('FAILED: the schema takes %s' % json.dumps(document))
                failures += 1
            elif run.returncode != 2 or words not in run.stdout or os.path.exists(out):
                print('FAILED: mediakit does not refuse %s with %r (exit status %d):\n%s' %
                      (json.dumps(document), words, run.returncode, run.stdout[:2000]))
                failures += 1
            else:
                print('ok     rejected by both: %s' % json.dumps(document))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
