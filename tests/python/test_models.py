"""Model import and export from Python: every export format read back, errors and warnings."""
import numpy as np
import pytest

import orvane


def leaves(node):
    for item in node:
        if isinstance(item, orvane.Node):
            yield from leaves(item)
        else:
            yield item


@pytest.mark.parametrize("suffix", [".obj", ".stl", ".ply", ".gltf", ".glb"])
def test_a_model_written_reads_back_with_its_geometry(suffix, tmp_path):
    root = orvane.Node()
    box = orvane.Box(Width=2, Height=1, Depth=0.5)
    box.Transformation.Translation = (1, 0, 0)
    root.add(box)
    path = tmp_path / ("box" + suffix)
    assert orvane.save(root, path) == []
    warnings = []
    back = orvane.load(path, warnings=warnings)
    assert isinstance(back, orvane.Node) and len(back) == 1
    meshes = list(leaves(back))
    assert meshes and all(isinstance(m, orvane.PrimitiveObj) for m in meshes)
    assert all(m.Owner == back for m in meshes)          # the model belongs to the node it was read into
    lo, hi = back.bounds()
    np.testing.assert_allclose(lo, (0, 0, 0), atol=1e-4)
    np.testing.assert_allclose(hi, (2, 1, 0.5), atol=1e-4)
    image = orvane.render(back, 32, 32)
    assert image[16, 16, :3].max() > 0


def test_import_into_a_node_and_the_formats(tmp_path):
    root = orvane.Node()
    root.add(orvane.Sphere())
    orvane.save(root, tmp_path / "ball.obj")
    into = orvane.Node()
    into.add(orvane.Light())
    node, warnings = orvane.import_model(str(tmp_path / "ball.obj"), into=into)
    assert node is into and len(into) == 2 and warnings == []
    imports, exports = orvane.model_formats()
    assert {".obj", ".stl", ".ply", ".gltf", ".glb", ".dae", ".3ds", ".fbx"} <= set(imports)
    assert exports == [".gltf", ".glb", ".obj", ".stl", ".ply"]
    assert ".xml" in orvane.formats() and ".fbx" in orvane.formats()


def test_model_errors(tmp_path):
    with pytest.raises(FileNotFoundError):
        orvane.load(tmp_path / "missing.obj")
    (tmp_path / "broken.ply").write_bytes(b"ply\nformat ascii 1.0\nelement vertex 3\nend_header\n1 2\n")
    into = orvane.Node()
    with pytest.raises(orvane.Error, match="broken.ply"):
        orvane.import_model(str(tmp_path / "broken.ply"), into=into)
    assert len(into) == 0
    with pytest.raises(orvane.Error, match="OrvExportModel"):
        orvane.export_model(orvane.Node(), str(tmp_path / "empty.obj"))
    with pytest.raises(orvane.Error):
        orvane.export_model(orvane.Node(), str(tmp_path / "x.abc"), "abc")


def test_a_missing_texture_is_a_warning(tmp_path):
    (tmp_path / "m.obj").write_text("mtllib m.mtl\nusemtl skin\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                    "f 1/1 2/2 3/3\n")
    (tmp_path / "m.mtl").write_text("newmtl skin\nKd 1 1 1\nmap_Kd nowhere.png\n")
    warnings = []
    orvane.load(tmp_path / "m.obj", warnings=warnings)
    assert len(warnings) == 1 and "nowhere.png" in warnings[0]


def test_the_model_component_loads_into_its_node(tmp_path):
    root = orvane.Node()
    root.add(orvane.Cylinder(Closed=True))
    orvane.save(root, tmp_path / "can.ply")
    node = orvane.Node()
    model = orvane.Model(FileName=str(tmp_path / "can.ply"), Node=node)
    assert model.load() == [] and len(node) == 1
    assert next(leaves(node)).point_count() > 0
