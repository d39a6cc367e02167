#!/usr/bin/env python3
"""Runs the examples of the documentation as written, so none can go stale.

  run_examples.py CHECKOUT SCRATCH DOC...

An example is the fenced block right after a line "<!-- example -->": its
lines that begin with "$ " are commands (a line ending in a backslash goes
on on the next), each followed by the output it must give. In the output a
line "..." stands for any number of lines, and a last line
"(exit status N)" for the status the command must end with (0 otherwise).
Trailing spaces are not compared, nor the scripts' progress lines (a step
and its time, such as the first use of scripts/run-medium making its
Windows prefix), which depend on what ran on the machine before.

Each page's examples run in order, by bash, in a fresh folder of their own
in which "build" and "scripts" are the checkout's, after the README's worked
example of mediakit has laid out release/set there (the set the pages'
examples use). That worked example, the block after a line
"<!-- mediakit example -->", is also run once on its own and must give the
output the README shows, as an example does. Every link of a page to a file of the checkout, or to a
heading, must lead somewhere. Exit status 0 when every example gives what
its page says and every link leads somewhere, 1 otherwise (each difference
shown), 2 on usage errors.
"""
import os
import re
import shutil
import subprocess
import sys

MARKER = '<!-- example -->'
SETUP_MARKER = '<!-- mediakit example -->'


def blocks(path, marker):
    """(line number, block lines) of each fenced block right after marker."""
    with open(path, encoding='utf-8') as file:
        lines = file.read().split('\n')
    found = []
    for i, line in enumerate(lines):
        if line.strip() != marker:
            continue
        if i + 1 >= len(lines) or not lines[i + 1].startswith('```'):
            found.append((i + 1, None))
            continue
        end = i + 2
        while end < len(lines) and not lines[end].startswith('```'):
            end += 1
        found.append((i + 2, lines[i + 2:end]))
    return found


def commands(block):
    """(command, expected output lines) of each "$ " line of a block."""
    parsed = []
    i = 0
    while i < len(block):
        if not block[i].startswith('$ '):
            if not parsed:
                raise ValueError('output before the first command: ' + block[i])
            parsed[-1][1].append(block[i])
            i += 1
            continue
        command = block[i][2:]
        while command.endswith('\\') and i + 1 < len(block):
            i += 1
            command += '\n' + block[i]
        parsed.append((command, []))
        i += 1
    return parsed


def pattern(expected):
    parts = []
    for line in expected:
        parts.append('(?:.*\n)*?' if line.strip() == '...' else re.escape(line.rstrip()) + '\n')
    return re.compile(''.join(parts))


# A line of the scripts' own progress ("making the prefix ... (once) ... 12.1 s",
# scripts/progress): it says what a first use cost, which depends on what
# ran before on the machine, not on the example.
PROGRESS = re.compile(r'.* \.\.\. \d+\.\d s')


def run(command, folder):
    done = subprocess.run(['bash', '-o', 'pipefail', '-c', command], cwd=folder, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, check=False)
    output = done.stdout.decode('utf-8', errors='replace')
    output = ''.join(line.rstrip() + '\n' for line in output.splitlines() if not PROGRESS.fullmatch(line.rstrip()))
    return done.returncode, output


def prepare(checkout, folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name in ('build', 'scripts'):
        os.symlink(os.path.join(checkout, name), os.path.join(folder, name))
    for _, block in blocks(os.path.join(checkout, 'README.md'), SETUP_MARKER):
        for command, _ in commands(block or []):
            status, output = run(command, folder)
            if status != 0:
                raise RuntimeError('the README\'s mediakit example failed: $ %s\n%s' % (command, output))


def compare(name, line_number, command, expected, folder):
    """Runs one command of an example; True when it gives what its page
    says, otherwise the difference is shown."""
    status_wanted = 0
    if expected and re.fullmatch(r'\(exit status \d+\)', expected[-1].strip()):
        status_wanted = int(expected[-1].strip()[13:-1])
        expected = expected[:-1]
    status, output = run(command, folder)
    shown = command.replace('\n', ' ')
    if status == status_wanted and pattern(expected).fullmatch(output):
        print('ok     %s:%d: $ %s' % (name, line_number, shown))
        return True
    print('FAILED %s:%d: $ %s' % (name, line_number, shown))
    print('  exit status %d (the page says %d); the page shows:' % (status, status_wanted))
    print(''.join('  | %s\n' % line for line in expected), end='')
    print('  the command gave:')
    print(''.join('  | %s\n' % line for line in output.splitlines()), end='')
    return False


def check_setup(checkout, scratch):
    """The README's mediakit example, which every page's examples start
    from: its output must be what the README shows too. The number of
    commands that gave something else."""
    readme = os.path.join(checkout, 'README.md')
    found = blocks(readme, SETUP_MARKER)
    if len(found) != 1 or found[0][1] is None:
        print('FAILED README.md: not one fenced block after "%s"' % SETUP_MARKER)
        return 1
    line_number, block = found[0]
    folder = os.path.join(scratch, 'README-mediakit-example')
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name in ('build', 'scripts'):
        os.symlink(os.path.join(checkout, name), os.path.join(folder, name))
    return sum(not compare('README.md', line_number, command, expected, folder)
               for command, expected in commands(block))


def slug(heading):
    """The anchor a Markdown heading gets (as GitHub makes it)."""
    text = re.sub(r'[^\w\- ]', '', heading.strip().lower())
    return text.replace(' ', '-')


def anchors(path):
    with open(path, encoding='utf-8') as file:
        text = re.sub(r'```.*?```', '', file.read(), flags=re.S)
    return {slug(m.group(1)) for m in re.finditer(r'^#+ (.*)$', text, flags=re.M)}


def broken_links(document):
    """The page's links to files of the checkout, and to headings, that lead
    nowhere."""
    with open(document, encoding='utf-8') as file:
        text = re.sub(r'```.*?```', '', file.read(), flags=re.S)
    text = re.sub(r'`[^`\n]*`', '', text)
    broken = []
    for target in re.findall(r'\]\(([^)\s]+)\)', text):
        if re.match(r'[a-z]+:', target):
            continue
        path, _, anchor = target.partition('#')
        path = os.path.normpath(os.path.join(os.path.dirname(document), path)) if path else document
        if not os.path.exists(path):
            broken.append(target + ' (no such file)')
        elif anchor and path.endswith('.md') and anchor not in anchors(path):
            broken.append(target + ' (no such heading)')
    return broken


def main(arguments):
    if len(arguments) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    checkout, scratch, documents = arguments[0], arguments[1], arguments[2:]
    failures = check_setup(checkout, scratch)
    for document in documents:
        name = os.path.relpath(document, checkout)
        for link in broken_links(document):
            print('FAILED %s: a link leads nowhere: %s' % (name, link))
            failures += 1
        found = blocks(document, MARKER)
        if not found:
            print('%s: no examples' % name)
            continue
        folder = os.path.join(scratch, re.sub(r'[^A-Za-z0-9]+', '-', name))
        prepare(checkout, folder)
        for line_number, block in found:
            if block is None:
                print('FAILED %s:%d: "%s" is not followed by a fenced block' % (name, line_number, MARKER))
                failures += 1
                continue
            for command, expected in commands(block):
                if not compare(name, line_number, command, expected, folder):
                    failures += 1
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
