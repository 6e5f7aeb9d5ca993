// The flat shapes: their points, arrays and texture coordinates, the setters'
// rules, assignment, registration and streaming. Winding and normals of every
// shape are checked together in OrvShape_test.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

#include "OrvGeom.h"
#include "OrvObj.h"
#include "platform/core/Component.h"
#include "platform/core/FormStream.h"
#include "platform/core/Text.h"
#include "support/FormRoundTrip.h"
#include "support/SceneFixture.h"

namespace {

struct Pt {
    TOrvMathVector v, n, t;
    bool shared = false, linked = false;
};

// Builds Obj and answers its points.
std::vector<Pt> Points(TOrvPrimitiveObj& obj) {
    obj.Init();
    const TOrvPrimitivePoints& p = *obj.Points();
    std::vector<Pt> r;
    for (int32_t i = 0; i < p.Count(); ++i)
        r.push_back({p.GetVector(i, 0), p.GetVector(i, 1), p.GetVector(i, 2), p.GetFlag(i, pfSharedNormal),
                     p.GetFlag(i, pfLinkedPosition)});
    return r;
}

std::vector<int32_t> Indices(const TOrvPrimitiveObj& obj, int32_t a) {
    std::vector<int32_t> r;
    const TOrvPrimitiveArray* pa = obj.GetPrimitive(a);
    for (int32_t k = 0; pa && k < pa->Count(); ++k) r.push_back(pa->GetIndices(k));
    return r;
}

::testing::AssertionResult Is(const TOrvMathVector& a, double x, double y, double z) {
    if (std::abs(a.X - x) < 1e-9 && std::abs(a.Y - y) < 1e-9 && std::abs(a.Z - z) < 1e-9)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.X << ", " << a.Y << ", " << a.Z << ") is not (" << x << ", " << y
                                         << ", " << z << ")";
}

// No flat shape flags a point or changes the defined arrays.
void ExpectNoFlags(TOrvPrimitiveObj& obj, const std::vector<Pt>& pts) {
    EXPECT_EQ(obj.Points()->DefineArrays(), (TOrvArrays{daVertex, daNormal, daTexture, daFlag}));
    for (const Pt& p : pts) EXPECT_FALSE(p.shared || p.linked);
}

} // namespace

// =============================================================================
// Points and arrays
// =============================================================================

TEST(FlatShapes, PointIsOneVertexInOnePointsArray) {
    TOrvPoint point(nullptr);
    const auto pts = Points(point);
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_TRUE(Is(pts[0].v, 0, 0, 0));
    EXPECT_TRUE(Is(pts[0].n, 0, 0, 1));
    ASSERT_EQ(point.GetPrimitiveCount(), 1);
    EXPECT_EQ(point.GetPrimitive(0)->Type(), GL_POINTS);
    EXPECT_EQ(Indices(point, 0), (std::vector<int32_t>{0}));
    ExpectNoFlags(point, pts);
}

TEST(FlatShapes, LineRunsAlongZWithFixedTextureCoordinates) {
    TOrvLine line(nullptr);
    line.SetLength(3);
    line.TextureFlags()->SetScaleX(2);
    line.TextureFlags()->SetShiftY(0.5);
    const auto pts = Points(line);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_TRUE(Is(pts[0].v, 0, 0, 0));
    EXPECT_TRUE(Is(pts[1].v, 0, 0, 3));
    EXPECT_TRUE(Is(pts[1].n, 0, 0, 1));
    EXPECT_TRUE(Is(pts[0].t, 0, 0, 0));
    EXPECT_TRUE(Is(pts[1].t, 0, 1, 0));
    ASSERT_EQ(line.GetPrimitiveCount(), 1);
    EXPECT_EQ(line.GetPrimitive(0)->Type(), GL_LINES);
    EXPECT_EQ(Indices(line, 0), (std::vector<int32_t>{0, 1}));
    ExpectNoFlags(line, pts);
}

TEST(FlatShapes, TriangleCornersAndTheirTextureCoordinates) {
    TOrvTriangle tri(nullptr);
    auto pts = Points(tri);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_TRUE(Is(pts[0].v, 0, 0, 0));
    EXPECT_TRUE(Is(pts[1].v, -0.5, 0, 1));
    EXPECT_TRUE(Is(pts[2].v, 0.5, 0, 1));
    EXPECT_TRUE(Is(pts[0].t, 0.5, 1, 0));
    EXPECT_TRUE(Is(pts[1].t, 0, 0, 0));
    EXPECT_TRUE(Is(pts[2].t, 1, 0, 0));
    for (const Pt& p : pts) EXPECT_TRUE(Is(p.n, 0, 1, 0));
    EXPECT_EQ(tri.GetPrimitive(0)->Type(), GL_TRIANGLES);
    EXPECT_EQ(Indices(tri, 0), (std::vector<int32_t>{0, 1, 2}));
    ExpectNoFlags(tri, pts);

    // Scales and shifts: u * Scale + Shift.
    tri.SetBase(4);
    tri.SetHeight(2);
    tri.TextureFlags()->SetScaleX(2);
    tri.TextureFlags()->SetScaleY(3);
    tri.TextureFlags()->SetShiftX(0.5);
    tri.TextureFlags()->SetShiftY(0.25);
    pts = Points(tri);
    EXPECT_TRUE(Is(pts[1].v, -2, 0, 2));
    EXPECT_TRUE(Is(pts[0].t, 1.5, 3.25, 0));
    EXPECT_TRUE(Is(pts[1].t, 0.5, 0.25, 0));
    EXPECT_TRUE(Is(pts[2].t, 2.5, 0.25, 0));
}

TEST(FlatShapes, DefaultRectangleLiteral) {
    TOrvRectangle rect(nullptr);
    const auto pts = Points(rect);
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_TRUE(Is(pts[0].v, -0.5, 0, 1));
    EXPECT_TRUE(Is(pts[1].v, 0.5, 0, 1));
    EXPECT_TRUE(Is(pts[2].v, -0.5, 0, 0));
    EXPECT_TRUE(Is(pts[3].v, 0.5, 0, 0));
    EXPECT_TRUE(Is(pts[0].t, 0, 0, 0));
    EXPECT_TRUE(Is(pts[1].t, 1, 0, 0));
    EXPECT_TRUE(Is(pts[2].t, 0, 1, 0));
    EXPECT_TRUE(Is(pts[3].t, 1, 1, 0));
    for (const Pt& p : pts) EXPECT_TRUE(Is(p.n, 0, 1, 0));
    ASSERT_EQ(rect.GetPrimitiveCount(), 1);
    EXPECT_EQ(rect.GetPrimitive(0)->Type(), GL_QUAD_STRIP);
    EXPECT_EQ(Indices(rect, 0), (std::vector<int32_t>{2, 0, 3, 1}));
    ExpectNoFlags(rect, pts);
}

TEST(FlatShapes, RectangleGridRowsFromTheFarEdge) {
    TOrvRectangle rect(nullptr);
    rect.SetWidth(2);
    rect.SetHeight(2);
    rect.SetDetX(10);
    rect.SetDetY(10);
    const auto pts = Points(rect);
    ASSERT_EQ(pts.size(), 121u);
    // Row j, column c is point 11 j + c, at Z = 2 - j / 5.
    EXPECT_TRUE(Is(pts[0].v, -1, 0, 2));
    EXPECT_TRUE(Is(pts[11 * 3 + 4].v, -0.2, 0, 1.4));
    EXPECT_TRUE(Is(pts[120].v, 1, 0, 0));
    ASSERT_EQ(rect.GetPrimitiveCount(), 10);
    for (int32_t a = 0; a < 10; ++a) {
        const auto idx = Indices(rect, a);
        ASSERT_EQ(idx.size(), 22u);
        EXPECT_EQ(idx[0], (a + 1) * 11);
        EXPECT_EQ(idx[1], a * 11);
        EXPECT_EQ(idx[21], a * 11 + 10);
    }
}

TEST(FlatShapes, RectangleTextureScalesAndShifts) {
    TOrvRectangle rect(nullptr);
    rect.SetDetX(4);
    rect.SetDetY(3);
    rect.TextureFlags()->SetScaleX(2);
    rect.TextureFlags()->SetScaleY(2);
    rect.TextureFlags()->SetShiftX(0.5);
    rect.TextureFlags()->SetShiftY(0.5);
    const auto pts = Points(rect);
    EXPECT_TRUE(Is(pts[0].t, 0.5, 0.5, 0));
    EXPECT_TRUE(Is(pts[4].t, 2.5, 0.5, 0));
    EXPECT_TRUE(Is(pts.back().t, 2.5, 2.5, 0));
}

TEST(FlatShapes, NegativeSizesMirrorPointsButNotNormals) {
    TOrvRectangle rect(nullptr);
    rect.SetWidth(-2);
    rect.SetHeight(-1);
    const auto pts = Points(rect);
    EXPECT_TRUE(Is(pts[0].v, 1, 0, -1));
    EXPECT_TRUE(Is(pts[0].n, 0, 1, 0));
    EXPECT_EQ(Indices(rect, 0), (std::vector<int32_t>{2, 0, 3, 1}));
}

// =============================================================================
// Setters
// =============================================================================

TEST(FlatShapeSetters, DetailBelowOneChangesNothingAndStaysBuilt) {
    TOrvRectangle rect(nullptr);
    int changes = 0;
    rect.OnChange = [&](fw::Persistent*) { ++changes; };
    rect.Init();
    rect.SetDetX(0);
    rect.SetDetY(-2);
    EXPECT_EQ(rect.DetailX(), 1);
    EXPECT_EQ(rect.DetailY(), 1);
    EXPECT_TRUE(rect.Initialized());
    rect.SetDetX(3);
    EXPECT_EQ(rect.DetailX(), 3);
    EXPECT_FALSE(rect.Initialized());
    EXPECT_EQ(rect.Points()->Count(), 4); // rebuilt only when drawn
    EXPECT_EQ(changes, 0);

    // The next drawing builds four columns.
    orvtest::SceneFixture scene(16, 16);
    ASSERT_TRUE(scene.Active());
    ASSERT_TRUE(scene.Render(&rect));
    EXPECT_TRUE(rect.Initialized());
    EXPECT_EQ(rect.Points()->Count(), 8);
    EXPECT_EQ(changes, 0);
}

TEST(FlatShapeSetters, SizesTakeAnyValueAndMarkStaleWithoutChanged) {
    TOrvLine line(nullptr);
    TOrvTriangle tri(nullptr);
    TOrvRectangle rect(nullptr);
    int changes = 0;
    for (TOrvPrimitiveObj* o : {static_cast<TOrvPrimitiveObj*>(&line), static_cast<TOrvPrimitiveObj*>(&tri),
                                static_cast<TOrvPrimitiveObj*>(&rect)}) {
        o->OnChange = [&](fw::Persistent*) { ++changes; };
        o->Init();
    }
    line.SetLength(-4);
    tri.SetHeight(0);
    rect.SetWidth(-1);
    EXPECT_EQ(line.Length(), -4.0f);
    EXPECT_EQ(tri.Height(), 0.0f);
    EXPECT_EQ(rect.Width(), -1.0f);
    EXPECT_FALSE(line.Initialized());
    EXPECT_FALSE(tri.Initialized());
    EXPECT_FALSE(rect.Initialized());
    EXPECT_EQ(changes, 0);
}

// =============================================================================
// Assignment
// =============================================================================

TEST(FlatShapeAssign, SameClassCopiesFieldsThenThePrimitiveObject) {
    TOrvRectangle a(nullptr), b(nullptr);
    a.SetWidth(3);
    a.SetDetX(5);
    a.SetDetY(2);
    a.Color()->SetColor(0x123456);
    a.TextureFlags()->SetScaleX(4);
    b.Assign(&a);
    EXPECT_EQ(b.Width(), 3.0f);
    EXPECT_EQ(b.DetailX(), 5);
    EXPECT_EQ(b.DetailY(), 2);
    EXPECT_EQ(b.Color()->Color(), 0x123456u);
    EXPECT_EQ(b.TextureFlags()->ScaleX(), 4.0);

    TOrvTriangle t(nullptr);
    t.SetBase(7);
    t.Assign(&a); // another class: only what the primitive object copies
    EXPECT_EQ(t.Base(), 7.0f);
    EXPECT_EQ(t.Color()->Color(), 0x123456u);

    TOrvLine l1(nullptr), l2(nullptr);
    l1.SetLength(0.5);
    l2.Assign(&l1);
    EXPECT_EQ(l2.Length(), 0.5f);
}

// =============================================================================
// Registration and streaming
// =============================================================================

TEST(FlatShapeRegistry, RegisteredInTheOrderPointLineTriangleRectangle) {
    fw::StringList list;
    GetRenderClassList(list);
    std::vector<std::string> ours;
    for (int i = 0; i < list.Count(); ++i) {
        const std::string& n = list.Strings(i);
        if (n == "TOrvPoint" || n == "TOrvLine" || n == "TOrvTriangle" || n == "TOrvRectangle") ours.push_back(n);
    }
    EXPECT_EQ(ours, (std::vector<std::string>{"TOrvPoint", "TOrvLine", "TOrvTriangle", "TOrvRectangle"}));
    EXPECT_EQ(GetRenderClass("torvrectangle"), &TOrvRectangle::StaticClass());
    EXPECT_EQ(fw::FindClass("TOrvLine"), &TOrvLine::StaticClass());
}

// Details are always written; a zero size appears as a defined entry; all
// read back through the setters.
TEST(FlatShapeStreaming, RoundTrip) {
    orvtest::FormHolder a(nullptr);
    a.SetName("Form1");
    auto* rect = new TOrvRectangle(&a);
    rect->SetName("Rect1");
    rect->SetHeight(0);
    auto* line = new TOrvLine(&a);
    line->SetName("Line1");
    line->SetLength(0);
    auto* tri = new TOrvTriangle(&a);
    tri->SetName("Tri1");
    tri->SetBase(2.5);
    auto* point = new TOrvPoint(&a);
    point->SetName("Point1");
    orvtest::FormCopy<orvtest::FormHolder> b(a);
    const std::string& text = b.text;
    EXPECT_NE(text.find("DetailX = 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Length = 0"), std::string::npos) << text;
    EXPECT_LT(text.find("Width = 1"), text.find("Height = 0")) << text;

    auto* rect2 = b.Find<TOrvRectangle>("Rect1");
    auto* line2 = b.Find<TOrvLine>("Line1");
    auto* tri2 = b.Find<TOrvTriangle>("Tri1");
    ASSERT_TRUE(rect2 && line2 && tri2 && b.Find<TOrvPoint>("Point1"));
    EXPECT_EQ(rect2->Height(), 0.0f);
    EXPECT_EQ(rect2->DetailX(), 1);
    EXPECT_EQ(line2->Length(), 0.0f);
    EXPECT_EQ(tri2->Base(), 2.5f);
    EXPECT_EQ(b.Rewritten(), text);
}

// A stream holding a detail below 1 leaves the default.
TEST(FlatShapeStreaming, DetailBelowOneIsIgnoredWhenRead) {
    orvtest::FormHolder form(nullptr);
    fw::ReadComponentText("object Form1 : FormHolder {\n  object R : TOrvRectangle {\n    DetailX = 0\n"
                          "    DetailY = 4\n  }\n}\n",
                          form);
    auto* rect = dynamic_cast<TOrvRectangle*>(form.FindComponent("R"));
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->DetailX(), 1);
    EXPECT_EQ(rect->DetailY(), 4);
}
