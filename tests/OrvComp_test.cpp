// The render protocol: call order, the enable flag, events, matrix capture and
// projection, assignment, the node link, and the display-list cache across
// views (including the picking passes, which never replay a list).
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "OrvCam.h"
#include "OrvComp.h"
#include "OrvObj.h"
#include "OrvView.h"
#include "scene/detail/PickNames.h"
#include "support/GLContextTest.h"
#include "support/GLRecorder.h"
#include "support/SceneFixture.h"
#include "platform/gl/Wgl.h"

namespace {

using Texts = std::vector<std::string>;

// A render component whose drawing is one marker call (glNormal3f) and whose
// disabling is another (glDisable(GL_LIGHT7)).
class Probe : public TOrvRender {
public:
    explicit Probe(fw::Component* owner) : TOrvRender(owner) {}
    int draws = 0;
    int disables = 0;
    void DoRender(TOrvCustomView*) override {
        ++draws;
        glNormal3f(0, 0, 1);
    }
    void DoDisable(TOrvCustomView*) override {
        ++disables;
        glDisable(GL_LIGHT7);
    }
};

// A component drawing a quad over [-S, S]^2 at z = 0 in its colour.
class Quad : public TOrvRender {
public:
    explicit Quad(fw::Component* owner, float s = 0.5f) : TOrvRender(owner), size(s) {}
    uint32_t color = 0x0000FF;
    float size;
    void SetQuadColor(uint32_t c) {
        color = c;
        Changed();
    }
    void DoRender(TOrvCustomView*) override {
        glColor3ub(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
        glBegin(GL_QUADS);
        glVertex3f(-size, -size, 0);
        glVertex3f(size, -size, 0);
        glVertex3f(size, size, 0);
        glVertex3f(-size, size, 0);
        glEnd();
    }
};

class GLContextTest : public orvtest::GLContextTest<> {};

} // namespace

// --- Render protocol ----------------------------------------------------------

using RenderProtocol = GLContextTest;

TEST_F(RenderProtocol, CallsItsStepsInOrder) {
    Probe p(nullptr);
    p.Transformation()->Translation()->SetValues(1, 2, 3);
    p.SetProjectionEnabled(true);
    p.OnBeforeRender = [](TOrvCustomView*) { glColor3f(1, 0, 0); };
    p.OnAfterRender = [](TOrvCustomView*) { glColor3f(0, 1, 0); };
    orvtest::ScopedGLRecording rec;
    p.Render(nullptr);
    const Texts texts = rec.Texts();
    ASSERT_EQ(texts.size(), 7u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "glPushMatrix()");
    EXPECT_EQ(texts[1], "glTranslatef(1, 2, 3)");
    EXPECT_EQ(rec.Calls()[2].name, "glGetDoublev");
    EXPECT_EQ(texts[3], "glColor3f(1, 0, 0)");
    EXPECT_EQ(texts[4], "glNormal3f(0, 0, 1)");
    EXPECT_EQ(texts[5], "glColor3f(0, 1, 0)");
    EXPECT_EQ(texts[6], "glPopMatrix()");
    // The captured matrix is the model-view inside the push: the translation.
    ASSERT_NE(p.RenderMatrix(), nullptr);
    EXPECT_EQ(p.RenderMatrix()->GetValue(0, 3), 1);
    EXPECT_EQ(p.RenderMatrix()->GetValue(1, 3), 2);
    EXPECT_EQ(p.RenderMatrix()->GetValue(2, 3), 3);
    EXPECT_EQ(p.RenderMatrix()->GetValue(3, 3), 1);
}

TEST_F(RenderProtocol, OnTransformReplacesTheTransformation) {
    Probe p(nullptr);
    p.Transformation()->Translation()->SetValues(1, 2, 3);
    fw::Persistent* sender = nullptr;
    p.OnTransform = [&](fw::Persistent* s) {
        sender = s;
        glScalef(2, 2, 2);
    };
    orvtest::ScopedGLRecording rec;
    p.Render(nullptr);
    EXPECT_EQ(rec.Texts(), (Texts{"glPushMatrix()", "glScalef(2, 2, 2)", "glNormal3f(0, 0, 1)", "glPopMatrix()"}));
    EXPECT_EQ(sender, &p);
}

TEST_F(RenderProtocol, DisabledComponentOnlyCallsDoDisable) {
    Probe p(nullptr);
    int events = 0;
    p.OnBeforeRender = [&](TOrvCustomView*) { ++events; };
    p.OnAfterRender = [&](TOrvCustomView*) { ++events; };
    p.OnTransform = [&](fw::Persistent*) { ++events; };
    p.SetEnabled(false);
    orvtest::ScopedGLRecording rec;
    p.Render(nullptr);
    EXPECT_EQ(rec.Texts(), (Texts{"glDisable(GL_LIGHT7)"}));
    EXPECT_EQ(events, 0);
    EXPECT_EQ(p.draws, 0);
    EXPECT_EQ(p.disables, 1);
    // Disable calls DoDisable whatever the flag.
    p.SetEnabled(true);
    p.Disable(nullptr);
    EXPECT_EQ(p.disables, 2);
}

TEST_F(RenderProtocol, ProjectVectorBetweenComponentsAndIntoTheCamera) {
    Probe a(nullptr), b(nullptr);
    const TOrvMathVector v{1, 1, 1};
    // Projection disabled: both forms give the zero vector.
    TOrvView view(nullptr);
    TOrvPerspectiveCamera camera(nullptr);
    view.SetCamera(&camera);
    for (const TOrvMathVector& r : {a.ProjectVector(&b, v), a.ProjectVector(&view, v)}) {
        EXPECT_EQ(r.X, 0);
        EXPECT_EQ(r.Y, 0);
        EXPECT_EQ(r.Z, 0);
    }

    a.SetProjectionEnabled(true);
    b.SetProjectionEnabled(true);
    a.Transformation()->Translation()->SetValues(1, 0, 0);
    b.Transformation()->Translation()->SetValues(0, 2, 0);
    a.Render(nullptr);
    b.Render(nullptr);
    // a's point (1, 1, 1) is at (2, 1, 1) in the world; b's origin at (0, 2, 0).
    // ProjectMatrix carries from b's system into a's: a^-1 * b * v.
    const TOrvMathVector ab = a.ProjectVector(&b, v);
    EXPECT_DOUBLE_EQ(ab.X, 0);
    EXPECT_DOUBLE_EQ(ab.Y, 3);
    EXPECT_DOUBLE_EQ(ab.Z, 1);

    // Into the camera: a^-1 * camera, with the camera's matrix a translation.
    camera.Matrix()->SetIdentityMatrix();
    camera.Matrix()->SetValue(2, 3, -2);
    const TOrvMathVector ac = a.ProjectVector(&view, v);
    EXPECT_DOUBLE_EQ(ac.X, 0);
    EXPECT_DOUBLE_EQ(ac.Y, 1);
    EXPECT_DOUBLE_EQ(ac.Z, -1);

    // Turning projection off frees the matrix.
    a.SetProjectionEnabled(false);
    EXPECT_EQ(a.RenderMatrix(), nullptr);
    EXPECT_EQ(a.ProjectVector(&b, v).Y, 0);
    view.SetCamera(nullptr);
}

// --- Component, transformed, render: values and assignment ---------------------

TEST(RenderComponent, SettersNotifyOnlyOnAChange) {
    Probe p(nullptr);
    int changes = 0;
    p.OnChange = [&](fw::Persistent* s) {
        EXPECT_EQ(s, &p);
        ++changes;
    };
    EXPECT_TRUE(p.Enabled());
    p.SetEnabled(true);
    EXPECT_EQ(changes, 0);
    p.SetEnabled(false);
    EXPECT_EQ(changes, 1);
    p.Transformation()->Scale()->SetX(3);
    EXPECT_EQ(changes, 2);
    TOrvTransformation t;
    t.Translation()->SetZ(4);
    p.SetTransformation(&t);
    EXPECT_FLOAT_EQ(p.Transformation()->Translation()->Z(), 4);
    p.SetTransformation(nullptr);
    EXPECT_FLOAT_EQ(p.Transformation()->Translation()->Z(), 4);
}

TEST(RenderComponent, AssignCopiesEnabledOnTransformAndTransformationOnly) {
    Probe a(nullptr), b(nullptr);
    TOrvNode node(nullptr);
    int bChanges = 0, aChanges = 0;
    b.SetEnabled(false);
    b.OnTransform = [](fw::Persistent*) {};
    b.OnBeforeRender = [](TOrvCustomView*) {};
    b.SetCached(true);
    b.SetProjectionEnabled(true);
    b.Transformation()->Rotation()->SetZ(45);
    node.Add(&b);
    b.OnChange = [&](fw::Persistent*) { ++bChanges; };
    a.OnChange = [&](fw::Persistent*) { ++aChanges; };

    a.Assign(&b);
    EXPECT_FALSE(a.Enabled());
    EXPECT_TRUE(static_cast<bool>(a.OnTransform));
    EXPECT_FLOAT_EQ(a.Transformation()->Rotation()->Z(), 45);
    EXPECT_FALSE(static_cast<bool>(a.OnBeforeRender));
    EXPECT_FALSE(a.Cached());
    EXPECT_FALSE(a.ProjectionEnabled());
    EXPECT_EQ(a.Node(), nullptr);
    EXPECT_GE(aChanges, 1);
    EXPECT_EQ(bChanges, 0);
    // A's listener stays its own: a later change of a reaches a's only.
    a.SetEnabled(true);
    EXPECT_EQ(bChanges, 0);

    // Another class: nothing, and no error.
    TOrvColor color;
    aChanges = 0;
    EXPECT_NO_THROW(a.Assign(&color));
    EXPECT_EQ(aChanges, 0);
}

// --- Node link ----------------------------------------------------------------

TEST(NodeLink, SetNodeMovesBetweenNodesAndToTheSameNodeChangesNothing) {
    TOrvNode a(nullptr), b(nullptr);
    Probe p(nullptr), q(nullptr);
    a.Add(&q);
    p.SetNode(&a);
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(a.Items(1), &p);
    EXPECT_EQ(p.Node(), &a);

    int notifications = 0;
    a.OnItemNotification = [&](fw::Component*, fw::Operation) { ++notifications; };
    p.SetNode(&a);
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(a.IndexOf(&p), 1);
    EXPECT_EQ(notifications, 0);

    p.SetNode(&b);
    EXPECT_EQ(a.IndexOf(&p), -1);
    EXPECT_EQ(b.IndexOf(&p), 0);
    EXPECT_EQ(p.Node(), &b);
    EXPECT_EQ(notifications, 1); // one removal, told once

    p.SetNode(nullptr);
    EXPECT_EQ(b.Count(), 0);
    EXPECT_EQ(p.Node(), nullptr);
    EXPECT_FALSE(static_cast<bool>(p.OnChange));
}

TEST(NodeLink, FreeingEitherSideClearsTheLink) {
    fw::Component form(nullptr);
    auto* node = new TOrvNode(&form);
    auto* child = new Probe(&form);
    auto* other = new Probe(nullptr); // owned elsewhere: free notification
    node->Add(child);
    node->Add(other);
    child->Free();
    EXPECT_EQ(node->Count(), 1);
    EXPECT_EQ(node->Items(0), other);
    node->Free();
    EXPECT_EQ(other->Node(), nullptr);
    EXPECT_FALSE(static_cast<bool>(other->OnChange));
    other->Free();
}

// --- Display-list cache ---------------------------------------------------------

namespace {
Texts CacheCalls(const orvtest::ScopedGLRecording& rec) {
    return rec.Texts({"glGenLists", "glNewList", "glEndList", "glCallList", "glDeleteLists", "glNormal3f"});
}
std::string Num(uint32_t n) { return std::to_string(n); }
} // namespace

TEST(DisplayListCache, FirstViewCompilesOnceAndReplaysSecondViewDrawsDirectly) {
    orvtest::SceneFixture a(32, 32), b(32, 32);
    ASSERT_TRUE(a.Active() && b.Active());
    Probe p(nullptr);
    p.SetCached(true);
    {
        orvtest::ScopedGLRecording rec;
        ASSERT_TRUE(a.Render(&p));
        ASSERT_EQ(p.View(), a.View());
        ASSERT_NE(p.CacheList(), 0u);
        const uint32_t list = p.CacheList();
        EXPECT_EQ(CacheCalls(rec), (Texts{"glGenLists(1)", "glNewList(" + Num(list) + ", GL_COMPILE_AND_EXECUTE)",
                                          "glNormal3f(0, 0, 1)", "glEndList()"}));
        orvtest::GLRecorder::Clear();
        ASSERT_TRUE(a.Render(&p));
        EXPECT_EQ(CacheCalls(rec), (Texts{"glCallList(" + Num(list) + ")"}));
        orvtest::GLRecorder::Clear();
        ASSERT_TRUE(b.Render(&p));
        ASSERT_TRUE(b.Render(&p));
        EXPECT_EQ(CacheCalls(rec), (Texts{"glNormal3f(0, 0, 1)", "glNormal3f(0, 0, 1)"}));
        EXPECT_EQ(p.draws, 3);
    }
    // The transformation and events run outside the list, every frame.
    int before = 0;
    p.OnBeforeRender = [&](TOrvCustomView*) { ++before; };
    p.Transformation()->Translation()->SetX(0.25f);
    orvtest::ScopedGLRecording rec;
    a.Render(&p);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(rec.Texts({"glTranslatef"}).back(), "glTranslatef(0.25, 0, 0)");
    EXPECT_EQ(rec.Count("glCallList"), 1u);
}

TEST(DisplayListCache, CachedLaterBindsAtTheNextRender) {
    orvtest::SceneFixture a(16, 16);
    ASSERT_TRUE(a.Active());
    Probe p(nullptr);
    a.Render(&p);
    EXPECT_EQ(p.View(), nullptr);
    EXPECT_EQ(p.CacheList(), 0u);
    p.SetCached(true);
    orvtest::ScopedGLRecording rec;
    a.Render(&p);
    EXPECT_EQ(p.View(), a.View());
    EXPECT_EQ(rec.Count("glNewList"), 1u);
}

// A cached component inside a cached node's list draws into that list: its
// own glNewList would fail there and its glEndList would close the node's
// list early, losing the children after it from every replay.
TEST(DisplayListCache, ACachedChildInsideACachedNodeDrawsIntoTheNodesList) {
    orvtest::SceneFixture a(40, 40, orvtest::SceneFixture::Orthographic);
    ASSERT_TRUE(a.Active());
    TOrvNode root(nullptr), sub(nullptr), after(nullptr);
    Quad left(nullptr, 0.5f), right(nullptr, 0.5f);
    left.Transformation()->Translation()->SetX(-0.5f);
    right.Transformation()->Translation()->SetX(0.5f);
    right.color = 0x00FF00;
    root.Add(&sub);
    sub.Add(&left);
    root.Add(&after);
    after.Add(&right);
    sub.SetCached(true);
    ASSERT_TRUE(a.Render(&sub)); // the child's own list, compiled outside
    ASSERT_NE(sub.CacheList(), 0u);
    root.SetCached(true);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        orvtest::ScopedGLRecording rec;
        ASSERT_TRUE(a.Render(&root));
        EXPECT_EQ(a.Pixel(10, 20), 0x0000FFu);
        EXPECT_EQ(a.Pixel(30, 20), 0x00FF00u);
        EXPECT_EQ(rec.Count("glNewList"), frame == 0 ? 1u : 0u);
        EXPECT_EQ(rec.Count("glCallList"), frame == 0 ? 0u : 1u); // the root's list calls no other list
    }
    // The child's own list is dropped without the root knowing: the root
    // still draws it.
    sub.SetCached(false);
    ASSERT_TRUE(a.Render(&root));
    EXPECT_EQ(a.Pixel(10, 20), 0x0000FFu);
}

TEST(DisplayListCache, ChildChangeRecompilesTheCachedNodeLeafChangeDoesNot) {
    orvtest::SceneFixture a(40, 40, orvtest::SceneFixture::Orthographic);
    ASSERT_TRUE(a.Active());
    TOrvNode root(nullptr), sub(nullptr);
    Quad leaf(nullptr, 2.0f); // covers the whole view
    root.Add(&sub);
    sub.Add(&leaf);
    root.SetCached(true);
    sub.SetCached(true);
    ASSERT_TRUE(a.Render(&root));
    EXPECT_EQ(a.Pixel(20, 20), 0x0000FFu);
    const uint32_t rootList = root.CacheList();
    ASSERT_NE(rootList, 0u);
    EXPECT_EQ(sub.CacheList(), 0u); // drawn into the root's list: lists do not nest

    // A change of the leaf reaches every cached node up to the root, which
    // drop their lists and compile again at the next render.
    {
        orvtest::ScopedGLRecording rec;
        leaf.SetQuadColor(0x00FF00);
        EXPECT_EQ(root.CacheList(), 0u);
        EXPECT_EQ(rec.Count("glDeleteLists"), 1u);
        orvtest::GLRecorder::Clear();
        ASSERT_TRUE(a.Render(&root));
        EXPECT_EQ(rec.Count("glNewList"), 1u);
        EXPECT_EQ(a.Pixel(20, 20), 0x00FF00u);
    }

    // A cached leaf keeps drawing what it compiled until its list is dropped.
    leaf.SetCached(true);
    ASSERT_TRUE(a.Render(&leaf));
    ASSERT_NE(leaf.CacheList(), 0u);
    leaf.SetQuadColor(0xFF0000); // nobody listens that drops the leaf's own list
    ASSERT_TRUE(a.Render(&leaf));
    EXPECT_EQ(a.Pixel(20, 20), 0x00FF00u);
    leaf.SetCached(false);
    EXPECT_EQ(leaf.CacheList(), 0u);
    ASSERT_TRUE(a.Render(&leaf));
    EXPECT_EQ(a.Pixel(20, 20), 0xFF0000u);
}

TEST(DisplayListCache, UnbindingDeletesTheListWhereTheViewCanBeMadeCurrent) {
    orvtest::SceneFixture a(16, 16), b(16, 16);
    ASSERT_TRUE(a.Active() && b.Active());
    Probe p(nullptr);
    p.SetCached(true);
    a.Render(&p);
    ASSERT_NE(p.CacheList(), 0u);
    {
        orvtest::ScopedGLRecording rec;
        p.SetView(nullptr);
        EXPECT_EQ(p.View(), nullptr);
        EXPECT_EQ(p.CacheList(), 0u);
        EXPECT_EQ(rec.Count("glDeleteLists"), 1u);
        EXPECT_FALSE(a.View()->Current()); // released again
    }

    // Freeing the bound view unbinds the component. The view tells it before
    // its window (and so its context) goes: the list is deleted.
    a.Render(&p);
    ASSERT_NE(p.CacheList(), 0u);
    {
        orvtest::ScopedGLRecording rec;
        a.View()->Free();
        EXPECT_EQ(p.View(), nullptr);
        EXPECT_EQ(p.CacheList(), 0u);
        EXPECT_EQ(rec.Count("glDeleteLists"), 1u);
    }
    // The next view to render it binds it and compiles a new list.
    b.Render(&p);
    EXPECT_EQ(p.View(), b.View());
    EXPECT_NE(p.CacheList(), 0u);
    orvtest::ScopedGLRecording rec;
    b.Render(&p);
    EXPECT_EQ(rec.Count("glCallList"), 1u);
}

// --- Picking passes never replay a list -------------------------------------------

namespace {

// A lat-long mesh drawn as a primitive object draws it: client arrays, one
// glDrawElements per array (a triangle fan cap as GL_TRIANGLES, then quad
// strips), each array with a picking name of its own in picking passes.
class LatLongMesh : public TOrvObject {
public:
    explicit LatLongMesh(fw::Component* owner) : TOrvObject(owner) {
        const int slices = 12, stacks = 6;
        for (int i = 0; i <= stacks; ++i) {
            const double lat = M_PI * i / stacks;
            for (int j = 0; j < slices; ++j) {
                const double lon = 2 * M_PI * j / slices;
                points.insert(points.end(), {std::sin(lat) * std::cos(lon) * 0.8, std::cos(lat) * 0.8,
                                             std::sin(lat) * std::sin(lon) * 0.8});
            }
        }
        std::vector<GLuint> cap;
        for (int j = 0; j < slices; ++j) cap.insert(cap.end(), {0u, GLuint(slices + j), GLuint(slices + (j + 1) % slices)});
        arrays.push_back({GL_TRIANGLES, cap});
        for (int i = 1; i < stacks - 1; ++i) {
            std::vector<GLuint> strip;
            for (int j = 0; j <= slices; ++j)
                strip.insert(strip.end(), {GLuint(i * slices + j % slices), GLuint((i + 1) * slices + j % slices)});
            arrays.push_back({GL_QUAD_STRIP, strip});
        }
    }
    struct Array {
        GLenum mode;
        std::vector<GLuint> indices;
    };
    std::vector<double> points;
    std::vector<Array> arrays;

    void DoRender(TOrvCustomView* View) override {
        TOrvObject::DoRender(View);
        auto* view = dynamic_cast<TOrvView*>(View);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_DOUBLE, 0, points.data());
        for (size_t i = 0; i < arrays.size(); ++i) {
            const bool named = view && OrvPickNamesActive(View);
            if (named) glPushName(static_cast<GLuint>(view->GetNextID(this, static_cast<int32_t>(i))));
            glDrawElements(arrays[i].mode, static_cast<GLsizei>(arrays[i].indices.size()), GL_UNSIGNED_INT,
                           arrays[i].indices.data());
            if (named) glPopName();
        }
        glDisableClientState(GL_VERTEX_ARRAY);
    }
};

} // namespace

// Replaying the list of this mesh in GL_SELECT crashes llvmpipe: the passes
// must draw it directly, with the names and ids a list replay would give.
TEST(DisplayListCache, PickingPassesDrawCachedComponentsDirectlyWithoutInnerNames) {
    orvtest::SceneFixture scene(48, 48);
    ASSERT_TRUE(scene.Active());
    TOrvView* view = scene.View();
    TOrvNode root(nullptr);
    LatLongMesh mesh(nullptr);
    root.Add(&mesh);
    view->OnRender = [&](TOrvView* v) { root.Render(v); };

    // Not cached: one name for the object, one for each array it draws.
    int ids = 0;
    view->OnNextID = [&](fw::Persistent*, int32_t) { ++ids; };
    TOrvSelectionList hits;
    view->GetSelection(24, 24, &hits);
    ASSERT_GE(hits.Count(), 1);
    EXPECT_EQ(ids, 1 + static_cast<int>(mesh.arrays.size()));
    EXPECT_EQ(hits.GetTopMost()->Count(), 2);

    // Cached, compiled by an ordinary frame: the list holds no names, so the
    // passes hand out only the object's id and the hit names only the object.
    mesh.SetCached(true);
    ASSERT_TRUE(scene.Render(&root));
    ASSERT_NE(mesh.CacheList(), 0u);
    view->OnRender = [&](TOrvView* v) { root.Render(v); };
    ids = 0;
    {
        orvtest::ScopedGLRecording rec;
        view->GetSelection(24, 24, &hits);
        EXPECT_EQ(rec.Count("glCallList"), 0u);
        EXPECT_EQ(rec.Count("glDrawElements"), mesh.arrays.size());
    }
    ASSERT_GE(hits.Count(), 1);
    EXPECT_EQ(ids, 1);
    ASSERT_EQ(hits.GetTopMost()->Count(), 1);
    EXPECT_EQ(hits.GetTopMost()->Names(0), 1u);
    view->OnNextID = nullptr;

    fw::Persistent* obj = nullptr;
    EXPECT_EQ(view->GetObj(24, 24, obj), -1);
    EXPECT_EQ(obj, &mesh);
    EXPECT_EQ(TOrvPickNameSuppression::Depth(), 0);

    // A cached node around it: the same, one level up (nothing inside names).
    mesh.SetCached(false);
    root.SetCached(true);
    ASSERT_TRUE(scene.Render(&root));
    ASSERT_NE(root.CacheList(), 0u);
    view->OnRender = [&](TOrvView* v) { root.Render(v); };
    view->GetSelection(24, 24, &hits);
    ASSERT_GE(hits.Count(), 1);
    EXPECT_EQ(hits.GetTopMost()->Count(), 0);
    EXPECT_EQ(view->GetObj(24, 24, obj), -2);
    EXPECT_EQ(obj, nullptr);

    // Ordinary frames still replay the list.
    orvtest::ScopedGLRecording rec;
    ASSERT_TRUE(scene.Render(&root));
    EXPECT_EQ(rec.Count("glCallList"), 1u);
    EXPECT_EQ(rec.Count("glDrawElements"), 0u);
    view->OnRender = nullptr;
}
