"""Rendering many scene documents and models, serially or on Dask's distributed scheduler.

Each file is loaded, rendered with a fitted camera and saved as a PNG file named after it in the output folder.
With a dask.distributed Client the files are rendered by its workers: each worker process imports orvane and makes
its own OpenGL context (contexts cannot cross processes, so run the workers as processes, one thread each). The
images are the same as those of a serial run::

    from dask.distributed import Client, LocalCluster
    from orvane.batch import render_files

    with LocalCluster(n_workers=4, threads_per_worker=1, processes=True) as cluster, Client(cluster) as client:
        outputs = render_files(paths, "out/", client=client, width=640, height=480)

Against a scheduler on several machines, give the Client its address (Client("tcp://scheduler:8786")); the workers
must reach the input files under the same paths and write to a folder the caller can read (a shared file system).
"""
import os

__all__ = ["render_file", "render_files", "output_path"]


def output_path(path, out_dir):
    """Where render_files writes the image of path: out_dir/<name without suffix>.png."""
    stem = os.path.splitext(os.path.basename(os.fspath(path)))[0]
    return os.path.join(os.fspath(out_dir), stem + ".png")


def render_file(path, out_path, width=640, height=480, samples=0, transparent=False, background=0):
    """Loads path (a scene document or a model), renders it with a fitted camera and writes the PNG file out_path.
    Returns out_path. Runs in whatever process calls it: on a worker, in that worker's own context."""
    import orvane

    root = orvane.load(path)
    image = orvane.render(root, width, height, samples=samples, transparent=transparent, background=background)
    orvane.save_png(out_path, image if transparent else image[:, :, :3])
    return out_path


def render_files(paths, out_dir, client=None, width=640, height=480, samples=0, transparent=False, background=0):
    """Renders every file of paths into out_dir (made when missing), one PNG file each (see output_path), and
    returns the list of the written files in the order of paths.

    client: a dask.distributed.Client whose workers render the files, one task per file; None renders them here,
    one after the other. Two inputs that would write the same image raise ValueError before anything is rendered.
    A file that fails raises its error here (the other tasks are cancelled).
    """
    paths = [os.fspath(p) for p in paths]
    os.makedirs(out_dir, exist_ok=True)
    outs = [output_path(p, out_dir) for p in paths]
    seen = {}
    for p, o in zip(paths, outs):
        key = os.path.abspath(o)
        if key in seen:
            raise ValueError("paths: %r and %r would both be written to %r" % (seen[key], p, o))
        seen[key] = p
    options = dict(width=width, height=height, samples=samples, transparent=transparent, background=background)
    if client is None:
        return [render_file(p, o, **options) for p, o in zip(paths, outs)]
    # pure=False: every call renders, also the same file twice in two runs.
    futures = [client.submit(render_file, p, o, pure=False, **options) for p, o in zip(paths, outs)]
    try:
        return client.gather(futures)
    except BaseException:
        client.cancel(futures)
        raise
