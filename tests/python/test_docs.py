"""docs/python.md's examples, run as written: every python block in order, each in a fresh namespace, in a
folder holding the document the examples read (scene.xml)."""
import os
import re
import shutil

import pytest

from conftest import SCENES, SOURCE_DIR

DOC = os.path.join(SOURCE_DIR, "docs", "python.md")


def blocks():
    text = open(DOC, encoding="utf-8").read()
    found = []
    for m in re.finditer(r"(<!-- not run:[^>]*-->\s*)?```python\n(.*?)```", text, re.S):
        found.append((m.group(2), m.group(1) is not None, text.count("\n", 0, m.start()) + 1))
    return found


def test_the_document_has_the_examples_it_promises():
    code = "".join(b for b, _, _ in blocks())
    for needle in ("orvane.render(", "save_png(", "orvane.load(", "orvane.pick(", "render_files(", "LocalCluster(",
                   "Client(\"tcp://"):
        assert needle in code, needle


@pytest.mark.parametrize("code,skipped,line", blocks(), ids=lambda v: "line%d" % v if isinstance(v, int) else None)
def test_example(code, skipped, line, tmp_path, monkeypatch):
    if skipped:
        compile(code, "%s:%d" % (DOC, line), "exec")   # it is Python all the same
        pytest.skip("the document marks it as needing machines the test does not have")
    shutil.copy(os.path.join(SCENES, "demo.xml"), tmp_path / "scene.xml")
    monkeypatch.chdir(tmp_path)
    exec(compile(code, "%s:%d" % (DOC, line), "exec"), {"__name__": "__main__"})
    if "save_png(" in code:
        pngs = [f for f in os.listdir(tmp_path) if f.endswith(".png")]
        assert pngs
