"""Primitive objects filled from and read as numpy arrays, and textures from numpy images."""
import numpy as np
import pytest

import orvane
from conftest import lit


def quad():
    vertices = np.array([[-1, -1, 0], [1, -1, 0], [1, 1, 0], [-1, 1, 0]], dtype=np.float32)
    normals = np.tile([0.0, 0.0, 1.0], (4, 1))
    tex = np.array([[0, 0], [1, 0], [1, 1], [0, 1]])
    colors = np.array([[1, 0, 0, 1], [0, 1, 0, 1], [0, 0, 1, 1], [1, 1, 1, 1]], dtype=np.float64)
    return vertices, normals, tex, colors


def test_points_and_primitives_round_trip_in_bulk():
    vertices, normals, tex, colors = quad()
    obj = orvane.PrimitiveObj()
    obj.set_points(vertices, normals=normals, texcoords=tex, colors=colors)
    assert obj.add_primitive("quads", np.arange(4, dtype=np.uint8)) == 0
    assert obj.add_primitive(4, [0, 1, 2]) == 1
    assert obj.vertices.dtype == np.float64 and obj.vertices.shape == (4, 3)
    np.testing.assert_array_equal(obj.vertices, vertices)
    np.testing.assert_array_equal(obj.normals, normals)
    np.testing.assert_array_equal(obj.texcoords[:, :2], tex)
    np.testing.assert_array_equal(obj.texcoords[:, 2], 0)
    np.testing.assert_array_equal(obj.colors, colors.astype(np.float32))
    mode, idx = obj.primitive(0)
    assert mode == "quads" and idx.dtype == np.int32 and list(idx) == [0, 1, 2, 3]
    assert obj.primitive(1)[0] == "triangles"
    assert obj.bounds() == ((-1.0, -1.0, 0.0), (1.0, 1.0, 0.0))
    # A copy: changing it leaves the object alone.
    v = obj.vertices
    v[:] = 7
    assert obj.vertices[0, 0] == -1
    # The hand-made geometry is drawn as given: the quad fills the middle.
    root = orvane.Node()
    root.add(obj)
    image = orvane.render(root, 40, 40, headlight=False)
    assert lit(image) > 600


def test_a_shape_reads_its_built_geometry_and_hand_geometry_replaces_it():
    s = orvane.Sphere(Radius=2, Slices=8, Stacks=4)
    v = s.vertices
    assert len(v) == s.point_count() > 0
    np.testing.assert_allclose(np.linalg.norm(v, axis=1), 2, rtol=1e-6)
    n = s.normals
    np.testing.assert_allclose(np.linalg.norm(n, axis=1), 1, rtol=1e-6)
    s.set_points(np.zeros((3, 3)))
    s.clear_primitives()
    assert s.point_count() == 3 and s.primitive_count() == 0
    s.Radius = 3  # a parameter change rebuilds from the parameters
    assert s.point_count() == len(v)


def test_calc_normals_of_a_hand_made_triangle():
    obj = orvane.PrimitiveObj()
    obj.set_points([[0, 0, 0], [1, 0, 0], [0, 1, 0]])
    obj.add_primitive("triangles", [0, 1, 2])
    obj.calc_normals()
    np.testing.assert_allclose(obj.normals, [[0, 0, 1]] * 3)


@pytest.mark.parametrize("args,error,match", [
    (dict(vertices=np.zeros((4, 2))), ValueError, r"vertices: expected shape \(N, 3\)"),
    (dict(vertices=np.zeros(12)), ValueError, "vertices"),
    (dict(vertices=np.array([["a", "b", "c"]])), TypeError, "vertices: expected a numeric array"),
    (dict(vertices="abc"), TypeError, "vertices"),
    (dict(vertices=np.zeros((4, 3)), normals=np.zeros((3, 3))), ValueError, "normals: expected 4 rows"),
    (dict(vertices=np.zeros((4, 3)), colors=np.zeros((4, 3))), ValueError, r"colors: expected shape \(N, 4\)"),
    (dict(vertices=np.zeros((4, 3)), texcoords=np.zeros((4, 1))), ValueError, "texcoords"),
    (dict(vertices=np.zeros((4, 3), dtype=complex)), TypeError, "vertices"),
])
def test_array_dtype_and_shape_errors_name_the_argument(args, error, match):
    obj = orvane.PrimitiveObj()
    with pytest.raises(error, match=match):
        obj.set_points(**args)
    assert obj.point_count() == 0  # nothing changed


@pytest.mark.parametrize("mode,indices,error,match", [
    ("triangles", np.array([0.5, 1.0]), TypeError, "indices: expected integers"),
    ("triangles", np.zeros((2, 2), dtype=int), ValueError, "one-dimensional"),
    ("triangles", [0, 1, 9], ValueError, "index 9 at position 2"),
    ("triangles", [-1], ValueError, "index -1"),
    ("hexagons", [0], ValueError, "mode"),
    (12, [0], ValueError, "mode"),
    (1.5, [0], TypeError, "mode"),
])
def test_primitive_errors_name_the_argument(mode, indices, error, match):
    obj = orvane.PrimitiveObj()
    obj.set_points(np.zeros((3, 3)))
    with pytest.raises(error, match=match):
        obj.add_primitive(mode, indices)
    assert obj.primitive_count() == 0


def test_a_million_points_go_in_and_out_without_a_python_loop():
    n = 1_000_000
    v = np.random.default_rng(1).random((n, 3))
    obj = orvane.PrimitiveObj()
    obj.set_points(v)
    obj.add_primitive("points", np.arange(n))
    np.testing.assert_array_equal(obj.vertices, v)
    assert obj.primitive(0)[1][-1] == n - 1


def test_textures_from_numpy_images():
    image = np.zeros((8, 16, 4), dtype=np.uint8)
    image[:, :, 0] = 255          # red
    image[:4, :, 3] = 128         # top half half transparent
    image[4:, :, 3] = 255
    tex = orvane.Texture()
    tex.set_image(image)
    back = tex.image()
    assert back.shape == (8, 16, 3) and (back[:, :, 0] == 255).all() and (back[:, :, 1:] == 0).all()
    # A textured rectangle facing the camera shows the texture's red.
    rect = orvane.Rectangle(Width=2, Height=2, Textured=True)
    rect.Transformation.Rotation = (90, 0, 0)   # from the XZ plane to facing the camera
    rect.Texture = tex
    root = orvane.Node()
    root.add(rect)
    out = orvane.render(root, 32, 32, headlight=False)
    middle = out[16, 16]
    assert middle[0] > 200 and middle[1] < 40 and middle[2] < 40
    for bad, error in [(np.zeros((8, 8, 3), dtype=np.float32), TypeError), (np.zeros((8, 8), dtype=np.uint8), ValueError),
                       (np.zeros((8, 8, 2), dtype=np.uint8), ValueError), ([[1, 2, 3]], TypeError)]:
        with pytest.raises(error, match="image"):
            tex.set_image(bad)
