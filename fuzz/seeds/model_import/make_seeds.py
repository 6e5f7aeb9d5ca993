#!/usr/bin/env python3
"""Writes the model_import seeds beside this file: a first byte choosing the
format hint (0 obj, 1 ply, 2 stl, 3 gltf, 4 glb, 5 by content), then a small
model of that format."""
import base64, json, os, struct

here = os.path.dirname(os.path.abspath(__file__))
tri = [(-1, -1, 0), (1, -1, 0), (0, 1, 0)]

def write(name, hint, body):
    with open(os.path.join(here, name), "wb") as f:
        f.write(bytes([hint]) + body)

write("triangle.obj", 0, b"o tri\nv -1 -1 0\nv 1 -1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\n"
      b"f 1/1/1 2/2/1 3/3/1\nl 1 2\np 3\n")
write("quad_colours.ply", 1, b"ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
      b"property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
      b"element face 1\nproperty list uchar int vertex_indices\nend_header\n"
      b"0 0 0 255 0 0\n1 0 0 0 255 0\n1 1 0 0 0 255\n0 1 0 255 255 255\n4 0 1 2 3\n")
stl = b"\0" * 80 + struct.pack("<I", 1) + struct.pack("<12f", 0, 0, 1, *[c for p in tri for c in p]) + b"\0\0"
write("triangle_binary.stl", 2, stl)
write("triangle_text.stl", 2, b"solid t\nfacet normal 0 0 1\nouter loop\nvertex -1 -1 0\nvertex 1 -1 0\n"
      b"vertex 0 1 0\nendloop\nendfacet\nendsolid t\n")

positions = struct.pack("<9f", *[c for p in tri for c in p])
indices = struct.pack("<3H", 0, 1, 2) + b"\0\0"
buffer = positions + indices
def gltf(uri):
    doc = {
        "asset": {"version": "2.0"},
        "scene": 0, "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0, "translation": [0, 0, -1], "children": [1]}, {"mesh": 0, "scale": [0.5, 0.5, 0.5]}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "material": 0}]}],
        "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [1, 0.5, 0, 1], "metallicFactor": 0.2}}],
        "buffers": [{"byteLength": len(buffer)} | ({"uri": uri} if uri else {})],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                        {"buffer": 0, "byteOffset": 36, "byteLength": 6}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                       "min": [-1, -1, 0], "max": [1, 1, 0]},
                      {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}],
    }
    return json.dumps(doc).encode()
write("triangle.gltf", 3, gltf("data:application/octet-stream;base64," + base64.b64encode(buffer).decode()))
js = gltf(None)
js += b" " * ((4 - len(js) % 4) % 4)
glb = (struct.pack("<I", len(js)) + b"JSON" + js + struct.pack("<I", len(buffer)) + b"BIN\0" + buffer)
write("triangle.glb", 4, b"glTF" + struct.pack("<II", 2, 12 + len(glb)) + glb)
write("by_content.obj", 5, b"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
