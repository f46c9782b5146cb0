#!/usr/bin/env python3
"""Screens of the city's enemies as a player on foot meets them, from the desktop app's --screenshot.

Each screen is the shipped "GamePlay" in a scratch content folder (sharing every other file with
content/) with the player standing somewhere in a mission, facing a chosen way, and a PressAfter
that accepts the mission's offer. Nothing in content/ changes.

    python3 tools/enemy_screens.py [build/src/shell/steelcity]
    # writes docs/screens/enemies_<name>.png
(under a display, or it runs itself under xvfb-run)
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_city  # noqa: E402
import screen_content  # noqa: E402

ROOT = make_city.ROOT
SIZE = "1280x720"
PRESS_AT = 0.5
SEED = ["pref set Real_FirstTime int 1", "pref set RiffleAmmo int 50", "pref set WeaponLocked1 int 1",
        "pref set MissileAmmo int 10", "pref set WeaponLocked2 int 1", "pref set MachineGunAmmo int 30",
        "pref flush", "quit"]

# name: (mission, objectives kept (None: all), where the player stands, which way he faces, the camera's
# pitch (negative looks up), seconds after the offer is accepted, what it shows)
SCREENS = {
    # The docks' gunmen from the street's end at the quay: those in the open with their bars.
    "docks_street": (0, None, (0, 0, 114), 0, 4, 1.0),
    # From the alley behind the first row of shops: every gunman is behind the second; no bar shows.
    "docks_alley": (0, None, (20, 0, 102.5), 0, 2, 2.0),
    # The last stand's wave, seen from the ground by the helipad: two gunships flying their strafes.
    # (A two-part intro holds its second part 9 s whatever the first.)
    "wave_ground": (7, ["Wave"], (50, 0, -78), 285, -22, 10.5),
    # The depot's gunship circling low among the crates.
    "depot_ground": (5, ["Depot"], (-76, 0, -60), 186, 0, 3.0),
}


def screen_scene(mission, keep, at, yaw, pitch):
    scene = make_city.scene()
    player = make_city.find(scene["objects"], "Player")
    player["position"] = list(at)
    player["rotation"] = [0, yaw, 0]
    cam = make_city.find(scene["objects"], "MainCamera")
    follow = next(c for c in cam["components"] if c["type"] == "FollowCamera")
    follow["yaw"], follow["pitch"] = yaw, pitch
    root = make_city.find(make_city.find(scene["objects"], "Missions")["children"], f"Mission{mission}")
    stats = next(c for c in root["components"] if c["type"] == "LevelStats")
    # No intro: the screen is of the mission's own ground as the player stands in it.
    stats.pop("animLength", None)
    stats.pop("levelAnim", None)
    if keep:
        # The kept objectives run from the start, the others are gone (the director shows only the first).
        stats["levelObjectives"] = [o for o in stats["levelObjectives"] if o.rsplit("/", 1)[1] in keep]
        for o in root["children"]:
            if any(c["type"] == "ObjectiveText" for c in o.get("components", [])):
                o["active"] = o["name"] in keep
    spot = next(s for s in make_city.find(scene["objects"], "Spots")["children"]
                if any(c.get("LinkedLevel") == mission for c in s.get("components", [])))
    spot["position"] = list(at)
    scene["objects"].append({"name": "ScreenPress", "components": [
        {"type": "PressAfter", "button": "@HUD/Dialogs/MissionDailog/Accept", "seconds": PRESS_AT}]})
    return scene


def main():
    app = screen_content.app_from_argv()
    screen_content.rerun_under_xvfb("ENEMY_SCREENS_XVFB")
    scratch = tempfile.mkdtemp(prefix="enemy-screens-")
    try:
        scenes = {f"Enemies_{name}": screen_scene(*s[:5]) for name, s in SCREENS.items()}
        content = screen_content.scratch_content(scratch, scenes)
        shots = os.path.join(ROOT, "docs", "screens")
        for name, s in SCREENS.items():
            data = tempfile.mkdtemp(dir=scratch)
            screen_content.seed_store(app, data, content, SEED)
            out = os.path.join(shots, f"enemies_{name}.png")
            screen_content.snap(app, out, ["--content", content, "--data", data, "--scene", f"Enemies_{name}",
                            "--lang", "en", "--size", SIZE, "--screenshot", out,
                            "--frames", str(int((PRESS_AT + s[5]) * 60))])
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
