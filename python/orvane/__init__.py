"""Orvane from Python: build, load, render and pick scenes headless.

The classes are the library's, named without their "TOrv" prefix (TOrvSphere
is orvane.Sphere), with the published properties under their own names::

    import orvane
    root = orvane.Node()
    root.add(orvane.Sphere(Radius=0.5, Slices=32, Stacks=16))
    image = orvane.render(root, 320, 240)      # H x W x 4 uint8 array

See docs/python.md.
"""
import os as _os

from ._orvane import *  # noqa: F401,F403
from ._orvane import _pick, _render, load_document, save_document, save_png, read_png
from . import _orvane

__all__ = [n for n in dir(_orvane) if not n.startswith("_")] + ["load", "save", "render", "pick", "formats", "model_formats"]

_DOCUMENT_SUFFIXES = (".xml", ".orv")


def _is_document(path):
    if str(path).lower().endswith(_DOCUMENT_SUFFIXES):
        return True
    try:
        with open(path, "rb") as f:
            head = f.read(256).lstrip()
    except OSError:
        return False
    return head.startswith(b"<?xml") or head.upper().startswith(b"<ORVGL")


def formats():
    """The file suffixes load() reads: scene documents, and the model formats when model import is built in."""
    found = list(_DOCUMENT_SUFFIXES)
    if hasattr(_orvane, "model_import_formats"):
        found += list(_orvane.model_import_formats())
    return found


def load(path, warnings=None):
    """Loads a scene document (or, where model import is built in, a model file of any format it reads) and
    returns its root node.

    warnings: a list that receives the reader's warnings (strings), if given.
    A missing file raises FileNotFoundError; a file that does not load raises orvane.Error with the reader's
    message.
    """
    path = _os.fspath(path)
    if not isinstance(path, str):
        raise TypeError("path: expected a file name")
    if _is_document(path) or not hasattr(_orvane, "import_model"):
        root, found = load_document(path)
    else:
        root, found = _orvane.import_model(path)
    if warnings is not None:
        warnings.extend(found)
    return root


def save(root, path, **options):
    """Saves root as a scene document (a .xml path), or exports it as a model of the format its suffix names
    where model export is built in. Returns the warnings as a list of strings."""
    path = _os.fspath(path)
    if _os.path.splitext(path)[1].lower() in ("", ".xml", ".orv") or not hasattr(_orvane, "export_model"):
        return save_document(root, path, **options)
    return _orvane.export_model(root, path, **options)


def model_formats():
    """(import, export): the model file extensions load() reads and save() writes."""
    return _orvane.model_import_formats(), _orvane.model_export_formats()


def _check_int(value, name):
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError("%s: expected an integer, got %s" % (name, type(value).__name__))


def render(root, width, height, camera=None, samples=0, transparent=False, *, headlight=None, background=0,
           canvas=None, lights=None):
    """Renders root into an image and returns it as a height x width x 4 uint8 numpy array (RGBA, row 0 at the
    top).

    camera: a PerspectiveCamera or OrthographicCamera; None fits a camera looking down -z to the scene's bounds
    (Camera.view_all). samples: antialiasing, 0 (or 1: none), 2, 4 or 8 samples a pixel. transparent: the background
    gets alpha 0 (and translucent objects their alpha); otherwise every pixel is opaque. headlight: a light at
    the eye shining along the view with lighting switched on; None gives it when the scene holds no enabled
    light of its own and lights is empty. lights: components rendered before root in its coordinates (lights,
    attributes: what switches lighting on). background: the colour value of the background (red in the low byte) or (r, g, b) from
    0 to 1. canvas: an orvane.Canvas whose operations draw over the frame.
    """
    _check_int(width, "width")
    _check_int(height, "height")
    _check_int(samples, "samples")
    return _render(root, width, height, camera, samples, bool(transparent), headlight, background, canvas, lights)


def pick(root, x, y, width, height, camera=None):
    """What lies under the pixel (x, y) ((0, 0) the top left) of the image render(root, width, height, camera)
    gives: (component, (x, y, z), index) with the point in the scene's coordinates and index the primitive
    array hit (-1 for a whole object), or None over the background."""
    _check_int(width, "width")
    _check_int(height, "height")
    return _pick(root, x, y, width, height, camera)
