// View-frustum culling: culled frames give the pictures of unculled ones
// (state left by skipped objects included) while drawing less; picking
// passes, handlers and other classes are never culled; cached components
// are culled by what their lists draw; the view's switch turns it off.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <functional>
#include <string>
#include <vector>

#include "OrvAttr.h"
#include "OrvLight.h"
#include "OrvMat.h"
#include "OrvObj.h"
#include "OrvShape.h"
#include "scene/detail/Culling.h"
#include "support/SceneFixture.h"

namespace {

using orvtest::GLRecorder;
using orvtest::SceneFixture;

class Culling : public testing::Test {
protected:
    SceneFixture scene{64, 64};
    TOrvNode* root = new TOrvNode(scene.Owner());

    TOrvSphere* Sphere(TOrvNode* Into, double X, double Y, double Z, uint32_t Color, double Radius = 0.15) {
        auto* s = new TOrvSphere(scene.Owner());
        s->SetRadius(Radius);
        s->Transformation()->Translation()->SetAsMathVector({X, Y, Z});
        s->Color()->SetColor(Color);
        Into->Add(s);
        return s;
    }
    TOrvNode* Node(TOrvNode* Into, double X, double Y, double Z) {
        auto* n = new TOrvNode(scene.Owner());
        n->Transformation()->Translation()->SetAsMathVector({X, Y, Z});
        Into->Add(n);
        return n;
    }

    orvtest::Pixels Picture(bool Cull) {
        scene.View()->SetFrustumCulling(Cull);
        scene.OnScene = [&](TOrvView* v) { root->Render(v); };
        return scene.Snapshot();
    }
    // The draws of one window frame.
    size_t Draws(bool Cull) {
        scene.View()->SetFrustumCulling(Cull);
        scene.RecordFrame([&](TOrvView* v) { root->Render(v); });
        return GLRecorder::Count("glDrawElements") + GLRecorder::Count("glCallList");
    }
    void ExpectSamePictures() {
        const orvtest::Pixels off = Picture(false);
        const orvtest::Pixels on = Picture(true);
        EXPECT_GT(off.CountLit(), 0);
        EXPECT_EQ(on.data, off.data);
    }
};

TEST_F(Culling, OnByDefaultAndOnlyInOrdinaryFrames) {
    ASSERT_TRUE(scene.Active());
    EXPECT_TRUE(scene.View()->FrustumCulling());
    EXPECT_TRUE(scene.View()->FrustumCullingActive());
    for (TOrvDrawMode m : {dmSelection, dmPick, dmNothing}) {
        scene.View()->ForceDrawMode(m);
        EXPECT_FALSE(scene.View()->FrustumCullingActive());
    }
    scene.View()->ForceDrawMode(dmBitmap);
    EXPECT_TRUE(scene.View()->FrustumCullingActive());
    scene.View()->ForceDrawMode(dmWindow);
    scene.View()->SetFrustumCulling(false);
    EXPECT_FALSE(scene.View()->FrustumCullingActive());
}

// Lit spheres in and out of view, in nested and moved nodes, a light inside
// a node that lies outside, and objects outside whose material, attributes
// and colour material the objects after them inherit.
TEST_F(Culling, CulledPicturesEqualUnculledOnes) {
    ASSERT_TRUE(scene.Active());
    auto* lit = new TOrvAttributes(scene.Owner());
    lit->SetLighting(true);
    auto* first = Sphere(root, -9, 0, 0, 0x808080); // outside: its attributes switch lighting on
    first->SetAttributes(lit);
    TOrvNode* far = Node(root, 0, 9, 0); // outside, holding the light the rest is lit by
    auto* light = new TOrvLight(scene.Owner());
    far->Add(light);
    Sphere(far, 0, 0, 0, 0xFFFFFF);
    auto* red = new TOrvMaterial(scene.Owner());
    red->ColorDiffuse()->SetColor(0x0000FF);
    red->ColorAmbient()->SetColor(0x000040);
    Sphere(root, 7, 0, 0, 0xFFFFFF)->SetMaterial(red); // outside: the next sphere inherits red
    Sphere(root, -0.3, 0, 0, 0xFFFFFF);
    auto* cm = Sphere(root, 0, -8, 0, 0x00FF00); // outside: leaves green in the diffuse colour
    cm->SetColorAsMaterial(cmDiffuse);
    Sphere(root, 0.3, 0, 0, 0xFFFFFF);
    // A grid, most of it outside; a node moved back into view; a node of
    // plain spheres wholly outside.
    for (int i = -6; i <= 6; ++i)
        for (int j = -6; j <= 6; ++j) Sphere(root, i * 0.5, j * 0.5, -1, 0xFF8040 + 8 * i, 0.1);
    TOrvNode* moved = Node(root, 20, 0, 0);
    TOrvNode* back = Node(moved, -20, 0.4, 0);
    Sphere(back, 0, 0, 0, 0x40FFFF);
    TOrvNode* gone = Node(root, -30, 0, 0);
    for (int i = 0; i < 5; ++i) Sphere(gone, i, 0, 0, 0xFF00FF);
    Sphere(root, 0, 0.4, 0.5, 0xFFFFFF); // the last one: in view, after all of them

    ExpectSamePictures();
    EXPECT_LT(Draws(true), Draws(false) / 2);

    // The camera moved: what was outside comes in, and the other way round.
    scene.Camera()->Transformation()->Translation()->SetAsMathVector({-1.5, 0.5, -3});
    ExpectSamePictures();
}

// A node whose box lies wholly in view passes that on: none of its children
// is tested. A node across the edge has each child tested; the pictures stay
// those of unculled frames.
TEST_F(Culling, ANodeWhollyInViewTestsNoneOfItsChildren) {
    ASSERT_TRUE(scene.Active());
    TOrvNode* near = Node(root, 0, 0, 0);
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) Sphere(near, i * 0.3, j * 0.3, 0, 0xFFFFFF, 0.1);
    TOrvNode* inner = Node(near, 0, 0, 0.3); // wholly inside too, as part of near
    Sphere(inner, 0, 0, 0, 0x00FF00, 0.05);
    TOrvNode* across = Node(root, 0, 0, 0);
    Sphere(across, 0, 0.5, 0, 0xFF0000, 0.1);
    Sphere(across, 9, 0, 0, 0xFF0000, 0.1);
    Sphere(root, -9, 0, 0, 0x0000FF);

    ExpectSamePictures();
    const auto tests = [&] {
        orv::detail::TakeViewTests();
        Picture(true);
        return orv::detail::TakeViewTests();
    };
    // The root, near, across and its two spheres, the sphere outside.
    EXPECT_EQ(tests(), 6);
    // A sphere of near moved outside: near lies across, and its children
    // (nine spheres and inner) are tested, inner's sphere not.
    near->Items(0)->Transformation()->Translation()->SetX(-9);
    ExpectSamePictures();
    EXPECT_EQ(tests(), 16);
}

// Picking passes hand out the same ids, in the same order, with culling on
// or off, also for objects outside the view.
TEST_F(Culling, PickingPassesTraverseEverything) {
    ASSERT_TRUE(scene.Active());
    for (int i = 0; i < 6; ++i) Sphere(root, i * 2 - 5, 0, 0, 0xFFFFFF);
    Sphere(Node(root, 30, 0, 0), 0, 0, 0, 0xFFFFFF);
    // Cached, with their lists compiled: a sphere and a node outside.
    Sphere(root, -30, 0, 0, 0xFFFFFF)->SetCached(true);
    TOrvNode* cached = Node(root, 0, 30, 0);
    Sphere(cached, 0, 0, 0, 0xFFFFFF);
    cached->SetCached(true);
    Picture(false);
    ASSERT_NE(cached->CacheList(), 0u);
    for (TOrvDrawMode m : {dmSelection, dmPick, dmNothing}) {
        SCOPED_TRACE(TOrvDrawModeStr[m]);
        std::vector<std::string> names[2];
        for (bool cull : {false, true}) {
            scene.View()->SetFrustumCulling(cull);
            GLRecorder::Clear();
            scene.OnScene = [&](TOrvView* v) {
                GLRecorder::Start();
                root->Render(v);
                GLRecorder::Stop();
            };
            scene.Pass(m);
            names[cull] = GLRecorder::Texts({"glPushName"});
        }
        EXPECT_EQ(names[1], names[0]);
        // Each sphere and each of its 11 arrays; a cached sphere only its own
        // name, a cached node's children none (their lists hold none).
        EXPECT_EQ(names[1].size(), 7u * (1 + 11) + 1);
    }
}

// Outside the view by their boxes, but drawn all the same: with a render-time
// handler (the handler may move them into view), inside a node with one, and
// as an application's own class.
TEST_F(Culling, WhatTheCPUCannotFollowIsNeverCulled) {
    ASSERT_TRUE(scene.Active());
    class TMySphere : public TOrvSphere {
    public:
        using TOrvSphere::TOrvSphere;
    };
    struct Case {
        const char* name;
        std::function<void(TOrvSphere&, TOrvNode&)> setUp;
    };
    int handled = 0;
    const std::vector<Case> cases = {
        {"OnTransform",
         [&](TOrvSphere& s, TOrvNode&) {
             s.OnTransform = [&](fw::Persistent*) {
                 ++handled;
                 glTranslatef(0.2f, 0, 0); // into view, whatever Transformation says
             };
         }},
        {"OnBeforeRender", [&](TOrvSphere& s, TOrvNode&) { s.OnBeforeRender = [&](TOrvCustomView*) { ++handled; }; }},
        {"OnAfterRender", [&](TOrvSphere& s, TOrvNode&) { s.OnAfterRender = [&](TOrvCustomView*) { ++handled; }; }},
        {"ProjectionEnabled", [&](TOrvSphere& s, TOrvNode&) { s.SetProjectionEnabled(true); }},
        {"node OnRender",
         [&](TOrvSphere&, TOrvNode& n) {
             n.OnRender = [&n](TOrvCustomView* v) { n.RenderItems(v); };
         }},
        {"node OnBeforeRender", [&](TOrvSphere&, TOrvNode& n) { n.OnBeforeRender = [&](TOrvCustomView*) { ++handled; }; }},
        {"node OnTransform",
         [&](TOrvSphere&, TOrvNode& n) { n.OnTransform = [&](fw::Persistent*) { ++handled; }; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root->Clear();
        TOrvNode* n = Node(root, 0, 0, 0);
        TOrvSphere* s = Sphere(n, 25, 0, 0, 0xFFFFFF);
        c.setUp(*s, *n);
        handled = 0;
        Draws(false); // a cached sphere compiles its list here
        const size_t on = Draws(true), off = Draws(false);
        EXPECT_EQ(on, off);
        EXPECT_GT(on, 0u);
    }
    root->Clear();
    auto* mine = new TMySphere(scene.Owner());
    mine->Transformation()->Translation()->SetAsMathVector({25, 0, 0});
    root->Add(mine);
    EXPECT_GT(Draws(true), 0u);
    // The same sphere as the library's class is culled.
    root->Clear();
    Sphere(root, 25, 0, 0, 0xFFFFFF);
    EXPECT_EQ(Draws(true), 0u);
    EXPECT_GT(Draws(false), 0u);
}

// Cached spheres and nodes are culled by the box their lists were compiled
// with, carried through their current transformation: the pictures are those
// of unculled frames (the state that culled lists would leave included),
// before the lists exist, while they replay, after edits their lists do not
// show yet, and after moves (applied outside the lists).
TEST_F(Culling, CachedComponentsAreCulledByWhatTheirListsDraw) {
    ASSERT_TRUE(scene.Active());
    auto* lit = new TOrvAttributes(scene.Owner());
    lit->SetLighting(true);
    auto* light = new TOrvLight(scene.Owner());
    root->Add(light);
    TOrvSphere* first = Sphere(root, -9, 0, 0, 0x808080); // outside: switches lighting on
    first->SetAttributes(lit);
    auto* red = new TOrvMaterial(scene.Owner());
    red->ColorDiffuse()->SetColor(0x0000FF);
    Sphere(root, 7, 0, 0, 0xFFFFFF)->SetMaterial(red); // outside: the next sphere inherits red
    Sphere(root, -0.3, 0, 0, 0xFFFFFF);
    Sphere(root, 0, -8, 0, 0x00FF00)->SetColorAsMaterial(cmDiffuse); // outside: leaves green
    Sphere(root, 0.3, 0, 0, 0xFFFFFF);
    std::vector<TOrvSphere*> grid;
    for (int i = -6; i <= 6; ++i)
        for (int j = -6; j <= 6; ++j) grid.push_back(Sphere(root, i * 0.5, j * 0.5, -1, 0xFF8040 + 8 * i, 0.1));
    TOrvNode* gone = Node(root, -30, 0, 0); // a cached node wholly outside
    for (int i = 0; i < 5; ++i) Sphere(gone, i, 0, 0, 0xFF00FF);
    TOrvNode* part = Node(root, 0, 0.6, 0); // a cached node partly in view
    TOrvSphere* inPart = Sphere(part, 0, 0, 0, 0x40FFFF);
    Sphere(part, 20, 0, 0, 0x40FFFF);
    TOrvNode* moved = Node(root, 0, -0.6, 0); // a cached node whose child is edited by hand
    TOrvSphere* edited = Sphere(moved, 0, 0, 0, 0xFFFF40);
    Sphere(root, 0, 0.4, 0.5, 0xFFFFFF); // the last one: in view, after all of them
    for (int32_t i = 0; i < root->Count(); ++i)
        if (auto* sphere = dynamic_cast<TOrvSphere*>(root->Items(i))) sphere->SetCached(true);
    for (TOrvNode* n : {gone, part, moved}) n->SetCached(true);

    // Culled before any list exists (those skipped compile later), then
    // replaying.
    const orvtest::Pixels culledFirst = Picture(true);
    ExpectSamePictures();
    EXPECT_EQ(Picture(true).data, culledFirst.data);
    EXPECT_NE(first->CacheList(), 0u); // compiled by the unculled frame
    EXPECT_LT(Draws(true), Draws(false) / 2);

    // Edits the lists do not show: positions moved by hand out of view (the
    // old geometry, still in view, is what the lists draw) and a grid
    // sphere's points moved out of view.
    edited->Points()->MovePoints(25, 0, 0);
    edited->InvalidateBounds();
    grid[84]->Points()->MovePoints(0, 30, 0);
    grid[84]->InvalidateBounds();
    ASSERT_GT(grid[84]->GetBounds().Min.Y, 20);
    ASSERT_GT(moved->GetBounds().Min.X, 20);
    const orvtest::Pixels before = Picture(false);
    EXPECT_EQ(before.data, culledFirst.data);
    EXPECT_EQ(Picture(true).data, before.data);
    // Dropped, the lists compile the new geometry (out of view).
    grid[84]->ClearCache();
    moved->ClearCache();
    const orvtest::Pixels after = Picture(false);
    EXPECT_NE(after.data, before.data);
    EXPECT_EQ(Picture(true).data, after.data);

    // Moves: a cached sphere and a cached node carried out of view and
    // back; the other way round for one outside. Culled by the moved box.
    inPart->Transformation()->Translation()->SetX(0.1f); // drops the node's list
    grid[0]->Transformation()->Translation()->SetAsMathVector({40, 0, 0});
    first->Transformation()->Translation()->SetAsMathVector({0, 0, 0.2});
    ExpectSamePictures();
    scene.Camera()->Transformation()->Translation()->SetAsMathVector({-1.5, 0.5, -3});
    ExpectSamePictures();
}

// OnTransform moves the sphere into view: the picture shows it with culling.
TEST_F(Culling, AHandlerThatMovesAnObjectIntoViewKeepsItInThePicture) {
    ASSERT_TRUE(scene.Active());
    TOrvSphere* s = Sphere(root, 25, 0, 0, 0xFFFFFF, 0.4);
    s->OnTransform = [](fw::Persistent*) {};
    ExpectSamePictures();
    EXPECT_GT(Picture(true).CountLit(), 100);
}

} // namespace
