"""Shared fixtures of the Python package's tests (run by run.sh with the package of the build tree)."""
import os

import numpy as np
import pytest

import orvane

SOURCE_DIR = os.environ.get("ORVANE_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
SCENES = os.path.join(SOURCE_DIR, "tests", "data", "scenes")


@pytest.fixture
def scenes():
    return SCENES


def lit(image, threshold=32):
    """Pixels whose red, green or blue exceeds threshold."""
    return int((image[:, :, :3].max(axis=2) > threshold).sum())


@pytest.fixture
def ball_scene():
    """A node with a red sphere of radius 0.5 at the origin and a light."""
    root = orvane.Node()
    ball = orvane.Sphere(Radius=0.5, Slices=24, Stacks=12, name="Ball")
    ball.Color = (1, 0, 0)
    root.add(orvane.Light(Kind="lkDirection"))
    root.add(ball)
    return root, ball
