#!/usr/bin/env python3
"""Screens of each city mission's start in both languages, from the desktop app's --screenshot.

For mission N the shipped "GamePlay" is copied into a scratch content folder (sharing every
other file with content/) with the player standing in the mission's spot, so the offer comes
up as it does for a player walking in, and a PressAfter that taps the offer's Accept a second
later. The shot is taken half a second after the intro hands over to the mission's HUD.
Nothing in content/ changes.

    python3 tools/mission_screens.py [build/src/shell/steelcity_test]
    # writes docs/screens/mission<N>_start_<en|zh>.png and mission2_dropoff_<walk|market>.png;
    # MISSION_SCREENS_ONLY=3 takes one mission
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
PRESS_AT = 1.0  # seconds: the offer is up by then
AFTER_START = 0.5  # seconds after the intro: the HUD and the objective line are in
# A player come through the menu (its first-run weapons), with the convoy's instalments paid.
SEED = ["pref set Real_FirstTime int 1", "pref set RiffleAmmo int 50", "pref set WeaponLocked1 int 1",
        "pref set MissileAmmo int 10", "pref set WeaponLocked2 int 1", "pref set MachineGunAmmo int 30",
        "pref set Level7Locked int 1", "pref flush", "quit"]


def mission_scene(n):
    scene = make_city.scene()
    spot = make_city.MISSIONS[n]["spot"]
    make_city.find(scene["objects"], "Player")["position"] = list(spot)
    scene["objects"].append({"name": "ScreenPress", "components": [
        {"type": "PressAfter", "button": "@HUD/Dialogs/MissionDailog/Accept", "seconds": PRESS_AT}]})
    return scene


def drop_off_scene():
    """Mission 2 with its taxi brought to the harbour drop point, where a ride there would
    leave it, and the HUD's drop-off scene started half a second into the mission."""
    scene = mission_scene(2)
    drop = next(t for t in make_city.MISSIONS[2]["objectives"][0][3] if t[1] == "HarbourDrop")
    mission = make_city.find(make_city.find(scene["objects"], "Missions")["children"], "Mission2")
    marker = make_city.find(make_city.find(mission["children"], "Markers")["children"], "1")
    marker["position"] = [drop[2][0], 0.6, drop[2][2]]
    marker["rotation"] = [0, drop[3], 0]
    scene["objects"].append({"name": "DropOffNow", "components": [
        {"type": "UiRect"}, {"type": "Button"}, {"type": "HudCall", "call": "UIManager.PlayPickDropAnim", "args": [0]},
        {"type": "PressAfter", "button": "@DropOffNow", "seconds": start_frame(2) / 60}]})
    return scene


def start_frame(n):
    m = make_city.MISSIONS[n]
    intro = m["intro"] + (make_city.INTRO_PART2 if "camera2" in m else 0)
    return int((PRESS_AT + intro + AFTER_START) * 60)


def main():
    app = screen_content.app_from_argv()
    screen_content.rerun_under_xvfb("MISSION_SCREENS_XVFB")
    scratch = tempfile.mkdtemp(prefix="mission-screens-")
    try:
        only = os.environ.get("MISSION_SCREENS_ONLY", "")
        missions = [n for n in range(len(make_city.MISSIONS)) if not only or str(n) == only]
        scenes = {f"MissionStart{n}": mission_scene(n) for n in missions}
        scenes["DropOff"] = drop_off_scene()
        content = screen_content.scratch_content(scratch, scenes)
        shots = os.path.join(ROOT, "docs", "screens")
        for n in missions:
            for lang in ("en", "zh"):
                # A store of its own each time.
                data = tempfile.mkdtemp(dir=scratch)
                screen_content.seed_store(app, data, content, SEED)
                out = os.path.join(shots, f"mission{n}_start_{lang}.png")
                screen_content.snap(app, out, ["--content", content, "--data", data, "--scene", f"MissionStart{n}",
                                "--lang", lang, "--size", SIZE, "--screenshot", out,
                                "--frames", str(start_frame(n))])
        if not only or only == "2":
            # The drop-off has no words on screen: one language. The passenger on his way, then the market.
            data = tempfile.mkdtemp(dir=scratch)
            for name, seconds in (("walk", 1.2), ("market", 5.0)):
                out = os.path.join(shots, f"mission2_dropoff_{name}.png")
                screen_content.snap(app, out, ["--content", content, "--data", data, "--scene", "DropOff", "--lang", "en",
                                "--size", SIZE, "--screenshot", out,
                                "--frames", str(start_frame(2) + int(seconds * 60))])
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
