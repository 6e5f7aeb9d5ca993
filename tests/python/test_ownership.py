"""Who frees what: Python never frees what C++ owns, a freed component raises when used, the garbage collector
frees what only Python holds."""
import gc

import pytest

import orvane


def test_a_component_freed_with_its_owner_raises_when_used():
    node = orvane.Node(name="Group")
    ball = orvane.Sphere(node, name="Ball")     # owned by the node
    t = ball.Transformation                     # a sub-object of it
    assert ball.Owner == node and ball.alive
    del node
    gc.collect()
    assert not ball.alive and not t.alive
    for use in (lambda: ball.Radius, lambda: setattr(ball, "Radius", 2), lambda: ball.bounds(),
                lambda: t.Translation, lambda: orvane.Node().add(ball), lambda: orvane.render(ball, 8, 8)):
        with pytest.raises(orvane.Error, match="Sphere 'Ball' was freed"):
            use()
    assert "freed" in repr(ball)


def test_children_read_from_a_document_die_with_its_root(scenes):
    root = orvane.load(scenes + "/demo.xml")
    children = list(root)
    assert children and all(c.Owner == root for c in children)
    root.clear()                 # the links go, the ownership stays
    assert all(c.alive for c in children)
    orvane.load_document(scenes + "/every_class.xml", into=root)   # frees what root owned
    assert not any(c.alive for c in children)


def test_python_never_frees_what_cpp_owns():
    root = orvane.Node()
    orvane.Box(root, name="Kept")
    gc.collect()                 # the box's wrapper is gone, the box is not
    assert root.Owner is None and len(list(root)) == 0
    wrapper = root.find("Kept")  # not linked: find looks at the children only
    assert wrapper is None
    root.add(orvane.Sphere(root, name="Linked"))
    gc.collect()
    assert root[0].Name == "Linked" and root[0].alive


def test_the_collector_frees_a_tree_built_in_python():
    root = orvane.Node()
    group = orvane.Node()
    root.add(group)
    group.add(orvane.Sphere(Radius=2))        # held only by the node
    mat = orvane.Material()
    group[0].Material = mat
    del mat
    gc.collect()
    assert group[0].Material is not None     # kept by the object that refers to it
    # An owned component tells when the owner went: the tree's node is freed
    # once nothing in Python holds the tree.
    witness = orvane.Light(group)
    del root, group
    gc.collect()
    assert not witness.alive


def test_a_node_freed_first_leaves_its_children_usable():
    node = orvane.Node()
    s = orvane.Sphere()
    node.add(s)
    del node
    gc.collect()
    assert s.alive and s.Node is None
    assert s.bounds() is not None


def test_the_same_component_is_the_same_python_object():
    node = orvane.Node()
    s = orvane.Sphere()
    node.add(s)
    assert node[0] is s
    assert node[0].Transformation == s.Transformation
    assert {node[0], s} == {s}
