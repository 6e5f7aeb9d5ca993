// View-frustum culling: culled frames give the pictures of unculled ones
// (state left by skipped objects included) while drawing less; picking
// passes, handlers, other classes and cached components are never culled;
// the view's switch turns it off.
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

// Picking passes hand out the same ids, in the same order, with culling on
// or off, also for objects outside the view.
TEST_F(Culling, PickingPassesTraverseEverything) {
    ASSERT_TRUE(scene.Active());
    for (int i = 0; i < 6; ++i) Sphere(root, i * 2 - 5, 0, 0, 0xFFFFFF);
    Sphere(Node(root, 30, 0, 0), 0, 0, 0, 0xFFFFFF);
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
        EXPECT_EQ(names[1].size(), 7u * (1 + 11)); // each sphere and each of its 11 arrays
    }
}

// Outside the view by their boxes, but drawn all the same: with a render-time
// handler (the handler may move them into view), inside a node with one, as
// an application's own class, and cached.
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
        {"cached", [&](TOrvSphere& s, TOrvNode&) { s.SetCached(true); }},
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

// OnTransform moves the sphere into view: the picture shows it with culling.
TEST_F(Culling, AHandlerThatMovesAnObjectIntoViewKeepsItInThePicture) {
    ASSERT_TRUE(scene.Active());
    TOrvSphere* s = Sphere(root, 25, 0, 0, 0xFFFFFF, 0.4);
    s->OnTransform = [](fw::Persistent*) {};
    ExpectSamePictures();
    EXPECT_GT(Picture(true).CountLit(), 100);
}

} // namespace
