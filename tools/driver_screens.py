#!/usr/bin/env python3
"""Screens of the driver getting into the parked car and driving it, from the desktop app's
--screenshot, landscape and portrait.

The shipped "GamePlay" is copied into a scratch content folder (sharing every other file with
content/) with the player standing at the car's left door, facing it, and a PressAfter that
presses "EnterCar" as the E key would, then "ExitCar" as the F key would. Nothing in content/
changes.

    python3 tools/driver_screens.py [build/src/shell/steelcity]
    # writes docs/screens/city_driver_<boarding|seated|leaving>_<W>x<H>.png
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
SIZES = [(1280, 720), (720, 1280)]
PRESS_AT = 0.5  # seconds
# Seconds after the press: sitting down with the door open (the player's camera, beside the
# car); seated with the door shut (the car's camera, behind it); climbing out again.
EXIT_AT = 5.0
SHOTS = [("boarding", 1.95), ("seated", 3.5), ("leaving", EXIT_AT + 1.6)]


def boarding_scene():
    scene = make_city.scene()
    car = make_city.find(make_city.find(scene["objects"], "VehiclePlay")["children"], "NormalCar")
    x, _, z = car["position"]
    player = make_city.find(scene["objects"], "Player")
    player["position"] = [round(x - 2.3, 3), 0, round(z - 0.05, 3)]
    player["rotation"] = [0, 90, 0]
    scene["objects"].append({"name": "ScreenPress", "components": [
        {"type": "PressAfter", "input": "EnterCar", "seconds": PRESS_AT},
        {"type": "PressAfter", "input": "ExitCar", "seconds": PRESS_AT + EXIT_AT}]})
    return scene


def main():
    app = screen_content.app_from_argv()
    screen_content.rerun_under_xvfb("DRIVER_SCREENS_XVFB")
    scratch = tempfile.mkdtemp(prefix="driver-screens-")
    try:
        content = screen_content.scratch_content(scratch, {"Boarding": boarding_scene()})
        shots = os.path.join(ROOT, "docs", "screens")
        for w, h in SIZES:
            for name, seconds in SHOTS:
                data = tempfile.mkdtemp(dir=scratch)
                out = os.path.join(shots, f"city_driver_{name}_{w}x{h}.png")
                screen_content.snap(app, out, ["--content", content, "--data", data, "--scene", "Boarding", "--lang", "en",
                                "--size", f"{w}x{h}", "--screenshot", out,
                                "--frames", str(int((PRESS_AT + seconds) * 60))])
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
