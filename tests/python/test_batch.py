"""Batches on Dask's distributed scheduler give the images of a serial run."""
import os
import shutil

import numpy as np
import pytest

import orvane
from orvane.batch import output_path, render_files

distributed = pytest.importorskip("distributed")


def make_inputs(scenes, folder):
    """Three documents, one of them a scene built here, and (with model import built in) a model."""
    paths = []
    for name in ("demo.xml", "every_class.xml"):
        shutil.copy(os.path.join(scenes, name), folder / name)
        paths.append(str(folder / name))
    shutil.copy(os.path.join(scenes, "every_class1.bmp"), folder / "every_class1.bmp")
    root = orvane.Node()
    root.add(orvane.Torus(Radius=1, Thickness=0.3, Slices=24, Stacks=12))
    orvane.save(root, folder / "torus.xml")
    paths.append(str(folder / "torus.xml"))
    if hasattr(orvane, "export_model"):
        orvane.save(root, folder / "torus_model.obj")
        paths.append(str(folder / "torus_model.obj"))
    return paths


def test_a_dask_batch_on_worker_processes_gives_the_serial_images(scenes, tmp_path):
    inputs = tmp_path / "in"
    inputs.mkdir()
    paths = make_inputs(scenes, inputs)
    serial = render_files(paths, tmp_path / "serial", width=96, height=64, samples=4)
    assert serial == [output_path(p, tmp_path / "serial") for p in paths]
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0",
                                  silence_logs=40) as cluster, distributed.Client(cluster) as client:
        done = render_files(paths, tmp_path / "dask", client=client, width=96, height=64, samples=4)
        pids = client.run(os.getpid)
        assert len(set(pids.values())) == 2 and os.getpid() not in pids.values()
        with pytest.raises(FileNotFoundError):
            render_files([str(inputs / "missing.xml")], tmp_path / "dask2", client=client)
    for a, b in zip(serial, done):
        one, two = orvane.read_png(a), orvane.read_png(b)
        assert one.shape == (64, 96, 3)
        np.testing.assert_array_equal(one, two)
        assert one.max() > 0
    with pytest.raises(ValueError, match="both be written"):
        render_files([paths[0], paths[0]], tmp_path / "twice")
