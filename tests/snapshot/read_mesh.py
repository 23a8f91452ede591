#!/usr/bin/env python3
"""Reads a PLY, STL, OBJ, GLB or glTF file written by dizerivuz-snapshot with Python alone (struct
for the binary formats, json and base64 for glTF) and prints what it holds, for the tests to compare with the drawing:
  counts points=N triangles=M                (STL: points=0, it has none apart)
  edges total=E once=B twice=T opposite=O    (edges matched by the exact bits of their ends)
  then one line a triangle, corners separated by spaces, fields by commas, every float as the
  hex of its single-precision bits:
  PLY  x,y,z,nx,ny,nz,red,green,blue  (colours as bytes)
  OBJ  x,y,z,nx,ny,nz,red,green,blue  (colours as floats)
  STL  x,y,z for each corner, then n=nx,ny,nz
  GLB, glTF  x,y,z,nx,ny,nz,red,green,blue  (colours as the 16-bit linear components)
Usage: read_mesh.py FILE"""
import base64
import collections
import json
import struct
import sys

path = sys.argv[1]
with open(path, "rb") as f:
    data = f.read()


def bits(value):
    return "%08x" % struct.unpack("<I", struct.pack("<f", value))[0]


triangles = []  # (corner texts, corner position keys)


def read_ply():
    end = data.index(b"end_header\n") + len(b"end_header\n")
    lines = data[:end].decode("ascii").splitlines()
    assert lines[0] == "ply" and lines[1] == "format binary_little_endian 1.0", lines[:2]
    body = [l for l in lines[2:] if not l.startswith("comment")]
    points = int(body[0].split()[2])
    faces = int(body[10].split()[2])
    assert body == [
        f"element vertex {points}", "property float x", "property float y", "property float z",
        "property float nx", "property float ny", "property float nz", "property uchar red",
        "property uchar green", "property uchar blue", f"element face {faces}",
        "property list uchar int vertex_indices", "end_header"], body
    at = end
    corners = []
    for _ in range(points):
        v = struct.unpack_from("<6f3B", data, at)
        at += 27
        corners.append((",".join(bits(x) for x in v[:6]) + "," + ",".join(str(c) for c in v[6:]),
                        tuple(bits(x) for x in v[:3])))
    for _ in range(faces):
        n, a, b, c = struct.unpack_from("<B3i", data, at)
        at += 13
        assert n == 3
        triangles.append([corners[i] for i in (a, b, c)])
    assert at == len(data), "bytes after the faces"
    return points


def read_stl():
    assert not data.startswith(b"solid"), "a binary STL header must not begin with 'solid'"
    count = struct.unpack_from("<I", data, 80)[0]
    assert len(data) == 84 + 50 * count, "size does not match the triangle count"
    for t in range(count):
        v = struct.unpack_from("<12fH", data, 84 + 50 * t)
        corners = [(",".join(bits(x) for x in v[3 + 3 * k:6 + 3 * k]),
                    tuple(bits(x) for x in v[3 + 3 * k:6 + 3 * k])) for k in range(3)]
        corners[2] = (corners[2][0] + " n=" + ",".join(bits(x) for x in v[:3]), corners[2][1])
        triangles.append(corners)
    return 0


def read_obj():
    positions, normals = [], []
    for line in data.decode("ascii").splitlines():
        fields = line.split()
        if not fields or fields[0] == "#":
            continue
        if fields[0] == "v":
            assert len(fields) == 7, line
            positions.append([float(x) for x in fields[1:]])
        elif fields[0] == "vn":
            assert len(fields) == 4, line
            normals.append([float(x) for x in fields[1:]])
        elif fields[0] == "f":
            assert len(fields) == 4, line
            corners = []
            for corner in fields[1:]:
                v, t, n = corner.split("/")
                assert t == "" and v == n, corner
                p, m = positions[int(v) - 1], normals[int(n) - 1]
                corners.append((",".join(bits(x) for x in p[:3] + m + p[3:]),
                                tuple(bits(x) for x in p[:3])))
            triangles.append(corners)
        else:
            raise AssertionError("unexpected line: " + line)
    assert len(positions) == len(normals)
    return len(positions)


def read_gltf_document(document, binary):
    """The one mesh primitive's points and triangles, through its accessors."""
    if "meshes" not in document:
        return 0
    primitive = document["meshes"][0]["primitives"][0]
    assert primitive.get("mode", 4) == 4
    if binary is None:
        uri = document["buffers"][0]["uri"]
        prefix = "data:application/octet-stream;base64,"
        assert uri.startswith(prefix), uri[:60]
        binary = base64.b64decode(uri[len(prefix):], validate=True)
    assert len(binary) >= document["buffers"][0]["byteLength"]

    def values(index, form, size):
        accessor = document["accessors"][index]
        view = document["bufferViews"][accessor["bufferView"]]
        stride = view.get("byteStride", size)
        start = view.get("byteOffset", 0) + accessor.get("byteOffset", 0)
        return [struct.unpack_from(form, binary, start + i * stride)
                for i in range(accessor["count"])]

    attributes = primitive["attributes"]
    positions = values(attributes["POSITION"], "<3f", 12)
    normals = values(attributes["NORMAL"], "<3f", 12)
    colours = values(attributes["COLOR_0"], "<3H", 6)
    corners = [(",".join(bits(x) for x in p + n) + "," + ",".join(str(c) for c in col),
                tuple(bits(x) for x in p)) for p, n, col in zip(positions, normals, colours)]
    indices = [i for (i,) in values(primitive["indices"], "<I", 4)]
    for t in range(0, len(indices), 3):
        triangles.append([corners[i] for i in indices[t:t + 3]])
    return len(positions)


def read_glb():
    magic, version, length = struct.unpack_from("<4sII", data, 0)
    assert magic == b"glTF" and version == 2 and length == len(data)
    size, kind = struct.unpack_from("<I4s", data, 12)
    assert kind == b"JSON"
    document = json.loads(data[20:20 + size])
    binary = None
    if 20 + size < len(data):
        bin_size, bin_kind = struct.unpack_from("<I4s", data, 20 + size)
        assert bin_kind == b"BIN\0"
        binary = data[28 + size:28 + size + bin_size]
        assert 28 + size + bin_size == len(data), "bytes after the binary chunk"
    return read_gltf_document(document, binary if binary is not None else b"")


def read_gltf():
    return read_gltf_document(json.loads(data), None)


kind = path.lower().rsplit(".", 1)[-1]
points = {"ply": read_ply, "stl": read_stl, "obj": read_obj, "glb": read_glb,
          "gltf": read_gltf}[kind]()

# Every edge by its two ends; a closed, consistently wound surface runs each edge once each way.
directed = collections.Counter()
for corners in triangles:
    keys = [c[1] for c in corners]
    for k in range(3):
        directed[(keys[k], keys[(k + 1) % 3])] += 1
undirected = collections.Counter()
for (a, b), n in directed.items():
    undirected[tuple(sorted((a, b)))] += n
once = sum(1 for n in undirected.values() if n == 1)
twice = sum(1 for n in undirected.values() if n == 2)
opposite = sum(1 for (a, b) in undirected if directed[(a, b)] == 1 and directed[(b, a)] == 1)
print(f"counts points={points} triangles={len(triangles)}")
print(f"edges total={len(undirected)} once={once} twice={twice} opposite={opposite}")
for corners in triangles:
    print(" ".join(c[0] for c in corners))
