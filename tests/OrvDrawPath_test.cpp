// The primitive object's two draw paths: the merged path (the default) draws
// the same pictures as one glDrawElements per array, for every shape and
// primitive type, lit smooth and flat, textured or not, plain and cached; it
// really merges short arrays and leaves long ones alone; and it follows every
// change of the arrays.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OrvGeom.h"
#include "OrvShape.h"
#include "OrvTex.h"
#include "platform/gfx/Bitmap.h"
#include "support/GLRecorder.h"
#include "support/GeometryScene.h"

using geomtest::Pixels;
using geomtest::THandObj;

namespace {

using Make = std::function<TOrvPrimitiveObj*(fw::Component*)>;

template <class T>
Make Shape(std::function<void(T&)> set = nullptr) {
    return [set](fw::Component* owner) {
        auto* s = new T(owner);
        if (set) set(*s);
        return s;
    };
}

// A hand-made object: a fan of six triangles around the centre of a
// hexagon, with colours per point (so flat shading shows which vertex gives
// a face its colour), as one array of Type over the hexagon's points in the
// order each type needs, plus a second array of the same type beside it.
Make Hand(int32_t Type) {
    return [Type](fw::Component* owner) {
        auto* o = new THandObj(owner);
        o->PointsFn = [Type](TOrvPrimitiveObj& s) {
            TOrvPrimitivePoints& p = *s.Points();
            p.SetDefineArrays(p.DefineArrays() + TOrvArrays{daColor});
            p.SetRenderArrays(p.RenderArrays() + TOrvArrays{daColor});
            for (int side = 0; side < 2; ++side) {
                const double cx = side ? 0.45 : -0.45;
                const int32_t b = p.Count();
                for (int k = 0; k < 8; ++k) {
                    // A wavy ring: points 0..7 around (cx, 0), alternately in and out.
                    const double a = k * 0.785398, r = k % 2 ? 0.42 : 0.3;
                    const int32_t i = p.Add({cx + r * std::cos(a), r * std::sin(a), 0.1 * (k % 3)}, {0, 0, 1},
                                            {0.5 + std::cos(a) / 2, 0.5 + std::sin(a) / 2, 0});
                    const double rgb[] = {0.2 + 0.1 * k, 1.0 - 0.12 * k, (k % 3) * 0.45};
                    for (int c = 0; c < 3; ++c) p.SetValues(i, c, 3, rgb[c]);
                    p.SetValues(i, 3, 3, 1.0);
                }
                const int32_t a = s.AddPrimitiveArray(Type);
                std::vector<int32_t> order;
                switch (Type) {
                case GL_TRIANGLES: order = {0, 1, 2, 0, 2, 3, 0, 3, 4, 4, 5, 6, 6, 7, 0}; break;
                case GL_TRIANGLE_STRIP: order = {0, 1, 7, 2, 6, 3, 5, 4}; break;
                case GL_QUAD_STRIP: order = {0, 1, 7, 2, 6, 3, 5, 4}; break;
                case GL_QUADS: order = {0, 1, 2, 3, 4, 5, 6, 7, 0, 3, 4, 7}; break;
                default: order = {0, 1, 2, 3, 4, 5, 6, 7}; break; // fan, polygon
                }
                for (int32_t k : order) s.AddIndex(b + k, a);
            }
            s.CalcNormals();
        };
        return o;
    };
}

// Faces, lines and points in one object, in that order and back again; runs
// of two face arrays and of one.
Make Mixed() {
    return [](fw::Component* owner) {
        auto* o = new THandObj(owner);
        o->PointsFn = [](TOrvPrimitiveObj& s) {
            TOrvPrimitivePoints& p = *s.Points();
            for (int k = 0; k < 12; ++k) p.Add({-0.6 + 0.1 * k, (k % 2) * 0.3 - 0.15, 0}, {0, 0, 1}, {0, 0, 0});
            auto add = [&](int32_t type, std::vector<int32_t> idx) {
                const int32_t a = s.AddPrimitiveArray(type);
                for (int32_t i : idx) s.AddIndex(i, a);
            };
            add(GL_TRIANGLE_STRIP, {0, 1, 2, 3, 4});
            add(GL_TRIANGLE_FAN, {1, 3, 5, 7});
            add(GL_LINE_STRIP, {4, 7, 2, 9});
            add(GL_QUAD_STRIP, {5, 6, 7, 8, 9, 10});
            add(GL_POINTS, {11, 0, 3});
            add(GL_TRIANGLES, {8, 9, 10, 9, 10, 11});
            add(GL_LINES, {0, 11});
        };
        return o;
    };
}

struct Case {
    std::string name;
    Make make;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> Cases() {
    return {
        {"SphereDefault", Shape<TOrvSphere>()},
        {"SphereDemo", Shape<TOrvSphere>([](TOrvSphere& s) {
             s.SetMode(smRegular);
             s.SetStacks(16);
         })},
        {"SphereGlobal32", Shape<TOrvSphere>([](TOrvSphere& s) { s.SetSlices(32); })},
        {"SphereOddStacks", Shape<TOrvSphere>([](TOrvSphere& s) { s.SetStacks(5); })},
        {"SphereGlobal", Shape<TOrvSphere>([](TOrvSphere& s) {
             s.SetMode(smGlobal);
             s.SetStacks(9);
             s.SetSlices(13);
         })},
        {"SphereBig", Shape<TOrvSphere>([](TOrvSphere& s) {
             s.SetMode(smGlobal);
             s.SetStacks(128);
             s.SetSlices(256);
         })},
        {"CylinderClosed", Shape<TOrvCylinder>([](TOrvCylinder& c) { c.SetClosed(true); })},
        {"Cone", Shape<TOrvCylinder>([](TOrvCylinder& c) {
             c.SetTopRadius(0);
             c.SetClosed(true);
             c.SetSlices(7);
         })},
        {"DiscRing", Shape<TOrvDisc>([](TOrvDisc& d) {
             d.SetInnerRadius(0.4);
             d.SetSweepAngle(270);
         })},
        {"Torus", Shape<TOrvTorus>([](TOrvTorus& t) {
             t.SetRadius(0.6);
             t.SetThickness(0.25);
         })},
        {"Box", Shape<TOrvBox>([](TOrvBox& b) {
             b.SetDetail(0, 3);
             b.SetDetail(1, 2);
         })},
        {"Rectangle", Shape<TOrvRectangle>([](TOrvRectangle& r) {
             r.SetDetX(4);
             r.SetDetY(3);
         })},
        {"Triangle", Shape<TOrvTriangle>()},
        {"Line", Shape<TOrvLine>()},
        {"Point", Shape<TOrvPoint>()},
        {"Triangles", Hand(GL_TRIANGLES)},
        {"TriangleStrip", Hand(GL_TRIANGLE_STRIP)},
        {"TriangleFan", Hand(GL_TRIANGLE_FAN)},
        {"Quads", Hand(GL_QUADS)},
        {"QuadStrip", Hand(GL_QUAD_STRIP)},
        {"Polygon", Hand(GL_POLYGON)},
        {"FacesLinesAndPoints", Mixed()},
    };
}

// The largest difference of one channel between two pictures of one size.
int MaxDiff(const Pixels& a, const Pixels& b) {
    if (a.width != b.width || a.height != b.height || a.data.size() != b.data.size()) return 256;
    int d = 0;
    for (size_t i = 0; i < a.data.size(); ++i) d = std::max(d, std::abs(int(a.data[i]) - int(b.data[i])));
    return d;
}

class DrawPathTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scene.Active()) << "no OpenGL context for a headless view";
        bitmap.Fill(0xFFFFFF);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if ((x + y) % 2) bitmap.SetPixel(x, y, 0x2080C0 + 0x10 * uint32_t(x));
        texture = new TOrvTexture(scene.Owner());
        texture->SetBitmap(&bitmap);
    }
    void TearDown() override { OrvSetDefaultDrawPath(dpMerged); }

    // The object turned so that its sides show, lit by one light (colour
    // material, so point and object colours both count) under Shade.
    void Show(TOrvPrimitiveObj* o, GLenum Shade) {
        o->Transformation()->Rotation()->SetValues(35, 25, 10);
        o->Color()->SetColor(0x40C0E0);
        scene.OnScene = [o, Shade](TOrvView* v) {
            const GLfloat pos[] = {0.5f, 1.0f, 2.0f, 0.0f};
            glLightfv(GL_LIGHT0, GL_POSITION, pos);
            glEnable(GL_LIGHTING);
            glEnable(GL_LIGHT0);
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_COLOR_MATERIAL);
            glShadeModel(Shade);
            glPointSize(3);
            o->Render(v);
        };
    }
    // The second of two frames (a cached object replays its list there).
    Pixels Picture() {
        scene.Frame();
        return scene.Snapshot();
    }

    geomtest::Scene scene{96, 96};
    fw::gfx::Bitmap bitmap{8, 8};
    TOrvTexture* texture = nullptr;
};

class DrawPathPictures : public DrawPathTest, public testing::WithParamInterface<Case> {};

TEST_P(DrawPathPictures, MergedEqualsPerArrayWithinOneLevel) {
    for (bool textured : {false, true})
        for (bool cached : {false, true})
            for (GLenum shade : {GLenum(GL_SMOOTH), GLenum(GL_FLAT)}) {
                SCOPED_TRACE(std::string(textured ? "textured" : "untextured") + (cached ? " cached" : " plain") +
                             (shade == GL_FLAT ? " flat" : " smooth"));
                TOrvPrimitiveObj* o = GetParam().make(scene.Owner());
                if (textured) {
                    o->SetTexture(texture);
                    o->SetTextured(true);
                }
                o->SetCached(cached);
                Show(o, shade);
                o->SetDrawPath(dpPerArray);
                const Pixels want = Picture();
                o->SetDrawPath(dpMerged);
                const Pixels got = Picture();
                EXPECT_GE(want.CountLit(8), 9) << "the object should show";
                EXPECT_LE(MaxDiff(want, got), 1);
                o->Free();
            }
}

INSTANTIATE_TEST_SUITE_P(Table, DrawPathPictures, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.name; });

// The draws of one frame of O.
std::vector<std::string> Draws(geomtest::Scene& scene, TOrvPrimitiveObj* O) {
    scene.RecordFrame([O](TOrvView* v) { O->Render(v); });
    std::vector<std::string> r;
    for (const std::string& t : orvtest::GLRecorder::Texts())
        if (t.rfind("glDrawElements", 0) == 0) r.push_back(t);
    return r;
}

// The demonstration's sphere (58 short arrays) is one triangle list; a big
// sphere keeps its long strips as they are; lines between faces split the
// list so that the order of drawing stays, and a face array alone between
// them draws as it is.
TEST_F(DrawPathTest, ShortArraysMergeLongOnesStay) {
    auto* small = new TOrvSphere(scene.Owner());
    small->SetMode(smRegular);
    small->SetStacks(16);
    small->Init();
    ASSERT_EQ(small->GetPrimitiveCount(), 58);
    int32_t triangles = 0; // 8 caps' and 2 x 28 strips' triangles
    for (int32_t i = 0; i < small->GetPrimitiveCount(); ++i) {
        const TOrvPrimitiveArray* a = small->GetPrimitive(i);
        triangles += a->Type() == GL_TRIANGLES ? a->Count() / 3 : a->Count() - 2;
    }
    EXPECT_EQ(Draws(scene, small), (std::vector<std::string>{"glDrawElements(GL_TRIANGLES, " +
                                                             std::to_string(3 * triangles) +
                                                             ", GL_UNSIGNED_INT, ptr)"}));

    auto* big = new TOrvSphere(scene.Owner());
    big->SetMode(smGlobal);
    big->SetStacks(256);
    big->SetSlices(512);
    big->Init();
    const std::vector<std::string> draws = Draws(scene, big);
    ASSERT_EQ(static_cast<int32_t>(draws.size()), big->GetPrimitiveCount());
    for (int32_t i = 0; i < big->GetPrimitiveCount(); ++i) {
        const TOrvPrimitiveArray* a = big->GetPrimitive(i);
        EXPECT_NE(draws[i].find(", " + std::to_string(a->Count()) + ", "), std::string::npos) << draws[i];
    }

    TOrvPrimitiveObj* mixed = Mixed()(scene.Owner());
    EXPECT_EQ(Draws(scene, mixed), (std::vector<std::string>{
                                       "glDrawElements(GL_TRIANGLES, 15, GL_UNSIGNED_INT, ptr)",
                                       "glDrawElements(GL_LINE_STRIP, 4, GL_UNSIGNED_INT, ptr)",
                                       "glDrawElements(GL_QUAD_STRIP, 6, GL_UNSIGNED_INT, ptr)",
                                       "glDrawElements(GL_POINTS, 3, GL_UNSIGNED_INT, ptr)",
                                       "glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, ptr)",
                                       "glDrawElements(GL_LINES, 2, GL_UNSIGNED_INT, ptr)",
                                   }));

    // The limit decides; the per-array path and picking passes draw per array.
    small->SetMergeLimit(0);
    EXPECT_EQ(static_cast<int32_t>(Draws(scene, small).size()), small->GetPrimitiveCount());
    small->SetMergeLimit(48);
    OrvSetDefaultDrawPath(dpPerArray);
    EXPECT_EQ(static_cast<int32_t>(Draws(scene, small).size()), small->GetPrimitiveCount());
    small->SetDrawPath(dpMerged);
    EXPECT_EQ(Draws(scene, small).size(), 1u);
    orvtest::GLRecorder::Clear();
    orvtest::GLRecorder::Start();
    scene.OnScene = [small](TOrvView* v) { small->Render(v); };
    scene.Pass(dmSelection);
    orvtest::GLRecorder::Stop();
    EXPECT_EQ(orvtest::GLRecorder::Count("glDrawElements"), small->GetPrimitiveCount());
    EXPECT_EQ(orvtest::GLRecorder::Count("glPushName"), small->GetPrimitiveCount() + 1);
}

// Between the arrays of one texture state nothing is switched, and after the
// object only the client arrays it used are switched off.
TEST_F(DrawPathTest, NoRedundantStateCalls) {
    auto* s = new TOrvSphere(scene.Owner());
    s->SetMode(smRegular);
    s->SetStacks(16);
    scene.RecordFrame([s](TOrvView* v) { s->Render(v); });
    std::vector<std::string> calls;
    for (const std::string& t : orvtest::GLRecorder::Texts())
        if (t.find("ClientState") != std::string::npos || t.find("TEXTURE_2D") != std::string::npos ||
            t.rfind("glEdgeFlag", 0) == 0)
            calls.push_back(t);
    EXPECT_EQ(calls, (std::vector<std::string>{"glEnableClientState(GL_NORMAL_ARRAY)", "glDisable(GL_TEXTURE_2D)",
                                               "glEnableClientState(GL_VERTEX_ARRAY)",
                                               "glDisableClientState(GL_NORMAL_ARRAY)",
                                               "glDisableClientState(GL_VERTEX_ARRAY)"}));
}

// The merged list follows the arrays: hand edits in place, a rebuild after a
// geometry setter, disabling an array; a cached object shows the change when
// its list is dropped, as the per-array path does.
TEST_F(DrawPathTest, FollowsEveryChangeOfTheArrays) {
    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cached" : "plain");
        auto* s = new TOrvSphere(scene.Owner());
        s->SetCached(cached);
        Show(s, GL_SMOOTH);
        auto both = [&](const char* what) {
            SCOPED_TRACE(what);
            if (cached) s->SetCached(false), s->SetCached(true); // drops the list
            s->SetDrawPath(dpPerArray);
            const Pixels want = Picture();
            s->SetDrawPath(dpMerged);
            const Pixels got = Picture();
            EXPECT_LE(MaxDiff(want, got), 1);
            return got;
        };
        const Pixels before = both("as built");
        for (int32_t i = 1; i < s->GetPrimitiveCount(); ++i) { // every band but the first collapses
            TOrvPrimitiveArray* a = s->GetPrimitive(i);
            for (int32_t k = 0; k + 1 < a->Count(); k += 2) a->SetIndices(k, a->GetIndices(k + 1));
        }
        EXPECT_GT(MaxDiff(before, both("indices edited in place")), 1);
        s->GetPrimitive(1)->SetEnabled(false);
        both("an array disabled");
        s->SetSlices(8);
        both("rebuilt coarser");
        s->Free();
    }
}

// In the line and point polygon modes the split would show its diagonals:
// the per-array path draws there.
TEST_F(DrawPathTest, WireFramesDrawPerArray) {
    auto* b = new TOrvBox(scene.Owner());
    Show(b, GL_SMOOTH);
    auto inner = scene.OnScene;
    scene.OnScene = [inner](TOrvView* v) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        inner(v);
    };
    b->SetDrawPath(dpPerArray);
    const Pixels want = Picture();
    b->SetDrawPath(dpMerged);
    EXPECT_EQ(MaxDiff(want, Picture()), 0);
    scene.RecordFrame([b](TOrvView* v) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        b->Render(v);
    });
    EXPECT_EQ(orvtest::GLRecorder::Count("glDrawElements"), 6);
}

} // namespace
