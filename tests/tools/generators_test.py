#!/usr/bin/env python3
"""Every content generator (tools/make_*.py) run again on a scratch copy of the repository writes exactly the
committed files: a hand edit of generated content, or a generator changed without re-running it, fails here.

The Blender script (tools/make_models.py) is left out: Blender is not part of the build. It is run by hand and
checked by the glTF validator instead.

    tests/tools/generators_test.py [REPO]
"""
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

REPO = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..'))
NEEDS_BLENDER = {'make_models.py'}


def tracked_files(repo):
    try:
        out = subprocess.run(['git', 'ls-files', '-z'], cwd=repo, check=True, capture_output=True).stdout
        return [f for f in out.decode('utf-8').split('\0') if f and os.path.isfile(os.path.join(repo, f))]
    except (OSError, subprocess.CalledProcessError):  # not a checkout: everything but the build folders
        return sorted(f for f in tree(repo) if not f.split(os.sep)[0].startswith(('build', '.')))


def tree(root):
    files = set()
    for base, dirs, names in os.walk(root):
        dirs[:] = [d for d in dirs if d not in ('.git', '__pycache__')]
        for n in names:
            files.add(os.path.relpath(os.path.join(base, n), root))
    return files


class Generators(unittest.TestCase):
    def test_every_generator_reproduces_the_committed_content(self):
        files = tracked_files(REPO)
        scratch = tempfile.mkdtemp(prefix='sc-generators-')
        try:
            for f in files:
                os.makedirs(os.path.join(scratch, os.path.dirname(f)), exist_ok=True)
                shutil.copy2(os.path.join(REPO, f), os.path.join(scratch, f))
            before = tree(scratch)
            generators = sorted(n for n in os.listdir(os.path.join(scratch, 'tools'))
                                if n.startswith('make_') and n.endswith('.py') and n not in NEEDS_BLENDER)
            self.assertTrue(generators, 'no generator found under tools/')
            for g in generators:
                run = subprocess.run([sys.executable, os.path.join('tools', g)], cwd=scratch,
                                     capture_output=True, text=True, timeout=600)
                self.assertEqual(run.returncode, 0, f'tools/{g} failed:\n{run.stdout}\n{run.stderr}')
            after = tree(scratch)
            new = sorted(after - before)
            self.assertEqual(new, [], 'generators wrote files that are not committed')
            changed = [f for f in files if not filecmp.cmp(os.path.join(REPO, f), os.path.join(scratch, f),
                                                           shallow=False)]
            self.assertEqual(changed, [], 'committed files differ from what their generator writes now; '
                                          're-run the generator (README, "Making the content") and commit')
        finally:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == '__main__':
    unittest.main(argv=sys.argv[:1])
