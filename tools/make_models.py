"""Builds the game's low-poly models from primitives and writes content/Models/<Name>.glb.

    blender -b --factory-startup --python tools/make_models.py [-- options]

Options after "--":
    --only A,B        build only these models
    --preview DIR     afterwards, load each written .glb back and render it to DIR/<Name>.png
                      (needs a display for the OpenGL renderer: run under xvfb-run)
    --sheet FILE      with --preview: write the contact sheet of the previews to FILE
                      (default DIR/sheet.png)
    --no-validate     skip the glTF validator (tools/validate_models.sh)

Authoring axes (Blender): +Z up, the model faces -Y, +X is the model's left. The glTF
exporter turns that into +Y up with the model facing +Z. Every model stands on its origin.
"""
import json
import math
import os
import struct
import subprocess
import sys

import bmesh
import bpy
from mathutils import Euler, Matrix, Vector

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import glb_still_channels  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "content", "Models")
FPS = 30


def P(x, f, z):
    """A point given as (left, forward, up) in metres."""
    return Vector((x, -f, z))


# ---------------------------------------------------------------- materials

def srgb_to_linear(c):
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def linear_to_srgb(c):
    return c * 12.92 if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055


def material(name, hex_rgb, rough=0.8, metal=0.0, emit=0.0):
    m = bpy.data.materials.get(name)
    if m:
        return m
    rgb = [srgb_to_linear(int(hex_rgb[i:i + 2], 16) / 255) for i in (0, 2, 4)]
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    bsdf = m.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = (*rgb, 1)
    bsdf.inputs["Roughness"].default_value = rough
    bsdf.inputs["Metallic"].default_value = metal
    if emit > 0:
        # Strength stays 1 so the file holds a plain emissive colour and needs no extension.
        k = min(emit, 1.0)
        bsdf.inputs["Emission"].default_value = (rgb[0] * k, rgb[1] * k, rgb[2] * k, 1)
        bsdf.inputs["Emission Strength"].default_value = 1.0
    m.diffuse_color = (*rgb, 1)  # what the preview renderer shows
    return m


# ---------------------------------------------------------------- meshes

class Parts:
    """Primitives gathered into one mesh, each face with its material and, for skinned
    meshes, each vertex bound wholly to one bone."""

    def __init__(self):
        self.bm = bmesh.new()
        self.deform = self.bm.verts.layers.deform.verify()
        self.mats = []
        self.groups = []

    def _finish(self, verts, mat, group=None, smooth=False):
        if mat not in self.mats:
            self.mats.append(mat)
        mi = self.mats.index(mat)
        for f in {f for v in verts for f in v.link_faces}:
            f.material_index = mi
            f.smooth = smooth
        if group:
            if group not in self.groups:
                self.groups.append(group)
            gi = self.groups.index(group)
            for v in verts:
                v[self.deform][gi] = 1.0
        return verts

    @staticmethod
    def _matrix(at, rot, scale):
        r = Euler([math.radians(a) for a in rot], "XYZ").to_matrix().to_4x4() if rot else Matrix()
        return Matrix.Translation(at) @ r @ Matrix.Diagonal((*scale, 1))

    def box(self, size, at, mat, rot=None, group=None):
        """size = (left-right, front-back, up-down); at = a P() point (the centre)."""
        v = bmesh.ops.create_cube(self.bm, size=1.0, matrix=self._matrix(at, rot, size))["verts"]
        return self._finish(v, mat, group)

    def span(self, x0, x1, f0, f1, z0, z1, mat, group=None):
        """A box between two corners, in (left, forward, up)."""
        return self.box((abs(x1 - x0), abs(f1 - f0), abs(z1 - z0)),
                        P((x0 + x1) / 2, (f0 + f1) / 2, (z0 + z1) / 2), mat, group=group)

    def cyl(self, r, depth, at, mat, axis="z", seg=12, r2=None, group=None, smooth=False):
        """A cylinder (or cone when r2 is given) along an axis: "x" left, "f" forward, "z" up."""
        rot = {"z": None, "x": (0, 90, 0), "f": (90, 0, 0)}[axis]
        v = bmesh.ops.create_cone(self.bm, cap_ends=True, cap_tris=False, segments=seg, radius1=r,
                                  radius2=r if r2 is None else r2, depth=depth,
                                  matrix=self._matrix(at, rot, (1, 1, 1)))["verts"]
        return self._finish(v, mat, group, smooth)

    def ball(self, radii, at, mat, seg=8, rings=6, group=None, smooth=False):
        # Built by hand: the bmesh sphere merges its poles in an order that changes from run to run.
        bm, m = self.bm, self._matrix(at, None, radii)
        bottom, top = bm.verts.new(m @ Vector((0, 0, -1))), bm.verts.new(m @ Vector((0, 0, 1)))
        rows = []
        for k in range(1, rings):
            t = math.pi * k / rings
            rows.append([bm.verts.new(m @ Vector((math.sin(t) * math.cos(2 * math.pi * i / seg),
                                                   math.sin(t) * math.sin(2 * math.pi * i / seg), -math.cos(t))))
                         for i in range(seg)])
        for i in range(seg):
            j = (i + 1) % seg
            bm.faces.new((bottom, rows[0][j], rows[0][i]))
            bm.faces.new((top, rows[-1][i], rows[-1][j]))
            for k in range(len(rows) - 1):
                bm.faces.new((rows[k][i], rows[k][j], rows[k + 1][j], rows[k + 1][i]))
        v = [bottom, top] + [x for r in rows for x in r]
        self._outward(v, Vector(at))
        return self._finish(v, mat, group, smooth)

    @staticmethod
    def _outward(verts, centre):
        """Turns every face of a closed convex part to look away from its centre."""
        for f in sorted({f for v in verts for f in v.link_faces}, key=lambda f: min(v.index for v in f.verts)):
            f.normal_update()
            if f.normal.dot(f.calc_center_median() - centre) < 0:
                f.normal_flip()

    def blob(self, r, at, mat, group=None):
        """A faceted ball (icosphere), for foliage and rocks."""
        v = bmesh.ops.create_icosphere(self.bm, subdivisions=1, radius=r,
                                       matrix=Matrix.Translation(at))["verts"]
        return self._finish(v, mat, group)

    def prism(self, profile, x0, x1, mat, group=None, x0b=None, x1b=None):
        """A side profile [(forward, up), ...] (convex, anticlockwise seen from the left)
        extruded from x0 to x1. x0b/x1b narrow the top half for tapered shapes."""
        zs = [z for _, z in profile]
        zmid = (min(zs) + max(zs)) / 2
        a, b = [], []
        for f, z in profile:
            top = z > zmid + 1e-6
            xa = x0b if (top and x0b is not None) else x0
            xb = x1b if (top and x1b is not None) else x1
            a.append(self.bm.verts.new(P(xa, f, z)))
            b.append(self.bm.verts.new(P(xb, f, z)))
        n = len(profile)
        self.bm.faces.new(b)
        self.bm.faces.new(list(reversed(a)))
        for i in range(n):
            j = (i + 1) % n
            self.bm.faces.new((a[i], a[j], b[j], b[i]))
        self._outward(a + b, sum((v.co for v in a + b), Vector()) / (2 * n))
        return self._finish(a + b, mat, group)

    def ring(self, r_in, r_out, z, mat, seg=32, at=(0, 0)):
        """A flat annulus lying on z (road markings, helipad circle)."""
        vi, vo = [], []
        for i in range(seg):
            t = 2 * math.pi * i / seg
            c, s = math.cos(t), math.sin(t)
            vi.append(self.bm.verts.new(P(at[0] + r_in * c, at[1] + r_in * s, z)))
            vo.append(self.bm.verts.new(P(at[0] + r_out * c, at[1] + r_out * s, z)))
        for i in range(seg):
            j = (i + 1) % seg
            self.bm.faces.new((vi[i], vi[j], vo[j], vo[i]))
        for f in sorted({f for v in vi for f in v.link_faces}, key=lambda f: f.index):
            f.normal_update()
            if f.normal.z < 0:
                f.normal_flip()
        return self._finish(vi + vo, mat)

    def build(self, name, origin=(0, 0, 0), parent=None):
        """The mesh object; its pivot sits at origin, a P() point in model space."""
        origin = Vector(origin)
        bmesh.ops.translate(self.bm, vec=-origin, verts=self.bm.verts)
        mesh = bpy.data.meshes.new(name)
        self.bm.to_mesh(mesh)
        self.bm.free()
        for m in self.mats:
            mesh.materials.append(m)
        obj = bpy.data.objects.new(name, mesh)
        bpy.context.scene.collection.objects.link(obj)
        for g in self.groups:
            obj.vertex_groups.new(name=g)
        place(obj, origin, parent)
        return obj


def place(obj, origin, parent):
    obj["origin"] = list(origin)
    if parent is not None:
        obj.parent = parent
        obj.location = Vector(origin) - Vector(parent["origin"])
    else:
        obj.location = origin


def empty(name, origin=(0, 0, 0), parent=None):
    obj = bpy.data.objects.new(name, None)
    bpy.context.scene.collection.objects.link(obj)
    place(obj, Vector(origin), parent)
    return obj


def reset_scene():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.fps = FPS
    scene.frame_start = 0


# ---------------------------------------------------------------- humanoids

# (bone, head, tail, parent) in (left, forward, up); 1.8 m tall, arms hanging.
BONES = [
    ("Hips", (0, 0, 0.92), (0, 0, 1.04), None),
    ("Spine", (0, 0, 1.04), (0, 0, 1.28), "Hips"),
    ("Chest", (0, 0, 1.28), (0, 0, 1.50), "Spine"),
    ("Head", (0, 0, 1.50), (0, 0, 1.78), "Chest"),
    ("UpperArmL", (0.23, 0, 1.45), (0.23, 0, 1.17), "Chest"),
    ("LowerArmL", (0.23, 0, 1.17), (0.23, 0, 0.93), "UpperArmL"),
    ("HandL", (0.23, 0, 0.93), (0.23, 0, 0.83), "LowerArmL"),
    ("UpperArmR", (-0.23, 0, 1.45), (-0.23, 0, 1.17), "Chest"),
    ("LowerArmR", (-0.23, 0, 1.17), (-0.23, 0, 0.93), "UpperArmR"),
    ("HandR", (-0.23, 0, 0.93), (-0.23, 0, 0.83), "LowerArmR"),
    ("UpperLegL", (0.1, 0, 0.92), (0.1, 0, 0.5), "Hips"),
    ("LowerLegL", (0.1, 0, 0.5), (0.1, 0, 0.08), "UpperLegL"),
    ("FootL", (0.1, 0, 0.08), (0.1, 0.16, 0.03), "LowerLegL"),
    ("UpperLegR", (-0.1, 0, 0.92), (-0.1, 0, 0.5), "Hips"),
    ("LowerLegR", (-0.1, 0, 0.5), (-0.1, 0, 0.08), "UpperLegR"),
    ("FootR", (-0.1, 0, 0.08), (-0.1, 0.16, 0.03), "LowerLegR"),
]


def humanoid_mesh(p, c, gunman):
    """Block figure; c holds the materials: skin, hair, top, sleeve, legs, shoes, hand, accent."""
    p.span(-0.17, 0.17, -0.1, 0.1, 0.86, 1.04, c["legs"], group="Hips")
    p.span(-0.18, 0.18, -0.02, 0.08, 0.9, 0.96, c["accent"], group="Hips")  # belt
    p.span(-0.16, 0.16, -0.1, 0.09, 1.03, 1.29, c["top"], group="Spine")
    p.span(-0.21, 0.21, -0.12, 0.11, 1.27, 1.5, c["top"], group="Chest")
    if gunman:  # a vest with pouches
        p.span(-0.19, 0.19, 0.1, 0.135, 1.12, 1.44, c["accent"], group="Chest")
        for x in (-0.1, 0.0, 0.1):
            p.span(x - 0.04, x + 0.04, 0.13, 0.17, 1.2, 1.3, c["accent"], group="Chest")
    else:  # an open jacket over a light shirt
        p.span(-0.07, 0.07, 0.1, 0.125, 1.1, 1.48, c["shirt"], group="Chest")
    p.cyl(0.055, 0.1, P(0, 0, 1.53), c["skin"], seg=8, group="Head")
    p.span(-0.1, 0.1, -0.11, 0.11, 1.56, 1.79, c["skin"], group="Head")
    # hair (or a cap) over the crown and the back of the head
    p.span(-0.11, 0.11, -0.12, 0.08, 1.74, 1.82, c["hair"], group="Head")
    p.span(-0.11, 0.11, -0.12, -0.06, 1.58, 1.76, c["hair"], group="Head")
    if gunman:
        p.span(-0.105, 0.105, 0.03, 0.115, 1.56, 1.64, c["accent"], group="Head")  # mask over the mouth
    for x in (-0.045, 0.045):
        p.span(x - 0.018, x + 0.018, 0.105, 0.115, 1.68, 1.7, c["eye"], group="Head")
    p.span(-0.015, 0.015, 0.1, 0.135, 1.62, 1.67, c["skin"], group="Head")
    for side in ("L", "R"):
        s = 1 if side == "L" else -1
        x = 0.23 * s
        p.span(x - 0.055, x + 0.055, -0.055, 0.055, 1.16, 1.48, c["sleeve"], group="UpperArm" + side)
        p.span(x - 0.045, x + 0.045, -0.045, 0.045, 0.93, 1.18, c["forearm"], group="LowerArm" + side)
        p.span(x - 0.04, x + 0.04, -0.03, 0.05, 0.82, 0.94, c["hand"], group="Hand" + side)
        x = 0.1 * s
        p.span(x - 0.075, x + 0.075, -0.08, 0.08, 0.48, 0.92, c["legs"], group="UpperLeg" + side)
        p.span(x - 0.065, x + 0.065, -0.07, 0.07, 0.08, 0.5, c["legs"], group="LowerLeg" + side)
        p.span(x - 0.06, x + 0.06, -0.08, 0.19, 0.0, 0.09, c["shoes"], group="Foot" + side)
    if gunman:
        # A rifle in the right hand along the forearm: it points where the forearm points.
        g, gm = "HandR", c["gun"]
        p.span(-0.25, -0.21, 0.02, 0.1, 0.62, 1.0, gm, group=g)  # receiver and stock
        p.cyl(0.015, 0.32, P(-0.23, 0.06, 0.46), gm, seg=6, group=g)  # barrel
        p.span(-0.245, -0.215, 0.09, 0.16, 0.78, 0.84, gm, group=g)  # magazine
        p.span(-0.24, -0.22, 0.08, 0.11, 0.55, 0.62, c["accent"], group=g)  # front grip


def pose_quat(bone, euler_deg):
    """A rotation given about the armature's axes, as the bone's own local rotation."""
    r = bone.matrix_local.to_3x3()
    q = Euler([math.radians(a) for a in euler_deg], "XYZ").to_matrix()
    return (r.inverted() @ q @ r).to_quaternion()


def key_action(arm, name, keys, loop):
    """keys: [(frame, {bone: (rx, ry, rz) degrees about (left, back, up), "move": (x, f, z)})].
    Every bone is keyed at every key so no action inherits another's pose."""
    action = bpy.data.actions.new(name)
    action.use_fake_user = True
    arm.animation_data.action = action
    for frame, pose in keys:
        for pb in arm.pose.bones:
            pb.rotation_mode = "QUATERNION"
            pb.rotation_quaternion = pose_quat(pb.bone, pose.get(pb.name, (0, 0, 0)))
            pb.keyframe_insert("rotation_quaternion", frame=frame, group=pb.name)
            if pb.name == "Hips":
                m = pose.get("move", (0, 0, 0))
                pb.location = pb.bone.matrix_local.to_3x3().inverted() @ P(*m)
                pb.keyframe_insert("location", frame=frame, group=pb.name)
    if loop:
        first, last = keys[0][1], keys[-1][1]
        assert first == last, f"{name} does not end where it starts"
    track = arm.animation_data.nla_tracks.new()
    track.name = name
    track.strips.new(name, int(keys[0][0]), action)
    arm.animation_data.action = None
    return action


def mirror(pose):
    """The same pose with left and right swapped (a walk's second half)."""
    out = {}
    for k, v in pose.items():
        if k == "move":
            out[k] = (-v[0], v[1], v[2])
            continue
        o = k[:-1] + ("R" if k.endswith("L") else "L") if k[-1] in "LR" else k
        out[o] = (v[0], -v[1], -v[2])
    return out


def merged(*poses):
    out = {}
    for p in poses:
        out.update(p)
    return out


def humanoid_actions(arm, gunman):
    rest_arms = {"UpperArmL": (0, -6, 0), "UpperArmR": (0, 6, 0)}
    # The gunman carries his rifle at the ready (forearm forward, muzzle low); the player swings his arms.
    ready = {"UpperArmR": (-10, 4, 0), "LowerArmR": (-65, 0, 10), "HandR": (0, 0, 0),
             "UpperArmL": (-25, -8, -25), "LowerArmL": (-70, 0, -20)}
    aim = {"UpperArmR": (-82, 0, 12), "LowerArmR": (-8, 0, 0), "UpperArmL": (-72, 0, -38),
           "LowerArmL": (-35, 0, -10), "Chest": (0, 0, 8), "Head": (4, 0, -8),
           "UpperLegL": (-6, -4, 0), "UpperLegR": (4, 4, 0), "LowerLegL": (6, 0, 0)}
    arms = ready if gunman else rest_arms

    breathe = merged(arms, {"Chest": (-2, 0, 0), "Head": (2, 0, 0), "move": (0, 0, -0.008)})
    idle0 = merged(arms, {})
    key_action(arm, "Idle", [(0, idle0), (30, breathe), (60, idle0)], loop=True)

    def stride(swing, knee, arm_swing, elbow, lean, bob_low, bob_high, carry):
        contact = {"UpperLegL": (-swing, 0, 0), "LowerLegL": (4, 0, 0), "FootL": (-8, 0, 0),
                   "UpperLegR": (swing * 0.8, 0, 0), "LowerLegR": (knee * 0.4, 0, 0), "FootR": (10, 0, 0),
                   "Spine": (lean, 0, 3), "Chest": (0, 0, 4), "move": (0, 0, bob_low)}
        passing = {"UpperLegL": (swing * 0.2, 0, 0), "LowerLegL": (8, 0, 0),
                   "UpperLegR": (-swing * 0.4, 0, 0), "LowerLegR": (knee, 0, 0),
                   "Spine": (lean, 0, 0), "move": (0, 0, bob_high)}
        if carry:
            contact.update(ready)
            passing.update(ready)
        else:
            contact.update({"UpperArmR": (-arm_swing, 6, 0), "UpperArmL": (arm_swing, -6, 0),
                            "LowerArmR": (-elbow, 0, 0), "LowerArmL": (-elbow * 0.5, 0, 0)})
            passing.update({"UpperArmR": (0, 6, 0), "UpperArmL": (0, -6, 0),
                            "LowerArmR": (-elbow * 0.7, 0, 0), "LowerArmL": (-elbow * 0.7, 0, 0)})
        return contact, passing

    c, p = stride(28, 45, 22, 18, 3, -0.03, 0.01, gunman)
    key_action(arm, "Walk", [(0, c), (8, p), (15, mirror(c)), (23, mirror(p)), (30, c)], loop=True)
    c, p = stride(45, 95, 40, 80, 12, -0.06, 0.03, gunman)
    key_action(arm, "Run", [(0, c), (5, p), (10, mirror(c)), (15, mirror(p)), (20, c)], loop=True)

    aim_hold = merged(aim, {"Chest": (-1, 0, 8), "move": (0, 0, -0.005)})
    key_action(arm, "Aim", [(0, aim), (15, aim_hold), (30, aim)], loop=True)
    kick = merged(aim, {"UpperArmR": (-90, 0, 12), "UpperArmL": (-80, 0, -38), "Chest": (-5, 0, 8),
                        "Head": (-2, 0, -8), "move": (0, 0.02, 0)})
    key_action(arm, "Shoot", [(0, aim), (2, kick), (10, aim)], loop=True)

    stand = merged(arms, {})
    buckle = merged(arms, {"UpperLegL": (-35, 0, 0), "UpperLegR": (-25, 0, 0), "LowerLegL": (55, 0, 0),
                           "LowerLegR": (45, 0, 0), "Spine": (12, 0, 0), "Head": (15, 0, 0),
                           "UpperArmL": (-20, -30, 0), "UpperArmR": (-20, 30, 0), "move": (0, 0, -0.22)})
    falling = {"Hips": (-55, 0, 0), "UpperLegL": (-30, 0, 0), "UpperLegR": (-20, 0, 0),
               "LowerLegL": (40, 0, 0), "LowerLegR": (30, 0, 0), "Spine": (-5, 0, 0), "Head": (-10, 0, 0),
               "UpperArmL": (-40, -60, 0), "UpperArmR": (-40, 60, 0), "move": (0, -0.3, -0.5)}
    lying = {"Hips": (-90, 0, 0), "UpperLegL": (-4, -8, 0), "UpperLegR": (-8, 6, 0),
             "LowerLegL": (6, 0, 0), "LowerLegR": (14, 0, 0), "Head": (-8, 0, 15),
             "UpperArmL": (-20, -75, 0), "UpperArmR": (-10, 70, 0), "LowerArmL": (-15, 0, 0),
             "move": (0, -0.55, -0.8)}
    key_action(arm, "Die", [(0, stand), (8, buckle), (20, falling), (30, lying), (40, lying)], loop=False)

    reach = merged(stand, {"UpperArmL": (-55, -20, 0), "LowerArmL": (-20, 0, 0), "Spine": (6, 0, 10),
                           "Head": (0, 0, 15), "UpperLegL": (-20, -10, 0), "LowerLegL": (25, 0, 0)})
    duck = {"UpperLegL": (-60, 0, 0), "UpperLegR": (-50, 0, 0), "LowerLegL": (70, 0, 0),
            "LowerLegR": (60, 0, 0), "Spine": (25, 0, 0), "Head": (20, 0, 0),
            "UpperArmL": (-60, 0, -10), "UpperArmR": (-50, 0, 10), "LowerArmL": (-30, 0, 0),
            "LowerArmR": (-30, 0, 0), "move": (0.15, 0, -0.3)}
    seated = {"UpperLegL": (-85, 0, 0), "UpperLegR": (-85, 0, 0), "LowerLegL": (80, 0, 0),
              "LowerLegR": (80, 0, 0), "Spine": (8, 0, 0), "UpperArmL": (-55, 0, -15),
              "UpperArmR": (-55, 0, 15), "LowerArmL": (-35, 0, 0), "LowerArmR": (-35, 0, 0),
              "move": (0.3, 0, -0.42)}
    key_action(arm, "EnterCar", [(0, stand), (8, reach), (18, duck), (30, seated)], loop=False)
    key_action(arm, "ExitCar", [(0, seated), (12, duck), (22, reach), (30, stand)], loop=False)


def humanoid(name, palette, gunman, actions=None):
    data = bpy.data.armatures.new(name + "Skeleton")
    arm = bpy.data.objects.new(name, data)
    bpy.context.scene.collection.objects.link(arm)
    arm["origin"] = [0, 0, 0]
    bpy.context.view_layer.objects.active = arm
    bpy.ops.object.mode_set(mode="EDIT")
    for bone, head, tail, parent in BONES:
        eb = data.edit_bones.new(bone)
        eb.head, eb.tail = P(*head), P(*tail)
        eb.roll = 0
        if parent:
            eb.parent = data.edit_bones[parent]
    bpy.ops.object.mode_set(mode="OBJECT")

    c = {k: material(f"{name}{v}", v) for k, v in palette.items()}  # one material per colour
    p = Parts()
    humanoid_mesh(p, c, gunman)
    # Not parented to the skeleton: a skinned mesh node is left at the root, where glTF wants it.
    body = p.build(name + "Body")
    mod = body.modifiers.new("Skeleton", "ARMATURE")
    mod.object = arm
    arm.animation_data_create()
    (actions or humanoid_actions)(arm, gunman)


def make_player():
    humanoid("Player", PLAYER, gunman=False)


# The skins of the shops: the player's figure in the colours of each skin's picture
# (tools/make_shop_pictures.py), worn in the city while the skin is in use.
PLAYER = {"skin": "e0ac84", "hair": "3b2414", "top": "2a5db0", "sleeve": "2a5db0", "forearm": "2a5db0",
          "shirt": "f0f0f0", "legs": "2f3540", "shoes": "6b3f1f", "hand": "e0ac84", "accent": "20232a",
          "eye": "202020"}
SKINS = {
    "PlayerDesert": {"top": "c8a46a", "sleeve": "c8a46a", "forearm": "c8a46a", "legs": "8a7048",
                     "hair": "6a5030", "shoes": "5a4630", "shirt": "e8d8b0"},
    "PlayerNightOps": {"top": "1e2430", "sleeve": "1e2430", "forearm": "1e2430", "legs": "14171f",
                       "shirt": "30d070", "shoes": "101010", "accent": "30d070"},
    "PlayerGold": {"top": "e8b830", "sleeve": "e8b830", "forearm": "e8b830", "legs": "b08820",
                   "hair": "e8b830", "shirt": "fff0b0", "shoes": "8a6a10", "accent": "b08820"},
    "PlayerFirefighter": {"top": "d04030", "sleeve": "d04030", "forearm": "d04030", "legs": "303030",
                          "hair": "e8c020", "shirt": "e8c020", "shoes": "202020"},
    "PlayerRacer": {"top": "f4f5f8", "sleeve": "f4f5f8", "forearm": "f4f5f8", "legs": "2f7df6",
                    "shirt": "d0483c", "accent": "d0483c", "shoes": "f4f5f8"},
}


def make_skin(name):
    # Named as the player inside, so the player's clips and node paths fit it unchanged.
    return lambda: humanoid("Player", dict(PLAYER, **SKINS[name]), gunman=False)


# The boarding sequence stands the driver up 0.7 m above its seat's frame, so the cars'
# seat frames lie that far under the road and the seated poses lift the hips onto the
# seat. Its own clips: climbing in, driving with both hands on the wheel, climbing out.
DRIVER_SEAT_LIFT = 0.56  # how far the seated hips sit above where they stand, in the seat's frame


def driver_actions(arm, _gunman):
    rest = {"UpperArmL": (0, -6, 0), "UpperArmR": (0, 6, 0)}
    key_action(arm, "Idle", [(0, rest), (30, merged(rest, {"Chest": (-2, 0, 0), "move": (0, 0, -0.008)})),
                             (60, rest)], loop=True)
    lift = DRIVER_SEAT_LIFT
    legs = {"UpperLegL": (-85, -4, 0), "UpperLegR": (-85, 4, 0), "LowerLegL": (78, 0, 0),
            "LowerLegR": (82, 0, 0), "FootL": (-10, 0, 0), "FootR": (-4, 0, 0)}
    # Leaning back into the seat, hands at ten to two on a wheel in front of the chest.
    wheel = {"Spine": (-10, 0, 0), "Chest": (-2, 0, 0), "Head": (10, 0, 0),
             "UpperArmL": (-62, 0, -14), "UpperArmR": (-62, 0, 14), "LowerArmL": (-42, 0, 0),
             "LowerArmR": (-42, 0, 0), "HandL": (0, 0, 0), "HandR": (0, 0, 0)}
    seated = merged(legs, wheel, {"move": (0, 0, lift)})
    turn_left = merged(seated, {"UpperArmL": (-56, 0, -10), "UpperArmR": (-68, 0, 18), "Head": (10, 0, 6),
                                "Chest": (-2, 0, 3)})
    turn_right = merged(seated, {"UpperArmL": (-68, 0, -18), "UpperArmR": (-56, 0, 10), "Head": (10, 0, -6),
                                 "Chest": (-2, 0, -3)})
    key_action(arm, "Sit", [(0, seated), (30, turn_left), (60, seated), (90, turn_right), (120, seated)],
               loop=True)
    # The sequence lowers the figure onto its seat as this plays: the hips rise in the clip
    # while the figure's origin sinks, so the body ducks in rather than into the road.
    reach = merged(rest, {"UpperArmR": (-60, 20, 0), "LowerArmR": (-20, 0, 0), "Spine": (10, 0, -10),
                          "Head": (0, 0, -15), "UpperLegR": (-25, 10, 0), "LowerLegR": (30, 0, 0),
                          "move": (0, 0, lift * 0.8)})
    duck = {"UpperLegL": (-60, 0, 0), "UpperLegR": (-70, 0, 0), "LowerLegL": (70, 0, 0),
            "LowerLegR": (75, 0, 0), "Spine": (28, 0, 0), "Head": (10, 0, 0),
            "UpperArmL": (-50, 0, -10), "UpperArmR": (-55, 0, 10), "LowerArmL": (-30, 0, 0),
            "LowerArmR": (-30, 0, 0), "move": (0, 0, lift * 0.7)}
    key_action(arm, "EnterCar", [(0, rest), (8, reach), (20, duck), (36, seated), (45, seated)], loop=False)
    # Climbing out, the figure's origin rises to the road and moves out through the door.
    out_duck = merged(duck, {"move": (0, 0, lift * 0.7)})
    out_reach = merged(reach, {"move": (0, 0, lift * 0.3)})
    key_action(arm, "ExitCar", [(0, seated), (20, out_duck), (40, out_reach), (56, rest), (60, rest)],
               loop=False)


def make_driver():
    """The player behind the wheel: the player's own look, with the driving clips."""
    humanoid("Driver", {"skin": "e0ac84", "hair": "3b2414", "top": "2a5db0", "sleeve": "2a5db0",
                        "forearm": "2a5db0", "shirt": "f0f0f0", "legs": "2f3540", "shoes": "6b3f1f",
                        "hand": "e0ac84", "accent": "20232a", "eye": "202020"}, gunman=False,
             actions=driver_actions)


def make_civilian():
    """A passer-by and the passenger of the drop-offs: plain clothes, no weapon."""
    humanoid("Civilian", {"skin": "c68e63", "hair": "d9b36c", "top": "e67e22", "sleeve": "e67e22",
                          "forearm": "c68e63", "shirt": "f5cba7", "legs": "8a7a5c", "shoes": "3d3d3d",
                          "hand": "c68e63", "accent": "5d4e37", "eye": "202020"}, gunman=False)


def make_gunman():
    humanoid("Gunman", {"skin": "a8744f", "hair": "b3261e", "top": "4f5a2f", "sleeve": "4f5a2f",
                        "forearm": "a8744f", "legs": "1d1d1f", "shoes": "111111", "hand": "2a2a2a",
                        "accent": "7a1c16", "eye": "101010", "gun": "2b2b2b", "shirt": "4f5a2f"},
             gunman=True)


# ---------------------------------------------------------------- vehicles

def wheel(name, r, width, centre, parent, tyre, hub, seg=12):
    p = Parts()
    p.cyl(r, width, centre, tyre, axis="x", seg=seg)
    p.cyl(r * 0.55, width + 0.02, centre, hub, axis="x", seg=seg)
    p.cyl(r * 0.18, width + 0.05, centre, tyre, axis="x", seg=6)
    return p.build(name, origin=centre, parent=parent)


def car_glass():
    """Tinted and see-through, so the driver shows in the seat."""
    m = material("Glass", "5f7d99", rough=0.1, metal=0.5)
    m.blend_method = "BLEND"
    m.node_tree.nodes["Principled BSDF"].inputs["Alpha"].default_value = 0.45
    return m


def car(name, paint_hex, kind, burnt=False):
    """kind: "sedan", "taxi" or "super". Doors hinge at their front edge; wheels spin on their x axis.
    A burnt car is the same shape in soot: blackened glass, dead lights, bare rims."""
    paint = material(name + "Paint", paint_hex, rough=0.35 if not burnt else 0.95, metal=0.3 if not burnt else 0)
    glass = car_glass() if not burnt else material("Soot", "121110")
    trim = material("Trim", "1a1a1a")
    chrome = material("Chrome", "b8bcc0", rough=0.3, metal=0.8) if not burnt else material("Rust", "5a3a26")
    tyre = material("Tyre", "141414", rough=0.95)
    inside = material("Interior", "3a3028") if not burnt else glass
    head = material("Headlight", "fff6d0", emit=2.0) if not burnt else trim
    tail = material("Taillight", "c0141c", emit=1.5) if not burnt else trim
    if kind == "super":
        L, W, wr, wf, wx = 2.25, 1.0, 0.36, 1.4, 0.86
        low = [(-L, 0.22), (L + 0.05, 0.22), (L + 0.05, 0.45), (1.0, 0.74), (-L, 0.86)]
        cab = [(-1.2, 0.82), (0.95, 0.72), (0.05, 1.13), (-0.85, 1.14)]
        door_f, door_z = (-0.45, 0.75), (0.3, 0.78)
    else:
        L, W, wr, wf, wx = 2.15, 0.9, 0.34, 1.35, 0.8
        low = [(-L, 0.3), (L + 0.05, 0.3), (L + 0.05, 0.72), (1.95, 0.84), (-2.05, 0.9), (-L, 0.78)]
        cab = [(-1.65, 0.88), (1.0, 0.84), (0.35, 1.4), (-1.25, 1.42)]
        door_f, door_z = (-0.6, 0.75), (0.34, 0.86)

    p = Parts()
    p.prism(low, -W, W, paint)
    p.prism(cab, -W + 0.1, W - 0.1, glass, x0b=-W + 0.22, x1b=W - 0.22)
    top = max(z for _, z in cab)
    if kind != "super":
        p.span(-W + 0.2, W - 0.2, cab[3][0] + 0.05, cab[2][0] - 0.05, top - 0.02, top + 0.04, paint)
    # The opening behind each door shows dark when the door swings out.
    for s in (1, -1):
        p.span(s * (W - 0.005), s * (W - 0.03), door_f[0] + 0.03, door_f[1] - 0.03, door_z[0] + 0.03,
               door_z[1] - 0.02, inside)
    p.span(-W + 0.05, W - 0.05, L, L + 0.12, 0.26, 0.42, trim)  # front bumper
    p.span(-W + 0.05, W - 0.05, -L - 0.08, -L + 0.02, 0.28, 0.44, trim)  # rear bumper
    p.span(-W * 0.45, W * 0.45, L + 0.04, L + 0.07, 0.46, 0.62, trim if kind != "super" else paint)  # grille
    for s in (1, -1):
        p.span(s * (W - 0.32), s * (W - 0.06), L + 0.03, L + 0.07, 0.55, 0.66, head)
        p.span(s * (W - 0.3), s * (W - 0.05), -L - 0.03, -L + 0.01, 0.58, 0.7, tail)
        p.span(s * W, s * (W + 0.12), 0.5, 0.62, 0.82, 0.88, trim)  # mirror
    for f in (wf, -wf):  # dark wheel arches on the flanks
        for s in (1, -1):
            p.span(s * (W + 0.002), s * (W - 0.1), f - wr - 0.06, f + wr + 0.06, low[0][1], wr + 0.1, trim)
    if kind == "taxi":
        sign = material("TaxiSign", "fff3b0", emit=0.8)
        p.span(-0.3, 0.3, -0.55, -0.25, top + 0.04, top + 0.22, sign)
        p.span(-0.31, 0.31, -0.56, -0.24, top + 0.12, top + 0.15, trim)
        check = material("Checker", "111111")
        for i in range(10):  # a checker band along each flank behind the doors
            f0 = -2.0 + i * 0.14
            if f0 + 0.14 > door_f[0] - 0.02:
                break
            z0 = 0.62 if i % 2 else 0.56
            for s in (1, -1):
                p.span(s * (W + 0.001), s * (W + 0.012), f0, f0 + 0.14, z0, z0 + 0.06, check)
    if kind == "super":
        p.span(-W + 0.1, W - 0.1, -L + 0.05, -L + 0.35, 1.0, 1.04, trim)  # rear wing
        for s in (1, -1):
            p.span(s * 0.55, s * 0.6, -L + 0.15, -L + 0.3, 0.84, 1.0, trim)
            p.span(s * (W + 0.001), s * (W + 0.01), -1.1, -0.6, 0.45, 0.6, trim)  # side intake
    body = p.build("Body")

    for s, dname in ((1, "DoorLeft"), (-1, "DoorRight")):
        hinge = P(s * (W + 0.03), door_f[1], (door_z[0] + door_z[1]) / 2)
        d = Parts()
        d.span(s * W, s * (W + 0.05), door_f[0], door_f[1], door_z[0], door_z[1], paint)
        d.span(s * (W + 0.05), s * (W + 0.07), door_f[0] + 0.12, door_f[0] + 0.3, door_z[1] - 0.14,
               door_z[1] - 0.1, chrome)  # handle
        if kind == "taxi":
            for i in range(6):
                f0 = door_f[0] + 0.05 + i * 0.14
                z0 = 0.62 if (i + 1) % 2 else 0.56
                d.span(s * (W + 0.05), s * (W + 0.061), f0, f0 + 0.14, z0, z0 + 0.06, check)
        d.build(dname, origin=hinge, parent=body)
    for wname, f, s in (("WheelFL", wf, 1), ("WheelFR", wf, -1), ("WheelRL", -wf, 1), ("WheelRR", -wf, -1)):
        wheel(wname, wr, 0.24, P(s * (wx + 0.01), f, wr), body, tyre, chrome)


def make_car():
    car("Car", "3c6e9e", "sedan")


def make_car_wreck():
    car("CarWreck", "3b3430", "sedan", burnt=True)


def make_taxi():
    car("Taxi", "f2c21b", "taxi")


def make_supercar():
    car("SuperCar", "d0121b", "super")


def make_tank():
    olive = material("TankOlive", "5b6b3a", rough=0.85)
    dark = material("TankDark", "3e4a28", rough=0.85)
    track = material("Track", "2a2a28", rough=0.95)
    steel = material("TankSteel", "4a4a44", rough=0.6, metal=0.4)
    star = material("TankMark", "e8e4d0")
    p = Parts()
    p.prism([(-3.4, 0.55), (3.0, 0.55), (3.6, 1.0), (3.25, 1.4), (-3.4, 1.45)], -1.45, 1.45, olive)
    p.span(-1.75, 1.75, -3.5, 3.35, 1.0, 1.08, dark)  # track guards
    for s in (1, -1):
        p.prism([(-3.45, 0.06), (3.0, 0.06), (3.55, 0.5), (3.3, 0.98), (-3.55, 0.98), (-3.7, 0.5)],
                min(s * 1.45, s * 1.78), max(s * 1.45, s * 1.78), track)
        p.span(s * 1.2, s * 1.4, -3.1, -2.5, 1.45, 1.75, dark)  # stowage boxes
        p.cyl(0.12, 0.1, P(s * 0.9, 3.2, 1.3), material("Headlight", "fff6d0", emit=2.0), axis="f", seg=8)
    p.span(-0.5, 0.5, -3.46, -3.4, 0.8, 1.2, star)  # a pale mark on the rear plate
    hull = p.build("Hull")

    t = Parts()
    tz = 1.45
    t.prism([(-1.8, tz), (1.2, tz), (1.55, tz + 0.35), (1.15, tz + 0.78), (-1.5, tz + 0.78), (-1.9, tz + 0.4)],
            -1.15, 1.15, olive, x0b=-0.95, x1b=0.95)
    t.cyl(0.38, 0.16, P(0.35, -0.3, tz + 0.86), dark, seg=10)  # commander's hatch
    t.cyl(0.04, 0.9, P(-0.6, -0.9, tz + 1.3), steel, seg=6)  # aerial
    t.span(-1.0, -0.6, -1.9, -1.6, tz + 0.2, tz + 0.6, dark)
    t.span(0.6, 1.0, -1.9, -1.6, tz + 0.2, tz + 0.6, dark)
    turret = t.build("Turret", origin=P(0, -0.2, tz), parent=hull)

    b = Parts()
    mz = tz + 0.42
    b.span(-0.42, 0.42, 1.3, 1.75, mz - 0.25, mz + 0.25, dark)  # mantlet
    b.cyl(0.11, 3.4, P(0, 1.75 + 1.7, mz), steel, axis="f", seg=10)
    b.cyl(0.16, 0.5, P(0, 1.75 + 3.25, mz), steel, axis="f", seg=10)  # muzzle brake
    b.cyl(0.15, 0.5, P(0, 2.6, mz), steel, axis="f", seg=10)  # fume extractor
    b.build("Barrel", origin=P(0, 1.4, mz), parent=turret)

    for s, side in ((1, "L"), (-1, "R")):
        for i, f in enumerate((2.4, 0.8, -0.8, -2.4)):  # 0 at the front
            wp = Parts()
            c = P(s * 1.82, f, 0.46)
            wp.cyl(0.4, 0.1, c, steel, axis="x", seg=10)
            wp.cyl(0.16, 0.14, c, dark, axis="x", seg=6)
            wp.build(f"Wheel{side}{i}", origin=c, parent=hull)


def helicopter(name, enemy):
    if enemy:
        skin = material("GunshipSkin", "2f3a2c", rough=0.7)
        band = material("GunshipBand", "b01a14")
        under = material("GunshipBelly", "1f241d")
    else:
        skin = material("HeliSkin", "e9ecef", rough=0.5)
        band = material("HeliBand", "1f6fc4")
        under = material("HeliBelly", "8a9096")
    glass = material("HeliGlass", "243446", rough=0.1, metal=0.5)
    metal = material("RotorMetal", "33363a", rough=0.5, metal=0.6)
    p = Parts()
    if enemy:
        # A narrow gunship: angular body, stepped canopy, stub wings with rocket pods, a chin gun.
        p.prism([(-1.8, 0.7), (2.2, 0.7), (3.3, 1.1), (2.6, 2.0), (-1.4, 2.2), (-2.0, 1.7)], -0.7, 0.7, skin,
                x0b=-0.55, x1b=0.55)
        p.prism([(0.9, 1.9), (2.55, 1.95), (1.7, 2.55), (0.6, 2.6)], -0.45, 0.45, glass, x0b=-0.35, x1b=0.35)
        p.prism([(3.0, 1.02), (3.3, 1.1), (3.18, 1.3), (2.9, 1.2)], -0.72, 0.72, band)
        p.span(-1.9, 1.9, -0.4, 0.6, 1.25, 1.35, skin)  # stub wings
        for s in (1, -1):
            p.cyl(0.22, 1.1, P(s * 1.55, 0.1, 1.08), under, axis="f", seg=8)
            p.cyl(0.23, 0.06, P(s * 1.55, 0.66, 1.08), band, axis="f", seg=8)
        p.cyl(0.07, 0.9, P(0, 3.3, 0.6), metal, axis="f", seg=6)  # chin gun
        p.span(-0.15, 0.15, 2.7, 3.0, 0.5, 0.72, metal)
        for s in (1, -1):  # wheels instead of skids
            p.cyl(0.18, 0.1, P(s * 0.7, 1.8, 0.18), metal, axis="x", seg=8)
            p.span(s * 0.64, s * 0.7, 1.75, 1.85, 0.18, 0.75, metal)
        p.cyl(0.14, 0.08, P(0, -5.7, 0.5), metal, axis="x", seg=6)
        boom_z, mast_z, tail_f = 1.7, 2.2, -6.0
    else:
        # A round utility cabin on skids with a glass nose.
        p.ball((0.95, 1.9, 0.85), P(0, 0.3, 1.45), skin, seg=10, rings=7)
        p.ball((0.78, 1.0, 0.62), P(0, 1.35, 1.55), glass, seg=10, rings=7)
        p.span(-0.97, 0.97, -0.6, 0.6, 1.05, 1.25, band)
        p.span(-0.7, 0.7, -1.4, 0.9, 0.62, 0.72, under)
        for s in (1, -1):
            p.cyl(0.05, 3.4, P(s * 0.95, 0.3, 0.1), metal, axis="f", seg=6)
            for f in (1.1, -0.6):
                p.span(s * 0.55, s * 0.95, f - 0.04, f + 0.04, 0.1, 0.75, metal)
        boom_z, mast_z, tail_f = 1.75, 2.25, -5.4
    # Tail boom (a cone), fin, tailplane and the rotor mast.
    p.cyl(0.34, 4.6, P(0, -3.2 if enemy else -2.9, boom_z), skin, axis="f", r2=0.14, seg=8)
    p.prism([(tail_f + 0.3, boom_z), (tail_f + 1.0, boom_z), (tail_f + 0.4, boom_z + 1.3),
             (tail_f, boom_z + 1.3)], -0.05, 0.05, band)
    p.span(-0.9, 0.9, tail_f + 0.5, tail_f + 1.0, boom_z - 0.04, boom_z + 0.04, skin)
    p.cyl(0.14, mast_z - 2.0 + 0.35, P(0, 0.2, mast_z + 0.1), metal, seg=8)
    p.cyl(0.5, 0.25, P(0, 0.2, mast_z - 0.05), skin, seg=8, r2=0.25)
    body = p.build("Body")

    hub = P(0, 0.2, mast_z + 0.42)
    r = Parts()
    r.cyl(0.22, 0.16, hub, metal, seg=8)
    blades = 4 if enemy else 2
    radius = 5.2 if enemy else 5.6
    for i in range(blades // 2):  # each box is a pair of opposite blades
        r.box((2 * radius, 0.32, 0.05), hub, metal, rot=(0, 0, 45 + 360.0 * i / blades))
    rotor = r.build("MainRotor", origin=hub, parent=body)
    tail_hub = P(0.2, tail_f + 0.35, boom_z + 1.05)
    t = Parts()
    t.cyl(0.08, 0.1, tail_hub, metal, axis="x", seg=6)
    for a in (0, 90) if enemy else (0,):
        t.box((0.03, 0.16, 1.5), tail_hub + Vector((0.03, 0, 0)), metal, rot=(a, 0, 0))
    t.build("TailRotor", origin=tail_hub, parent=body)
    return rotor


def make_helicopter():
    helicopter("Helicopter", enemy=False)


def make_enemyheli():
    helicopter("EnemyHeli", enemy=True)


# ---------------------------------------------------------------- buildings and props

def windows_band(p, w, d, z0, z1, mat, inset=0.05):
    """A glass band round all four walls of a w x d block."""
    p.span(-w / 2 - inset, w / 2 + inset, -d / 2 + 0.3, d / 2 - 0.3, z0, z1, mat)
    p.span(-w / 2 + 0.3, w / 2 - 0.3, -d / 2 - inset, d / 2 + inset, z0, z1, mat)


def window_grid(p, w, d, floors, floor_h, z_first, cols_w, cols_d, size, mat, frame=None, sides="fblr"):
    """Separate windows on each wall; cols_* windows across the width and depth."""
    ww, wh = size
    for k in range(floors):
        z = z_first + k * floor_h
        for i in range(cols_w):
            x = -w / 2 + (i + 0.5) * w / cols_w
            for s, side in ((1, "f"), (-1, "b")):
                if side in sides:
                    if frame:
                        p.span(x - ww / 2 - 0.08, x + ww / 2 + 0.08, s * d / 2, s * (d / 2 + 0.06),
                               z - 0.1, z + wh + 0.08, frame)
                    p.span(x - ww / 2, x + ww / 2, s * d / 2, s * (d / 2 + 0.09), z, z + wh, mat)
        for i in range(cols_d):
            f = -d / 2 + (i + 0.5) * d / cols_d
            for s, side in ((1, "l"), (-1, "r")):
                if side in sides:
                    if frame:
                        p.span(s * w / 2, s * (w / 2 + 0.06), f - ww / 2 - 0.08, f + ww / 2 + 0.08,
                               z - 0.1, z + wh + 0.08, frame)
                    p.span(s * w / 2, s * (w / 2 + 0.09), f - ww / 2, f + ww / 2, z, z + wh, mat)


def make_building_a():
    """Office tower, 14 x 14 m, 10 floors."""
    conc = material("TowerConcrete", "9aa3ad")
    glass = material("TowerGlass", "30506e", rough=0.15, metal=0.6)
    dark = material("TowerDark", "4b525a")
    w, h = 14.0, 36.0
    p = Parts()
    p.span(-w / 2, w / 2, -w / 2, w / 2, 0, h, conc)
    for k in range(10):
        z = 4.0 + k * 3.2
        windows_band(p, w, w, z, z + 1.9, glass)
    p.span(-4, 4, w / 2, w / 2 + 0.1, 0, 3.0, glass)  # lobby front
    p.span(-4.5, 4.5, w / 2, w / 2 + 2.5, 3.1, 3.4, dark)  # canopy
    p.span(-w / 2 - 0.2, w / 2 + 0.2, -w / 2 - 0.2, w / 2 + 0.2, h, h + 0.8, dark)  # parapet cap
    p.span(-3, 1, -3, 2, h + 0.8, h + 3.0, dark)  # plant room
    p.cyl(0.12, 8, P(3.5, -3.5, h + 4.8), dark, seg=6)  # mast
    p.build("BuildingA")


def make_building_b():
    """Brick apartment block, 12 x 16 m, 6 floors, balconies to the front."""
    brick = material("Brick", "9c4a32")
    glass = material("FlatGlass", "2c3e50", rough=0.15, metal=0.5)
    frame = material("FlatFrame", "e6e1d6")
    roof = material("FlatRoof", "5a5550")
    w, d, h = 12.0, 16.0, 18.0
    p = Parts()
    p.span(-w / 2, w / 2, -d / 2, d / 2, 0, h, brick)
    p.span(-w / 2 - 0.15, w / 2 + 0.15, -d / 2 - 0.15, d / 2 + 0.15, h, h + 0.5, roof)
    p.span(-w / 2 - 0.05, w / 2 + 0.05, -d / 2 - 0.05, d / 2 + 0.05, 0, 0.8, roof)  # plinth
    window_grid(p, w, d, 5, 3.0, 3.6, 4, 5, (1.3, 1.6), glass, frame)
    # ground floor: side windows and the door
    window_grid(p, w, d, 1, 3.0, 1.0, 4, 5, (1.3, 1.4), glass, frame, sides="lrb")
    p.span(-1.0, 1.0, d / 2, d / 2 + 0.1, 0.0, 2.4, material("FlatDoor", "4a2c1a"))
    p.span(-1.4, 1.4, d / 2, d / 2 + 1.2, 2.6, 2.8, roof)
    for k in range(1, 6):  # balconies
        z = 3.0 * k + 0.4
        for x in (-3.0, 3.0):
            p.span(x - 1.2, x + 1.2, d / 2, d / 2 + 1.1, z, z + 0.15, frame)
            p.span(x - 1.2, x + 1.2, d / 2 + 1.0, d / 2 + 1.1, z, z + 1.0, frame)
    p.cyl(1.2, 2.2, P(-2.5, -3.0, h + 1.6), roof, seg=10)  # water tank
    p.build("BuildingB")


def make_building_c():
    """Two-storey shop row, 18 x 10 m, shop fronts with awnings."""
    wall = material("ShopWall", "d8c7a0")
    glass = material("ShopGlass", "3a5a72", rough=0.15, metal=0.5)
    trim = material("ShopTrim", "6a5a48")
    awnings = [material("AwningRed", "c0392b"), material("AwningGreen", "27ae60"), material("AwningBlue", "2e86c1")]
    sign = material("ShopSign", "f4d03f", emit=0.3)
    w, d, h = 18.0, 10.0, 7.5
    p = Parts()
    p.span(-w / 2, w / 2, -d / 2, d / 2, 0, h, wall)
    p.span(-w / 2 - 0.2, w / 2 + 0.2, -d / 2 - 0.2, d / 2 + 0.2, h, h + 0.6, trim)
    for i, a in enumerate(awnings):
        x = -w / 2 + (i + 0.5) * w / 3
        p.span(x - 2.4, x + 2.4, d / 2, d / 2 + 0.1, 0.3, 3.0, glass)
        p.span(x - 0.6, x + 0.6, d / 2 + 0.1, d / 2 + 0.15, 0.0, 2.4, trim)  # door
        p.prism([(d / 2, 3.6), (d / 2 + 1.6, 3.0), (d / 2 + 1.6, 2.8), (d / 2, 3.35)], x - 2.6, x + 2.6, a)
        p.span(x - 2.0, x + 2.0, d / 2, d / 2 + 0.2, 3.8, 4.4, sign)
    window_grid(p, w, d, 1, 3.0, 5.0, 6, 3, (1.4, 1.3), glass, trim)
    p.span(-5, -3, -2, 1, h + 0.6, h + 1.6, trim)  # roof vent
    p.build("BuildingC")


def make_crossing():
    """Zebra stripes across a 10 m road, 2.5 m deep, lying just on the road: one model, so every
    crossing in the city is drawn in one go."""
    paint = material("CrossingPaint", "e9e6dc")
    p = Parts()
    for i in range(9):
        x = -4.0 + i * 1.0
        p.span(x - 0.25, x + 0.25, -1.25, 1.25, 0.0, 0.01, paint)
    p.build("Crossing")


def make_warehouse():
    """30 x 20 x 9 m shed with a flat roof; stairs up the left wall reach the roof."""
    wall = material("ShedWall", "7f8c8d")
    rib = material("ShedRib", "6c7a7b")
    door = material("ShedDoor", "d35400")
    roof = material("ShedRoof", "505a5c")
    steel = material("StairSteel", "f1c40f")
    w, d, h = 30.0, 20.0, 9.0
    p = Parts()
    p.span(-w / 2, w / 2, -d / 2, d / 2, 0, h, wall)
    p.span(-w / 2 - 0.1, w / 2 + 0.1, -d / 2 - 0.1, d / 2 + 0.1, h, h + 0.2, roof)
    for s in (1, -1):  # parapet
        p.span(-w / 2 - 0.1, w / 2 + 0.1, s * (d / 2 - 0.1), s * (d / 2 + 0.1), h, h + 0.7, rib)
    p.span(-w / 2 - 0.1, -w / 2 + 0.1, -d / 2, d / 2, h, h + 0.7, rib)
    p.span(w / 2 - 0.1, w / 2 + 0.1, -d / 2 + 2.0, d / 2, h, h + 0.7, rib)  # a gap at the back where the stairs arrive
    for i in range(1, 10):  # wall ribs, front and back
        x = -w / 2 + i * w / 10
        for s in (1, -1):
            p.span(x - 0.15, x + 0.15, s * d / 2, s * (d / 2 + 0.12), 0, h, rib)
    for x in (-7.5, 7.5):  # roller doors
        p.span(x - 3.0, x + 3.0, d / 2, d / 2 + 0.15, 0, 5.0, door)
        p.span(x - 3.3, x + 3.3, d / 2, d / 2 + 0.3, 5.0, 5.4, rib)
    for x in (-8, 0, 8):  # skylights
        p.span(x - 2, x + 2, -4, 4, h + 0.2, h + 0.5, material("ShedSkylight", "a9cce3", rough=0.2))
    # Stairs along the left wall, rising 0.3 m per 0.6 m from the front to the roof at the back.
    steps = 30
    x0 = w / 2 + 0.05
    for i in range(steps):
        f = d / 2 - 0.6 * (i + 1)
        p.span(x0, x0 + 1.4, f, f + 0.6, 0.3 * i, 0.3 * (i + 1), steel)
    p.span(x0, x0 + 1.4, -d / 2 - 0.05, -d / 2 + 2.0, h - 0.2, h + 0.2, steel)  # landing, level with the roof
    p.prism([(d / 2, 0), (d / 2, 1.1), (d / 2 - 18.0, h + 1.1), (d / 2 - 18.0, h)], x0 + 1.35, x0 + 1.42, rib)
    p.build("Warehouse")


def make_crate():
    wood = material("CrateWood", "b07d4a")
    edge = material("CrateEdge", "7a5230")
    p = Parts()
    p.span(-0.48, 0.48, -0.48, 0.48, 0.02, 0.98, wood)
    e, s = 0.5, 0.08
    for a in (-1, 1):
        for b in (-1, 1):
            p.span(a * e, a * (e - s), b * e, b * (e - s), 0, 1, edge)  # vertical edges
            p.span(-e, e, a * e, a * (e - s), 0.5 + b * 0.46, 0.5 + b * 0.5, edge)
            p.span(a * e, a * (e - s), -e + s, e - s, 0.5 + b * 0.46, 0.5 + b * 0.5, edge)
    for a in (-1, 1):  # a diagonal brace on two faces
        p.box((0.9, 0.04, 0.1), P(0, a * 0.49, 0.5), edge, rot=(0, 45, 0))
    p.build("Crate")


def make_barrel():
    red = material("DrumRed", "b03a2e", rough=0.5, metal=0.3)
    rim = material("DrumRim", "7b241c", rough=0.5, metal=0.3)
    p = Parts()
    p.cyl(0.3, 0.9, P(0, 0, 0.45), red, seg=12)
    for z in (0.02, 0.3, 0.6, 0.88):
        p.cyl(0.31, 0.04, P(0, 0, z), rim, seg=12)
    p.cyl(0.05, 0.02, P(0.15, 0.1, 0.91), rim, seg=6)
    p.build("Barrel")


def make_street_lamp():
    pole = material("LampPole", "2c3e50", rough=0.5, metal=0.5)
    light = material("LampLight", "fff2c0", emit=3.0)
    p = Parts()
    p.cyl(0.2, 0.4, P(0, 0, 0.2), pole, seg=8)
    p.cyl(0.08, 5.4, P(0, 0, 2.9), pole, seg=8, r2=0.06)
    p.span(-0.05, 0.05, -0.05, 1.6, 5.5, 5.6, pole)
    p.span(-0.22, 0.22, 1.2, 1.9, 5.35, 5.55, pole)
    p.span(-0.18, 0.18, 1.25, 1.85, 5.32, 5.36, light)
    p.build("StreetLamp")


def make_tree():
    bark = material("Bark", "6e4b2a")
    leaves = [material("Leaves", "3f7d32"), material("LeavesLight", "5d9c3a")]
    p = Parts()
    p.cyl(0.18, 2.6, P(0, 0, 1.3), bark, seg=6, r2=0.12)
    p.blob(1.6, P(0, 0, 3.6), leaves[0])
    p.blob(1.1, P(0.7, 0.4, 4.5), leaves[1])
    p.blob(1.0, P(-0.7, -0.5, 4.3), leaves[1])
    p.build("Tree")


def make_helipad():
    conc = material("PadConcrete", "6f7378")
    yellow = material("PadYellow", "f1c40f")
    white = material("PadWhite", "f4f6f7")
    lamp = material("PadLamp", "2ecc71", emit=2.0)
    s, h = 7.0, 0.3
    p = Parts()
    p.span(-s, s, -s, s, 0, h, conc)
    p.ring(5.2, 5.7, h + 0.01, yellow, seg=32)
    p.span(-2.2, -1.4, -2.6, 2.6, h, h + 0.02, white)
    p.span(1.4, 2.2, -2.6, 2.6, h, h + 0.02, white)
    p.span(-1.4, 1.4, -0.4, 0.4, h, h + 0.02, white)
    for a in (-1, 1):
        for b in (-1, 1):
            p.cyl(0.15, 0.2, P(a * (s - 0.3), b * (s - 0.3), h + 0.1), lamp, seg=6)
    p.build("Helipad")


def make_dock():
    """A pier 8 m wide running 24 m out along +Z; its deck top is at the origin's height,
    its posts go 3 m down into the water."""
    plank = [material("DeckPlank", "8e6b47"), material("DeckPlankDark", "7a5a3b")]
    post = material("DockPost", "4e3b28")
    iron = material("Bollard", "222222", metal=0.5, rough=0.5)
    w, L = 4.0, 24.0
    p = Parts()
    n = 16
    for i in range(n):
        f0 = i * L / n
        p.span(-w, w, f0, f0 + L / n - 0.04, -0.2, 0.0, plank[i % 2])
    p.span(-w, w, 0, L, -0.5, -0.2, post)  # under-frame
    for f in (0.75, 8.0, 16.0, L - 0.5):
        for s in (1, -1):
            p.cyl(0.22, 3.4, P(s * (w - 0.25), f, -1.6), post, seg=8)
            p.cyl(0.2, 0.5, P(s * (w - 0.5), f, 0.25), iron, seg=8)
    p.span(-w, w, L - 0.3, L, 0.0, 0.3, post)  # kerb at the end
    p.build("Dock")


def gun_parts(p, metal, length, barrel_r, receiver, stock=None):
    """A long gun held at its grip (the origin), pointing forward."""
    f0, f1, h = receiver
    p.span(-0.025, 0.025, f0, f1, -0.02, h, metal)
    p.cyl(barrel_r, length - f1, P(0, (f1 + length) / 2, h * 0.6), metal, axis="f", seg=8)
    p.box((0.03, 0.045, 0.12), P(0, -0.02, -0.07), metal, rot=(-15, 0, 0))  # pistol grip
    p.span(-0.005, 0.005, f0 + 0.05, f0 + 0.1, h, h + 0.04, metal)  # rear sight
    p.span(-0.004, 0.004, length - 0.04, length - 0.02, h * 0.6, h * 0.6 + 0.05, metal)  # front sight
    if stock:
        p.prism([(f0 - 0.3, -0.08), (f0, -0.0), (f0, h), (f0 - 0.3, h - 0.01)], -0.022, 0.022, stock)


def make_rifle():
    metal = material("GunMetal", "2b2d30", rough=0.5, metal=0.6)
    wood = material("GunWood", "7b4a26")
    p = Parts()
    gun_parts(p, metal, 0.62, 0.012, (-0.12, 0.22, 0.06), stock=wood)
    p.box((0.03, 0.05, 0.16), P(0, 0.08, -0.08), metal, rot=(12, 0, 0))  # curved magazine
    p.span(-0.03, 0.03, 0.22, 0.42, 0.0, 0.05, wood)  # handguard
    body = p.build("Rifle")
    empty("Muzzle", P(0, 0.62, 0.036), body)


def make_machine_gun():
    metal = material("GunMetal", "2b2d30", rough=0.5, metal=0.6)
    dark = material("GunDark", "1a1b1d", rough=0.6, metal=0.4)
    olive = material("GunOlive", "4d5630")
    p = Parts()
    gun_parts(p, metal, 0.78, 0.016, (-0.16, 0.3, 0.09), stock=dark)
    p.cyl(0.032, 0.34, P(0, 0.44, 0.054), dark, axis="f", seg=8)  # barrel shroud
    for f in (0.3, 0.38, 0.46, 0.54):
        p.cyl(0.036, 0.012, P(0, f, 0.054), metal, axis="f", seg=8)
    p.span(-0.09, -0.025, 0.0, 0.14, -0.1, 0.05, olive)  # ammunition box on the side
    p.span(-0.03, 0.03, 0.2, 0.23, 0.09, 0.14, metal)  # carrying handle
    for s in (1, -1):  # folded bipod
        p.box((0.012, 0.2, 0.012), P(s * 0.02, 0.62, 0.02), metal, rot=(0, 0, s * 4))
    body = p.build("MachineGun")
    empty("Muzzle", P(0, 0.78, 0.054), body)


def make_rocket_launcher():
    olive = material("TubeOlive", "55602f")
    dark = material("GunDark", "1a1b1d", rough=0.6, metal=0.4)
    p = Parts()
    p.cyl(0.06, 1.1, P(0, 0.1, 0.1), olive, axis="f", seg=10)
    p.cyl(0.075, 0.1, P(0, 0.62, 0.1), dark, axis="f", seg=10)  # muzzle ring
    p.cyl(0.07, 0.12, P(0, -0.42, 0.1), dark, axis="f", seg=10)  # rear flare
    p.box((0.03, 0.045, 0.12), P(0, -0.02, -0.02), dark, rot=(-15, 0, 0))  # grip
    p.box((0.03, 0.045, 0.1), P(0, 0.3, 0.0), dark, rot=(-10, 0, 0))  # fore grip
    p.span(0.05, 0.09, -0.05, 0.08, 0.13, 0.2, dark)  # sight on the left
    body = p.build("RocketLauncher")
    empty("Muzzle", P(0, 0.66, 0.1), body)


def make_rocket():
    """The launcher's and the vehicles' missile, flying forward (+Z in the file)."""
    body_m = material("RocketBody", "d9d4c5")
    tip = material("RocketTip", "b03a2e")
    dark = material("GunDark", "1a1b1d", rough=0.6, metal=0.4)
    flame = material("RocketFlame", "ffb347", emit=4.0)
    p = Parts()
    p.cyl(0.04, 0.5, P(0, 0.0, 0), body_m, axis="f", seg=8)
    p.cyl(0.04, 0.16, P(0, 0.33, 0), tip, axis="f", seg=8, r2=0.005)
    for a in (45, 135):
        p.box((0.2, 0.1, 0.006), P(0, -0.2, 0), dark, rot=(0, a, 0))
    p.cyl(0.03, 0.06, P(0, -0.27, 0), flame, axis="f", seg=8, r2=0.015)
    p.build("Rocket")


MODELS = {
    "Player": make_player, "Gunman": make_gunman, "Civilian": make_civilian, "Driver": make_driver,
    "Car": make_car, "CarWreck": make_car_wreck, "Taxi": make_taxi, "SuperCar": make_supercar, "Tank": make_tank,
    "Helicopter": make_helicopter, "EnemyHeli": make_enemyheli,
    "BuildingA": make_building_a, "BuildingB": make_building_b, "BuildingC": make_building_c,
    "Warehouse": make_warehouse, "Crate": make_crate, "Barrel": make_barrel, "StreetLamp": make_street_lamp,
    "Tree": make_tree, "Helipad": make_helipad, "Dock": make_dock,
    "Rifle": make_rifle, "RocketLauncher": make_rocket_launcher, "MachineGun": make_machine_gun,
    "Rocket": make_rocket,
}
MODELS.update({name: make_skin(name) for name in SKINS})


# ---------------------------------------------------------------- baked shade

AO_RAYS = 24
AO_STRENGTH = 0.5  # the most a fully enclosed corner darkens


def hemisphere_rays(n):
    """Fixed, evenly spread directions about +Z, denser towards the pole (cosine-weighted),
    so every run bakes the same shade."""
    golden = math.pi * (3 - math.sqrt(5))
    out = []
    for i in range(n):
        r = math.sqrt((i + 0.5) / n)
        a = i * golden
        out.append(Vector((r * math.cos(a), r * math.sin(a), math.sqrt(max(0.0, 1 - r * r)))))
    return out


def bake_ambient_occlusion(name):
    """Darkens every face corner by how much of the sky the rest of the model (and the ground
    it stands on) hides from it, into the colour layer the exporter writes as COLOR_0. Run on
    every model just before export, whatever built it."""
    from mathutils.bvhtree import BVHTree
    meshes = [o for o in bpy.context.scene.objects if o.type == "MESH"]
    if not meshes:
        return
    depsgraph = bpy.context.evaluated_depsgraph_get()
    verts, polys, low, high = [], [], Vector((1e9, 1e9, 1e9)), Vector((-1e9, -1e9, -1e9))
    for o in meshes:
        m = o.evaluated_get(depsgraph).to_mesh()
        base = len(verts)
        for v in m.vertices:
            w = o.matrix_world @ v.co
            verts.append(w)
            low = Vector(map(min, low, w))
            high = Vector(map(max, high, w))
        polys += [[base + i for i in p.vertices] for p in m.polygons]
        o.evaluated_get(depsgraph).to_mesh_clear()
    size = (high - low).length
    reach = min(3.0, max(0.25, 0.12 * size))
    grounded = abs(low.z) < 0.05  # stands on its origin: the street shades its foot
    if grounded:
        g = 4 * size
        base = len(verts)
        verts += [Vector((-g, -g, 0)), Vector((g, -g, 0)), Vector((g, g, 0)), Vector((-g, g, 0))]
        polys.append([base, base + 1, base + 2, base + 3])
    tree = BVHTree.FromPolygons(verts, polys)
    rays = hemisphere_rays(AO_RAYS)
    for o in meshes:
        mesh = o.data
        world = o.matrix_world
        turn = world.to_3x3().inverted().transposed()
        # One colour per face corner, so each face of a corner keeps its own shade.
        layer = mesh.color_attributes.new(name="Shade", type="BYTE_COLOR", domain="CORNER")
        mesh.color_attributes.active_color = layer
        for poly in mesh.polygons:
            n = (turn @ poly.normal).normalized()
            basis = n.to_track_quat("Z", "Y").to_matrix()
            for li in poly.loop_indices:
                corner = world @ mesh.vertices[mesh.loops[li].vertex_index].co
                # Pulled a little towards the face's middle, off its edges.
                at = corner.lerp(world @ poly.center, 0.08) + n * 0.004
                hidden = 0
                for r in rays:
                    if tree.ray_cast(at, basis @ r, reach)[0] is not None:
                        hidden += 1
                # The layer holds screen values; the exporter writes them out linear.
                shade = linear_to_srgb(1 - AO_STRENGTH * hidden / len(rays))
                layer.data[li].color = (shade, shade, shade, 1)


# ---------------------------------------------------------------- export and checks

def export(path, animated):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    bpy.ops.export_scene.gltf(
        filepath=path, export_format="GLB", export_yup=True, export_apply=True,
        export_texcoords=False, export_normals=True, export_materials="EXPORT", export_colors=True,
        export_cameras=False, export_lights=False, export_extras=False,
        export_animations=animated, export_skins=animated, export_nla_strips=True,
        export_force_sampling=True, export_def_bones=False, export_optimize_animation_size=False,
        export_anim_single_armature=True, export_reset_pose_bones=True, export_morph=False)


def read_glb(path):
    with open(path, "rb") as f:
        data = f.read()
    magic, _, _ = struct.unpack_from("<III", data, 0)
    assert magic == 0x46546C67, path
    n, kind = struct.unpack_from("<II", data, 12)
    assert kind == 0x4E4F534A, path
    return json.loads(data[20:20 + n])


def summary(path):
    """Triangles, node names and animations (name, seconds) read back from a written file."""
    g = read_glb(path)
    tris = 0
    for mesh in g.get("meshes", []):
        for prim in mesh["primitives"]:
            if "indices" in prim:
                tris += g["accessors"][prim["indices"]]["count"] // 3
            else:
                tris += g["accessors"][prim["attributes"]["POSITION"]]["count"] // 3
    # Where each node sits in the model (nodes carry no rotation here) and the box round every mesh.
    nodes = g.get("nodes", [])
    parent = {c: i for i, n in enumerate(nodes) for c in n.get("children", [])}

    def where(i):
        t = nodes[i].get("translation", [0, 0, 0])
        if i in parent:
            return [a + b for a, b in zip(where(parent[i]), t)]
        return list(t)
    lo, hi = [1e9] * 3, [-1e9] * 3
    for i, n in enumerate(nodes):
        if "mesh" not in n:
            continue
        base = [0, 0, 0] if "skin" in n else where(i)
        for prim in g["meshes"][n["mesh"]]["primitives"]:
            acc = g["accessors"][prim["attributes"]["POSITION"]]
            lo = [min(a, b + c) for a, b, c in zip(lo, acc["min"], base)]
            hi = [max(a, b + c) for a, b, c in zip(hi, acc["max"], base)]
    anims = []
    for a in g.get("animations", []):
        end = max(g["accessors"][s["input"]]["max"][0] for s in a["samplers"])
        anims.append((a["name"], round(end, 3)))
    return {"triangles": tris, "nodes": [n.get("name", "") for n in nodes], "low": lo, "high": hi,
            "at": {n.get("name", ""): where(i) for i, n in enumerate(nodes)},
            "materials": len(g.get("materials", [])), "animations": anims, "bytes": os.path.getsize(path)}


REQUIRED_NODES = {
    "Player": ["Hips"], "Gunman": ["Hips"], "Civilian": ["Hips"], "Driver": ["Hips"],
    **{name: ["Hips"] for name in SKINS},
    "Car": ["Body", "DoorLeft", "DoorRight", "WheelFL", "WheelFR", "WheelRL", "WheelRR"],
    "Tank": ["Hull", "Turret", "Barrel"] + [f"Wheel{s}{i}" for s in "LR" for i in range(4)],
    "Helicopter": ["Body", "MainRotor", "TailRotor"],
}
REQUIRED_NODES["Taxi"] = REQUIRED_NODES["SuperCar"] = REQUIRED_NODES["CarWreck"] = REQUIRED_NODES["Car"]
REQUIRED_NODES["EnemyHeli"] = REQUIRED_NODES["Helicopter"]
ANIMATIONS = ["Idle", "Walk", "Run", "Aim", "Shoot", "Die", "EnterCar", "ExitCar"]
MODELS["Crossing"] = make_crossing

HUMANS = ("Player", "Gunman", "Civilian") + tuple(SKINS)
DRIVER_ANIMATIONS = ["Idle", "EnterCar", "Sit", "ExitCar"]
ANIMATED = HUMANS + ("Driver",)


def check(name, info):
    problems = [f"node {n} missing" for n in REQUIRED_NODES.get(name, []) if n not in info["nodes"]]
    if name in HUMANS:
        got = [a for a, _ in info["animations"]]
        problems += [f"animation {a} missing" for a in ANIMATIONS if a not in got]
    if name == "Driver":
        got = [a for a, _ in info["animations"]]
        problems += [f"animation {a} missing" for a in DRIVER_ANIMATIONS if a not in got]
    return problems


# The frame of each animation a preview shows: mid-stride, mid-recoil, at rest on the ground.
POSES = [("Idle", 0), ("Walk", 4), ("Run", 2), ("Aim", 15), ("Shoot", 2), ("Die", 40), ("EnterCar", 30),
         ("ExitCar", 12)]
DRIVER_POSES = [("Idle", 0), ("EnterCar", 20), ("Sit", 30), ("ExitCar", 40)]


# Moving parts turned for a second preview, so a wrong pivot shows (degrees about the
# node's own left, back and up axes).
CAR_MOVES = {"DoorLeft": (0, 0, -65), "DoorRight": (0, 0, 65), "WheelFL": (0, 0, 25), "WheelFR": (0, 0, 25)}
MOVES = {"Car": CAR_MOVES, "CarWreck": CAR_MOVES, "Taxi": CAR_MOVES, "SuperCar": CAR_MOVES,
         "Tank": {"Turret": (0, 0, 40), "Barrel": (-12, 0, 0), "WheelL0": (0, 0, 20)},
         "Helicopter": {"MainRotor": (0, 0, 30), "TailRotor": (45, 0, 0)},
         "EnemyHeli": {"MainRotor": (0, 0, 30), "TailRotor": (45, 0, 0)}}


def preview(name, path, folder, action=None, frame=0, out=None, moves=None):
    """Loads the written file back (so what is seen is what ships) and renders one view,
    a figure posed at one frame of one of its animations, or with parts turned."""
    import numpy
    if "bool" not in numpy.__dict__:
        numpy.bool = numpy.bool_  # the bundled importer still uses the alias newer numpy dropped
    reset_scene()
    bpy.ops.import_scene.gltf(filepath=path)
    scene = bpy.context.scene
    for obj in scene.objects:
        if obj.type == "ARMATURE":
            if obj.animation_data is None:
                obj.animation_data_create()
            for track in list(obj.animation_data.nla_tracks):
                obj.animation_data.nla_tracks.remove(track)
            found = [a for a in bpy.data.actions if a.name.split("_")[0] == action]
            if action and not found:
                raise SystemExit(f"{name}: no action {action} in {[a.name for a in bpy.data.actions]}")
            obj.animation_data.action = found[0] if found else None
    for node, euler in (moves or {}).items():
        obj = scene.objects[node]
        obj.matrix_basis = obj.matrix_basis @ Euler([math.radians(a) for a in euler]).to_matrix().to_4x4()
    scene.frame_set(frame)
    bpy.context.view_layer.update()
    lo, hi = Vector((1e9,) * 3), Vector((-1e9,) * 3)
    for obj in scene.objects:
        if obj.type != "MESH":
            continue
        deps = obj.evaluated_get(bpy.context.evaluated_depsgraph_get())
        for v in deps.to_mesh().vertices:
            w = obj.matrix_world @ v.co
            lo = Vector(map(min, lo, w))
            hi = Vector(map(max, hi, w))
    centre = (lo + hi) / 2
    size = (hi - lo).length
    cam_data = bpy.data.cameras.new("Cam")
    cam_data.lens = 50
    cam = bpy.data.objects.new("Cam", cam_data)
    scene.collection.objects.link(cam)
    # From the left and a little in front and above: the model faces -Y here.
    direction = Vector((1.0, -0.7, 0.45)).normalized()
    cam.location = centre + direction * size * 1.5
    cam.rotation_euler = (-direction).to_track_quat("-Z", "Y").to_euler()
    scene.camera = cam
    scene.render.engine = "BLENDER_WORKBENCH"
    scene.display.shading.light = "STUDIO"
    scene.display.shading.color_type = "MATERIAL"
    scene.display.shading.show_shadows = True
    scene.display.shading.show_cavity = True
    scene.render.resolution_x = scene.render.resolution_y = 480
    scene.render.film_transparent = False
    world = bpy.data.worlds.new("W")
    world.color = (0.45, 0.5, 0.55)
    scene.world = world
    scene.render.filepath = os.path.join(folder, (out or name) + ".png")
    bpy.ops.render.render(write_still=True)


def contact_sheet(files, out, columns=6, tile=200):
    """The previews side by side in one picture, in the order given."""
    import numpy
    rows = (len(files) + columns - 1) // columns
    sheet = numpy.ones((rows * tile, columns * tile, 4), dtype=numpy.float32)
    for i, f in enumerate(files):
        img = bpy.data.images.load(f)
        img.scale(tile, tile)
        px = numpy.empty(tile * tile * 4, dtype=numpy.float32)
        img.pixels.foreach_get(px)
        r, c = i // columns, i % columns
        y0 = (rows - 1 - r) * tile  # image rows run bottom-up
        if i == 0:
            sheet[:, :] = px[:4]  # empty cells take the background's colour
        sheet[y0:y0 + tile, c * tile:(c + 1) * tile] = px.reshape(tile, tile, 4)
        bpy.data.images.remove(img)
    img = bpy.data.images.new("Sheet", columns * tile, rows * tile, alpha=True)
    img.pixels.foreach_set(sheet.ravel())
    bpy.context.scene.view_settings.view_transform = "Standard"  # the previews are already display colours
    settings = bpy.context.scene.render.image_settings
    settings.file_format, settings.color_mode, settings.compression = "PNG", "RGB", 100
    img.save_render(out, scene=bpy.context.scene)


def main(argv):
    only, preview_dir, sheet, validate = None, None, None, True
    i = 0
    while i < len(argv):
        if argv[i] == "--only":
            only = argv[i + 1].split(",")
            i += 1
        elif argv[i] == "--preview":
            preview_dir = os.path.abspath(argv[i + 1])
            i += 1
        elif argv[i] == "--sheet":
            sheet = os.path.abspath(argv[i + 1])
            i += 1
        elif argv[i] == "--no-validate":
            validate = False
        else:
            raise SystemExit(f"make_models: unknown option {argv[i]}")
        i += 1
    names = only or list(MODELS)
    unknown = [n for n in names if n not in MODELS]
    if unknown:
        raise SystemExit(f"make_models: no such model: {', '.join(unknown)}")
    failures = []
    paths = []
    for name in names:
        reset_scene()
        MODELS[name]()
        bake_ambient_occlusion(name)
        path = os.path.join(OUT, name + ".glb")
        export(path, animated=name in ANIMATED)
        if name in ANIMATED:
            glb_still_channels.strip(path)
        info = summary(path)
        paths.append(path)
        anims = ", ".join(f"{a} {t:g}s" for a, t in info["animations"])
        box = " to ".join("(" + ", ".join(f"{v:.2f}" for v in c) + ")" for c in (info["low"], info["high"]))
        parts = ", ".join(n + ("" if name in HUMANS else
                               " (" + ", ".join(f"{v:.2f}" for v in info["at"][n]) + ")") for n in info["nodes"])
        print(f"{name}: {info['triangles']} triangles, {info['materials']} materials, {info['bytes']} bytes; "
              f"box {box}; nodes {parts}" + (f"; animations {anims}" if anims else ""))
        failures += [f"{name}: {p}" for p in check(name, info)]
    total = sum(os.path.getsize(p) for p in paths)
    print(f"{len(paths)} models, {total} bytes")
    if failures:
        print("\n".join(failures))
        raise SystemExit(1)
    if validate:
        r = subprocess.run(["bash", os.path.join(ROOT, "tools", "validate_models.sh")] + paths)
        if r.returncode != 0:
            raise SystemExit(1)
    if preview_dir:
        os.makedirs(preview_dir, exist_ok=True)
        for name, path in zip(names, paths):
            if name in ANIMATED:
                for action, frame in DRIVER_POSES if name == "Driver" else POSES:
                    preview(name, path, preview_dir, action, frame, f"{name}_{action}")
            else:
                preview(name, path, preview_dir)
            if name in MOVES:
                preview(name, path, preview_dir, moves=MOVES[name], out=f"{name}_moved")
        shots = sorted(f for f in os.listdir(preview_dir) if f.endswith(".png") and f != "sheet.png")
        order = {n: i for i, n in enumerate(MODELS)}
        shots.sort(key=lambda f: (order.get(f[:-4].split("_")[0], 99), f))
        contact_sheet([os.path.join(preview_dir, f) for f in shots], sheet or os.path.join(preview_dir, "sheet.png"))


if __name__ == "__main__":
    args = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    # Blender exits 0 after a script that failed, so a failure leaves through os._exit.
    try:
        main(args)
    except SystemExit as e:
        if e.code:
            print(e.code if isinstance(e.code, str) else "make_models: failed", file=sys.stderr)
            sys.stdout.flush()
            os._exit(1)
    except Exception:
        import traceback
        traceback.print_exc()
        sys.stdout.flush()
        os._exit(1)
