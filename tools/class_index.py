#!/usr/bin/env python3
"""Writes docs/classes.md: every class and struct of src/ whose header is not named after it, with its header.
A class named like its file (UIManager.h, tween.h for Tween) is found without it.

    tools/class_index.py           rewrite docs/classes.md
    tools/class_index.py --check   fail when docs/classes.md is not what this would write
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOC = os.path.join(ROOT, 'docs', 'classes.md')
DECL = re.compile(r'^\s*(?:class|struct)\s+([A-Z][A-Za-z0-9_]*)\b[^;{()]*\{', re.M)


def squash(name):
    return name.replace('_', '').lower()


def index():
    rows = []
    for base, _, files in os.walk(os.path.join(ROOT, 'src')):
        for n in files:
            if not n.endswith('.h'):
                continue
            path = os.path.relpath(os.path.join(base, n), ROOT).replace(os.sep, '/')
            with open(os.path.join(ROOT, path), encoding='utf-8', errors='replace') as f:
                text = f.read()
            for name in sorted(set(DECL.findall(text))):
                if squash(name) != squash(n[:-2]):
                    rows.append((name, path))
    rows.sort(key=lambda r: (r[0].lower(), r[1]))
    lines = ['# Classes by header', '',
             'Every class and struct of `src/` whose header is not named after it (a class named like its file is',
             'found by the file name). Written by `tools/class_index.py`; a test fails when it is out of date.', '',
             '| Class | Header |', '|---|---|']
    lines += [f'| `{name}` | `{path}` |' for name, path in rows]
    return '\n'.join(lines) + '\n'


if __name__ == '__main__':
    text = index()
    if '--check' in sys.argv[1:]:
        try:
            with open(DOC, encoding='utf-8') as f:
                current = f.read()
        except OSError:
            current = ''
        if current != text:
            print('docs/classes.md is out of date: run tools/class_index.py and commit it')
            sys.exit(1)
        print('classes: docs/classes.md lists every class its file name does not give')
    else:
        with open(DOC, 'w', encoding='utf-8') as f:
            f.write(text)
