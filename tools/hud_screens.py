#!/usr/bin/env python3
"""Screens of the gameplay HUD's dialogs in both languages, from the desktop app under Xvfb.

    tools/hud_screens.py BUILD_DIR [SHOT ...]   # writes docs/screens/hud_<shot>_<en|zh>.png

Each run copies the content to a temporary folder with one dialog of the test
city shown from the start, and takes frame 20 of the city.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

DIALOGS = {
    "armoury": "InventoryDailog",
    "freecash": "InAppStoreDialog",
    "offer": "MissionDailog",
    "story": "StoryDailog",
    "instalment": "InstallmentDialog",
    "health_video": "MoreHealthDailog",
    "time_video": "MoreTimeDailog",
    "pause": "PauseDailog",
    "loading": "Loading",
    "world_sign": None,  # no dialog: the city's world-space sign over the vault's spot
}
# A player some way into the game, for the armoury's read-outs and marks.
SEED = ["pref set Real_Cash int 185000", "pref set WeaponLocked1 int 1", "pref set MissileAmmo int 20",
        "pref set RiffleAmmo int 120", "pref set WeaponUpgradeLevel0 int 2", "pref set HealthLevel int 1",
        "pref flush", "quit"]
OFFER = {"en": "Clear the crates from the square.", "zh": "清除广场上的箱子。"}


def read_json(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return json.loads(re.sub(r"^\s*//.*$", "", text, flags=re.M))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    exe = os.path.join(build, "src", "shell", "steelcity_test")
    out_dir = os.path.join(ROOT, "docs", "screens")
    wanted = sys.argv[2:] or list(DIALOGS)
    for shot, name in DIALOGS.items():
        if shot not in wanted:
            continue
        for lang in ("en", "zh"):
            with tempfile.TemporaryDirectory() as tmp:
                content = os.path.join(tmp, "content")
                shutil.copytree(os.path.join(ROOT, "content"), content)
                dialogs = read_json(os.path.join(content, "HUD", "GameDialogs.json"))
                for d in dialogs["children"]:
                    if d["name"] == name:
                        d["active"] = True
                        if name == "MissionDailog":
                            d["children"][0]["components"][1]["text"] = OFFER[lang]
                with open(os.path.join(content, "HUD", "GameDialogs.json"), "w", encoding="utf-8") as f:
                    json.dump(dialogs, f, ensure_ascii=False)
                data = os.path.join(tmp, "data")
                subprocess.run([exe, "--console", "--data", data], input="\n".join(SEED) + "\n", text=True,
                               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
                png = os.path.join(out_dir, "hud_%s_%s.png" % (shot, lang))
                cmd = ["xvfb-run", "-a", "-s", "-screen 0 1280x720x24", exe, "--content", content, "--data", data,
                       "--lang", lang, "--scene", "GamePlay", "--size", "1280x720", "--frames", "20",
                       "--screenshot", png]
                subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
                print(png)


if __name__ == "__main__":
    main()
