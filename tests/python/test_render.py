"""The off-screen render into numpy arrays: camera, lights, materials, attributes, fog, antialiasing,
transparency, the canvas over the frame, and picking."""
import numpy as np
import pytest

import orvane
from conftest import lit


def test_render_gives_an_opaque_rgba_array_of_the_size_asked(ball_scene):
    root, ball = ball_scene
    image = orvane.render(root, 64, 48)
    assert image.shape == (48, 64, 4) and image.dtype == np.uint8
    assert (image[:, :, 3] == 255).all()
    # The fitted camera puts the red ball in the middle, the corners are background.
    r, g, b, _ = image[24, 32]
    assert r > 100 and g < 30 and b < 30
    assert (image[0, 0, :3] == 0).all()
    # Row 0 is the top: a ball moved up shows in the upper half.
    cam = orvane.PerspectiveCamera()
    cam.Transformation.Translation = (0, 0, -3)
    ball.Transformation.Translation = (0, 0.8, 0)
    up = orvane.render(root, 64, 48, camera=cam)
    assert lit(up[:24]) > 4 * lit(up[24:])


def test_lights_materials_attributes_and_fog_change_the_picture(ball_scene):
    root, ball = ball_scene
    base = orvane.render(root, 40, 40)
    mat = orvane.Material()
    mat.ColorDiffuse = (0, 0, 1)
    mat.ColorAmbient = (0, 0, 1)
    ball.Material = mat
    attributes = orvane.Attributes(Lighting=True)
    ball.Attributes = attributes
    blue = orvane.render(root, 40, 40)
    assert blue[20, 20, 2] > 100 and blue[20, 20, 0] < 30
    attributes.PolygonMode = "pmLine"
    wire = orvane.render(root, 40, 40)
    assert 0 < lit(wire) < lit(blue)
    fog = orvane.Fog(Mode="fmLinear", StartDepth=0.0, EndDepth=0.5)
    fog.Color = (0, 1, 0)
    root.insert(0, fog)
    fogged = orvane.render(root, 40, 40)
    assert fogged[20, 20, 1] > 150   # the ball lies beyond the fog's end: all fog colour
    assert not np.array_equal(base, fogged)


def test_an_orthographic_camera_and_both_cameras_fit_the_scene(ball_scene):
    root, _ = ball_scene
    for cam in (orvane.PerspectiveCamera(), orvane.OrthographicCamera()):
        cam.view_all(root, margin=0.25, aspect=1)
        image = orvane.render(root, 40, 40, camera=cam)
        rows = np.nonzero(image[:, :, :3].max(axis=(1, 2)) > 32)[0]
        assert 3 <= rows[0] <= 14 and 25 <= rows[-1] <= 36, (cam, rows[0], rows[-1])


def test_samples_smooth_the_edges_and_keep_the_picture(ball_scene):
    root, _ = ball_scene
    hard = orvane.render(root, 48, 48, headlight=False)
    soft = orvane.render(root, 48, 48, samples=4, headlight=False)
    red_hard, red_soft = hard[:, :, 0], soft[:, :, 0]
    between = lambda c: int(((c > 20) & (c < 235)).sum())
    assert between(red_soft) > between(red_hard) + 10
    assert abs(int((red_soft > 127).sum()) - int((red_hard > 127).sum())) < 40


def test_a_transparent_background_has_alpha_zero(ball_scene):
    root, ball = ball_scene
    image = orvane.render(root, 40, 40, transparent=True, background=(1, 1, 1))
    assert image[0, 0, 3] == 0 and image[20, 20, 3] == 255
    assert image[20, 20, 0] > 100 and image[20, 20, 1] < 30


def test_render_arguments_are_checked(ball_scene):
    root, _ = ball_scene
    for args, kwargs, error, match in [
        ((root, 0, 10), {}, ValueError, "width"),
        ((root, 10, 20000), {}, ValueError, "height"),
        ((root, 10.5, 10), {}, TypeError, "width"),
        ((root, 10, 10), {"samples": -1}, ValueError, "samples"),
        ((root, 10, 10), {"camera": orvane.Light()}, TypeError, "camera"),
        (("root", 10, 10), {}, TypeError, "root"),
        ((root, 10, 10), {"background": (2, 0, 0)}, ValueError, "background"),
        ((root, 10, 10), {"canvas": 5}, TypeError, "canvas"),
    ]:
        with pytest.raises(error, match=match):
            orvane.render(*args, **kwargs)


def test_canvas_figures_and_text_over_the_frame(ball_scene):
    root, _ = ball_scene
    canvas = orvane.Canvas()
    canvas.brush(color=(0, 1, 0)).fill_rect(0, 0, 20, 10)
    canvas.pen(color=(0, 0, 1), width=1).move_to(0, 39).line_to(79, 39)
    canvas.font(size=14, color=(1, 1, 1)).text(30, 35, "Orvane")
    assert len(canvas) == 7
    image = orvane.render(root, 80, 60, canvas=canvas)
    assert tuple(image[5, 10, :3]) == (0, 255, 0)
    assert image[39, 70, 2] > 200 and image[39, 70, 0] < 30
    plain = orvane.render(root, 80, 60)
    text_rows = np.abs(image[22:37, 30:75, :3].astype(int) - plain[22:37, 30:75, :3]).sum()
    assert text_rows > 0
    with pytest.raises(ValueError, match="alpha"):
        canvas.brush(alpha=3)
    with pytest.raises(ValueError, match="points"):
        canvas.polygon(np.zeros((3, 3)))


def test_pick_answers_the_object_and_the_point_under_a_pixel(ball_scene):
    root, ball = ball_scene
    box = orvane.Box(Width=0.5, Height=0.5, Depth=0.5, name="Crate")
    box.Transformation.Translation = (1.2, -0.25, 0)
    root.add(box)
    image = orvane.render(root, 80, 40)
    ys, xs = np.nonzero(image[:, :, 0] > 100)
    hit = orvane.pick(root, int(xs.mean()), int(ys.mean()), 80, 40)
    assert hit is not None
    obj, point, index = hit
    assert obj is ball and index >= 0
    assert np.linalg.norm(point) == pytest.approx(0.5, abs=0.02)   # on the sphere's surface
    assert point[2] > 0                                             # the side facing the camera
    bx, by = np.nonzero(((image[:, :, :3].min(axis=2)) > 40).T)
    assert orvane.pick(root, int(bx.mean()), int(by.mean()), 80, 40)[0] is box
    assert orvane.pick(root, 0, 0, 80, 40) is None


def test_lights_given_to_render_light_the_scene_instead_of_the_headlight():
    root = orvane.Node()
    root.add(orvane.Sphere(Radius=0.5))
    unlit = orvane.render(root, 40, 40, headlight=False)     # no lighting: the flat white colour
    assert tuple(unlit[20, 20, :3]) == (255, 255, 255)
    side = orvane.Light(Kind="lkDirection")
    side.Direction = (1, 0, 0)                                # from the +x side
    lit_side = orvane.render(root, 40, 40, lights=[orvane.Attributes(Lighting=True), side])
    assert lit_side[20, 26, 0] > lit_side[20, 14, 0] + 40     # the right side bright, the left dark
    with pytest.raises(TypeError, match="lights"):
        orvane.render(root, 8, 8, lights=[orvane.Material().ColorAmbient])
