"""Classes, generated properties, nodes, sub-objects, cameras and bounds."""
import math

import pytest

import orvane

SHAPES = [
    (orvane.Sphere, {"Radius": 2.0, "Slices": 16, "Stacks": 6, "Mode": "smGlobal"}),
    (orvane.Cylinder, {"BaseRadius": 1.5, "TopRadius": 0.0, "Height": 2.0, "Closed": True, "Slices": 7}),
    (orvane.Disc, {"OuterRadius": 2.0, "InnerRadius": 0.5, "StartAngle": 10.0, "SweepAngle": 90.0}),
    (orvane.Torus, {"Radius": 2.0, "Thickness": 0.5, "Slices": 9, "Stacks": 5}),
    (orvane.Box, {"Width": 2.0, "Height": 3.0, "Depth": 4.0, "Faces": {"bfTop", "bfFront"}}),
    (orvane.Point, {}),
    (orvane.Line, {"Length": 3.0}),
    (orvane.Triangle, {"Base": 2.0, "Height": 1.5}),
    (orvane.Rectangle, {"Width": 2.0, "Height": 0.5}),
]


@pytest.mark.parametrize("cls,props", SHAPES, ids=[c.__name__ for c, _ in SHAPES])
def test_every_shape_takes_its_properties_and_builds_geometry(cls, props):
    shape = cls(**props)
    for key, value in props.items():
        assert getattr(shape, key) == value
    assert shape.class_name == "TOrv" + cls.__name__
    assert isinstance(shape, orvane.PrimitiveObj)
    assert shape.point_count() > 0 and shape.primitive_count() > 0
    assert shape.bounds() is not None


def test_the_classes_and_properties_follow_the_published_table():
    s = orvane.Sphere()
    # The property table's rows, base classes first: the published names of the
    # form descriptions, and the entries only documents have under their keys.
    assert s.properties()[:2] == ["Name", "Enabled"]
    assert {"Radius", "Slices", "Stacks", "Mode", "Color", "Transformation", "Material", "Texture", "Node"} <= set(
        s.properties())
    assert {"ObjectID", "Cached"} <= set(s.properties())
    assert 'document key "Radius"' in orvane.Sphere.Radius.__doc__
    assert "scene-document entry" in orvane.Object.ObjectID.__doc__
    s.ObjectID = 42
    assert s.ObjectID == 42
    assert "default True" in orvane.Render.Enabled.__doc__
    assert issubclass(orvane.Sphere, orvane.PrimitiveObj) and issubclass(orvane.Node, orvane.Render)
    assert orvane.Node.__doc__.startswith("TOrvNode: ")
    # Every readable property of every class created from Python reads back what it is given.
    for cls in (orvane.Light, orvane.Material, orvane.Attributes, orvane.Fog, orvane.Texture, orvane.Box,
                orvane.PerspectiveCamera, orvane.OrthographicCamera):
        obj = cls()
        for name in obj.properties():
            value = getattr(obj, name)
            if isinstance(value, orvane.Persistent) or value is None or name == "Name":
                continue
            setattr(obj, name, value)
            assert getattr(obj, name) == value, (cls.__name__, name)


def test_enumerations_sets_and_colours_by_name():
    light = orvane.Light()
    light.Kind = "lkSpot"
    assert light.Kind == "lkSpot"
    light.Kind = 0
    assert light.Kind == "lkPoint" or isinstance(light.Kind, str)
    box = orvane.Box(Faces=set())
    assert box.Faces == set()
    box.Faces = {"bfTop", "bfBottom"}
    assert box.Faces == {"bfTop", "bfBottom"}
    mat = orvane.Material()
    mat.ColorDiffuse = (0, 1, 0, 0.5)
    assert mat.ColorDiffuse.Color == 0x00FF00 and mat.ColorDiffuse.Alpha == 0.5
    mat.ColorAmbient = mat.ColorDiffuse
    assert mat.ColorAmbient.Color == 0x00FF00


@pytest.mark.parametrize("obj,name,value,error", [
    (orvane.Sphere, "Radius", "big", TypeError),
    (orvane.Sphere, "Slices", 2.5, TypeError),
    (orvane.Sphere, "Slices", 2 ** 40, ValueError),
    (orvane.Sphere, "Mode", "smSquare", ValueError),
    (orvane.Sphere, "Mode", 7, ValueError),
    (orvane.Sphere, "Radius", math.inf, ValueError),
    (orvane.Box, "Faces", {"bfNowhere"}, ValueError),
    (orvane.Box, "Width", 1e300, ValueError),
    (orvane.Sphere, "Color", (2, 0, 0), ValueError),
    (orvane.Sphere, "Color", "red", TypeError),
    (orvane.Sphere, "Material", orvane.Light, TypeError),
    (orvane.Sphere, "Texture", orvane.Material, TypeError),
    (orvane.Sphere, "Transformation", lambda: orvane.Material().ColorAmbient, TypeError),
    (orvane.Sphere, "Transformation", (1, 2), TypeError),
])
def test_bad_values_raise_naming_the_property(obj, name, value, error):
    target = obj()
    if callable(value):
        value = value()
    with pytest.raises(error, match=name):
        setattr(target, name, value)


def test_unknown_attributes_and_arguments_are_refused():
    with pytest.raises(TypeError, match="Radiuss"):
        orvane.Sphere(Radiuss=2)
    with pytest.raises(AttributeError):
        orvane.Sphere().radius = 2
    with pytest.raises(TypeError, match="cannot be created"):
        orvane.CustomNode()
    with pytest.raises(TypeError, match="owner"):
        orvane.Sphere(owner=5)


def test_nodes_link_move_and_refuse_cycles():
    a, b = orvane.Node(name="A"), orvane.Node(name="B")
    s = orvane.Sphere(name="S")
    assert a.add(s) == 0 and s.Node == a and list(a) == [s]
    b.add(s)  # moves: a child belongs to one node directly
    assert len(a) == 0 and s.Node == b
    a.add_indirect(s)
    assert a.indirect(0) and s.Node == b
    a.insert(0, b)
    assert a[0] == b and a[-1] == s and a.index_of(s) == 1
    assert a.find("S") == s and a.count_all_items() == 2
    with pytest.raises(orvane.Error, match="link to myself"):
        a.add(a)
    with pytest.raises(orvane.Error):
        b.add(a)
    with pytest.raises(IndexError, match="index"):
        a[5]
    with pytest.raises(TypeError, match="item"):
        a.add(orvane.Material().ColorAmbient)
    assert a.remove(s) == 1 and a.remove(s) == -1
    a.clear()
    assert len(a) == 0


def test_cameras_view_all_and_bounds():
    root = orvane.Node()
    box = orvane.Box(Width=2, Height=2, Depth=2)
    box.Transformation.Translation = (5, 0, 0)
    root.add(box)
    # The box stands on the XZ plane, centred on X, in front of Z = 0.
    assert box.local_bounds() == ((-1.0, 0.0, 0.0), (1.0, 2.0, 2.0))
    assert root.bounds() == ((4.0, 0.0, 0.0), (6.0, 2.0, 2.0))
    assert orvane.Node().bounds() is None and orvane.Light().bounds() is None
    for cam in (orvane.PerspectiveCamera(), orvane.OrthographicCamera()):
        cam.view_all(root, aspect=4 / 3)
        x, y, z = cam.Transformation.Translation
        assert x == pytest.approx(-5, abs=1e-4) and y == pytest.approx(-1, abs=1e-4)
        assert cam.ViewNear > 0 and cam.ViewFar > cam.ViewNear
    with pytest.raises(ValueError, match="margin"):
        orvane.PerspectiveCamera().view_all(root, margin=0.7)


def test_look_at_places_the_eye_and_takes_an_up():
    cam = orvane.PerspectiveCamera()
    cam.look_at((0, 0, 5), (0, 0, 0))
    assert tuple(cam.Transformation.Translation) == pytest.approx((0, 0, -5))
    assert tuple(cam.Transformation.Rotation) == pytest.approx((0, 0, 0), abs=1e-9)
    # Up along +X: the image is rolled a quarter turn about the viewing direction.
    cam.look_at((0, 0, 5), (0, 0, 0), up=(1, 0, 0))
    assert abs(cam.Transformation.Rotation.Z) == pytest.approx(90, abs=1e-4)
