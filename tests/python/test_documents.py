"""Scene documents loaded and saved from Python, with the warnings as a list."""
import os

import pytest

import orvane


def test_load_save_and_load_again_keeps_the_scene(scenes, tmp_path):
    warnings = []
    root = orvane.load(os.path.join(scenes, "every_class.xml"), warnings=warnings)
    assert warnings == [] and root.count_all_items() == 16
    names = [c.class_name for c in root]
    out = tmp_path / "copy.xml"
    assert orvane.save(root, out) == []
    again = orvane.load(out)
    assert [c.class_name for c in again] == names
    assert [c.Name for c in again] == [c.Name for c in root]
    for a, b in zip(root, again):
        for p in a.properties():
            va, vb = getattr(a, p), getattr(b, p)
            if isinstance(va, (int, float, str, bool)) and p not in ("Name",):
                assert va == pytest.approx(vb, abs=1e-3) if isinstance(va, float) else va == vb, (a, p)
    text = out.read_bytes()
    assert text.startswith(b"<ORVGL") and b"\r\n" in text


def test_a_document_built_in_python_round_trips(tmp_path):
    root = orvane.Node(name="Scene")
    ball = orvane.Sphere(Radius=0.25, name="Ball")
    ball.Transformation.Translation = (1, 2, 3)
    root.add(ball)
    root.add(orvane.Light(name="Sun", Kind="lkDirection"))
    orvane.save(root, tmp_path / "built.xml", description="made in Python")
    back = orvane.load(tmp_path / "built.xml")
    assert [c.Name for c in back] == ["Ball", "Sun"]
    assert back[0].Radius == 0.25 and tuple(back[0].Transformation.Translation) == (1, 2, 3)
    assert back[1].Kind == "lkDirection"


def test_the_readers_warnings_arrive_as_a_list(tmp_path):
    (tmp_path / "bad.bmp").write_bytes(b"this is not a bitmap")
    (tmp_path / "scene.xml").write_text(
        '<?xml version="1.0"?>\r\n<ORVGL version="3" program="test" description="">\r\n'
        '  <Objects name="Scene">\r\n    <TORVTEXTURE name="Tex" Bitmap="bad.bmp"/>\r\n  </Objects>\r\n</ORVGL>\r\n')
    warnings = []
    root = orvane.load(tmp_path / "scene.xml", warnings=warnings)
    assert len(root) == 1 and root[0].class_name == "TOrvTexture"
    assert len(warnings) == 1 and "Bitmap" in warnings[0] and isinstance(warnings[0], str)
    _, again = orvane.load_document(str(tmp_path / "scene.xml"))
    assert again == warnings


def test_load_errors(tmp_path):
    with pytest.raises(FileNotFoundError):
        orvane.load(tmp_path / "missing.xml")
    with pytest.raises(ValueError, match="folder"):
        orvane.load_document(str(tmp_path))
    (tmp_path / "broken.xml").write_text('<?xml version="1.0"?>\n<ORVGL><Objects name="S">'
                                         '<TORVSPHERE Radius="1,5"/></Objects></ORVGL>\n')
    with pytest.raises(orvane.Error, match="1,5"):
        orvane.load(tmp_path / "broken.xml")
    root = orvane.Node()
    root.add(orvane.Sphere())
    with pytest.raises(orvane.Error):
        orvane.load_document(str(tmp_path / "broken.xml"), into=root)
    assert len(root) == 0     # nothing of a failed load stays
    with pytest.raises(TypeError, match="root"):
        orvane.save_document(orvane.Sphere(), str(tmp_path / "x.xml"))
    with pytest.raises(orvane.Error):
        orvane.save(orvane.Node(), tmp_path / "no" / "such" / "folder.xml")
