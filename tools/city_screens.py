#!/usr/bin/env python3
"""Takes the city's screens into docs/screens/ with the desktop app's --screenshot.

The player's start is the shipped "GamePlay" as it loads. The other views are the same
scene with the main camera moved (and the HUD left out), written into a scratch content
folder that shares every other file with content/; nothing in content/ changes.

    python3 tools/city_screens.py build/src/shell/steelcity_test
(under a display, or it runs itself under xvfb-run); CITY_SCREENS_ONLY=looks takes the views
whose name holds it, CITY_SCREENS_DIR=folder writes elsewhere (docs/screens/before/ keeps the
renderer's earlier look beside the one it has now).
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
SHOW = (-20.0, 0.0, -20.0)
WALK_FRAME = int(os.environ.get("CITY_WALK_FRAME", "8"))  # the plaza, where vehicles are shown one by one

VEHICLES = [  # model, camera distance, camera height, yaw of the model
    ("SuperCar", 7, 2.2, 30), ("Car", 7, 2.2, 30), ("Taxi", 7, 2.2, 30), ("Tank", 11, 3.5, 30),
    ("Helicopter", 14, 4.5, 30), ("EnemyHeli", 14, 4.5, 30)]


def base_scene():
    return make_city.scene()


def without_follow(scene, position, rotation, keep_hud=False):
    objs = scene["objects"]
    cam = make_city.find(objs, "MainCamera")
    cam["position"] = [round(v, 3) for v in position]
    cam["rotation"] = [round(v, 3) for v in rotation]
    cam["components"] = [c for c in cam["components"] if c["type"] not in ("FollowCamera", "VehicleCamera")]
    if not keep_hud:
        # Hidden, not taken out: the player's and the boarding's controls point into them.
        for o in objs:
            if o.get("name") in ("HUD", "CombatHUD"):
                o["active"] = False
        scene["objects"] = [o for o in objs if o.get("name") != "SceneScript"]  # and its overlay
        director = make_city.find(scene["objects"], "Director")
        director["components"] = [c for c in director["components"]
                                  if c["type"] not in ("GameManager1", "Timer", "UIManager")]
    return scene


def look_at(eye, target):
    import math
    dx, dy, dz = (target[i] - eye[i] for i in range(3))
    yaw = math.degrees(math.atan2(dx, dz))
    pitch = math.degrees(math.atan2(-dy, math.hypot(dx, dz)))
    return [pitch, yaw, 0]


def show_model(scene, name, model, yaw, clip=None):
    mr = {"type": "ModelRenderer", "model": "Models/" + model}
    if clip:
        mr["clip"] = clip
    scene["objects"].append({"name": name, "position": list(SHOW), "rotation": [0, yaw, 0], "components": [mr]})
    # The player stands elsewhere so the plaza shows one thing.
    make_city.find(scene["objects"], "Player")["position"] = [-30, 0, -30]


def views(w, h):
    """The views for one screen size: a tall screen sees less across, so the camera stands back."""
    out = {}
    back = 1.0 if w >= h else 1.9
    s = base_scene()
    s["settings"].pop("fog")  # the whole city is far beyond the fog a walker sees
    eye = (0, 260 * back, -200 * back)
    out["city_above"] = (without_follow(s, eye, look_at(eye, (0, 0, 15))), 5)
    for model, dist, height, yaw in VEHICLES:
        dist *= back
        s = base_scene()
        show_model(s, "Show" + model, model, yaw)
        eye = (SHOW[0] - dist * 0.55, height, SHOW[2] + dist * 0.85)
        target = (SHOW[0], 0.9 if model not in ("Helicopter", "EnemyHeli") else 1.5, SHOW[2])
        out["vehicle_" + model] = (without_follow(s, eye, look_at(eye, target)), 5)
    s = base_scene()
    show_model(s, "Walker", "Player", 90, clip="Walk")
    eye = (SHOW[0] - 1.2, 1.2, SHOW[2] - 3.2 * back)
    # A quarter of the way into the one-second walk: legs apart, arms swinging.
    out["walk_midstride"] = (without_follow(s, eye, look_at(eye, (SHOW[0], 0.95, SHOW[2]))), WALK_FRAME)
    return out


def chase(scene, target, distance, height):
    """The main camera behind `target` as the vehicles' chase camera holds it, the HUD left out."""
    scene = without_follow(scene, (0, 5, 0), [0, 0, 0])
    cam = make_city.find(scene["objects"], "MainCamera")
    cam["components"].append({"type": "CameraSmoothFollow", "target": target, "distance": distance,
                               "height": height, "damping": 8})
    return scene


def looks(w, h):
    """The views the renderer is judged by: the start, the docks fight, a drive, the tank and the
    helicopter, and an explosion. Each moves things the player would meet there; frames let the chase settle."""
    out = {}
    back = 1.0 if w >= h else 1.6
    s = base_scene()
    # The docks mission running, the player on the quay facing its gunmen.
    missions = make_city.find(s["objects"], "Missions")
    make_city.find(missions["children"], "Mission0")["active"] = True
    make_city.find(s["objects"], "Player")["position"] = [-17, 0, 117]
    make_city.find(s["objects"], "Player")["rotation"] = [0, 0, 0]
    make_city.find(s["objects"], "MainCamera")["position"] = [-17.6, 3.2, 110]
    out["looks_docks"] = (s, 150)
    s = base_scene()
    out["looks_drive"] = (chase(s, "@VehiclePlay/TrafficCar0", 7 * back, 2.6), 150)
    s = base_scene()
    out["looks_tank"] = (chase(s, "@Vehicles/Tank", 11 * back, 4), 90)
    s = base_scene()
    out["looks_heli"] = (chase(s, "@Helicopter", 15 * back, 5), 90)
    # A car going up in the plaza, a fifth of a second in: fireball, sparks, debris, smoke.
    s = base_scene()
    show_model(s, "Wreck", "CarWreck", 30)
    s["objects"].append({"template": "Effects/Explosion", "name": "Bang", "position": [SHOW[0], 0.8, SHOW[2]]})
    eye = (SHOW[0] - 9 * back * 0.55, 3, SHOW[2] + 9 * back * 0.85)
    out["looks_blast"] = (without_follow(s, eye, look_at(eye, (SHOW[0], 1.5, SHOW[2]))), 12)
    return out


def main():
    app = screen_content.app_from_argv()
    screen_content.rerun_under_xvfb("CITY_SCREENS_XVFB")
    scratch = tempfile.mkdtemp(prefix="city-screens-")
    data = os.path.join(scratch, "data")
    os.makedirs(data)
    per_size = {(w, h): views(w, h) for w, h in SIZES}
    for w, h in SIZES:
        per_size[(w, h)].update(looks(w, h))
    content = screen_content.scratch_content(
        scratch, {f"{n}_{w}x{h}": v[n][0] for (w, h), v in per_size.items() for n in sorted(v)}, shipped=["GamePlay"])
    shots = os.path.abspath(os.environ.get("CITY_SCREENS_DIR", os.path.join(ROOT, "docs", "screens")))
    os.makedirs(shots, exist_ok=True)
    only = os.environ.get("CITY_SCREENS_ONLY", "")
    for w, h in SIZES:
        for name in ["GamePlay"] + sorted(per_size[(w, h)]):
            if only and only not in name:
                continue
            scene = name if name == "GamePlay" else f"{name}_{w}x{h}"
            frames = per_size[(w, h)][name][1] if name in per_size[(w, h)] else 30
            out = os.path.join(shots, f"{'city_start' if name == 'GamePlay' else name}_{w}x{h}.png")
            screen_content.snap(app, out, ["--content", content, "--data", data, "--scene", scene, "--size", f"{w}x{h}",
                            "--screenshot", out, "--frames", str(frames)])
    shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
