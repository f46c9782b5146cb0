#!/usr/bin/env python3
"""Screens of the city's HUD in each way of getting about, and over an intro, at both orientations.

Each vehicle's view is the shipped "GamePlay" with the HUD as boarding leaves it (the on-foot
canvas and the weapons hidden, the vehicle's controls shown); the intro's is mission 1 accepted
at its spot, three seconds into its intro. The scenes go into a scratch content folder that
shares every other file with content/; nothing in content/ changes.

    python3 tools/hud_mode_screens.py [build/src/shell/steelcity_test [NAME ...]]
    # writes docs/screens/hud_<NAME>_<W>x<H>.png (wide in English, tall in Chinese) for the NAMEs
    # given, else all: car, tank, heli, intro, and the aiming marks aim_foot, aim_hit (a hit
    # marker), aim_tank, aim_heli, each played through the keys a player would press
(under a display, or it runs itself under xvfb-run)
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_city  # noqa: E402
import screen_content  # noqa: E402
import mission_screens  # noqa: E402

ROOT = make_city.ROOT
SIZES = [(1280, 720), (720, 1280)]
INTRO_MISSION = 1
INTRO_AT = 3.0  # seconds into the intro


def path(scene, p):
    names = p.split("/")
    o = make_city.find(scene["objects"], names[0])
    for n in names[1:]:
        o = make_city.find(o["children"], n)
    return o


def aboard(group, vehicle, back, up):
    """The HUD as boarding leaves it, the player put away and the camera behind the vehicle
    as the follow camera holds it (the vehicles face +z, the helicopter +x)."""
    scene = make_city.scene()
    for p in ("HUD/Canvas0", "CombatHUD", "Player"):
        path(scene, p)["active"] = False
    path(scene, group)["active"] = True
    v = path(scene, vehicle)
    x, y, z = v["position"]
    yaw = (v.get("rotation") or [0, 0, 0])[1]
    fx, fz = (1, 0) if yaw == 90 else (0, 1)
    eye = (x - fx * back, y + up, z - fz * back)
    cam = make_city.find(scene["objects"], "MainCamera")
    cam["position"] = [round(c, 3) for c in eye]
    cam["rotation"] = make_city.look_at(eye, (x, y + 1, z))
    cam["components"] = [c for c in cam["components"] if c["type"] not in ("FollowCamera", "VehicleCamera")]
    return scene


def hold(scene, name, **fields):
    """A step a player's key would take: hold a virtual button (or set an axis) for a while."""
    scene["objects"].append({"name": name, "components": [dict({"type": "HoldInput"}, **fields)]})


def aim_on_foot(gunman_ahead=False):
    """The player in the plaza with the rifle drawn; with a gunman down the street, shot at."""
    scene = make_city.scene()
    hold(scene, "Draw", button="Weapon0", **{"from": 0.3})
    if gunman_ahead:
        x, _, z = make_city.PLAYER_START
        gunman = make_city.gunman("Target", (x + 0.8, 0, z + 10), 180)
        scene["objects"].append(gunman)
        hold(scene, "Fire", button="Fire", **{"from": HIT_FIRE_AT, "until": HIT_FIRE_AT + 0.5})
    return scene


def aim_aboard(vehicle, stand, yaw, button, climb=0.0):
    """The player walked up to a vehicle's door and boarding it by its key, as a player does;
    the helicopter is then flown up a little."""
    scene = make_city.scene()
    player = make_city.find(scene["objects"], "Player")
    v = path(scene, vehicle)
    x, _, z = v["position"]
    player["position"] = [x + stand[0], 0, z + stand[1]]
    player["rotation"] = [0, yaw, 0]
    hold(scene, "Board", button=button, **{"from": 0.5})
    if climb:
        hold(scene, "Climb", axis="Up/Down", value=1, **{"from": 2.0, "until": 2.0 + climb})
    return scene


HIT_FIRE_AT = 1.5  # seconds: the rifle is out and the gunman stands
AIM_SCENES = {
    "aim_foot": (lambda: aim_on_foot(), 60),
    # Three frames after the first shot: its mark shows for 0.15 s.
    "aim_hit": (lambda: aim_on_foot(True), int(HIT_FIRE_AT * 60) + 4),
    "aim_tank": (lambda: aim_aboard("Vehicles/Tank", (2.1, 0), -90, "EnterTank"), 200),
    "aim_heli": (lambda: aim_aboard("Helicopter", (0, 2.0), 180, "EnterHeli", climb=1.5), 240),
}


def scenes(only=()):
    intro = mission_screens.mission_scene(INTRO_MISSION)
    made = {"car": (aboard("HUD/CarControls", "VehiclePlay/NormalCar", 7, 2.5), 30),
            "tank": (aboard("HUD/VehicleHUD/TankControls", "Vehicles/Tank", 11, 4), 30),
            "heli": (aboard("HUD/VehicleHUD/HeliControls", "Helicopter", 12, 5), 30),
            "intro": (intro, int((mission_screens.PRESS_AT + INTRO_AT) * 60))}
    made.update({n: (make(), frames) for n, (make, frames) in AIM_SCENES.items()})
    return {n: v for n, v in made.items() if not only or n in only}


def main():
    app = screen_content.app_from_argv()
    screen_content.rerun_under_xvfb("HUD_MODE_SCREENS_XVFB")
    scratch = tempfile.mkdtemp(prefix="hud-mode-screens-")
    try:
        made = scenes(sys.argv[2:])
        content = screen_content.scratch_content(scratch, {f"Hud_{n}": scene for n, (scene, _) in made.items()})
        shots = os.path.join(ROOT, "docs", "screens")
        for w, h in SIZES:
            for name, (_, frames) in made.items():
                data = tempfile.mkdtemp(dir=scratch)
                screen_content.seed_store(app, data, content, mission_screens.SEED)
                out = os.path.join(shots, f"hud_{name}_{w}x{h}.png")
                screen_content.snap(app, out, ["--content", content, "--data", data, "--scene", f"Hud_{name}",
                                "--lang", "zh" if h > w else "en", "--size", f"{w}x{h}",
                                "--screenshot", out, "--frames", str(frames)])
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
