#!/usr/bin/env python3
"""Writes the city: content/scenes/GamePlay.json and the templates under content/City/.

The layout table below is the one source of the streets, blocks, buildings, docks and
spots; the colliders, the minimap icons and the traffic loop are all made from it, so
what the player bumps into is what is drawn. Building footprints come from the models'
own bounds (read from the .glb files), mirrored into the game's axes (glTF +x is our -x).

Run from the repository root:  python3 tools/make_city.py
"""
import json
import math
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONTENT = os.path.join(ROOT, "content")

# ---- the layout (metres; x right, z forward/north, y up)

HALF = 120  # land from -HALF to +HALF on x and z; the harbour lies beyond +z
WATER = 45  # how far the water reaches past the quay
ROADS = [-80, -40, 0, 40, 80]  # centre lines, on x and on z
ROAD_W = 10
MAP_RANGE = 60  # the minimap's range, world units from centre to edge
MAP_PIXELS = 200

# Blocks are named by the road gaps they fill: column i lies between ROADS[i-1] and ROADS[i].
# What stands in each block; absent blocks hold a tower or two apartment blocks by pattern.
SPECIAL_BLOCKS = {
    (0, 0): "depot", (0, 1): "depot", (1, 0): "depot", (1, 1): "depot",  # open ground for the tank
    (4, 1): "helipad",
    (2, 3): "park",
    (2, 2): "plaza",  # the player's start
    (5, 5): "warehouse",
    (3, 2): "shops",
}

PLAYER_START = (0.0, 0.0, -12.0)
CAR_RIDE = 0.6  # where a car's body stands above the road (its markers place it there)
WAREHOUSE = (102.5, 0, 102.5)  # centred in its block so the stairs on its left stay off the road

# The eight missions. Each row: the spot (where it is offered, its texts), the clock and
# the pay, the intro's length (0: none; mission 7 adds a fixed 9-s second part) and where
# its camera looks from, and the objectives in order: (name, English line, Chinese line,
# targets). `shot` (degrees round, metres higher) is where the intro's camera move begins
# before it eases into `camera`. A target is (kind, name, position, yaw); an objective without targets is done
# by a hook (getting into a vehicle) or by its drop point. A helicopter's fifth entry is its flight
# (GunshipPatrol: an ellipse about its position, `radius` across its heading, `depth` along it, 0 for a
# strafe); flights keep over the streets, where the player on the ground sees them and no roof is in the way.
MISSIONS = [
    dict(spot=(0, 0, 10), en="Clear the docks", cn="清理码头", time=240, cash=5000, intro=0,
         objectives=[
             ("Docks", "Take out the 4 gunmen on the docks", "消灭码头上的4名枪手",
              [("gunman", "DockGunmanA", (-60, 0, 134), 180), ("gunman", "DockGunmanB", (-20, 0, 130), 180),
               ("gunman", "DockGunmanC", (20, 0, 136), 180), ("gunman", "DockGunmanD", (60, 0, 130), 180)]),
             ("Roof", "Take out the 3 gunmen on the warehouse roof", "消灭仓库屋顶上的3名枪手",
              [("gunman", "RoofGunmanA", (WAREHOUSE[0] - 6, 9.2, WAREHOUSE[2] - 5), 180),
               ("gunman", "RoofGunmanB", (WAREHOUSE[0] + 2, 9.2, WAREHOUSE[2] - 6), 180),
               ("gunman", "RoofGunmanC", (WAREHOUSE[0] + 9, 9.2, WAREHOUSE[2] - 4), 180)]),
         ]),
    dict(spot=(-42, 0, -60), en="Break the car ring", cn="捣毁汽车团伙", time=300, cash=8000, intro=6,
         camera=((-40, 14, -62), (-72, 0, -88)),
         objectives=[
             ("Ring", "Destroy the ring's 3 marked cars and their 4 guards", "摧毁团伙的3辆标记汽车和4名守卫",
              [("gunman", "GuardA", (-62, 0, -76), 200), ("gunman", "GuardB", (-78, 0, -84), 120),
               ("gunman", "GuardC", (-58, 0, -94), 250), ("gunman", "GuardD", (-74, 0, -100), 30),
               ("car", "RingCarA", (-66, 0.1, -84), 90), ("car", "RingCarB", (-66, 0.1, -92), 90),
               ("car", "RingCarC", (-66, 0.1, -100), 90)]),
         ]),
    dict(spot=(-14, 0, 44), en="Taxi", cn="出租车", time=240, cash=10000, intro=5,
         camera=((-24, 10, 36), (-8, 0, 52)),
         vehicles=[("1", (-8, 0.6, 52), 0)],
         objectives=[
             # Named "0": reaching its drop point plays the drop-off scene.
             ("0", "Drive your passenger to the harbour market", "开车把乘客送到港口市场",
              [("drop", "HarbourDrop", (-20, 0, 80), 90)]),
             ("Depot", "Take the taxi back to the depot", "把出租车开回车场",
              [("drop", "DepotDrop", (-80, 0, 0), 180)]),
         ]),
    dict(spot=(50, 0, -40), en="Sky hunt", cn="空中猎杀", time=300, cash=20000, intro=6,
         camera=((30, 12, -30), (60, 2, -60)),
         objectives=[
             ("Board", "Board the helicopter on the pad", "登上停机坪上的直升机", []),
             ("Gunships", "Shoot down the 2 enemy helicopters", "击落2架敌方直升机",
              [("heli", "GunshipA", (20, 22, -80), 0, dict(radius=16, depth=0, lapSeconds=36)),
               ("heli", "GunshipB", (80, 26, -40), 0, dict(radius=0, depth=14, lapSeconds=40))]),
         ]),
    dict(spot=(10, 0, -40), en="Getaway", cn="逃亡", time=180, cash=12000, intro=5,
         camera=((12, 6, -40), (3.5, 0.5, -22)), shot=(-30, 8),
         vehicles=[("3", (3.5, 0.6, -22), 0)],
         objectives=[
             ("GetIn", "Get into the car", "坐上汽车", []),
             ("Hideout", "Drive to the hideout", "开车去藏身处",
              [("drop", "HideoutDrop", (-80, 0, 80), 0)]),
         ]),
    dict(spot=(-80, 0, -14), en="Armour", cn="装甲", time=300, cash=25000, intro=6,
         # From the road north of the tank: the first camera here stood inside the block east of it.
         camera=((-80, 12, -8), (-78, 0.5, -30)), shot=(30, 10),
         vehicles=[("2", (-78, 0.6, -30), 180)],
         objectives=[
             ("Board", "Board the tank", "登上坦克", []),
             ("Depot", "Clear the depot: 6 gunmen and a helicopter", "清理车场：6名枪手和1架直升机",
              [("gunman", "DepotGunmanA", (-100, 0, -96), 0), ("gunman", "DepotGunmanB", (-90, 0, -66), 90),
               ("gunman", "DepotGunmanC", (-64, 0, -60), 200), ("gunman", "DepotGunmanD", (-60, 0, -86), 270),
               ("gunman", "DepotGunmanE", (-106, 0, -74), 60), ("gunman", "DepotGunmanF", (-66, 0, -106), 320),
               ("heli", "DepotGunship", (-86, 1.8, -86), 0, dict(radius=7, depth=7, lapSeconds=50, bob=0))]),
         ]),
    dict(spot=(-10, 0, -40), en="Convoy", cn="车队", time=300, cash=100000, intro=6,
         # High over the loop's south-east corner: from lower down the block's tower hid the road.
         camera=((-20, 30, 40), (-40, 0, 60)), shot=(-30, 6),
         vehicles=[("3", (-24, 0.6, -38), 90)],
         objectives=[
             ("GetIn", "Get into the car", "坐上汽车", []),
             ("Convoy", "Destroy the 4 convoy cars", "摧毁车队的4辆汽车",
              [("convoy", f"ConvoyCar{i}", None, 0) for i in range(4)]),
         ]),
    dict(spot=(70, 0, -40), en="Last stand", cn="最后一战", time=420, cash=50000, intro=6,
         camera=((76, 16, -20), (60, 0, -62)), camera2=((40, 30, -100), (60, 10, -60)),
         shot=(-15, 8), shot2=(-45, 6), en2="Here they come", cn2="他们来了",
         objectives=[
             ("Gunmen", "Hold the helipad: take out the 6 gunmen", "守住停机坪：消灭6名枪手",
              [("gunman", "PadGunmanA", (44, 0, -50), 90), ("gunman", "PadGunmanB", (76, 0, -50), 270),
               ("gunman", "PadGunmanC", (44, 0, -70), 90), ("gunman", "PadGunmanD", (76, 0, -72), 270),
               ("gunman", "PadGunmanE", (60, 0, -84), 0), ("gunman", "PadGunmanF", (60, 0, -80), 0)]),
             ("Wave", "Shoot down the 2 helicopters and their 4 gunmen", "击落2架直升机并消灭4名枪手",
              [("heli", "WaveGunshipA", (20, 24, -80), 0, dict(radius=14, depth=0, lapSeconds=34)),
               ("heli", "WaveGunshipB", (80, 24, -96), 0, dict(radius=0, depth=12, lapSeconds=38)),
               ("gunman", "WaveGunmanA", (40, 0, -96), 45), ("gunman", "WaveGunmanB", (80, 0, -96), 315),
               ("gunman", "WaveGunmanC", (36, 0, -30), 135), ("gunman", "WaveGunmanD", (84, 0, -30), 225)]),
         ]),
]
SPOTS = [(m["spot"], m["en"], m["cn"]) for m in MISSIONS]
# The city's gunmen against a new player: they open fire inside 40 m (a squared range), a shot every
# 2.5 s (twice the rate), so a player on foot with 100 health can take on two or three at once.
GUNMAN_TUNING = {"EnemyFireGrounded.maxRange": 1600, "EnemyFireGrounded.fireRate": 1.5,
                 "EnemyFireGrounded.fireRateSound": 1.5}
# Objectives done by getting into a vehicle: the vehicle is marked on the minimap while they run.
BOARDING = {(3, "Board"): "@Helicopter", (4, "GetIn"): "@VehiclePlay/NormalCar", (5, "Board"): "@Vehicles/Tank",
            (6, "GetIn"): "@VehiclePlay/NormalCar"}
VEHICLE_MARK = {"type": "MinimapIcon", "color": "#40E070", "size": 12, "enabled": False}
INTRO_PART2 = 9  # the second part of a two-part intro, as long as the director holds it
# A target's mark on the minimap: off until its objective runs (the HUD's objective line turns it on).
TARGET_MARKS = {"gunman": "#FF3030", "heli": "#FF8C1A", "car": "#FF3030", "convoy": "#FF3030"}
# The convoy's loop: round the block west of the park, clockwise, on the right-hand lane.
CONVOY_RING = [(-80, 40), (-80, 80), (-40, 80), (-40, 40)]

# ---- model bounds


def glb_bounds(name):
    """The model's bounding box in our axes, over every mesh placed by its nodes' translations."""
    with open(os.path.join(CONTENT, "Models", name + ".glb"), "rb") as f:
        b = f.read()
    n = struct.unpack("<I", b[12:16])[0]
    j = json.loads(b[20:20 + n])
    lo, hi = [1e9] * 3, [-1e9] * 3

    def walk(i, off):
        node = j["nodes"][i]
        t = node.get("translation", [0, 0, 0])
        at = [off[k] + t[k] for k in range(3)]
        if "mesh" in node:
            for p in j["meshes"][node["mesh"]]["primitives"]:
                a = j["accessors"][p["attributes"]["POSITION"]]
                for k in range(3):
                    lo[k] = min(lo[k], a["min"][k] + at[k])
                    hi[k] = max(hi[k], a["max"][k] + at[k])
        for c in node.get("children", []):
            walk(c, at)

    for r in j["scenes"][j.get("scene", 0)]["nodes"]:
        walk(r, [0, 0, 0])
    # Mirror x into the game's left-handed axes.
    return [-hi[0], lo[1], lo[2]], [-lo[0], hi[1], hi[2]]


def r3(v):
    return [round(x, 3) for x in v]


def box(name, size, center, pos=None, rot=None, extra=None):
    o = {"name": name}
    if pos is not None:
        o["position"] = r3(pos)
    if rot is not None:
        o["rotation"] = r3(rot)
    o["components"] = [{"type": "BoxCollider", "size": r3(size), "center": r3(center)}] + (extra or [])
    return o


def icon_size(width, depth):
    return round(max(width, depth) * MAP_PIXELS / (2 * MAP_RANGE), 1)


# ---- templates


def building_template(name, color, body=None):
    """A building: its model, one box collider for its body and its minimap mark.
    `body` trims the collider to the walls where overhangs (canopies, awnings) stand off them."""
    lo, hi = glb_bounds(name)
    if body:
        lo, hi = body
    size = [hi[k] - lo[k] for k in range(3)]
    center = [(hi[k] + lo[k]) / 2 for k in range(3)]
    return {"name": name, "components": [
        {"type": "ModelRenderer", "model": "Models/" + name},
        {"type": "BoxCollider", "size": r3(size), "center": r3(center)},
        {"type": "MinimapIcon", "color": color, "size": icon_size(size[0], size[2]), "showBeyondRange": False}]}


def warehouse_template():
    """The warehouse: body and roof, parapets, and the stairs on its left wall as a ramp
    with a landing at the back, from which the roof is one small step up."""
    w, d, h = 30.0, 20.0, 9.0
    x0 = -(w / 2 + 0.05)  # the stairs' inner edge, on our -x side
    sx = x0 - 0.7  # their middle
    rise, run = h, d / 2 + 8.0  # from the front (z = +10) to the landing (z = -8)
    length = math.hypot(rise, run)
    pitch = math.degrees(math.atan2(rise, run))
    kids = [
        box("Parapets", [w + 0.2, 0.7, 0.2], [0, h + 0.35, d / 2]),
        box("ParapetBack", [w + 0.2, 0.7, 0.2], [0, h + 0.35, -d / 2]),
        box("ParapetRight", [0.2, 0.7, d], [w / 2, h + 0.35, 0]),
        # The left parapet leaves a gap where the landing meets the roof.
        box("ParapetLeft", [0.2, 0.7, d - 2.0], [-w / 2, h + 0.35, 1.0]),
        box("Stairs", [1.4, 0.3, length], [0, 0, 0], pos=[sx, rise / 2 - 0.1, d / 2 - run / 2], rot=[pitch, 0, 0]),
        box("Landing", [1.4, 0.2, 2.05], [sx, h - 0.1, -d / 2 + 0.975]),
    ]
    return {"name": "Warehouse", "components": [
        {"type": "ModelRenderer", "model": "Models/Warehouse"},
        {"type": "BoxCollider", "size": [w + 0.2, h + 0.2, d + 0.2], "center": [0, (h + 0.2) / 2, 0]},
        {"type": "MinimapIcon", "color": "#8A9090", "size": icon_size(w, d), "showBeyondRange": False}],
        "children": kids}


def prop_template(name, size, center, minimap=None):
    comps = [{"type": "ModelRenderer", "model": "Models/" + name}]
    if size:
        comps.append({"type": "BoxCollider", "size": r3(size), "center": r3(center)})
    if minimap:
        comps.append({"type": "MinimapIcon", "color": minimap, "size": 12, "showBeyondRange": False})
    return {"name": name, "components": comps}


def dock_template():
    # Deck top at the origin; side and end rails (unseen) keep walkers out of the water.
    w, L = 8.0, 24.0
    return {"name": "Dock", "components": [
        {"type": "ModelRenderer", "model": "Models/Dock"},
        {"type": "BoxCollider", "size": [w, 0.5, L], "center": [0, -0.25, L / 2]},
        {"type": "MinimapIcon", "color": "#8E6B47", "size": icon_size(w, L), "showBeyondRange": False}],
        "children": [
            unseen(box("RailLeft", [0.2, 1.2, L], [-w / 2 - 0.1, 0.6, L / 2])),
            unseen(box("RailRight", [0.2, 1.2, L], [w / 2 + 0.1, 0.6, L / 2])),
            unseen(box("RailEnd", [w, 1.2, 0.2], [0, 0.6, L + 0.1]))]}


def unseen(wall):
    """A wall nobody sees stops walkers and cars, never a shot or a gunman's sight."""
    wall["layer"] = UNSEEN_WALL_LAYER
    return wall


def templates():
    a_lo, a_hi = glb_bounds("BuildingA")
    b_lo, b_hi = glb_bounds("BuildingB")
    c_lo, c_hi = glb_bounds("BuildingC")
    # Canopies, balconies and awnings hang over the pavement at the front (+z); the
    # collider stops at the wall so a walker passes under them.
    return {
        "BuildingA": building_template("BuildingA", "#9AA3AD", ([a_lo[0], 0, a_lo[2]], [a_hi[0], a_hi[1], 7.2])),
        "BuildingB": building_template("BuildingB", "#9C4A32", ([b_lo[0], 0, b_lo[2]], [b_hi[0], b_hi[1], 8.15])),
        "BuildingC": building_template("BuildingC", "#D8C7A0", ([c_lo[0], 0, c_lo[2]], [c_hi[0], c_hi[1], 5.2])),
        "Warehouse": warehouse_template(),
        "Helipad": prop_template("Helipad", [14, 0.3, 14], [0, 0.15, 0], minimap="#F1C40F"),
        "Dock": dock_template(),
        "Crate": prop_template("Crate", [1, 1, 1], [0, 0.5, 0]),
        "Barrel": prop_template("Barrel", [0.62, 0.92, 0.62], [0, 0.46, 0]),
        "StreetLamp": prop_template("StreetLamp", [0.4, 5.6, 0.4], [0, 2.8, 0]),
        "Tree": prop_template("Tree", [0.4, 2.6, 0.4], [0, 1.3, 0]),
    }


# ---- the scene


def block_bounds(i):
    """Column or row i: from one road's edge to the next (the outer ones to the city's edge)."""
    edges = [-HALF] + ROADS + [HALF]
    lo = edges[i] + (ROAD_W / 2 if i > 0 else 0)
    hi = edges[i + 1] - (ROAD_W / 2 if i + 1 < len(edges) - 1 else 0)
    return lo, hi


def tpl(path, name, pos, rot_y=0):
    o = {"template": "City/" + path, "name": name, "position": r3(pos)}
    if rot_y:
        o["rotation"] = [0, rot_y, 0]
    return o


def facing_road(cx, cz):
    """The yaw that turns a building's front (+z) to the nearest road."""
    best = None
    for r in ROADS:
        for yaw, dist in ((90, r - cx), (-90, cx - r), (0, r - cz), (180, cz - r)):
            if dist > 0 and (best is None or dist < best[1]):
                best = (yaw, dist)
    return best[0] if best else 0


def buildings():
    out, lamps, trees, props = [], [], [], []
    n = len(ROADS) + 1
    for i in range(n):
        for k in range(n):
            x0, x1 = block_bounds(i)
            z0, z1 = block_bounds(k)
            cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
            kind = SPECIAL_BLOCKS.get((i, k))
            name = f"Block{i}{k}"
            if kind in ("depot", "plaza"):
                continue
            if kind == "helipad":
                out.append(tpl("Helipad", "Helipad", (cx, 0, cz)))
                continue
            if kind == "park":
                for a in range(3):
                    for b in range(3):
                        trees.append(tpl("Tree", f"Tree{i}{k}{a}{b}", (cx - 9 + 9 * a + (b % 2) * 2, 0, cz - 9 + 9 * b)))
                continue
            if kind == "warehouse":
                # Centred so the stairs on its left stay off the road.
                assert (x0 + 2.5 + 15, 0, cz) == WAREHOUSE
                out.append(tpl("Warehouse", "Warehouse", WAREHOUSE))
                continue
            if kind == "shops" or (k == n - 1):
                # Shop rows back to back: one to the street south of the block, one to the north
                # (along the harbour, to the quay).
                out.append(tpl("BuildingC", name + "A", (cx, 0, cz - 7.5), 180))
                out.append(tpl("BuildingC", name + "B", (cx, 0, cz + 7.5), 0))
                continue
            yaw = facing_road(cx, cz)
            if (i + k) % 2 == 0:
                out.append(tpl("BuildingA", name, (cx, 0, cz), yaw))
            else:
                off = 7.5
                if yaw in (0, 180):
                    out.append(tpl("BuildingB", name + "A", (cx - off, 0, cz), yaw))
                    out.append(tpl("BuildingB", name + "B", (cx + off, 0, cz), yaw))
                else:
                    out.append(tpl("BuildingB", name + "A", (cx, 0, cz - off), yaw))
                    out.append(tpl("BuildingB", name + "B", (cx, 0, cz + off), yaw))
    # Street lamps along both sides of the roads running north, every 40 m between crossings.
    for r in ROADS:
        for z in range(-100, 101, 40):
            for s in (-1, 1):
                lamps.append(tpl("StreetLamp", f"Lamp{r}_{z}_{s}", (r + s * (ROAD_W / 2 + 0.6), 0, z), 90 if s < 0 else -90))
    # Crates and barrels in the depot for cover.
    for a, (x, z) in enumerate([(-100, -100), (-96, -100), (-70, -95), (-60, -70), (-100, -60), (-95, -58)]):
        props.append(tpl("Crate", f"Crate{a}", (x, 0, z)))
        props.append(tpl("Barrel", f"Barrel{a}", (x + 2, 0, z + 1)))
    return out, lamps, trees, props


def footprint(placed, tmpl):
    """The ground rectangle (x0, z0, x1, z1) a placed template's body collider covers."""
    c = next(c for c in tmpl["components"] if c["type"] == "BoxCollider")
    hx, hz = c["size"][0] / 2, c["size"][2] / 2
    ox, oz = c["center"][0], c["center"][2]
    yaw = placed.get("rotation", [0, 0, 0])[1] % 360
    # Turning by a multiple of 90 degrees about y: (x, z) -> (z, -x) for each quarter turn.
    for _ in range(int(round(yaw / 90)) % 4):
        hx, hz, ox, oz = hz, hx, oz, -ox
    x, z = placed["position"][0] + ox, placed["position"][2] + oz
    return (x - hx, z - hz, x + hx, z + hz)


def points(o, at=(0, 0, 0), out=None):
    """Every placed object's world position in a tree whose rotations are about y only."""
    out = [] if out is None else out
    p = o.get("position", [0, 0, 0])
    here = (at[0] + p[0], at[1] + p[1], at[2] + p[2])
    if "position" in o:
        out.append((o.get("name", "?"), here))
    for c in o.get("children", []):
        points(c, here, out)
    return out


def check_layout(built, tmpls, others=()):
    """Buildings stand inside their blocks: off the roads and clear of one another; and
    nothing else (spots, mission objects, vehicles, the player) stands inside a building."""
    rects = [(b["name"], footprint(b, tmpls[b["template"].split("/")[1]])) for b in built]
    roads = [(f"road x={r}", (r - ROAD_W / 2, -HALF, r + ROAD_W / 2, HALF)) for r in ROADS] + \
            [(f"road z={r}", (-HALF, r - ROAD_W / 2, HALF, r + ROAD_W / 2)) for r in ROADS]

    def meet(a, b):
        return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]

    for i, (n, a) in enumerate(rects):
        if a[0] < -HALF or a[2] > HALF or a[1] < -HALF or a[3] > HALF:
            raise SystemExit(f"{n} stands past the city's edge: {a}")
        for m, b in roads + rects[i + 1:]:
            if meet(a, b):
                raise SystemExit(f"{n} {a} overlaps {m} {b}")
        low = n.startswith("Helipad")  # a pad is stood on
        for m, (x, y, z) in ([] if low else others):
            if a[0] - 0.5 < x < a[2] + 0.5 and a[1] - 0.5 < z < a[3] + 0.5 and y < 8:
                raise SystemExit(f"{m} at {(x, y, z)} stands inside {n} {a}")


def building_boxes():
    tmpls = templates()
    boxes = []
    for b in buildings()[0]:
        tmpl = tmpls[b["template"].split("/")[1]]
        top = next(c for c in tmpl["components"] if c["type"] == "BoxCollider")["size"][1]
        boxes.append((b["name"], footprint(b, tmpl), top))
    return boxes


def check_flight(mission, name, pos, yaw, flight, rotors=4.0):
    """A helicopter's flight stays inside the city and a rotor's reach off every building."""
    boxes = building_boxes()
    a = math.radians(yaw)
    ahead, across = (math.sin(a), math.cos(a)), (math.cos(a), -math.sin(a))
    r, d, bob = flight.get("radius", 12), flight.get("depth", 12), flight.get("bob", 1)
    for s in range(72):
        u = math.radians(flight.get("startAngle", 0) + s * 5)
        x = pos[0] + across[0] * r * math.sin(u) + ahead[0] * d * math.cos(u)
        z = pos[2] + across[1] * r * math.sin(u) + ahead[1] * d * math.cos(u)
        y = pos[1] + bob * math.sin(2 * u)
        if abs(x) > HALF - rotors or abs(z) > HALF + WATER - rotors or y < 1:
            raise SystemExit(f"mission {mission}: {name}'s flight leaves the city at {(x, y, z)}")
        for b, (x0, z0, x1, z1), top in boxes:
            if x0 - rotors < x < x1 + rotors and z0 - rotors < z < z1 + rotors and y < top + rotors:
                raise SystemExit(f"mission {mission}: {name}'s flight meets {b} at {(x, y, z)}")


def check_shot(mission, keys):
    """An intro's camera stays clear of the buildings (and above the ground) all along its
    move, and no building stands between it and the ground it looks at."""
    tmpls = templates()
    boxes = []
    for b in buildings()[0]:
        tmpl = tmpls[b["template"].split("/")[1]]
        top = next(c for c in tmpl["components"] if c["type"] == "BoxCollider")["size"][1]
        boxes.append((b["name"], footprint(b, tmpl), top))

    def inside(p, margin):
        for name, (x0, z0, x1, z1), top in boxes:
            if x0 - margin < p[0] < x1 + margin and z0 - margin < p[2] < z1 + margin and p[1] < top + margin:
                return name
        return None

    for (t0, e0, a0), (t1, e1, _) in zip(keys, keys[1:]):
        for s in range(5):
            u = s / 4
            eye = [e0[k] + (e1[k] - e0[k]) * u for k in range(3)]
            where = tuple(round(v, 1) for v in eye)
            if eye[1] < 2:
                raise SystemExit(f"mission {mission}: the intro's camera goes below 2 m at {where}")
            if inside(eye, 2):
                raise SystemExit(f"mission {mission}: the intro's camera passes through {inside(eye, 2)} at {where}")
            # The sight line, short of the last stretch (the ground looked at may stand by a wall).
            for k in range(1, 18):
                v = k / 20
                p = [eye[i] + (a0[i] - eye[i]) * v for i in range(3)]
                if inside(p, 0):
                    raise SystemExit(f"mission {mission}: {inside(p, 0)} hides the ground from the "
                                     f"intro's camera at {where}")


def surfaces():
    """Ground, roads, pavements of special blocks, water: drawn shapes and the ground's collider."""
    span = 2 * HALF
    out = [
        {"name": "Ground", "position": [0, -0.1, 0], "scale": [span, 0.2, span],
         "components": [{"type": "BoxCollider"}, {"type": "MeshRenderer", "color": "#8C8C84"}]},
        {"name": "Water", "position": [0, -1.6, HALF + WATER / 2], "scale": [span + 20, 0.2, WATER],
         "components": [{"type": "BoxCollider"}, {"type": "MeshRenderer", "color": "#2D6A8E"}]},
    ]
    for r in ROADS:
        out.append({"name": f"RoadX{r}", "position": [r, 0.01, 0], "scale": [ROAD_W, 0.02, span],
                    "components": [{"type": "MeshRenderer", "color": "#3A3A3E"}]})
        out.append({"name": f"RoadZ{r}", "position": [0, 0.012, r], "scale": [span, 0.02, ROAD_W],
                    "components": [{"type": "MeshRenderer", "color": "#3A3A3E"}]})
        for c in range(-HALF + 10, HALF, 20):  # centre line dashes, clear of the crossings
            out.append({"name": f"DashX{r}_{c}", "position": [r, 0.024, c], "scale": [0.3, 0.01, 5],
                        "components": [{"type": "MeshRenderer", "color": "#E8E0B0"}]})
            out.append({"name": f"DashZ{r}_{c}", "position": [c, 0.026, r], "scale": [5, 0.01, 0.3],
                        "components": [{"type": "MeshRenderer", "color": "#E8E0B0"}]})
        # Edge lines along each block, stopping at the junctions, and the pavement's kerb beside them.
        for i in range(len(ROADS) + 1):
            lo, hi = block_bounds(i)
            mid, length = (lo + hi) / 2, hi - lo
            for side in (-1, 1):
                k = r + side * (ROAD_W / 2 + 0.15)
                out.append({"name": f"KerbX{r}_{i}_{side}", "position": [k, 0.06, mid], "scale": [0.3, 0.14, length],
                            "components": [{"type": "MeshRenderer", "color": "#B4B2AA"}]})
                out.append({"name": f"KerbZ{r}_{i}_{side}", "position": [mid, 0.06, k], "scale": [length, 0.14, 0.3],
                            "components": [{"type": "MeshRenderer", "color": "#B4B2AA"}]})
                e = r + side * (ROAD_W / 2 - 0.45)
                out.append({"name": f"EdgeX{r}_{i}_{side}", "position": [e, 0.023, mid], "scale": [0.15, 0.01, length],
                            "components": [{"type": "MeshRenderer", "color": "#D8D8D0"}]})
                out.append({"name": f"EdgeZ{r}_{i}_{side}", "position": [mid, 0.025, e], "scale": [length, 0.01, 0.15],
                            "components": [{"type": "MeshRenderer", "color": "#D8D8D0"}]})
    # A zebra crossing on each arm of every junction, just off the crossing road.
    gap = ROAD_W / 2 + 1.25
    for a in ROADS:
        for b in ROADS:
            for k, (x, z, yaw) in enumerate(((a, b - gap, 0), (a, b + gap, 0), (a - gap, b, 90), (a + gap, b, 90))):
                out.append({"name": f"Crossing{a}_{b}_{k}", "position": [x, 0.03, z], "rotation": [0, yaw, 0],
                            "components": [{"type": "ModelRenderer", "model": "Models/Crossing"}]})
    x0, _ = block_bounds(0)
    _, x1 = block_bounds(1)
    out.append({"name": "DepotYard", "position": [(x0 + x1) / 2, 0.03, (x0 + x1) / 2], "scale": [x1 - x0, 0.02, x1 - x0],
                "components": [{"type": "MeshRenderer", "color": "#A89F8A"}]})
    p0, p1 = block_bounds(2)
    out.append({"name": "Plaza", "position": [(p0 + p1) / 2, 0.03, (p0 + p1) / 2], "scale": [p1 - p0, 0.02, p1 - p0],
                "components": [{"type": "MeshRenderer", "color": "#B8B0A0"}]})
    q0, q1 = block_bounds(3)
    out.append({"name": "Lawn", "position": [(p0 + p1) / 2, 0.03, (q0 + q1) / 2], "scale": [p1 - p0, 0.02, q1 - q0],
                "components": [{"type": "MeshRenderer", "color": "#5E8C45"}]})
    return out


DOCKS_X = [-60, -20, 20, 60]
UNSEEN_WALL_LAYER = 12  # content/physics/layers.json: stops bodies, not shots or queries of the world's layers


def edges():
    """Invisible walls: round the land and the harbour, tall enough for the helicopter,
    and a kerb along the quay with openings onto the docks."""
    H = 200
    far = HALF + WATER
    walls = [
        box("West", [1, H, far + HALF + 2], [0, 0, 0], pos=[-HALF - 0.5, H / 2 - 5, (far - HALF) / 2]),
        box("East", [1, H, far + HALF + 2], [0, 0, 0], pos=[HALF + 0.5, H / 2 - 5, (far - HALF) / 2]),
        box("South", [2 * HALF + 2, H, 1], [0, 0, 0], pos=[0, H / 2 - 5, -HALF - 0.5]),
        box("North", [2 * HALF + 2, H, 1], [0, 0, 0], pos=[0, H / 2 - 5, far + 0.5]),
        box("Ceiling", [2 * HALF + 2, 1, far + HALF + 2], [0, 0, 0], pos=[0, H - 5, (far - HALF) / 2]),
    ]
    gaps = sorted(DOCKS_X)
    x = -HALF
    for a, g in enumerate(gaps + [HALF + 4]):
        left = g - 4
        if left > x:
            # A gunman on a dock stands behind the kerb, seen from the street: shots pass over it.
            walls.append(unseen(box(f"Quay{a}", [left - x, 1.2, 0.2], [0, 0, 0], pos=[(x + left) / 2, 0.6, HALF + 0.1])))
        x = g + 4
    return {"name": "CityEdge", "children": walls}


def docks():
    return [tpl("Dock", f"Dock{a}", (x, 0, HALF)) for a, x in enumerate(DOCKS_X)]


def traffic_loop():
    """Waypoints round the inner ring roads, on the right-hand lane, counter-clockwise seen from above."""
    ring = [(40, -40), (40, 0), (40, 40), (0, 40), (-40, 40), (-40, 0), (-40, -40), (0, -40)]
    lane = ROAD_W / 4
    pts = []
    n = len(ring)
    for i, (x, z) in enumerate(ring):
        px, pz = ring[i - 1]
        nx, nz = ring[(i + 1) % n]
        off = [0.0, 0.0]
        for dx, dz in ((x - px, z - pz), (nx - x, nz - z)):
            L = math.hypot(dx, dz)
            dx, dz = dx / L, dz / L
            # Right of the heading (dx, dz) in our axes is (dz, -dx).
            off[0] = dz if abs(dz) > abs(off[0]) else off[0]
            off[1] = -dx if abs(dx) > abs(off[1]) else off[1]
        pts.append({"name": str(i), "position": r3([x + off[0] * lane, 0, z + off[1] * lane])})
    return {"name": "Waypoints", "children": [{"name": "LoopA", "children": pts}]}


QUAY_Z = HALF - 2.5  # the strip between the harbour shops and the kerb
STAIRS_X = WAREHOUSE[0] - 15.75  # the middle of the warehouse's stairs, on its left wall


def navigation():
    """Points the bot and anyone else can find a way by: the road crossings and road ends
    (drivable), the quay, the docks and the warehouse stairs and roof (on foot only), each
    linked to its neighbours along a clear straight line."""
    nodes, links = {}, []

    def node(name, pos, road=True):
        nodes[name] = (r3(pos), road)
        return name

    def chain(names):
        links.extend(zip(names, names[1:]))

    end_lo, end_hi = -HALF + 4, QUAY_Z
    for x in ROADS:  # the roads running north, from the south edge to the quay
        chain([node(f"X{x}Z{end_lo}", (x, 0, end_lo))] + [node(f"X{x}Z{z}", (x, 0, z)) for z in ROADS] +
              [node(f"X{x}Quay", (x, 0, end_hi))])
    for z in ROADS:  # the roads running east, edge to edge
        chain([node(f"W{z}", (-HALF + 4, 0, z))] + [f"X{x}Z{z}" for x in ROADS] + [node(f"E{z}", (HALF - 4, 0, z))])
    # The quay, west to east, through the heads of the docks and the foot of the stairs.
    quay = [(x, f"X{x}Quay") for x in ROADS]
    for a, x in enumerate(DOCKS_X):
        quay.append((x, node(f"Dock{a}Head", (x, 0, QUAY_Z), road=False)))
        chain([f"Dock{a}Head", node(f"Dock{a}Mid", (x, 0, HALF + 6), road=False),
               node(f"Dock{a}End", (x, 0, HALF + 20), road=False)])
    quay.append((STAIRS_X, node("StairsQuay", (STAIRS_X, 0, QUAY_Z), road=False)))
    chain([name for _, name in sorted(quay)])
    # Up the stairs at the warehouse's front left, along the landing, onto the roof.
    wx, wz = WAREHOUSE[0], WAREHOUSE[2]
    chain(["StairsQuay", node("StairsFoot", (STAIRS_X, 0, wz + 11.5), road=False),
           node("StairsTop", (STAIRS_X, 9.0, wz - 9.0), road=False),
           node("RoofWest", (wx - 12, 9.1, wz - 7.5), road=False),
           node("RoofMiddle", (wx, 9.1, wz), road=False),
           node("RoofEast", (wx + 12, 9.1, wz - 2), road=False)])
    out = []
    linked = {}
    for a, b in links:
        if a != b:
            linked.setdefault(a, []).append(f"@Navigation/{b}")
    for name, (pos, road) in nodes.items():
        c = {"type": "NavPoint", "links": linked.get(name, [])}
        if not road:
            c["road"] = False
        out.append({"name": name, "position": pos, "components": [c]})
    return {"name": "Navigation", "children": out}


def strip_comments(text):
    out, i, n, in_str = [], 0, len(text), False
    while i < n:
        c = text[i]
        if in_str:
            out.append(c)
            if c == "\\":
                out.append(text[i + 1])
                i += 1
            elif c == '"':
                in_str = False
        elif c == '"':
            in_str = True
            out.append(c)
        elif text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        else:
            out.append(c)
        i += 1
    return "".join(out)


def mission_test():
    # The test city is where each system's wiring is made and checked first; the city takes
    # the director, the HUD and the vehicle play from it and moves them onto its own layout.
    with open(os.path.join(ROOT, "tests", "content", "scenes", "MissionTest.json"), encoding="utf-8") as f:
        return json.loads(strip_comments(f.read()))


def find(objs, name):
    for o in objs:
        if o.get("name") == name:
            return o
    raise KeyError(name)


def sound(name):
    return os.path.exists(os.path.join(CONTENT, "Sounds", name + ".wav"))


def gunman(name, pos, yaw):
    return {"template": "Enemies/Gunman", "name": name, "position": r3(pos), "rotation": [0, yaw, 0],
            "overrides": dict(GUNMAN_TUNING)}


def look_at(eye, at):
    """The rotation (pitch down positive, yaw) that turns a camera at `eye` toward `at`."""
    dx, dy, dz = at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]
    return [round(math.degrees(math.atan2(-dy, math.hypot(dx, dz))), 1), round(math.degrees(math.atan2(dx, dz)), 1), 0]


INTRO_KEY_STEP = 0.5  # seconds between a shot's keys; rotations blend between them


def ease(u):
    return u * u * (3 - 2 * u)


def shot_path(view, length, sweep, rise, start_time=0.0):
    """A camera moving onto `view` (eye, at): it starts `sweep` degrees round the point it
    looks at and `rise` metres higher, and eases into the table's eye, always looking at
    the mission's ground. Keys every INTRO_KEY_STEP seconds: (time, eye, at)."""
    eye, at = view
    dx, dz = eye[0] - at[0], eye[2] - at[2]
    out = []
    n = max(2, int(round(length / INTRO_KEY_STEP)))
    for k in range(n + 1):
        u = ease(k / n)
        a = math.radians(sweep * (1 - u))
        x = at[0] + dx * math.cos(a) - dz * math.sin(a)
        z = at[2] + dx * math.sin(a) + dz * math.cos(a)
        out.append((start_time + length * k / n, (x, eye[1] + rise * (1 - u), z), at))
    return out


def shot_tracks(path, keys):
    return [{"path": path, "position": [[round(t, 3)] + r3(e) for t, e, _ in keys]},
            {"path": path, "rotation": [[round(t, 3)] + look_at(e, a) for t, e, a in keys]}]


def write_clip(name, length, tracks, why):
    os.makedirs(os.path.dirname(os.path.join(CONTENT, "Animations", name)), exist_ok=True)
    write_json(os.path.join(CONTENT, "Animations", name + ".json"), why,
               {"length": length, "loop": False, "tracks": tracks})
    return "Animations/" + name


def caption(en, cn, small_en=None, small_cn=None):
    """The mission's name over the intro, in the player's language."""
    def text(name, en, cn, y, size, color):
        return {"name": name, "components": [
            {"type": "UiRect", "anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "pivot": [0.5, 0.5],
             "anchoredPosition": [0, y], "sizeOffset": [680, size + 16]},
            {"type": "Label", "text": en, "fontSize": size, "alignment": "MiddleCenter", "color": color,
             "takesPointer": False},
            {"type": "LanguageTextComponent", "ChineseText": cn, "EnglishText": en}]}
    kids = [text("Title", en, cn, 120, 44, "#FFE08A")]
    if small_en:
        kids.insert(0, text("Kicker", small_en, small_cn, 172, 26, "#FFFFFF"))
    return {"name": "Caption", "components": [{"type": "Canvas", "sortOrder": 4}, {"type": "CanvasFit", "match": 0.5}],
            "children": kids}


def intro_part(name, clip_name, keys, cap, active=True):
    """One shot of an intro: its camera, moved by its clip from the first key, and its caption."""
    _, eye, at = keys[0]
    length = keys[-1][0] - keys[0][0]
    clip = write_clip(clip_name, length, shot_tracks("Camera", keys), "A mission intro's camera move")
    o = {"name": name, "components": [{"type": "ClipPlayer", "clip": clip}], "children": [
        # Tagged as the main camera: it is what the screen shows while the player's is off.
        {"name": "Camera", "tag": "MainCamera", "position": r3(eye), "rotation": look_at(eye, at),
         "components": [{"type": "Camera", "depth": 1, "farClip": 600}]},
        cap]}
    if not active:
        o["active"] = False
    return o


def convoy_loop():
    """The convoy's own waypoints: round the block west of the park, on the right-hand lane."""
    lane = ROAD_W / 4
    n = len(CONVOY_RING)
    cx = sum(p[0] for p in CONVOY_RING) / n
    cz = sum(p[1] for p in CONVOY_RING) / n
    pts = []
    for i, (x, z) in enumerate(CONVOY_RING):
        # Clockwise seen from above: the right-hand lane is the one nearer the block's middle.
        px, pz = x + (lane if cx > x else -lane), z + (lane if cz > z else -lane)
        pts.append({"name": str(i), "position": r3([px, 0, pz])})
    return {"name": "Convoy", "children": pts}


def target_mark(kind):
    return {"type": "MinimapIcon", "color": TARGET_MARKS[kind], "size": 10, "enabled": False}


def target(kind, name, pos, yaw, flight=None, *, mission):
    if kind == "gunman":
        return dict(gunman(name, pos, yaw), components=[target_mark(kind)])
    if kind == "heli":
        comps = [target_mark(kind)]
        if flight:
            check_flight(mission, name, pos, yaw, flight)
            comps.append(dict({"type": "GunshipPatrol"}, **flight))
        return {"template": "Enemies/EnemyHeli", "name": name, "position": r3(pos), "rotation": [0, yaw, 0],
                "components": comps}
    if kind == "car":
        # Parked and marked: a wreck the ring will not miss.
        return {"template": "Vehicles/TrafficCar", "name": name, "position": r3(pos), "rotation": [0, yaw, 0],
                "overrides": {"AICarWaypoints.canMove": False, "Model:ModelRenderer.tint": "#C03030"},
                "components": [target_mark(kind)]}
    if kind == "drop":
        # The point stands at a car's ride height: an arriving car is put onto it, and one put
        # onto the ground itself would sit in the road with its wheels under it.
        x, ground, z = pos
        return {"name": name, "position": r3((x, ground + CAR_RIDE, z)), "rotation": [0, yaw, 0], "components": [
            {"type": "PickNDrop"},
            {"type": "BoxCollider", "trigger": True, "size": [6, 4, 6], "center": [0, 2 - CAR_RIDE, 0]},
            {"type": "MinimapIcon", "color": "#30D0FF"}],
            "children": [{"name": "Marker", "position": [0, round(0.05 - CAR_RIDE, 3), 0], "scale": [5, 0.03, 5],
                          "components": [{"type": "MeshRenderer", "shape": "Cylinder", "color": "#30D0FF90"}]}]}
    if kind == "convoy":
        raise ValueError("convoy cars are made by convoy_cars()")
    raise ValueError(f"mission {mission}: unknown target kind {kind!r}")


def convoy_cars(names, loop):
    """Cars spread evenly round the convoy loop, each heading for the waypoint after its start."""
    pts = loop["children"]
    n = len(pts)
    out = []
    for k, name in enumerate(names):
        i = k * n // len(names)
        here, nxt = pts[i]["position"], pts[(i + 1) % n]["position"]
        out.append({"template": "Vehicles/TrafficCar", "name": name,
                    "position": [here[0], 0.1, here[2]], "rotation": [0, yaw_to(here, nxt), 0],
                    "overrides": {"Model:ModelRenderer.tint": "#303030", "AICarWaypoints.waypoints": [
                        f"@Waypoints/Convoy/{(i + j) % n}" for j in range(1, n + 1)]},
                    "components": [target_mark("convoy")]})
    return out


def missions(loop):
    """The mission roots, child i is mission i, made from the MISSIONS table."""
    out = []
    for i, m in enumerate(MISSIONS):
        root = f"@Missions/Mission{i}"
        stats = {"type": "LevelStats", "levelPoints": m["cash"], "levelTime": m["time"],
                 "levelObjectives": [f"{root}/{o[0]}" for o in m["objectives"]]}
        kids = []
        if m["intro"]:
            stats["animLength"] = m["intro"]
            stats["levelAnim"] = f"{root}/Intro"
            sweep, rise = m.get("shot", (30, 8))
            keys = shot_path(m["camera"], m["intro"], sweep, rise)
            check_shot(i, keys)
            cap = caption(m["en"], m["cn"], f"Mission {i + 1}", f"任务 {i + 1}")
            if "camera2" in m:  # two parts: the director shows the second after the first
                keys2 = shot_path(m["camera2"], INTRO_PART2, *m.get("shot2", (60, 0)))
                check_shot(i, keys2)
                kids.append({"name": "Intro", "active": False, "children": [
                    intro_part("Part1", f"Intros/Mission{i}Part1", keys, cap),
                    intro_part("Part2", f"Intros/Mission{i}Part2", keys2, caption(m["en2"], m["cn2"]),
                               active=False)]})
            else:
                kids.append(dict(intro_part("Intro", f"Intros/Mission{i}", keys, cap), active=False))
        if m.get("vehicles"):
            stats["otherVehiclePos"] = [f"{root}/Markers/{v[0]}" for v in m["vehicles"]]
            kids.append({"name": "Markers", "children": [
                {"name": n, "position": r3(p), "rotation": [0, y, 0]} for n, p, y in m["vehicles"]]})
        for k, (name, en, cn, targets) in enumerate(m["objectives"]):
            convoy = [t[1] for t in targets if t[0] == "convoy"]
            made = [target(*t, mission=i) for t in targets if t[0] != "convoy"] + convoy_cars(convoy, loop)
            line = {"type": "ObjectiveText", "EnglishText": en, "ChineseText": cn}
            if (i, name) in BOARDING:
                line["vehicle"] = BOARDING[(i, name)]
            o = {"name": name, "components": [line], "children": made}
            if k > 0:
                o["active"] = False  # the director shows each objective in its turn
            kids.append(o)
        out.append({"name": f"Mission{i}", "active": False, "components": [stats], "children": kids})
    return {"name": "Missions", "children": out}


def spots():
    out = []
    for i, (pos, en, cn) in enumerate(SPOTS):
        out.append({"name": f"Spot{i}", "position": list(pos), "components": [
            {"type": "LevelSpot", "LinkedLevel": i, "MissionDesc": en, "MissionDesc_CN": cn},
            {"type": "MinimapIcon", "color": "#FFD000"},
            {"type": "BoxCollider", "trigger": True, "size": [4, 4, 4], "center": [0, 2, 0]}],
            # A flat disc on the ground where the offer is made.
            "children": [{"name": "Marker", "position": [0, 0.05, 0], "scale": [3, 0.03, 3],
                          "components": [{"type": "MeshRenderer", "shape": "Cylinder", "color": "#FFD000A0"}]}],
        })
    return {"name": "Spots", "children": out}


def skin_models(catalogue):
    """The figure each skin of a shop catalogue gives the player, by id."""
    with open(os.path.join(CONTENT, "Shops", catalogue + ".json"), encoding="utf-8") as f:
        items = json.loads(strip_comments(f.read()))["items"]
    models = ["Models/Player"] * (max(it["id"] for it in items) + 1)
    for it in items:
        models[it["id"]] = it.get("model", "Models/Player")
    return models


def player(base):
    """The city's walker with the test city's weapons, shooting and sticks; layer 8 so that
    the player's own shots and the camera's hit-scan pass through it."""
    ref = find(base["objects"], "Player")
    keep = ("AudioSource", "PlayerShootingControls", "CharacterStickInput")
    extra = [c for c in ref["components"] if c["type"] in keep]
    for c in extra:
        if c["type"] == "PlayerShootingControls":
            c["playerUperBody"] = "@Player/Model"
    return {"name": "Player", "tag": "Player", "layer": 8, "position": list(PLAYER_START), "components": [
        {"type": "CharacterMotor", "walkSpeed": 2, "runSpeed": 5},
        {"type": "Animator", "controller": "Animations/PlayerCity", "rootMotion": False},
        {"type": "MotionAnimation"},
        {"type": "BackOnFoot"},
        {"type": "WeaponsInHand", "weapons": "@Player/Weapons"},
        # The gun shop's gun in use is the rifle.
        {"type": "GunInHand", "rifle": "@Player/Weapons/0", "model": "@Player/Weapons/0/Gun",
         "buttonLabel": "@CombatHUD/Weapon0/Label", "catalogue": "Shops/Guns"}] + extra,
        "children": [
            {"name": "Model", "components": [{"type": "ModelRenderer", "model": "Models/Player"},
                                             {"type": "PlayerSkin", "skinModels": skin_models("Skins"),
                                              "videoSkinModels": skin_models("VideoSkins")}]},
            # What the car doors are looked for from: chest high, just ahead.
            {"name": "DoorProbe", "position": [0, 1, 0.3]},
            {"template": "Weapons/PlayerWeapons"}]}


def yaw_to(a, b):
    return round(math.degrees(math.atan2(b[0] - a[0], b[2] - a[2])), 1)


def traffic(loop, starts):
    """Street cars driving the loop, each starting at a waypoint and heading for the next."""
    pts = loop["children"][0]["children"]
    n = len(pts)
    out = []
    for k, i in enumerate(starts):
        here, nxt = pts[i]["position"], pts[(i + 1) % n]["position"]
        out.append({"template": "Vehicles/TrafficCar", "name": f"TrafficCar{k}",
                    "position": [here[0], 0.1, here[2]], "rotation": [0, yaw_to(here, nxt), 0],
                    "overrides": {"AICarWaypoints.waypoints": [
                        f"@Waypoints/LoopA/{(i + j) % n}" for j in range(1, n + 1)]}})
    return out


def driver_figure():
    """Who the player sees get into a car and drive it: moved by its own controller (out of
    the door on the way out), posed by its model's clips."""
    return {"name": "DriverFigure", "active": False, "components": [
        {"type": "Animator", "controller": "Animations/DriverFigure", "rootMotion": False}],
        "children": [{"name": "Model", "components": [
            {"type": "ModelRenderer", "model": "Models/Driver"},
            {"type": "Animator", "controller": "Animations/Driver", "rootMotion": False}]}]}


def vehicle_play(base, loop):
    """Boarding (the entry animation, the driver) and the vehicles free to take."""
    ref = find(base["objects"], "VehiclePlay")["children"]
    return {"name": "VehiclePlay", "children": [
        find(ref, "Entry"), driver_figure(),
        # Parked by the start; missions 4 and 6 begin by getting into it, by this name.
        {"template": "Vehicles/NormalCar", "name": "NormalCar", "position": [3.5, 0.6, -22],
         "components": [dict(VEHICLE_MARK)]},
        {"template": "Vehicles/SuperCar", "name": "SuperCar", "position": [3.5, 0.6, -4]},
    ] + traffic(loop, [0, 3, 6])}


def place(objs, path, pos, size=None, anchor=None):
    """Moves a HUD element: `path` is names down from one of `objs`."""
    names = path.split("/")
    o = find(objs, names[0])
    for n in names[1:]:
        o = find(o["children"], n)
    rect = next(c for c in o["components"] if c["type"] == "UiRect")
    rect["anchoredPosition"] = pos
    if size:
        rect["sizeOffset"] = size
    if anchor:
        rect["anchorMin"] = rect["anchorMax"] = anchor
    return o


def hud_layout(hud, combat):
    """The HUD as the front end expects it: canvases halfway between width and height (so
    a tall phone keeps the wide layout's sizes), the health and time bars stacked at top
    centre, the top-right corner left to the overlay's pause and settings buttons, and
    everything inside 720 reference pixels of width so that a tall screen shows it all."""
    for canvas in hud["children"] + [combat]:
        for c in canvas.get("components", []):
            if c["type"] == "CanvasFit":
                c["match"] = 0.5
    kids = hud["children"]
    place(kids, "Canvas2/HealthBar", [0, -34], [280, 22])
    place(kids, "Canvas3/TimeBar", [0, -66], [280, 22])
    # Bottom right, from the edge in: the weapon column, the fire button, the aiming stick.
    for i in range(3):
        place(combat["children"], f"Weapon{i}", [-60, 60 + 80 * i])
    place(kids, "Canvas0/FireButton", [-200, 110])
    place(combat["children"], "AimStick", [-380, 120])
    # Under the overlay's buttons: the armoury, then the ammunition, over the marks of the
    # weapons unlocked (each mark behind its count).
    place(combat["children"], "Ammo", [-110, -290])
    marks = place(kids, "Canvas0/WeaponButtons", [-110, -290], [200, 60], [1, 1])
    for c in marks["components"]:
        if c["type"] == "Picture":
            c["color"] = "#00000060"
    for name, x in (("Rifle", -70), ("Missile", 0), ("MachineGun", 70)):
        place(marks["children"], name, [x, 0], [56, 50])
    # The weapon column's names follow the player's language too.
    for i, (en, cn) in enumerate((("RIFLE", "步枪"), ("ROCKET", "火箭"), ("M.GUN", "机枪"))):
        label = find(find(combat["children"], f"Weapon{i}")["children"], "Label")
        label["components"].append({"type": "LanguageTextComponent", "ChineseText": cn, "EnglishText": en})
    heli_touch(find(find(kids, "VehicleHUD")["children"], "HeliControls"))
    # What each driving button does, in both languages.
    words = {"CarExitButton": ("EXIT", "下车"), "Throttle": ("GO", "油门"), "Reverse": ("BACK", "倒车"),
             "SteerLeft": ("<", "<"), "SteerRight": (">", ">"), "FireMissile": ("FIRE", "开火"),
             "Climb": ("UP", "上升"), "Descend": ("DOWN", "下降")}
    groups = [find(kids, "CarControls")] + [find(find(kids, "VehicleHUD")["children"], g)
                                             for g in ("TankControls", "HeliControls")]
    for group in groups:
        for b in group["children"]:
            if b["name"] in words:
                en, cn = words[b["name"]]
                b["children"] = [{"name": "Text", "components": [
                    {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeOffset": [0, 0]},
                    {"type": "Label", "text": en, "fontSize": 30 if len(en) < 2 else 22, "alignment": "MiddleCenter",
                     "color": "#FFFFFF", "takesPointer": False},
                    {"type": "LanguageTextComponent", "ChineseText": cn, "EnglishText": en}]}]
    # The running objective's line; it stays up while driving.
    find(kids, "Canvas3")["children"].append(objective_line())
    # The vehicles' buttons on the right edge stay below the armoury on a wide screen.
    place(kids, "CarControls/CarExitButton", [-90, 30])
    for group in ("TankControls", "HeliControls"):
        place(kids, f"VehicleHUD/{group}/FireMissile", [-90, 10])
    # The on-foot controls (weapons, ammunition, sticks) go with the fire button's canvas, which
    # boarding and the director hide and show; the +Health, +Time and armoury buttons go with
    # the time bar's, which an intro and the drop-off scene hide.
    hud.setdefault("components", []).extend([
        {"type": "ShownWith", "leader": "@HUD/Canvas0", "followers": ["@CombatHUD"]},
        {"type": "ShownWith", "leader": "@HUD/Canvas3", "followers": ["@HUD/HudButtons"]}])
    for c in hud["children"]:
        if c.get("template") == "HUD/HudButtons":
            # The overlay's own pause button stands in the corner: this one is not shown.
            c["overrides"] = {
                "CanvasFit.match": 0.5,
                "ArmouryButton:UiRect.anchoredPosition": [-75, -220],
                "HealthButton:UiRect.anchoredPosition": [-70, -104],
                "TimeButton:UiRect.anchoredPosition": [70, -104],
                "PauseButton:Button.enabled": False,
                "PauseButton:Picture.enabled": False,
                "PauseButton/Text:Label.enabled": False,
            }
        if c.get("template") == "HUD/GameDialogs":
            # The widest dialog (the armoury, 940 wide) fits a 720 px wide tall screen at 0.75,
            # and still stands inside a 2400x1080 one.
            c["overrides"] = {"CanvasFit.match": 0.5, "CanvasFit.referenceResolution": [1280, 1280]}


def heli_touch(group):
    """The helicopter by touch: a stick that turns it and flies it on (the keyboard's axes), and
    a held pair that climbs and sinks, at the bottom corners the on-foot sticks leave free."""
    at = "@HUD/VehicleHUD/HeliControls/FlyStick"
    group["children"] += [
        {"name": "FlyStick", "components": [
            {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [150, 150],
             "sizeOffset": [200, 200]},
            {"type": "Picture", "color": "#FFFFFF40"},
            {"type": "Joystick", "knob": at + "/Knob", "horizontalAxis": "Horizontal", "verticalAxis": "Vertical"}],
            "children": [{"name": "Knob", "components": [
                {"type": "UiRect", "sizeOffset": [80, 80]},
                {"type": "Picture", "color": "#FFFFFF90", "takesPointer": False}]}]}]
    for name, y, value in (("Climb", 200, 1), ("Descend", 90, -1)):
        group["children"].append({"name": name, "components": [
            {"type": "UiRect", "anchorMin": [1, 0], "anchorMax": [1, 0], "anchoredPosition": [-90, y],
             "sizeOffset": [120, 90]},
            {"type": "Picture", "color": "#3060C0"},
            {"type": "ScreenButton", "axis": "Up/Down", "axisValue": value}]})


def objective_line():
    """The label the HUD shows the running objective's line on (in the player's language)."""
    at = "@HUD/Canvas3/Objective/Panel"
    return {"name": "Objective", "components": [
        # Under the minimap, left: the one place both a wide and a tall screen keep free.
        {"type": "UiRect", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
         "anchoredPosition": [10, -218], "sizeOffset": [320, 88]},
        {"type": "ObjectiveLine", "panel": at, "label": at + "/Text", "countLabel": at + "/Count"}],
        "children": [{"name": "Panel", "active": False, "components": [
            {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeOffset": [0, 0]},
            {"type": "Picture", "color": "#00000080", "takesPointer": False}],
            "children": [
                {"name": "Text", "components": [
                    {"type": "UiRect", "anchorMin": [0, 0.36], "anchorMax": [1, 1], "sizeOffset": [-20, -6]},
                    {"type": "Label", "text": "", "fontSize": 22, "alignment": "MiddleLeft", "color": "#FFFFFF",
                     "takesPointer": False}]},
                # What is left of the objective's targets ("Gunmen 3/4"); hidden for a drive.
                {"name": "Count", "active": False, "components": [
                    {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 0.4], "sizeOffset": [-20, -4]},
                    {"type": "Label", "text": "", "fontSize": 20, "alignment": "MiddleLeft", "color": "#FFD040",
                     "takesPointer": False}]}]}]}


def drop_off_scenes():
    """Drop-off 0, 8 s at the harbour market's drop point, where the taxi stops facing east:
    the passenger climbs out on the kerb side and walks toward the market; at 2.5 s (when the
    HUD takes the figure away) the camera cuts to the market and the taxi from across the road."""
    drop = next(t for t in MISSIONS[2]["objectives"][0][3] if t[1] == "HarbourDrop")[2]
    x, _, z = drop
    # Out of the left rear door (the taxi faces +x, so its left is +z), then north on foot.
    walk = [(0, (x - 0.6, 0, z + 0.9)), (1.0, (x - 0.6, 0, z + 1.8)), (2.5, (x - 0.6, 0, z + 4.0))]
    first = [(0, (x + 5, 1.8, z - 4)), (2.45, (x + 4.2, 2.0, z - 3.2))]
    second = [(2.5, (x - 9, 5, z - 7)), (8, (x - 6, 10, z - 11))]
    passenger_at = lambda t: (x - 0.6, 1.0, z + 0.9 + min(t, 2.5) * 1.2)
    keys = [(t, e, passenger_at(t)) for t, e in first] + [(t, e, (x - 2, 3, z + 16)) for t, e in second]
    clip = write_clip("DropOff0", 8, shot_tracks("Camera", keys) + [
        {"path": "Passenger", "position": [[t] + r3(p) for t, p in walk]},
        {"path": "Passenger", "rotation": [[0, 0, 0, 0]]}], "The taxi's drop-off at the harbour market")
    write_json(os.path.join(CONTENT, "Animations", "Passenger.json"), "The taxi passenger: out of the car, then walking", {
        "parameters": {}, "layers": [{"name": "Base", "entry": "Exit", "states": {
            "Exit": {"clip": "Models/Civilian#ExitCar", "loop": False}, "Walk": {"clip": "Models/Civilian#Walk"}},
            "transitions": [{"from": "Exit", "to": "Walk", "exitTime": 1}]}]})
    return {"name": "DropOffScenes", "children": [{"name": "DropOff0", "active": False, "components": [
        {"type": "ClipPlayer", "clip": clip}], "children": [
        # Child 0: the passenger, whom the HUD hides at 2.5 s.
        {"name": "Passenger", "position": r3(walk[0][1]), "components": [
            {"type": "Animator", "controller": "Animations/Passenger", "rootMotion": False}],
            "children": [{"name": "Model", "components": [{"type": "ModelRenderer", "model": "Models/Civilian"}]}]},
        {"name": "Camera", "tag": "MainCamera", "position": r3(keys[0][1]), "rotation": look_at(keys[0][1], keys[0][2]),
         "components": [{"type": "Camera", "depth": 1, "farClip": 600}]}]}]}


def write_json(path, why, data):
    with open(path, "w", encoding="utf-8") as f:
        f.write(f"// {why}; written by tools/make_city.py.\n")
        json.dump(data, f, indent=1, ensure_ascii=False)
        f.write("\n")


def scene():
    base = mission_test()
    objs = base["objects"]
    director = find(objs, "Director")
    # The language and the host's receiver come with the process services.
    hud = find(objs, "HUD")
    combat = find(objs, "CombatHUD")
    hud_layout(hud, combat)
    aim = find(objs, "AimHUD")
    for c in aim["components"]:
        if c["type"] == "CanvasFit":
            c["match"] = 0.5  # the cues' ring stays inside a tall screen's width
    bar = find(find(hud["children"], "Canvas2")["children"], "HealthBar")
    bar["components"].append({"type": "HealthBarRange"})
    # The minimap follows the player over the same layout the generator placed.
    mm = find(find(hud["children"], "Canvas1")["children"], "MiniMap")
    for c in mm["components"]:
        if c["type"] == "Minimap":
            c.update({"range": MAP_RANGE, "target": "@Player"})
    camera = find(objs, "MainCamera")
    camera["position"] = [PLAYER_START[0], 3.2, PLAYER_START[2] - 7]
    for c in camera["components"]:
        if c["type"] == "FollowCamera":
            # Over the right shoulder, far enough that the rifle stays clear of the crosshair, and
            # looking nearly level, so the crosshair rests on a gunman down the street, not the road.
            # The wall margin covers the corners of the near clip plane (0.3 m ahead): a smaller
            # sphere let them into the wall behind, which then showed what lay beyond it.
            c.update({"sideOffset": 0.8, "pitch": 6, "wallMargin": 0.45})
    camera["components"][0]["farClip"] = 600
    if not sound("CityMusic"):
        camera["components"] = [c for c in camera["components"] if c["type"] != "AudioSource"]
    built, lamps, trees, props = buildings()
    ambient = []
    # Traffic heard at the busy crossings of the ring road (the waypoint cars add their own engines).
    for name, clip, pos, vol in [("TrafficEast", "CarIdle", (40, 1, 0), 0.2),
                                 ("TrafficWest", "CarIdle", (-40, 1, 0), 0.2)]:
        if sound(clip):
            ambient.append({"name": name, "position": list(pos), "components": [
                {"type": "AudioSource", "clip": "Sounds/" + clip, "loop": True, "volume": vol, "playOnStart": True, "spatial": True}]})
    loop = traffic_loop()
    convoy = convoy_loop()
    loop["children"].append(convoy)
    # Vehicle 3 is the car missions 4 and 6 begin in: their markers bring it to their spot.
    gm = next(c for c in director["components"] if c["type"] == "GameManager1")
    gm["otherVehicles"] = gm["otherVehicles"][:3] + ["@VehiclePlay/NormalCar"]
    main_cam = "@MainCamera"
    objs_out = [
        # First, so the services stand before any label asks for its language.
        {"name": "ProcessServices", "components": [{"type": "ProcessServices", "services": "Boot/Services"}]},
        {"name": "SceneScript", "components": [{"type": "GameScene"}]},
        {"name": "Sun", "rotation": [50, 30, 0], "components": [{"type": "DirectionalLight", "intensity": 1.15}]},
        director,
        player(base),
        camera,
        hud,
        combat,
        aim,
        {"name": "City", "children": surfaces() + [
            {"name": "Buildings", "children": built},
            {"name": "Docks", "children": docks()},
            {"name": "Lamps", "children": lamps},
            {"name": "Park", "children": trees},
            {"name": "Props", "children": props}]},
        edges(),
        spots(),
        missions(convoy),
        # The director's mission vehicles, by index: 0 and 1 cars (the friend rides in 1), 2 the tank.
        {"name": "Vehicles", "children": [
            {"template": "Vehicles/NormalCar", "name": "Car0", "active": False, "position": [8, 0.6, 30]},
            {"template": "Vehicles/NormalCar", "name": "Car1", "active": False, "position": [-8, 0.6, 50],
             "rotation": [0, 180, 0], "overrides": {"Model:ModelRenderer.model": "Models/Taxi"},
             "children": [{"name": "Friend", "active": False}]},
            # Waits at the depot; the tank mission brings it back to its marker.
            {"template": "Vehicles/Tank", "name": "Tank", "position": [-78, 0.6, -30],
             "overrides": {"TankController.mainCam": main_cam}, "components": [dict(VEHICLE_MARK)]},
        ]},
        {"template": "Vehicles/Helicopter", "name": "Helicopter", "position": [60, 0.6, -60], "rotation": [0, 90, 0],
         "overrides": {"HeliController.mainCam": main_cam}, "components": [dict(VEHICLE_MARK)]},
        vehicle_play(base, loop),
        loop,
        navigation(),
        {"template": "HUD/StoryAnimations"},
        drop_off_scenes(),
        # The host answers the scene's operation request with the lucky bags it wants shown,
        # and its in-game native adverts with data for this canvas.
        {"name": "Operate", "components": [{"type": "VoOperateFunction", "LBR": "Operate/LuckyBagRain",
                                            "RP": "Operate/RandomProps"}]},
        {"template": "UI/ADCanvasInfo"},
    ] + ambient
    placed = []
    for root in ("Spots", "Missions", "Vehicles", "VehiclePlay", "Helicopter", "Player", "Navigation"):
        placed += points(find(objs_out, root))
    check_layout(built, templates(), placed)
    return {
        # The sky's deep blue overhead fades to the fog's haze at the horizon; light is added
        # in linear terms, so the sky's and the street's ambient stay low beside the sun.
        "settings": {"sky": [0.36, 0.58, 0.88], "ambient": [0.36, 0.4, 0.5], "ground": [0.22, 0.2, 0.17],
                     "fog": {"color": [0.72, 0.8, 0.88], "start": 90, "end": 320}},
        "objects": objs_out}


HEADER = """// The city, written by tools/make_city.py from its layout table; edit the script, not this file.
"""


def main():
    os.makedirs(os.path.join(CONTENT, "City"), exist_ok=True)
    for name, t in templates().items():
        with open(os.path.join(CONTENT, "City", name + ".json"), "w", encoding="utf-8") as f:
            f.write("// Made by tools/make_city.py from the model's bounds.\n")
            json.dump(t, f, indent=1, ensure_ascii=False)
            f.write("\n")
    with open(os.path.join(CONTENT, "scenes", "GamePlay.json"), "w", encoding="utf-8") as f:
        f.write(HEADER)
        json.dump(scene(), f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
