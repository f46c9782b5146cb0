#!/usr/bin/env python3
"""Drops from a .glb's clips the channels that no clip animates: a bone's translation or scale that
every clip holds at the bone's own rest value (Blender's exporter keys every channel of every bone).
An animator samples and blends each channel of the playing clip every frame; one that never moves
the bone is work for nothing. Rotations and the hips' translation move, so they stay.

    tools/glb_still_channels.py FILE.glb ...      (tools/make_models.py runs it after each export)

A channel is still when every key of it, in every clip, lies within the exporter's float noise of
the rest value; the bone then keeps its rest value, which is what the clips held it at."""
import json
import struct
import sys

NOISE = 1e-5
REST = {"translation": [0.0, 0.0, 0.0], "rotation": [0.0, 0.0, 0.0, 1.0], "scale": [1.0, 1.0, 1.0]}
SIZES = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}


def read_glb(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 20:
        raise ValueError(f"{path}: too short for a glTF binary")
    magic, version, _ = struct.unpack_from("<4sII", data, 0)
    if magic != b"glTF" or version != 2:
        raise ValueError(f"{path}: not a glTF 2 binary")
    length, kind = struct.unpack_from("<I4s", data, 12)
    if kind != b"JSON":
        raise ValueError(f"{path}: the first chunk is not JSON")
    doc = json.loads(data[20:20 + length])
    at = 20 + length
    binary = b""
    if at < len(data):
        blen, bkind = struct.unpack_from("<I4s", data, at)
        if bkind != b"BIN\0":
            raise ValueError(f"{path}: the second chunk is not BIN")
        binary = data[at + 8:at + 8 + blen]
    return doc, binary


def write_glb(path, doc, binary):
    text = json.dumps(doc, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 4)
    binary += b"\0" * (-len(binary) % 4)
    total = 12 + 8 + len(text) + (8 + len(binary) if binary else 0)
    out = struct.pack("<4sII", b"glTF", 2, total) + struct.pack("<I4s", len(text), b"JSON") + text
    if binary:
        out += struct.pack("<I4s", len(binary), b"BIN\0") + binary
    with open(path, "wb") as f:
        f.write(out)


def floats(doc, binary, index):
    a = doc["accessors"][index]
    if a.get("componentType") != 5126 or "bufferView" not in a:
        return None  # only plain float keys are judged; anything else stays
    view = doc["bufferViews"][a["bufferView"]]
    n = SIZES[a["type"]]
    stride = view.get("byteStride", 4 * n)
    base = view.get("byteOffset", 0) + a.get("byteOffset", 0)
    return [struct.unpack_from(f"<{n}f", binary, base + i * stride) for i in range(a["count"])]


def still_targets(doc, binary):
    """(node, path) of the translations and scales that every clip holds at rest."""
    verdict = {}
    for anim in doc.get("animations", []):
        for ch in anim["channels"]:
            t = ch["target"]
            if t.get("path") not in ("translation", "scale") or "node" not in t:
                continue
            key = (t["node"], t["path"])
            rest = doc["nodes"][t["node"]].get(t["path"], REST[t["path"]])
            keys = floats(doc, binary, anim["samplers"][ch["sampler"]]["output"])
            still = keys is not None and all(abs(v - r) <= NOISE for k in keys for v, r in zip(k, rest))
            verdict[key] = verdict.get(key, True) and still
    return {k for k, still in verdict.items() if still}


def compact(doc, binary):
    """Keeps only the accessors and buffer views something still uses, the binary packed anew."""
    used = set()
    for mesh in doc.get("meshes", []):
        for prim in mesh["primitives"]:
            used.update(prim.get("attributes", {}).values())
            if "indices" in prim:
                used.add(prim["indices"])
            for target in prim.get("targets", []):
                used.update(target.values())
    for skin in doc.get("skins", []):
        if "inverseBindMatrices" in skin:
            used.add(skin["inverseBindMatrices"])
    for anim in doc.get("animations", []):
        for s in anim["samplers"]:
            used.update((s["input"], s["output"]))
    accessors = sorted(used)
    remap = {old: new for new, old in enumerate(accessors)}
    views = sorted({doc["accessors"][i]["bufferView"] for i in accessors if "bufferView" in doc["accessors"][i]} |
                   {img["bufferView"] for img in doc.get("images", []) if "bufferView" in img})
    view_remap = {}
    packed = b""
    new_views = []
    for old in views:
        v = dict(doc["bufferViews"][old])
        start = v.get("byteOffset", 0)
        chunk = binary[start:start + v["byteLength"]]
        packed += b"\0" * (-len(packed) % 4)
        v["byteOffset"] = len(packed)
        packed += chunk
        view_remap[old] = len(new_views)
        new_views.append(v)
    new_accessors = []
    for old in accessors:
        a = dict(doc["accessors"][old])
        if "bufferView" in a:
            a["bufferView"] = view_remap[a["bufferView"]]
        new_accessors.append(a)
    doc["accessors"] = new_accessors
    doc["bufferViews"] = new_views
    for img in doc.get("images", []):
        if "bufferView" in img:
            img["bufferView"] = view_remap[img["bufferView"]]

    def re(i):
        return remap[i]

    for mesh in doc.get("meshes", []):
        for prim in mesh["primitives"]:
            prim["attributes"] = {k: re(v) for k, v in prim.get("attributes", {}).items()}
            if "indices" in prim:
                prim["indices"] = re(prim["indices"])
            prim["targets"] = [{k: re(v) for k, v in t.items()} for t in prim.get("targets", [])] or None
            if prim["targets"] is None:
                del prim["targets"]
    for skin in doc.get("skins", []):
        if "inverseBindMatrices" in skin:
            skin["inverseBindMatrices"] = re(skin["inverseBindMatrices"])
    for anim in doc.get("animations", []):
        for s in anim["samplers"]:
            s["input"], s["output"] = re(s["input"]), re(s["output"])
    packed += b"\0" * (-len(packed) % 4)
    if doc.get("buffers"):
        doc["buffers"][0]["byteLength"] = len(packed)
    return packed


def strip(path):
    doc, binary = read_glb(path)
    if len(doc.get("buffers", [])) > 1:
        raise ValueError(f"{path}: more than one buffer")
    drop = still_targets(doc, binary)
    if not drop:
        return 0
    for anim in doc["animations"]:
        kept = [ch for ch in anim["channels"] if (ch["target"].get("node"), ch["target"].get("path")) not in drop]
        samplers = sorted({ch["sampler"] for ch in kept})
        renum = {old: new for new, old in enumerate(samplers)}
        anim["samplers"] = [anim["samplers"][i] for i in samplers]
        for ch in kept:
            ch["sampler"] = renum[ch["sampler"]]
        anim["channels"] = kept
    write_glb(path, doc, compact(doc, binary))
    return len(drop)


def main(paths):
    for p in paths:
        print(f"{p}: {strip(p)} still channel(s) dropped")


if __name__ == "__main__":
    main(sys.argv[1:])
