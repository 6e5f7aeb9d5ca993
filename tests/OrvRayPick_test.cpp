// Ray picking against the selection pass: on random scenes of every shape and
// every primitive type at random transformations (nested, mirrored and
// non-uniformly scaled, indirect, cached, culled, drawn as lines and points,
// disabled, with attributes left for later objects), on the cases that once
// told them apart and on the demonstration's scene, RayPick must answer what
// GetObj answers at every sampled pixel. The one excuse is a tie the
// selection pass itself cannot break: its nearest record shares its ZMin
// with a record of another call, and which one comes first in its buffer
// decides.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "OrvAttr.h"
#include "OrvCam.h"
#include "OrvExchange.h"
#include "OrvGeom.h"
#include "OrvObj.h"
#include "OrvPrimitiveObj.h"
#include "OrvShape.h"
#include "OrvView.h"
#include "support/SceneFixture.h"

namespace {

struct Tally {
    int samples = 0, hits = 0, ties = 0, mismatches = 0;
    int closeCalls = 0; // answered by GetObj
    std::string firstMismatch;
};

// Whether the selection pass at (X, Y) has a proven tie: its top-most record
// and a record of another call with the same ZMin.
bool ProvenTie(TOrvView* View, int X, int Y) {
    TOrvSelectionList list;
    View->GetSelection(X, Y, &list);
    TOrvSelection* top = list.GetTopMost();
    if (!top || top->Count() == 0) return false;
    for (int32_t i = 0; i < list.Count(); ++i) {
        TOrvSelection* s = list.Items(i);
        if (s != top && s->ZMin == top->ZMin && s->Count() > 0 &&
            s->Names(s->Count() - 1) != top->Names(top->Count() - 1))
            return true;
    }
    return false;
}

// Compares RayPick with GetObj at every Step-th pixel of the view.
Tally Compare(orvtest::SceneFixture& scene, TOrvRender* Root, int Step, bool ExpectNoFallback = true) {
    Tally t;
    TOrvView* view = scene.View();
    view->OnRender = [Root](TOrvView* v) { Root->Render(v); };
    for (int y = Step / 2; y < view->ClientHeight(); y += Step)
        for (int x = Step / 2; x < view->ClientWidth(); x += Step) {
            fw::Persistent* obj = nullptr;
            const int32_t num = view->GetObj(x, y, obj);
            TOrvRayHit hit;
            const bool any = view->RayPick(x, y, Root, hit);
            ++t.samples;
            EXPECT_EQ(any, hit.Num != -2);
            if (ExpectNoFallback && hit.Fallback) ++t.closeCalls;
            if (num != -2) ++t.hits;
            if (obj == hit.Obj && num == hit.Num) continue;
            if (ProvenTie(view, x, y)) {
                ++t.ties;
                continue;
            }
            if (++t.mismatches == 1) {
                auto name = [](fw::Persistent* p) {
                    auto* c = dynamic_cast<fw::Component*>(p);
                    return c ? c->Name() + " (" + c->ClassName() + ")" : std::string("none");
                };
                t.firstMismatch = "at (" + std::to_string(x) + ", " + std::to_string(y) + "): GetObj " + name(obj) +
                                  " " + std::to_string(num) + ", RayPick " + name(hit.Obj) + " " +
                                  std::to_string(hit.Num) + " depth " + std::to_string(hit.Depth) + " next " +
                                  std::to_string(hit.NextDepth);
                if (std::getenv("ORVANE_PICK_DEBUG")) {
                    TOrvSelectionList list;
                    view->GetSelection(x, y, &list);
                    for (int32_t i = 0; i < list.Count(); ++i)
                        std::printf("  record %d: ZMin %.9g last name %u\n", i, list.Items(i)->ZMin,
                                    list.Items(i)->Count() ? list.Items(i)->Names(list.Items(i)->Count() - 1) : 0);
                    std::printf("  RayPick depth %.9g next %.9g\n", hit.Depth, hit.NextDepth);
                }
            }
        }
    view->OnRender = nullptr;
    return t;
}

// A primitive object filled by hand with one array of every primitive type
// over a few random points.
TOrvPrimitiveObj* EveryType(fw::Component* Owner, std::mt19937& rng) {
    auto* o = new TOrvPrimitiveObj(Owner);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    for (int i = 0; i < 12; ++i) o->Points()->Add(u(rng), u(rng), u(rng) * 0.3);
    const int32_t types[] = {GL_POINTS,    GL_LINES,          GL_LINE_LOOP,    GL_LINE_STRIP, GL_TRIANGLES,
                             GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUADS,        GL_QUAD_STRIP, GL_POLYGON};
    for (int32_t type : types) {
        const int32_t a = o->AddPrimitiveArray(type);
        const int n = type == GL_QUADS ? 8 : 6;
        for (int k = 0; k < n; ++k) o->AddIndex(int32_t(rng() % 12), a);
    }
    o->SetInitialized(true);
    return o;
}

TOrvPrimitiveObj* MakeShape(int Which, fw::Component* Owner, std::mt19937& rng) {
    switch (Which % 12) {
    case 0: return new TOrvPoint(Owner);
    case 1: {
        auto* l = new TOrvLine(Owner);
        l->SetLength(0.8f);
        return l;
    }
    case 2: return new TOrvTriangle(Owner);
    case 3: {
        auto* r = new TOrvRectangle(Owner);
        r->SetDetX(3);
        r->SetDetY(2);
        return r;
    }
    case 4: {
        auto* s = new TOrvSphere(Owner);
        s->SetRadius(0.4);
        s->SetSlices(12);
        s->SetStacks(6);
        return s;
    }
    case 5: {
        auto* s = new TOrvSphere(Owner);
        s->SetRadius(0.35);
        s->SetStacks(7);
        s->SetMode(smRegular);
        return s;
    }
    case 6: {
        auto* c = new TOrvCylinder(Owner);
        c->SetBaseRadius(0.3);
        c->SetTopRadius(rng() % 2 ? 0.0 : 0.15);
        c->SetHeight(0.7);
        c->SetClosed(true);
        c->SetSlices(9);
        c->SetStacks(2);
        return c;
    }
    case 7: {
        auto* d = new TOrvDisc(Owner);
        d->SetOuterRadius(0.4);
        d->SetInnerRadius(0.1);
        d->SetSweepAngle(270);
        return d;
    }
    case 8: {
        auto* t = new TOrvTorus(Owner);
        t->SetRadius(0.35);
        t->SetThickness(0.1);
        return t;
    }
    case 9: {
        auto* b = new TOrvBox(Owner);
        b->SetWidth(0.6f);
        b->SetHeight(0.4f);
        b->SetDepth(0.5f);
        b->SetDetail(0, 2);
        return b;
    }
    case 10: {
        // A full disc: its centre ring makes triangles of no area.
        auto* d = new TOrvDisc(Owner);
        d->SetOuterRadius(0.45);
        d->SetInnerRadius(0);
        d->SetSlices(10);
        d->SetStacks(2);
        return d;
    }
    default: return EveryType(Owner, rng);
    }
}

void RandomTransform(TOrvRender& R, std::mt19937& rng, double Spread) {
    std::uniform_real_distribution<double> u(-1, 1);
    std::uniform_real_distribution<double> angle(0, 360);
    R.Transformation()->Translation()->SetAsMathVector({u(rng) * Spread, u(rng) * Spread, u(rng) * Spread});
    R.Transformation()->Rotation()->SetAsMathVector({angle(rng), angle(rng), angle(rng)});
    R.Transformation()->Rotation()->SetOrder(static_cast<TOrvRotationOrder>(rng() % 6));
    // Mirrored now and then, and not the same along every axis.
    auto s = [&] { return 0.6 + 0.8 * (u(rng) + 1) / 2; };
    R.Transformation()->Scale()->SetAsMathVector({s() * (rng() % 5 == 0 ? -1 : 1), s(), s()});
    R.Transformation()->SetOrder(static_cast<TOrvTransformationOrder>(rng() % 6));
}

struct RandomScene {
    TOrvNode* root;
    int objects = 0;
};

// Objects of every shape in nested nodes at random transformations; some
// cached, some referenced indirectly from a second place, some disabled;
// attributes that cull front or back faces or draw lines or points.
RandomScene BuildRandomScene(fw::Component* Owner, unsigned Seed) {
    std::mt19937 rng(Seed);
    RandomScene scene;
    scene.root = new TOrvNode(Owner);
    std::vector<TOrvNode*> nodes{scene.root};
    for (int i = 0; i < 3; ++i) {
        auto* n = new TOrvNode(Owner);
        RandomTransform(*n, rng, 0.4);
        n->Transformation()->Scale()->SetAsMathVector({1, 1, 1});
        nodes[rng() % nodes.size()]->Add(n);
        if (rng() % 3 == 0) n->SetCached(true);
        nodes.push_back(n);
    }
    std::vector<TOrvAttributes*> attrs;
    for (int i = 0; i < 4; ++i) {
        auto* a = new TOrvAttributes(Owner);
        a->SetCullFace(static_cast<TOrvCullFace>(i % 3));
        a->SetPolygonMode(i == 3 ? pmLine : rng() % 4 == 0 ? pmPoint : pmFill);
        // Wide points and lines: the selection pass clips them by their
        // centre lines, so their width gives no hits of its own.
        a->SetPointSize(float(1 + 4 * (i % 2)));
        a->SetLineWidth(float(1 + 3 * (i / 2)));
        attrs.push_back(a);
    }
    // Attributes of their own in the render order: what they set holds for
    // the objects after them.
    for (int i = 0; i < 2; ++i) {
        auto* a = new TOrvAttributes(Owner);
        a->SetCullFace(static_cast<TOrvCullFace>(rng() % 3));
        a->SetPolygonMode(static_cast<TOrvPolygonMode>(rng() % 3));
        nodes[rng() % nodes.size()]->Add(a);
    }
    for (int i = 0; i < 22; ++i) {
        TOrvPrimitiveObj* o = MakeShape(int(rng() % 12), Owner, rng);
        o->SetName("obj" + std::to_string(i));
        RandomTransform(*o, rng, 0.9);
        if (rng() % 2) o->SetAttributes(attrs[rng() % attrs.size()]);
        if (rng() % 6 == 0) o->SetCached(true);
        TOrvNode* home = nodes[rng() % nodes.size()];
        home->Add(o);
        if (rng() % 7 == 0) {
            TOrvNode* other = nodes[rng() % nodes.size()];
            if (other != home) other->AddIndirect(o);
        }
        if (rng() % 9 == 0) o->SetEnabled(false);
        // An array switched off now and then.
        if (rng() % 5 == 0) {
            if (!o->Initialized()) o->Init();
            if (TOrvPrimitiveArray* a = o->GetPrimitive(int32_t(rng() % std::max(1, o->GetPrimitiveCount()))))
                a->SetEnabled(false);
        }
        ++scene.objects;
    }
    return scene;
}

// 104 seeded scenes in eight shards (so that ctest runs them side by side),
// every second pixel of a small view, pick regions of 1, 3 and 7 pixels.
class RayPickAgreement : public testing::TestWithParam<int> {};

TEST_P(RayPickAgreement, AnswersWhatGetObjAnswersOnRandomScenes) {
    constexpr int kScenesPerShard = 13;
    Tally total;
    for (int k = 0; k < kScenesPerShard; ++k) {
        const unsigned seed = unsigned(GetParam() * kScenesPerShard + k + 1);
        orvtest::SceneFixture scene(64, 48, seed % 3 == 0 ? orvtest::SceneFixture::Orthographic
                                                         : orvtest::SceneFixture::Perspective);
        ASSERT_TRUE(scene.Active());
        TOrvView* view = scene.View();
        const int region = (int[]){1, 3, 7}[seed % 3];
        view->SetSelectWidth(region);
        view->SetSelectHeight(region);
        TOrvCamera* cam = scene.Camera();
        cam->Transformation()->Translation()->SetZ(-3.5);
        cam->Transformation()->Rotation()->SetAsMathVector({float(seed * 7 % 31) - 15, float(seed * 11 % 31) - 15, 0});
        cam->SetViewNear(1.5f);
        cam->SetViewFar(5.0f);
        if (auto* o = dynamic_cast<TOrvOrthographicCamera*>(cam)) {
            o->SetViewWidth(3);
            o->SetViewHeight(3);
        }
        RandomScene s = BuildRandomScene(scene.Form(), seed);
        // A first frame binds the cached components to the view.
        scene.Render(s.root);
        const Tally t = Compare(scene, s.root, 2);
        EXPECT_EQ(t.mismatches, 0) << "seed " << seed << ": " << t.firstMismatch;
        EXPECT_GT(t.hits, 0) << "seed " << seed << ": the scene should be in view";
        total.samples += t.samples;
        total.hits += t.hits;
        total.ties += t.ties;
        total.mismatches += t.mismatches;
        total.closeCalls += t.closeCalls;
    }
    std::printf("random scenes: %d pixels, %d hits, %d proven ties, %d mismatches, %d fallbacks\n",
                total.samples, total.hits, total.ties, total.mismatches, total.closeCalls);
    EXPECT_GT(total.hits, total.samples / 5);
    // Records too close to call are decided by the driver on just those two
    // arrays, not by a whole selection pass.
    EXPECT_EQ(total.closeCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(Shards, RayPickAgreement, testing::Range(0, 8));

// The cases that once told the two apart.
TEST(RayPick, AFullDiscFacingTheCameraWithFrontFacesCulledIsHitAtItsCentre) {
    // The centre ring's triangles have no area; the driver takes them for
    // back faces, so culling front faces keeps them, and they are hit.
    orvtest::SceneFixture scene(60, 60);
    ASSERT_TRUE(scene.Active());
    scene.View()->SetSelectWidth(3);
    scene.View()->SetSelectHeight(3);
    auto* root = new TOrvNode(scene.Form());
    auto* cull = new TOrvAttributes(scene.Form());
    cull->SetCullFace(cfFront);
    auto* disc = new TOrvDisc(scene.Form());
    disc->SetOuterRadius(0.6);
    disc->SetInnerRadius(0);
    disc->SetAttributes(cull);
    root->Add(disc);
    const Tally t = Compare(scene, root, 1);
    EXPECT_EQ(t.mismatches, 0) << t.firstMismatch;
    EXPECT_GT(t.hits, 0);
    EXPECT_LT(t.hits, 100); // only around the centre
    fw::Persistent* obj = nullptr;
    scene.View()->OnRender = [root](TOrvView* v) { root->Render(v); };
    EXPECT_NE(scene.View()->GetObj(30, 30, obj), -2);
    EXPECT_EQ(obj, disc);
    TOrvRayHit hit;
    EXPECT_TRUE(scene.View()->RayPick(30, 30, root, hit));
    EXPECT_EQ(hit.Obj, disc);
    EXPECT_FALSE(hit.Fallback);
}

TEST(RayPick, ASphereWithFrontFacesCulledAgreesAroundItsFarPole) {
    // Seen from outside with its front faces culled, the sphere shows the
    // inside of its far half, where many strips meet at the pole at nearly
    // one depth.
    orvtest::SceneFixture scene(48, 48);
    ASSERT_TRUE(scene.Active());
    auto* root = new TOrvNode(scene.Form());
    auto* cull = new TOrvAttributes(scene.Form());
    cull->SetCullFace(cfFront);
    auto* ball = new TOrvSphere(scene.Form());
    ball->SetRadius(0.7);
    ball->SetSlices(32);
    ball->SetStacks(16);
    ball->SetAttributes(cull);
    ball->Transformation()->Rotation()->SetAsMathVector({90, 0, 0}); // a pole to the camera and one away
    root->Add(ball);
    Tally all;
    for (int region : {1, 3, 7}) {
        scene.View()->SetSelectWidth(region);
        scene.View()->SetSelectHeight(region);
        const Tally t = Compare(scene, root, 1);
        EXPECT_EQ(t.mismatches, 0) << "region " << region << ": " << t.firstMismatch;
        all.hits += t.hits;
    }
    EXPECT_GT(all.hits, 1000);
}

TEST(RayPick, ATriangleInheritsCullingAndLineModeAndReachesBehindTheEye) {
    // The first object's attributes cull back faces and draw lines; the
    // triangle after it has none of its own and so is drawn with them. One of
    // its corners lies behind the eye: its facing is that of the part in
    // front.
    orvtest::SceneFixture scene(64, 64);
    ASSERT_TRUE(scene.Active());
    scene.View()->SetSelectWidth(3);
    scene.View()->SetSelectHeight(3);
    auto* root = new TOrvNode(scene.Form());
    auto* attr = new TOrvAttributes(scene.Form());
    attr->SetCullFace(cfBack);
    attr->SetPolygonMode(pmLine);
    auto* first = new TOrvPoint(scene.Form());
    first->SetAttributes(attr);
    first->Transformation()->Translation()->SetAsMathVector({5, 5, 0}); // out of view
    root->Add(first);
    auto* tri = new TOrvPrimitiveObj(scene.Form());
    int hits[2] = {0, 0};
    for (int flip = 0; flip < 2; ++flip) {
        tri->ClearAll();
        tri->Points()->Add(-0.3, -0.25, 1.0);
        tri->Points()->Add(0.3, -0.25, 1.0);
        tri->Points()->Add(0.05, 0.2, 3.5); // 1.5 behind the eye at z = 2
        const int32_t a = tri->AddPrimitiveArray(GL_TRIANGLES);
        for (int32_t k : {0, flip ? 2 : 1, flip ? 1 : 2}) tri->AddIndex(k, a);
        tri->SetInitialized(true);
        tri->InvalidateBounds();
        if (flip == 0) root->Add(tri);
        const Tally t = Compare(scene, root, 1);
        EXPECT_EQ(t.mismatches, 0) << "winding " << flip << ": " << t.firstMismatch;
        hits[flip] = t.hits;
    }
    // One winding faces the camera in front of the eye (its edges are hit),
    // the other is culled.
    EXPECT_EQ(std::min(hits[0], hits[1]), 0);
    EXPECT_GT(std::max(hits[0], hits[1]), 20);
}

TEST(RayPick, AnswersWhatGetObjAnswersOnTheDemonstrationsScene) {
    // The demonstration's view and camera (demo/Form1.form) over its document.
    orvtest::SceneFixture scene(486, 476);
    ASSERT_TRUE(scene.Active());
    TOrvView* view = scene.View();
    view->SetSelectWidth(1);
    view->SetSelectHeight(1);
    auto* cam = static_cast<TOrvPerspectiveCamera*>(scene.Camera());
    cam->SetViewNear(2);
    cam->SetViewFar(6.01f);
    cam->Transformation()->Translation()->SetZ(-4);
    auto* root = new TOrvNode(scene.Form());
    TOrvExchange x(nullptr);
    x.FileName = std::string(ORVANE_SOURCE_DIR) + "/tests/data/scenes/demo.xml";
    x.LoadfromFile(root);
    ASSERT_EQ(root->Count(), 5);
    // The ball culls its back faces as the demonstration's attributes do.
    auto* ballAttr = new TOrvAttributes(scene.Form());
    ballAttr->SetCullFace(cfBack);
    static_cast<TOrvObject*>(root->Items(4))->SetAttributes(ballAttr);

    const Tally t = Compare(scene, root, 13);
    EXPECT_EQ(t.mismatches, 0) << t.firstMismatch;
    EXPECT_GT(t.hits, t.samples / 2);
    std::printf("demonstration: %d pixels, %d hits, %d ties, %d mismatches\n", t.samples, t.hits, t.ties,
                t.mismatches);
}

TEST(RayPick, TheHitPointLiesInThePickRegionAtTheHitsDepth) {
    orvtest::SceneFixture scene(80, 80);
    ASSERT_TRUE(scene.Active());
    TOrvView* view = scene.View();
    view->SetSelectWidth(1);
    view->SetSelectHeight(1);
    auto* root = new TOrvNode(scene.Form());
    auto* ball = new TOrvSphere(scene.Form());
    ball->SetRadius(0.5);
    ball->SetSlices(24);
    ball->SetStacks(12);
    ball->Transformation()->Translation()->SetAsMathVector({0.2, -0.1, 0.3});
    root->Add(ball);
    root->Transformation()->Rotation()->SetY(30);
    int checked = 0;
    scene.Render([&](TOrvView* v) {
        for (int y = 20; y < 60; y += 5)
            for (int x = 20; x < 60; x += 5) {
                TOrvRayHit hit;
                if (!view->RayPick(x, y, root, hit)) continue;
                EXPECT_EQ(hit.Obj, ball);
                const TOrvMathVector w = v->WinFrom3D(hit.Point);
                // The point comes out of the single-precision clipper.
                EXPECT_NEAR(w.X, x, 0.5 + 1e-5);
                EXPECT_NEAR(w.Y, y, 0.5 + 1e-5);
                EXPECT_NEAR(w.Z, hit.Depth, 1e-6);
                ++checked;
            }
    });
    EXPECT_GT(checked, 20);
    // Outside everything: nothing, as GetObj says.
    TOrvRayHit none;
    EXPECT_FALSE(view->RayPick(1, 1, root, none));
    EXPECT_EQ(none.Num, -2);
    EXPECT_EQ(none.Obj, nullptr);
    EXPECT_FALSE(none.Fallback);
}

TEST(RayPick, DrawingTheCpuCannotFollowFallsBackToTheSelectionPass) {
    orvtest::SceneFixture scene(60, 60);
    ASSERT_TRUE(scene.Active());
    auto* root = new TOrvNode(scene.Form());
    auto* box = new TOrvBox(scene.Form());
    box->Transformation()->Translation()->SetAsMathVector({0, -0.5, -0.5});
    root->Add(box);
    struct Case {
        const char* what;
        std::function<void()> set, unset;
    };
    const Case cases[] = {
        {"an OnRender handler",
         [&] { root->OnRender = [root](TOrvCustomView* v) { root->RenderItems(v); }; },
         [&] { root->OnRender = nullptr; }},
        {"OnBeforeRender", [&] { box->OnBeforeRender = [](TOrvCustomView*) {}; },
         [&] { box->OnBeforeRender = nullptr; }},
        {"OnTransform", [&] { box->OnTransform = [box](fw::Persistent*) { box->Transformation()->Execute(); }; },
         [&] { box->OnTransform = nullptr; }},
    };
    for (const Case& c : cases) {
        c.set();
        const Tally t = Compare(scene, root, 10, false);
        EXPECT_EQ(t.mismatches + t.ties, 0) << c.what;
        EXPECT_GT(t.hits, 0) << c.what;
        TOrvRayHit hit;
        scene.View()->OnRender = [root](TOrvView* v) { root->Render(v); };
        scene.View()->RayPick(30, 30, root, hit);
        EXPECT_TRUE(hit.Fallback) << c.what;
        EXPECT_EQ(hit.Obj, box) << c.what;
        c.unset();
        scene.View()->RayPick(30, 30, root, hit);
        EXPECT_FALSE(hit.Fallback) << c.what;
        EXPECT_EQ(hit.Obj, box) << c.what;
    }
}

} // namespace
