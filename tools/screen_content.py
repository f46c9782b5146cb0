"""What the screen scripts share: running under Xvfb when there is no display, and a
scratch content folder holding their own scenes in front of everything else shipped."""
import json
import os
import shutil
import subprocess
import sys

import make_city

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def app_from_argv():
    """The program the screens are taken with: the first argument, else the build's test program (the shipped
    one with the components screen scenes use to press and hold inputs)."""
    return os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/src/shell/steelcity_test"))


def seed_store(app, data, content, lines):
    """Plays console lines into a fresh store at `data` (a player's rounds, the instalments) before a shot."""
    subprocess.run([app, "--console", "--data", data, "--content", content], input="\n".join(lines) + "\n",
                   text=True, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def snap(app, out, args):
    """Runs the app with `args` (which write the screenshot `out`) and names the file written."""
    subprocess.run([app] + list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    print(os.path.relpath(out, ROOT))


def rerun_under_xvfb(flag):
    """With no display, runs this script again under xvfb-run (once: `flag` marks the second run)."""
    if not os.environ.get("DISPLAY") and not os.environ.get(flag):
        os.environ[flag] = "1"
        sys.exit(subprocess.call(["xvfb-run", "-a", "-s", "-screen 0 1280x1280x24", sys.executable] + sys.argv))


def scratch_content(scratch, scenes, shipped=()):
    """A content folder in `scratch` that shares every shipped folder but scenes/; its build list
    is the `shipped` scenes (copied as they are) then `scenes` (name -> scene), in that order."""
    content = os.path.join(scratch, "content")
    os.makedirs(os.path.join(content, "scenes"))
    for entry in os.listdir(make_city.CONTENT):
        if entry != "scenes":
            os.symlink(os.path.join(make_city.CONTENT, entry), os.path.join(content, entry))
    for name in shipped:
        shutil.copy(os.path.join(make_city.CONTENT, "scenes", name + ".json"), os.path.join(content, "scenes"))
    with open(os.path.join(content, "scenes", "build.json"), "w") as f:
        json.dump({"scenes": list(shipped) + list(scenes)}, f)
    for name, scene in scenes.items():
        with open(os.path.join(content, "scenes", name + ".json"), "w", encoding="utf-8") as f:
            json.dump(scene, f, ensure_ascii=False)
    return content
