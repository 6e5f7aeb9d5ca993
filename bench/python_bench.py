"""The Python package against the same work done in C++, in one process, in alternating blocks.

Run from the build tree with the interpreter the package is built for:

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py [--quick]

Figures (median ratio with min..max over the rounds, each round's order reversed every other round):
  render  the many-spheres frame (100 lat-long spheres of 32 x 16, lit) rendered with orvane.render
          against the same frame from C++ (OrvRenderToBitmap in a loop, orvane._orvane._bench)
                                                                          target <= 1.05
  fill    filling a 1,000,000-point primitive object from numpy (set_points + add_primitive)
          against the C++ fill through the point list's calls           target <= 2
  dask    a batch of 32 documents on 4 local worker processes against the serial batch
                                                                          target <= 0.35
and the growth of each with 10 times the work (1,000 spheres; 100,000 against 1,000,000 points; the
Dask batch is not grown: 320 documents would take minutes).
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

import numpy as np

import orvane
from orvane import _orvane


def spheres(count, per_row=10):
    root = orvane.Node()
    light = orvane.Light(Kind="lkDirection")
    root.add(orvane.Attributes(Lighting=True))
    root.add(light)
    for i in range(count):
        s = orvane.Sphere(Radius=0.1, Slices=32, Stacks=16)
        s.Transformation.Translation = ((i % per_row) * 0.25, (i // per_row % per_row) * 0.25, -(i // per_row ** 2) * 0.25)
        root.add(s)
    cam = orvane.PerspectiveCamera()
    cam.view_all(root, aspect=486 / 476)
    return root, cam


def alternate(rounds, a, b):
    """Runs a and b (each answering seconds) in alternating order; answers the lists of their times."""
    ta, tb = [], []
    for r in range(rounds):
        order = (a, b) if r % 2 == 0 else (b, a)
        for f in order:
            (ta if f is a else tb).append(f())
    return ta, tb


def report(name, ta, tb, target=None):
    ratios = [x / y for x, y in zip(ta, tb)]
    med = statistics.median(ratios)
    line = "%-34s %6.3f (%.3f..%.3f)  [%.2f ms vs %.2f ms]" % (
        name, med, min(ratios), max(ratios), 1000 * statistics.median(ta), 1000 * statistics.median(tb))
    if target is not None:
        line += "  target <= %.2f %s" % (target, "met" if med <= target else "missed")
    print(line, flush=True)
    return med


def bench_render(count, rounds, frames):
    root, cam = spheres(count)
    w, h = 486, 476

    def python():
        t0 = time.perf_counter()
        for _ in range(frames):
            orvane.render(root, w, h, camera=cam, headlight=False)
        return (time.perf_counter() - t0) / frames

    def cpp():
        return _orvane._bench.render_frames(root, cam, w, h, frames) / frames

    python(), cpp()   # the geometry built, the context made
    return alternate(rounds, python, cpp)


def bench_fill(n, rounds):
    i = np.arange(n, dtype=np.float64) * 1e-6
    v = np.stack([i, i / 2, i / 4], axis=1)
    nrm = np.zeros((n, 3))
    nrm[:, 2] = 1
    idx = np.arange(n, dtype=np.int32)
    a, b = orvane.PrimitiveObj(), orvane.PrimitiveObj()

    def python():
        t0 = time.perf_counter()
        a.set_points(v, normals=nrm)
        a.clear_primitives()
        a.add_primitive("points", idx)
        return time.perf_counter() - t0

    def cpp():
        return _orvane._bench.fill_points(b, n)

    python(), cpp()
    ta, tb = alternate(rounds, python, cpp)
    assert np.array_equal(a.vertices, b.vertices) and np.array_equal(a.normals, b.normals)
    return ta, tb


def bench_dask(rounds, documents=32, workers=4):
    from dask.distributed import Client, LocalCluster
    from orvane.batch import render_files

    folder = tempfile.mkdtemp(prefix="orvane-bench-")
    try:
        paths = []
        for d in range(documents):
            root, _ = spheres(200)
            root[2].Transformation.Rotation = (d * 7, d * 11, 0)
            path = os.path.join(folder, "doc%02d.xml" % d)
            orvane.save(root, path)
            paths.append(path)
        options = dict(width=640, height=480, samples=4)
        with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=":0",
                          silence_logs=40) as cluster, Client(cluster) as client:
            render_files(paths[:workers * 2], os.path.join(folder, "warm"), client=client, **options)

            def dask():
                t0 = time.perf_counter()
                render_files(paths, os.path.join(folder, "dask"), client=client, **options)
                return time.perf_counter() - t0

            def serial():
                t0 = time.perf_counter()
                render_files(paths, os.path.join(folder, "serial"), **options)
                return time.perf_counter() - t0

            serial()
            ta, tb = alternate(rounds, dask, serial)
        same = all(np.array_equal(orvane.read_png(os.path.join(folder, "dask", f)),
                                  orvane.read_png(os.path.join(folder, "serial", f)))
                   for f in os.listdir(os.path.join(folder, "serial")))
        print("dask images equal the serial images: %s" % same)
        return ta, tb
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def allocator_policy():
    """The allocator policy of docs/performance.md, as the C++ benchmarks set it: the driver's per-frame buffers stay
    in the process instead of faulting in again, so the ratios measure the code, not the allocator."""
    import ctypes
    libc = ctypes.CDLL("libc.so.6")
    M_TRIM_THRESHOLD, M_MMAP_THRESHOLD = -1, -3
    libc.mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024)
    libc.mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024)


def main():
    allocator_policy()
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--quick", action="store_true", help="fewer rounds")
    args = parser.parse_args()
    rounds = 4 if args.quick else 10
    print("orvane Python benchmark (%d rounds, alternating; the machine is shared: figures may be noisy)" % rounds)
    print("%-34s %s" % ("figure", "median ratio (min..max)  [medians]"))
    r1 = report("render 100 spheres: py / C++", *bench_render(100, rounds, 5), target=1.05)
    r10 = report("render 1000 spheres: py / C++", *bench_render(1000, rounds, 2))
    print("  growth with 10x the spheres: the ratio moves from %.3f to %.3f" % (r1, r10))
    f1 = report("fill 1,000,000 points: py / C++", *bench_fill(1_000_000, rounds), target=2.0)
    f01 = report("fill 100,000 points: py / C++", *bench_fill(100_000, rounds))
    print("  growth with 10x the points: the ratio moves from %.3f to %.3f" % (f01, f1))
    report("dask 32 documents, 4 workers / serial", *bench_dask(max(3, rounds // 3)), target=0.35)
    return 0


if __name__ == "__main__":
    sys.exit(main())
