#!/usr/bin/env python3
"""Fails when a source file includes a folder that docs/architecture.md does not allow it to use, an internal
header from outside its folder, or a library's header from a folder the library table does not name.

Includes are resolved the way the compiler does: a quoted include first beside the including file (so
"../../gameplay/hud/UIManager.h" is seen for what it is), then from src/. The build enforces the same table
(cmake/layers.cmake); this check also names the line.

    tools/check_layers.py [REPO]
"""
import os
import re
import sys

INCLUDE = re.compile(r'\s*#\s*include\s*([<"])([^>"]+)[>"]')

# The C and POSIX headers every folder may use; C++'s own headers have no extension.
SYSTEM = re.compile(r'^(assert|ctype|errno|fcntl|float|inttypes|limits|math|poll|pwd|sched|signal|stdarg|stddef|'
                    r'stdint|stdio|stdlib|string|strings|time|unistd|dlfcn|execinfo|malloc|pthread)\.h$|'
                    r'^(sys|netinet|arpa|linux)/')


def parse_rules(doc):
    """The folder table: row -> its names of the last column; the internal headers; the library table:
    [(header pattern, names of the rows that may include it)]."""
    rules, internal, libraries = {}, set(), []
    with open(doc, encoding='utf-8') as f:
        lines = f.read().splitlines()
    for line in lines:
        cells = [c.strip() for c in line.strip().strip('|').split('|')]
        if len(cells) == 3 and cells[0].startswith('`src/'):
            rules[cells[0].strip('`')] = [a.strip() for a in cells[2].split(',') if a.strip()]
        elif len(cells) == 2 and cells[0].startswith('`src/') and cells[0].endswith('.h`'):
            internal.add(cells[0].strip('`'))
        elif len(cells) == 2 and cells[0].startswith('`<'):
            patterns = [p.strip().strip('`').strip('<>') for p in cells[0].split(',')]
            names = [a.strip() for a in cells[1].split(',') if a.strip()]
            libraries += [(p, names) for p in patterns]
    return rules, internal, libraries


def owner(path, rules):
    """The most specific row of the table that holds path."""
    best = None
    for folder in rules:
        if path.startswith(folder + '/') and (best is None or len(folder) > len(best)):
            best = folder
    return best


def expand(name, rules):
    """A name of the last column: a row ("frontend", "shell/console", "scene" beside the engine's rows), or a
    folder without a row of its own, standing for every row under it ("platform", "host", "core")."""
    for row in ('src/' + name, 'src/platform/' + name):
        if row in rules:
            return {row}
    rows = {r for r in rules if r.startswith('src/' + name + '/')}
    if not rows:
        raise ValueError(f'docs/architecture.md: "{name}" names no folder of the table')
    return rows


def allowed_rows(row, rules):
    out = {row}
    for name in rules[row]:
        out |= expand(name, rules)
    return out


def resolve(repo, rel, text):
    """The repository path a quoted include reaches, or None for a header outside the repository."""
    beside = os.path.normpath(os.path.join(os.path.dirname(rel), text)).replace(os.sep, '/')
    for candidate in (beside, 'src/' + text, text):
        if not candidate.startswith('..') and os.path.isfile(os.path.join(repo, candidate)):
            return candidate
    return None


def library_of(header, libraries):
    for pattern, names in libraries:
        if header == pattern or (pattern.endswith('/') and header.startswith(pattern)) or \
                (pattern.endswith('*') and header.startswith(pattern[:-1])):
            return pattern, names
    return None


def check(repo):
    doc = os.path.join(repo, 'docs', 'architecture.md')
    rules, internal, libraries = parse_rules(doc)
    if not rules:
        return ['docs/architecture.md: no folder table found']
    faults = []
    try:
        allowed = {row: allowed_rows(row, rules) for row in rules}
    except ValueError as e:
        return [str(e)]
    for root, _, files in os.walk(os.path.join(repo, 'src')):
        for name in sorted(files):
            if not name.endswith(('.h', '.cpp')):
                continue
            rel = os.path.relpath(os.path.join(root, name), repo).replace(os.sep, '/')
            mine = owner(rel, rules)
            if mine is None:
                faults.append(f'{rel}: its folder has no row in docs/architecture.md; add one')
                continue
            # A library's header in an engine header would reach every folder that includes it.
            private_file = rel.endswith('.cpp') or rel in internal or not rel.startswith('src/platform/')
            with open(os.path.join(repo, rel), encoding='utf-8', errors='replace') as f:
                text = f.read()
            for n, line in enumerate(text.splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                quoted, header = m.group(1) == '"', m.group(2)
                if quoted:
                    target = resolve(repo, rel, header)
                    if target is None:
                        continue
                    if not target.startswith('src/'):
                        faults.append(f'{rel}:{n}: includes {header}, which is not game code')
                        continue
                    theirs = owner(target, rules)
                    if target in internal and os.path.dirname(target) != os.path.dirname(rel):
                        faults.append(f'{rel}:{n}: includes {header}, internal to {os.path.dirname(target)}')
                    elif theirs and theirs not in allowed[mine]:
                        faults.append(f'{rel}:{n}: {mine} may not include {theirs} ({header}); '
                                      f'docs/architecture.md lists what it may use')
                    continue
                if '.' not in header.split('/')[-1] or SYSTEM.match(header):
                    continue
                lib = library_of(header, libraries)
                if lib is None:
                    faults.append(f'{rel}:{n}: includes <{header}>, a library the table of libraries in '
                                  f'docs/architecture.md does not list')
                    continue
                pattern, names = lib
                if names == ['every folder']:
                    continue
                rows = set()
                for a in names:
                    rows |= expand(a, rules)
                if mine not in rows:
                    faults.append(f'{rel}:{n}: {mine} may not include <{header}> (only {", ".join(names)} may)')
                elif not private_file:
                    faults.append(f'{rel}:{n}: an engine header includes <{header}>; keep the library to the '
                                  f'sources of {mine}')
    return faults


if __name__ == '__main__':
    repo = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    faults = check(os.path.abspath(repo))
    for f in faults:
        print(f)
    if faults:
        sys.exit(1)
    print('layers: every include is allowed')
