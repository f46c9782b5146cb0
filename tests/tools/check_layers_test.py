#!/usr/bin/env python3
"""The layering check on a tiny tree: upward includes (relative ones too), internal headers and libraries'
headers outside their folders are caught."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', '..', 'tools'))
import check_layers  # noqa: E402

DOC = """
| Folder | Owns | May include |
|---|---|---|
| `src/platform/base` | log | |
| `src/platform/physics` | bodies | base |
| `src/gameplay` | missions | platform |
| `src/shell` | programs | gameplay |
| `src/shell/console` | console | platform |

| Header | May be included by |
|---|---|
| `<nlohmann/>` | every folder |
| `<btBulletDynamicsCommon.h>` | physics |

| Header | Why |
|---|---|
| `src/platform/physics/internal.h` | Bullet types |
"""


def tree(files):
    root = tempfile.mkdtemp()
    os.makedirs(os.path.join(root, 'docs'))
    open(os.path.join(root, 'docs', 'architecture.md'), 'w').write(DOC)
    for path, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        open(os.path.join(root, path), 'w').write(text)
    return root


class CheckLayers(unittest.TestCase):
    def test_allowed_includes_pass(self):
        root = tree({'src/platform/base/log.h': '',
                     'src/platform/physics/physics.h': '#include "platform/base/log.h"\n',
                     'src/platform/physics/internal.h': '',
                     'src/platform/physics/body.cpp': '#include "platform/physics/internal.h"\n#include <btBulletDynamicsCommon.h>\n',
                     'src/gameplay/a.cpp': '#include "platform/physics/physics.h"\n'})
        self.assertEqual(check_layers.check(root), [])

    def test_faults_are_named(self):
        root = tree({'src/platform/base/log.h': '#include "platform/physics/physics.h"\n',
                     'src/platform/physics/physics.h': '',
                     'src/platform/physics/internal.h': '',
                     'src/gameplay/a.cpp': '#include "platform/physics/internal.h"\n#include <SDL2/SDL.h>\n',
                     'src/combat/b.cpp': ''})
        faults = check_layers.check(root)
        text = '\n'.join(faults)
        self.assertIn('src/platform/base/log.h:1: src/platform/base may not include src/platform/physics', text)
        self.assertIn('src/gameplay/a.cpp:1: includes platform/physics/internal.h, internal to', text)
        self.assertIn('src/gameplay/a.cpp:2: includes <SDL2/SDL.h>, a library the table', text)
        self.assertIn('src/combat/b.cpp: its folder has no row', text)
        self.assertEqual(len(faults), 4)

    def test_relative_includes_and_libraries_are_resolved(self):
        root = tree({'src/platform/base/log.h': '#include <nlohmann/json.hpp>\n#include <vector>\n#include <unistd.h>\n',
                     'src/platform/physics/physics.h': '#include <btBulletDynamicsCommon.h>\n',
                     'src/platform/physics/body.cpp': '#include "physics.h"\n',
                     'src/gameplay/a.cpp': '#include "../../src/shell/main.h"\n#include "../shell/main.h"\n'
                                           '#include <sqlite3.h>\n#include <btBulletDynamicsCommon.h>\n',
                     'src/shell/main.h': '#include "console/console.h"\n#include "../gameplay/a.h"\n',
                     'src/shell/console/console.h': '#include "../main.h"\n',
                     'src/gameplay/a.h': ''})
        faults = check_layers.check(root)
        text = '\n'.join(faults)
        self.assertIn('src/platform/physics/physics.h:1: an engine header includes <btBulletDynamicsCommon.h>', text)
        self.assertIn('src/gameplay/a.cpp:1: src/gameplay may not include src/shell (../../src/shell/main.h)', text)
        self.assertIn('src/gameplay/a.cpp:2: src/gameplay may not include src/shell (../shell/main.h)', text)
        self.assertIn('src/gameplay/a.cpp:3: includes <sqlite3.h>, a library the table', text)
        self.assertIn('src/gameplay/a.cpp:4: src/gameplay may not include <btBulletDynamicsCommon.h>', text)
        # "gameplay" is a row, so the shell may not reach its console through it.
        self.assertIn('src/shell/main.h:1: src/shell may not include src/shell/console', text)
        self.assertIn('src/shell/console/console.h:1: src/shell/console may not include src/shell', text)
        self.assertEqual(len(faults), 7, text)


if __name__ == '__main__':
    unittest.main()
