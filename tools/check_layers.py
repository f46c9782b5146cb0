#!/usr/bin/env python3
"""Fails when a source file includes a folder that docs/architecture.md does not allow it to use,
or an internal header from outside its folder.

    tools/check_layers.py [REPO]
"""
import os
import re
import sys

SYSTEM_HEADERS = re.compile(r'#include\s*<(SDL|GL/|GLES|epoxy/|AL/|btBullet|Bullet|LinearMath/|BulletCollision/|BulletDynamics/)')


def parse_rules(doc):
    """Rows of the folder table: folder -> set of allowed folders; and the internal headers."""
    rules, internal = {}, set()
    for line in open(doc, encoding='utf-8'):
        cells = [c.strip() for c in line.strip().strip('|').split('|')]
        if len(cells) == 3 and cells[0].startswith('`src/'):
            folder = cells[0].strip('`')
            allowed = {a.strip() for a in cells[2].split(',') if a.strip()}
            rules[folder] = allowed
        elif len(cells) == 2 and cells[0].startswith('`src/') and cells[0].endswith('.h`'):
            internal.add(cells[0].strip('`'))
    return rules, internal


def owner(path, rules):
    """The most specific folder of the table that holds path."""
    best = None
    for folder in rules:
        if path.startswith(folder + '/') and (best is None or len(folder) > len(best)):
            best = folder
    return best


def allowed_folders(folder, rules):
    out = {folder}
    for name in rules[folder]:
        if name == 'platform':
            out |= {f for f in rules if f.startswith('src/platform/')}
        elif name.startswith('src/'):
            out.add(name)
        elif 'src/platform/' + name in rules:
            out.add('src/platform/' + name)
        else:
            out.add('src/' + name)
    return out


def check(repo):
    rules, internal = parse_rules(os.path.join(repo, 'docs', 'architecture.md'))
    if not rules:
        return ['docs/architecture.md: no folder table found']
    faults = []
    for root, _, files in os.walk(os.path.join(repo, 'src')):
        for name in sorted(files):
            if not name.endswith(('.h', '.cpp')):
                continue
            rel = os.path.relpath(os.path.join(root, name), repo).replace(os.sep, '/')
            mine = owner(rel, rules)
            if mine is None:
                faults.append(f'{rel}: its folder has no row in docs/architecture.md; add one')
                continue
            ok = allowed_folders(mine, rules)
            text = open(os.path.join(repo, rel), encoding='utf-8', errors='replace').read()
            for n, line in enumerate(text.splitlines(), 1):
                m = re.match(r'\s*#include\s*"([^"]+)"', line)
                if m:
                    target = 'src/' + m.group(1)
                    if not os.path.exists(os.path.join(repo, target)):
                        continue  # a header of the same folder or of tests
                    theirs = owner(target, rules)
                    if target in internal and os.path.dirname(target) != os.path.dirname(rel):
                        faults.append(f'{rel}:{n}: includes {m.group(1)}, internal to {os.path.dirname(target)}')
                    elif theirs and theirs not in ok and not any(theirs.startswith(a + '/') for a in ok):
                        faults.append(f'{rel}:{n}: {mine} may not include {theirs} ({m.group(1)}); '
                                      f'docs/architecture.md lists what it may use')
                elif SYSTEM_HEADERS.match(line) and not (
                        rel.startswith(('src/shell/desktop/', 'src/shell/web/')) or
                        (rel.startswith('src/platform/') and rel.endswith('.cpp'))):
                    faults.append(f'{rel}:{n}: game code includes a window, GL, sound or Bullet header')
    return faults


if __name__ == '__main__':
    repo = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    faults = check(os.path.abspath(repo))
    for f in faults:
        print(f)
    if faults:
        sys.exit(1)
    print('layers: every include is allowed')
