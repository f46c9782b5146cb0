#!/usr/bin/env python3
"""tools/glb_still_channels.py on a small model: a channel still in every clip goes, one that moves
in any clip stays in all of them, and what stays (keys, mesh, skin) reads back unchanged."""
import os
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import glb_still_channels as still  # noqa: E402


class Model:
    """Builds a one-buffer glTF: float accessors packed one after another."""

    def __init__(self):
        self.blob = b""
        self.doc = {"asset": {"version": "2.0"}, "buffers": [{}], "bufferViews": [], "accessors": [],
                    "nodes": [{"name": "Arm", "translation": [0, 1, 0]}, {"name": "Hand"}],
                    "meshes": [], "skins": [], "animations": []}

    def floats(self, rows, kind):
        data = b"".join(struct.pack(f"<{len(r)}f", *r) for r in rows)
        self.doc["bufferViews"].append({"buffer": 0, "byteOffset": len(self.blob), "byteLength": len(data)})
        self.blob += data
        self.doc["accessors"].append({"bufferView": len(self.doc["bufferViews"]) - 1, "componentType": 5126,
                                      "count": len(rows), "type": kind})
        return len(self.doc["accessors"]) - 1

    def clip(self, name, channels):
        anim = {"name": name, "channels": [], "samplers": []}
        for node, path, keys in channels:
            times = self.floats([(i / 30,) for i in range(len(keys))], "SCALAR")
            values = self.floats(keys, "VEC4" if path == "rotation" else "VEC3")
            anim["samplers"].append({"input": times, "output": values})
            anim["channels"].append({"sampler": len(anim["samplers"]) - 1, "target": {"node": node, "path": path}})
        self.doc["animations"].append(anim)

    def write(self, path):
        self.doc["buffers"][0]["byteLength"] = len(self.blob)
        still.write_glb(path, self.doc, self.blob)


def channels(doc, binary):
    out = {}
    for anim in doc["animations"]:
        for ch in anim["channels"]:
            s = anim["samplers"][ch["sampler"]]
            t = ch["target"]
            out[(anim["name"], t["node"], t["path"])] = still.floats(doc, binary, s["output"])
    return out


class StillChannels(unittest.TestCase):
    def test_only_what_no_clip_moves_goes(self):
        m = Model()
        position = m.floats([(0, 0, 0), (1, 0, 0), (0, 1, 0)], "VEC3")
        m.doc["meshes"].append({"primitives": [{"attributes": {"POSITION": position}}]})
        m.doc["skins"].append({"joints": [0, 1], "inverseBindMatrices": m.floats([tuple(range(16))] * 2, "MAT4")})
        noise = 1 + 4e-6
        m.clip("Aim", [(0, "translation", [(0, 1, 0), (0, noise, 0)]),   # still, within the exporter's noise
                       (0, "rotation", [(0, 0, 0, 1), (0, 0.1, 0, 0.995)]),  # rotations always stay
                       (1, "translation", [(0, 0, 0), (0, 0.5, 0)]),    # moves here
                       (1, "scale", [(1, 1, 1), (1, 1, 1)])])
        m.clip("Die", [(0, "translation", [(0, 1, 0)]),
                       (1, "translation", [(0, 0, 0)]),                 # still here, moves in Aim
                       (1, "scale", [(1, 1, 1.2)])])                    # moves here only
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "m.glb")
            m.write(path)
            before = channels(*still.read_glb(path))
            self.assertEqual(still.strip(path), 1)
            doc, binary = still.read_glb(path)
            after = channels(doc, binary)
            gone = sorted(set(before) - set(after))
            self.assertEqual(gone, [("Aim", 0, "translation"), ("Die", 0, "translation")])
            for key, keys in after.items():
                self.assertEqual(keys, before[key], key)
            mesh = doc["meshes"][0]["primitives"][0]["attributes"]["POSITION"]
            self.assertEqual(still.floats(doc, binary, mesh), [(0, 0, 0), (1, 0, 0), (0, 1, 0)])
            ibm = still.floats(doc, binary, doc["skins"][0]["inverseBindMatrices"])
            self.assertEqual(ibm, [tuple(float(v) for v in range(16))] * 2)
            self.assertEqual(doc["buffers"][0]["byteLength"], len(binary))
            self.assertEqual(still.strip(path), 0, "a second pass finds nothing more")

    def test_not_a_glb_is_refused(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "bad.glb")
            with open(path, "wb") as f:
                f.write(b"not a model")
            with self.assertRaises(ValueError):
                still.strip(path)


if __name__ == "__main__":
    unittest.main()
