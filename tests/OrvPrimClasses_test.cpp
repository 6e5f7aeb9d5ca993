// Point lists, primitive arrays and texture flags: sizes and growth, the
// bounds of every reader and writer, linked writes (also against the literal
// scan on random clouds), deletion, copying, the index conversions and
// inversions, the texture generators, and the client arrays handed to OpenGL.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "OrvPrimClasses.h"
#include "platform/core/FormStream.h"
#include "support/FormRoundTrip.h"
#include "support/GLRecorder.h"
#include "support/GeometryReference.h"
#include "support/GeometryScene.h"

namespace {

std::vector<int32_t> IndicesOf(const TOrvPrimitiveArray& a) {
    std::vector<int32_t> r;
    for (int32_t k = 0; k < a.Count(); ++k) r.push_back(a.GetIndices(k));
    return r;
}

std::unique_ptr<TOrvPrimitiveArray> MakeArray(int32_t type, std::initializer_list<int32_t> idx) {
    auto a = std::make_unique<TOrvPrimitiveArray>(type);
    for (int32_t v : idx) a->AddIndex(v);
    return a;
}

bool Eq(const TOrvMathVector& a, const TOrvMathVector& b) { return a.X == b.X && a.Y == b.Y && a.Z == b.Z; }

} // namespace

// =============================================================================
// Point list: sizes, growth, bounds
// =============================================================================

TEST(OrvPrimitivePoints, NewListAndGrowthBy12) {
    TOrvPrimitivePoints p;
    EXPECT_EQ(p.DefineArrays().Mask(), 39u);
    EXPECT_EQ(p.RenderArrays().Mask(), 3u);
    EXPECT_EQ(p.Add(1, 2, 3), 0);
    EXPECT_EQ(p.Count(), 1);
    EXPECT_EQ(p.Size(), 12);
    for (int i = 1; i < 13; ++i) EXPECT_EQ(p.Add(i, 0, 0), i);
    EXPECT_EQ(p.Size(), 24);
    EXPECT_TRUE(Eq(p.GetVector(0, 0), {1, 2, 3}));

    // No vertex array: nothing added.
    TOrvPrimitivePoints q;
    q.SetDefineArrays(TOrvArrays{daNormal});
    EXPECT_EQ(q.Add(1, 2, 3), -1);
    EXPECT_EQ(q.Count(), 0);
    EXPECT_EQ(q.Size(), 0);
}

TEST(OrvPrimitivePoints, SetSizeAndSetCount) {
    TOrvPrimitivePoints p;
    p.SetSize(5);
    EXPECT_EQ(p.Size(), 5);
    EXPECT_EQ(p.Count(), 0);
    p.SetCount(3);
    EXPECT_EQ(p.Size(), 3);
    EXPECT_EQ(p.Count(), 3);
    p.SetSize(-1);
    p.SetCount(-4);
    EXPECT_EQ(p.Size(), 3);
    EXPECT_EQ(p.Count(), 3);
    p.SetVector(2, 0, {7, 8, 9});
    p.SetSize(10); // keeps the first entries, new flag bytes are 0
    EXPECT_TRUE(Eq(p.GetVector(2, 0), {7, 8, 9}));
    EXPECT_EQ(p.Flags()[9], 0);
    p.SetSize(2);
    EXPECT_EQ(p.Count(), 2);
    p.SetSize(0); // storage released, array sets kept
    EXPECT_EQ(p.Vertices(), nullptr);
    EXPECT_EQ(p.DefineArrays().Mask(), 39u);
}

// Value readers take 0..Size-1; edge flags and point flags 0..Count-1.
TEST(OrvPrimitivePoints, BoundsOfReadersAndWriters) {
    TOrvPrimitivePoints p;
    p.SetDefineArrays(p.DefineArrays() + TOrvArrays{daColor, daEdgeFlag});
    p.Add(1, 2, 3); // Count 1, Size 12
    p.SetVector(5, 0, {4, 5, 6}); // beyond Count, within Size
    p.SetValues(5, 3, 3, 0.5);
    struct Case {
        int32_t index, component, selector;
        double expected;
    } cases[] = {
        {0, 0, 0, 1}, {0, 2, 0, 3},   {5, 1, 0, 5},  {5, 3, 3, 0.5}, {11, 0, 0, 0}, {12, 0, 0, 0},
        {-1, 0, 0, 0}, {0, 3, 0, 0},  {0, -1, 0, 0}, {0, 4, 3, 0},   {0, 0, 4, 0},  {0, 0, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.GetValues(c.index, c.component, c.selector), c.expected)
            << "GetValues(" << c.index << ", " << c.component << ", " << c.selector << ")";
    EXPECT_TRUE(Eq(p.GetVector(5, 0), {4, 5, 6}));
    EXPECT_TRUE(Eq(p.GetVector(12, 0), {0, 0, 0}));
    EXPECT_TRUE(Eq(p.GetVector(0, 3), {0, 0, 0}));
    p.SetValues(12, 0, 0, 9); // out of range: dropped without a fault
    p.SetVector(-3, 1, {1, 1, 1});

    // Edge flags and point flags: Count is the bound.
    p.SetEdgeFlag(0, 0);
    EXPECT_EQ(p.GetEdgeFlag(0), 0);
    p.SetEdgeFlag(5, 0);
    EXPECT_EQ(p.GetEdgeFlag(5), 255);
    p.SetFlag(0, 1, true);
    EXPECT_TRUE(p.GetFlag(0, 1));
    p.SetFlag(5, 1, true);
    EXPECT_FALSE(p.GetFlag(5, 1));
    EXPECT_FALSE(p.GetFlag(0, 9));
    p.SetFlag(0, 40, true); // no such bit: nothing

    // Without the arrays.
    TOrvPrimitivePoints bare;
    bare.Add(0, 0, 0);
    bare.SetDefineArrays(TOrvArrays{daVertex});
    EXPECT_EQ(bare.GetEdgeFlag(0), 255);
    EXPECT_FALSE(bare.GetFlag(0, 0));
    bare.SetFlag(0, 0, true);
    EXPECT_FALSE(bare.GetFlag(0, 0));
    EXPECT_EQ(bare.GetValues(0, 0, 1), 0);
    bare.SetVector(0, 1, {1, 2, 3}); // dropped
    EXPECT_TRUE(Eq(bare.GetVector(0, 1), {0, 0, 0}));
}

// =============================================================================
// Point list: linked writes
// =============================================================================

struct LinkCase {
    const char* name;
    double dx;           // the second point at (1 + dx, 1, 1)
    bool bit0, bit1;     // linked-position bits of the two points
    bool secondMoves;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkedWrite : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkedWrite, VertexWrittenIntoLinkedPointsAtTheSamePosition) {
    const LinkCase& c = GetParam();
    TOrvPrimitivePoints p;
    p.Add(1, 1, 1);
    p.Add(1 + c.dx, 1, 1);
    p.SetFlag(0, pfLinkedPosition, c.bit0);
    p.SetFlag(1, pfLinkedPosition, c.bit1);
    p.SetVector(0, 0, {5, 5, 5});
    EXPECT_TRUE(Eq(p.GetVector(0, 0), {5, 5, 5}));
    EXPECT_EQ(Eq(p.GetVector(1, 0), {5, 5, 5}), c.secondMoves);
    // One component through SetValues, from the other point.
    p.SetValues(1, 2, 0, -2);
    EXPECT_EQ(p.GetValues(1, 2, 0), -2);
    EXPECT_EQ(p.GetValues(0, 2, 0) == -2, c.secondMoves);
}

INSTANTIATE_TEST_SUITE_P(OrvPrimitivePoints, LinkedWrite,
                         testing::Values(LinkCase{"near_both", 0.0005, true, true, true},
                                         LinkCase{"near_first_only", 0.0005, true, false, false},
                                         LinkCase{"near_second_only", 0.0005, false, true, false},
                                         LinkCase{"apart_both", 0.002, true, true, false},
                                         LinkCase{"just_below_tolerance", 0.00099, true, true, true},
                                         LinkCase{"just_above_tolerance", 0.00101, true, true, false}),
                         [](const testing::TestParamInfo<LinkCase>& i) { return std::string(i.param.name); });

TEST(OrvPrimitivePoints, NormalsFollowTheSharedNormalBitTexturesNeverLink) {
    TOrvPrimitivePoints p;
    for (int i = 0; i < 3; ++i) p.Add(1, 1, 1);
    p.SetFlag(0, pfSharedNormal, true);
    p.SetFlag(1, pfSharedNormal, true);
    p.SetFlag(0, pfLinkedPosition, true);
    p.SetFlag(1, pfLinkedPosition, true); // linked positions do not link normals
    p.SetFlag(2, pfLinkedPosition, true);
    p.SetVector(0, 1, {0, 0, 1});
    EXPECT_TRUE(Eq(p.GetVector(1, 1), {0, 0, 1}));
    EXPECT_TRUE(Eq(p.GetVector(2, 1), {0, 0, 0}));
    p.SetVector(0, 2, {0.5, 0.5, 0});
    p.SetValues(0, 0, 2, 0.25);
    EXPECT_TRUE(Eq(p.GetVector(0, 2), {0.25, 0.5, 0}));
    EXPECT_TRUE(Eq(p.GetVector(1, 2), {0, 0, 0}));
}

// A point beyond Count is written alone, and points beyond Count are never
// written as linked points.
TEST(OrvPrimitivePoints, PointsBeyondCountAreNotLinked) {
    TOrvPrimitivePoints p;
    p.Add(1, 1, 1);
    p.Add(1, 1, 1);
    p.SetFlag(0, pfLinkedPosition, true);
    p.SetFlag(1, pfLinkedPosition, true);
    p.Delete(1, 1); // point 1's slot keeps its data and flags but is no longer in use
    p.SetVector(0, 0, {3, 3, 3});
    EXPECT_TRUE(Eq(p.GetVector(1, 0), {1, 1, 1}));
    p.SetVector(1, 0, {4, 4, 4});
    EXPECT_TRUE(Eq(p.GetVector(0, 0), {3, 3, 3}));
}

// Random clouds with many coincident and near-coincident points: every
// sequence of vertex and normal writes ends bit for bit as the literal scan
// does, also after the positions moved (the grid follows every write).
TEST(OrvPrimitivePoints, LinkedWritesMatchTheLiteralScan) {
    geomtest::THandObj obj(nullptr);
    for (uint32_t seed = 1; seed <= 14; ++seed) {
        obj.ClearAll();
        // The last two: thousands of points over a wide lattice (many buckets).
        if (seed <= 12) georef::FillRandom(obj, seed, 300, 0);
        else georef::FillRandom(obj, seed, 6000, 0, 150);
        georef::Mesh ref = georef::Capture(obj);
        std::mt19937 rng(seed * 7919);
        TOrvPrimitivePoints& p = *obj.Points();
        for (int step = 0; step < 600; ++step) {
            const int32_t i = std::uniform_int_distribution<int32_t>(0, p.Count() - 1)(rng);
            const int32_t j = std::uniform_int_distribution<int32_t>(0, p.Count() - 1)(rng);
            const int32_t sel = step % 3 == 0 ? 1 : 0;
            // Often move a point onto (or next to) another one, so groups merge and split.
            TOrvMathVector v = p.GetVector(j, 0);
            if (step % 5 == 0) v.X += 0.0007;
            if (step % 7 == 0) v = {v.X + 0.01, v.Y, v.Z};
            p.SetVector(i, sel, v);
            georef::SetVector(ref, i, sel, v);
            if (step % 11 == 0) {
                p.LiftPoint(i, 0.0004);
                const TOrvMathVector a = georef::Vertex(ref, i), n = ref.n[i];
                georef::SetVector(ref, i, 0, {a.X + 0.0004 * n.X, a.Y + 0.0004 * n.Y, a.Z + 0.0004 * n.Z});
            }
        }
        std::string why;
        EXPECT_TRUE(georef::Identical(ref, georef::Capture(obj), &why)) << "seed " << seed << ": " << why;
    }
}

TEST(OrvPrimitivePoints, CoincidenceLookups) {
    TOrvPrimitivePoints p;
    p.Add(0, 0, 0);
    p.Add(0.0008, 0, 0);
    p.Add(0.0016, 0, 0); // matches 1, not 0
    p.Add(std::nan(""), 0, 0);
    for (int i = 0; i < 4; ++i) p.SetFlag(i, pfSharedNormal, true);
    EXPECT_EQ(p.FirstCoincident(0, pfSharedNormal), -1);
    EXPECT_EQ(p.FirstCoincident(1, pfSharedNormal), 0);
    EXPECT_EQ(p.FirstCoincident(2, pfSharedNormal), 1);
    EXPECT_EQ(p.FirstCoincident(3, pfSharedNormal), -1);
    EXPECT_EQ(p.FirstCoincident(2, pfLinkedPosition), -1);
    std::vector<int32_t> r;
    p.CoincidentPoints(1, pfSharedNormal, r);
    EXPECT_EQ(r, (std::vector<int32_t>{0, 2}));
    p.CoincidentPoints(99, pfSharedNormal, r);
    EXPECT_TRUE(r.empty());
}

// =============================================================================
// Point list: adding, copying, editing
// =============================================================================

TEST(OrvPrimitivePoints, ItemsGoInAndOut) {
    TOrvPrimitivePoints p;
    p.SetDefineArrays(p.DefineArrays() + TOrvArrays{daColor, daEdgeFlag});
    TOrvPointItem item;
    item.Point()->SetValues(1, 2, 3);
    item.Normal()->SetValues(0, 0, 1);
    item.Texture()->SetValues(0.5f, 0.25f, 0);
    item.Color()->SetColor(0x00FF8000);
    item.Color()->SetAlpha(0.5f);
    item.SetEdgeFlag(false);
    item.SetFlags(0x103); // only the low byte is stored
    EXPECT_EQ(p.Add(&item), 0);
    EXPECT_EQ(p.Add(static_cast<TOrvPointItem*>(nullptr)), -1);
    EXPECT_EQ(p.GetValues(0, 1, 3), 128.0f / 255);
    EXPECT_EQ(p.GetEdgeFlag(0), 0);
    EXPECT_EQ(p.Flags()[0], 3);

    TOrvPointItem back;
    p.GetPoint(0, &back);
    EXPECT_EQ(back.Point()->Y(), 2);
    EXPECT_EQ(back.Texture()->X(), 0.5f);
    EXPECT_EQ(back.Color()->Color(), 0x00FF8000u);
    EXPECT_EQ(back.Color()->Alpha(), 0.5f);
    EXPECT_FALSE(back.EdgeFlag());
    EXPECT_EQ(back.Flags(), 3);

    back.Point()->SetValues(9, 9, 9);
    back.SetEdgeFlag(true);
    p.SetPoint(0, &back);
    EXPECT_TRUE(Eq(p.GetVector(0, 0), {9, 9, 9}));
    EXPECT_EQ(p.GetEdgeFlag(0), 255);
    p.SetPoint(0, nullptr);
    p.GetPoint(20, &back); // out of range: nothing

    // A new item: edge flag on, flags 0; Assign copies nothing of an item.
    TOrvPointItem fresh;
    EXPECT_TRUE(fresh.EdgeFlag());
    EXPECT_EQ(fresh.Flags(), 0);
    fresh.Assign(&item);
    EXPECT_TRUE(fresh.EdgeFlag());
    EXPECT_EQ(fresh.Flags(), 0);
    EXPECT_EQ(fresh.Point()->X(), 0);
}

TEST(OrvPrimitivePoints, AddListOffsetsAndClearsFlags) {
    TOrvPrimitivePoints a, b;
    a.Add(1, 0, 0);
    for (int i = 0; i < 3; ++i) {
        b.Add({double(i), 1, 0}, {0, 0, 1}, {0.5, 0, 0});
        b.SetFlag(i, pfLinkedPosition, true);
    }
    EXPECT_EQ(a.Add(&b), 1);
    EXPECT_EQ(a.Count(), 4);
    EXPECT_TRUE(Eq(a.GetVector(3, 0), {2, 1, 0}));
    EXPECT_TRUE(Eq(a.GetVector(3, 2), {0.5, 0, 0}));
    EXPECT_FALSE(a.GetFlag(3, pfLinkedPosition));
    // The list onto itself.
    EXPECT_EQ(b.Add(&b), 3);
    EXPECT_EQ(b.Count(), 6);
    EXPECT_TRUE(Eq(b.GetVector(5, 0), {2, 1, 0}));
    EXPECT_TRUE(b.GetFlag(2, pfLinkedPosition));
    EXPECT_FALSE(b.GetFlag(5, pfLinkedPosition));
    EXPECT_EQ(b.Add(static_cast<TOrvPrimitivePoints*>(nullptr)), 6);
}

// Assign keeps the points present in front, copies exactly (no narrowing to
// single precision), with flags and edge flags.
TEST(OrvPrimitivePoints, AssignCopiesExactly) {
    TOrvPrimitivePoints src;
    src.SetDefineArrays(src.DefineArrays() + TOrvArrays{daColor, daEdgeFlag});
    src.SetRenderArrays(TOrvArrays{daVertex, daColor});
    src.Add({0.1, 1.0 / 3, 1e-9}, {0, 0, 1}, {0.7, 0, 0});
    src.SetValues(0, 0, 3, 0.3);
    src.SetFlag(0, pfSharedNormal, true);
    src.SetEdgeFlag(0, 0);
    TOrvPrimitivePoints dst;
    dst.Add(5, 5, 5);
    dst.Assign(&src);
    EXPECT_EQ(dst.Count(), 2);
    EXPECT_EQ(dst.Size(), 12);
    EXPECT_EQ(dst.RenderArrays().Mask(), src.RenderArrays().Mask());
    EXPECT_TRUE(Eq(dst.GetVector(0, 0), {5, 5, 5}));
    EXPECT_TRUE(Eq(dst.GetVector(1, 0), {0.1, 1.0 / 3, 1e-9}));
    EXPECT_EQ(dst.GetValues(1, 0, 3), 0.3f);
    EXPECT_TRUE(dst.GetFlag(1, pfSharedNormal));
    EXPECT_EQ(dst.GetEdgeFlag(1), 0);
    TOrvVector other;
    dst.Assign(&other); // another class: nothing
    EXPECT_EQ(dst.Count(), 2);
}

TEST(OrvPrimitivePoints, DeleteLiftScaleMove) {
    TOrvPrimitivePoints p;
    for (int i = 0; i < 5; ++i) {
        p.Add({double(i), 0, 0}, {0, 0, 1}, {0, 0, 0});
        p.SetFlag(i, pfSharedNormal, i % 2 == 1);
    }
    p.Delete(1, 2);
    EXPECT_EQ(p.Count(), 3);
    EXPECT_EQ(p.GetValues(1, 0, 0), 3);
    EXPECT_TRUE(p.GetFlag(1, pfSharedNormal)); // flags move along
    p.Delete(2, 10); // cut to what is there
    EXPECT_EQ(p.Count(), 2);
    p.Delete(3, 1);
    p.Delete(-1, 1);
    p.Delete(0, -1);
    EXPECT_EQ(p.Count(), 2);

    p.LiftPoint(1, 0.5);
    EXPECT_TRUE(Eq(p.GetVector(1, 0), {3, 0, 0.5}));
    p.ScalePoints(2, 1, 4);
    EXPECT_TRUE(Eq(p.GetVector(1, 0), {6, 0, 2}));
    p.MovePoints(1, 1, 1);
    EXPECT_TRUE(Eq(p.GetVector(1, 0), {7, 1, 3}));
    p.SetDefineArrays(TOrvArrays{daVertex, daNormal}); // no texture coordinates: no lift
    p.LiftPoint(1, 1);
    EXPECT_TRUE(Eq(p.GetVector(1, 0), {7, 1, 3}));
}

// DeleteMarked ends exactly where Delete(P, 1) from the last marked point
// down would: kept points in front, and the same values in every slot up to
// Size.
TEST(OrvPrimitivePoints, DeleteMarkedEqualsDeletingOneByOne) {
    std::mt19937 rng(5);
    for (int round = 0; round < 40; ++round) {
        const int n = 1 + round % 23;
        TOrvPrimitivePoints a, b;
        for (TOrvPrimitivePoints* p : {&a, &b}) {
            p->SetDefineArrays(p->DefineArrays() + TOrvArrays{daColor, daEdgeFlag});
            for (int i = 0; i < n; ++i) {
                p->Add({double(i), -double(i), 0.5 * i}, {0, double(i), 0}, {double(i), 0, 0});
                p->SetValues(i, 2, 3, i * 0.125);
                p->SetEdgeFlag(i, static_cast<uint8_t>(i));
                p->SetFlag(i, i % 3, true);
            }
        }
        std::vector<bool> marks(n);
        for (int i = 0; i < n; ++i) marks[i] = std::uniform_int_distribution<int>(0, 2)(rng) == 0;
        for (int i = n - 1; i >= 0; --i)
            if (marks[i]) a.Delete(i, 1);
        b.DeleteMarked(marks);
        ASSERT_EQ(a.Count(), b.Count());
        for (int i = 0; i < a.Size(); ++i)
            for (int s = 0; s < 3; ++s)
                ASSERT_EQ(a.GetVector(i, s).X + 10 * a.GetVector(i, s).Y + 100 * a.GetVector(i, s).Z,
                          b.GetVector(i, s).X + 10 * b.GetVector(i, s).Y + 100 * b.GetVector(i, s).Z)
                    << "round " << round << " slot " << i;
        for (int i = 0; i < a.Size(); ++i) {
            ASSERT_EQ(a.Flags()[i], b.Flags()[i]);
            ASSERT_EQ(a.EdgeFlags()[i], b.EdgeFlags()[i]);
            ASSERT_EQ(a.Colors()[4 * i + 2], b.Colors()[4 * i + 2]);
        }
    }
}

// An array taken out of DefineArrays is neither read, nor written, nor handed
// to OpenGL, even while it stays in RenderArrays.
TEST(OrvPrimitivePoints, UndefinedArraysAreNotMaintained) {
    TOrvPrimitivePoints p;
    p.Add({1, 2, 3}, {0, 0, 1}, {0.5, 0.5, 0});
    p.SetDefineArrays(TOrvArrays{daVertex, daTexture, daFlag});
    EXPECT_EQ(p.Normals(), nullptr);
    EXPECT_TRUE(Eq(p.GetVector(0, 1), {0, 0, 0}));
    for (int i = 0; i < 30; ++i) p.Add(i, 0, 0); // grows past the normal array's old room
    p.SetVector(20, 1, {1, 0, 0});
    EXPECT_TRUE(Eq(p.GetVector(20, 1), {0, 0, 0}));
    p.SetDefineArrays(p.DefineArrays() + TOrvArrays{daNormal}); // room again, the old entry kept
    EXPECT_NE(p.Normals(), nullptr);
    EXPECT_TRUE(Eq(p.GetVector(0, 1), {0, 0, 1}));
}

// =============================================================================
// Primitive arrays
// =============================================================================

TEST(OrvPrimitiveArray, GrowthAndBounds) {
    TOrvPrimitiveArray a(GL_TRIANGLES);
    EXPECT_EQ(a.Type(), GL_TRIANGLES);
    EXPECT_TRUE(a.Enabled());
    EXPECT_EQ(a.Texture(), nullptr);
    EXPECT_FALSE(a.Textured());
    EXPECT_EQ(a.Indices(), nullptr);
    a.AddIndex(7);
    EXPECT_EQ(a.Size(), 12);
    a.SetIndices(5, 42); // beyond Count, within Size
    EXPECT_EQ(a.GetIndices(5), 42);
    EXPECT_EQ(a.GetIndices(1), 0);
    EXPECT_EQ(a.GetIndices(12), 0);
    EXPECT_EQ(a.GetIndices(-1), 0);
    a.SetIndices(12, 1);
    a.SetIndices(-1, 1);
    a.SetCount(3);
    EXPECT_EQ(a.Size(), 3);
    EXPECT_EQ(a.Count(), 3);
    a.SetCount(-1);
    a.SetSize(-1);
    EXPECT_EQ(a.Size(), 3);
    a.SetSize(1);
    EXPECT_EQ(a.Count(), 1);
    a.SetSize(0);
    EXPECT_EQ(a.Indices(), nullptr);
}

TEST(OrvPrimitiveArray, InsertDeleteAdd) {
    struct Case {
        const char* what;
        std::function<void(TOrvPrimitiveArray&)> op;
        std::vector<int32_t> expected;
    } cases[] = {
        {"Insert(1, 9)", [](TOrvPrimitiveArray& a) { a.Insert(1, 9); }, {4, 9, 5, 6}},
        {"Insert(-5, 9)", [](TOrvPrimitiveArray& a) { a.Insert(-5, 9); }, {9, 4, 5, 6}},
        {"Insert(10, 9)", [](TOrvPrimitiveArray& a) { a.Insert(10, 9); }, {4, 5, 6, 9}},
        {"Delete(-1, 2)", [](TOrvPrimitiveArray& a) { a.Delete(-1, 2); }, {5, 6}},
        {"Delete(1, 5)", [](TOrvPrimitiveArray& a) { a.Delete(1, 5); }, {4}},
        {"Delete(3, 1)", [](TOrvPrimitiveArray& a) { a.Delete(3, 1); }, {4, 5, 6}},
        {"Delete(-5, 2)", [](TOrvPrimitiveArray& a) { a.Delete(-5, 2); }, {4, 5, 6}},
        {"Delete(0, 0x7fffffff)", [](TOrvPrimitiveArray& a) { a.Delete(0, 0x7fffffff); }, {}},
        {"Add(self, 10)", [](TOrvPrimitiveArray& a) { a.Add(&a, 10); }, {4, 5, 6, 14, 15, 16}},
        {"Add(quads)", [](TOrvPrimitiveArray& a) {
             auto q = MakeArray(GL_QUADS, {1, 2, 3, 4});
             a.Add(q.get(), 10);
         }, {4, 5, 6}},
        {"Add(null)", [](TOrvPrimitiveArray& a) { a.Add(nullptr, 1); }, {4, 5, 6}},
    };
    for (auto& c : cases) {
        auto a = MakeArray(GL_TRIANGLES, {4, 5, 6});
        c.op(*a);
        EXPECT_EQ(IndicesOf(*a), c.expected) << c.what;
    }
}

TEST(OrvPrimitiveArray, AssignCopiesAllButTextured) {
    auto src = MakeArray(GL_QUAD_STRIP, {1, 2, 3, 4});
    src->SetEnabled(false);
    src->SetTextured(true);
    TOrvPrimitiveArray dst(GL_POINTS);
    dst.Assign(src.get());
    EXPECT_EQ(IndicesOf(dst), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(dst.Size(), src->Size());
    EXPECT_EQ(dst.Type(), GL_QUAD_STRIP);
    EXPECT_FALSE(dst.Enabled());
    EXPECT_FALSE(dst.Textured());
}

struct ConvCase {
    const char* name;
    int32_t type;
    std::vector<int32_t> in;
    int32_t op; // 0 Invert, 1 SwitchToTriangles, 2 SwitchToQuads, else SetType(op - 100)
    int32_t type_after;
    std::vector<int32_t> out;
};

void PrintTo(const ConvCase& c, std::ostream* os) { *os << c.name; }

class Conversion : public testing::TestWithParam<ConvCase> {};

TEST_P(Conversion, Indices) {
    const ConvCase& c = GetParam();
    TOrvPrimitiveArray a(c.type);
    for (int32_t v : c.in) a.AddIndex(v);
    switch (c.op) {
    case 0: a.Invert(); break;
    case 1: a.SwitchToTriangles(); break;
    case 2: a.SwitchToQuads(); break;
    default: a.SetType(c.op - 100); break;
    }
    EXPECT_EQ(a.Type(), c.type_after);
    EXPECT_EQ(IndicesOf(a), c.out);
    EXPECT_LE(a.Count(), a.Size());
}

// A strip of triangles drawn as faces, each with its winding.
std::vector<std::vector<int32_t>> StripFaces(const std::vector<int32_t>& v) {
    std::vector<std::vector<int32_t>> f;
    for (size_t k = 0; k + 2 < v.size(); ++k)
        f.push_back(k % 2 == 0 ? std::vector<int32_t>{v[k], v[k + 1], v[k + 2]}
                               : std::vector<int32_t>{v[k + 1], v[k], v[k + 2]});
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    OrvPrimitiveArray, Conversion,
    testing::Values(
        ConvCase{"invert_triangles", GL_TRIANGLES, {0, 1, 2, 3, 4, 5, 6}, 0, GL_TRIANGLES, {1, 0, 2, 4, 3, 5, 6}},
        ConvCase{"invert_strip_even", GL_TRIANGLE_STRIP, {0, 1, 2, 3}, 0, GL_TRIANGLE_STRIP, {3, 3, 2, 1, 0}},
        ConvCase{"invert_strip_odd", GL_TRIANGLE_STRIP, {0, 1, 2}, 0, GL_TRIANGLE_STRIP, {2, 1, 0}},
        ConvCase{"invert_strip_empty", GL_TRIANGLE_STRIP, {}, 0, GL_TRIANGLE_STRIP, {}},
        ConvCase{"invert_fan", GL_TRIANGLE_FAN, {0, 1, 2, 3}, 0, GL_TRIANGLE_FAN, {0, 3, 2, 1}},
        ConvCase{"invert_quads", GL_QUADS, {0, 1, 2, 3, 4, 5}, 0, GL_QUADS, {0, 3, 2, 1, 4, 5}},
        ConvCase{"invert_quad_strip", GL_QUAD_STRIP, {0, 1, 2, 3, 4}, 0, GL_QUAD_STRIP, {1, 0, 3, 2, 4}},
        ConvCase{"invert_polygon", GL_POLYGON, {0, 1, 2, 3}, 0, GL_POLYGON, {3, 2, 1, 0}},
        ConvCase{"invert_lines", GL_LINES, {0, 1, 2, 3}, 0, GL_LINES, {0, 1, 2, 3}},
        ConvCase{"tri_strip", GL_TRIANGLE_STRIP, {0, 1, 2, 3, 4}, 1, GL_TRIANGLES, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
        ConvCase{"tri_quad_strip_odd", GL_QUAD_STRIP, {0, 1, 2, 3, 4}, 1, GL_TRIANGLES, {0, 1, 2, 2, 1, 3}},
        ConvCase{"tri_quads", GL_QUADS, {0, 1, 2, 3, 4, 5}, 1, GL_TRIANGLES, {0, 1, 3, 1, 2, 3}},
        ConvCase{"tri_fan", GL_TRIANGLE_FAN, {0, 1, 2, 3}, 1, GL_TRIANGLES, {0, 1, 2, 2, 3, 0}},
        ConvCase{"tri_fan_long", GL_TRIANGLE_FAN, {0, 1, 2, 3, 4}, 1, GL_TRIANGLES, {0, 1, 2, 2, 3, 0, 3, 4, 0}},
        ConvCase{"tri_strip_too_short", GL_TRIANGLE_STRIP, {0, 1}, 1, GL_TRIANGLE_STRIP, {0, 1}},
        ConvCase{"tri_polygon", GL_POLYGON, {0, 1, 2}, 1, GL_POLYGON, {0, 1, 2}},
        ConvCase{"quads_quad_strip", GL_QUAD_STRIP, {0, 1, 2, 3, 4, 5}, 2, GL_QUADS, {0, 1, 3, 2, 2, 3, 5, 4}},
        ConvCase{"quads_quad_strip_odd", GL_QUAD_STRIP, {0, 1, 2, 3, 4}, 2, GL_QUADS, {0, 1, 3, 2, 2, 3, 4, 4}},
        // The last triangle of an odd strip becomes a degenerate quad.
        ConvCase{"quads_strip_odd", GL_TRIANGLE_STRIP, {0, 1, 2, 3, 4}, 2, GL_QUADS, {0, 1, 3, 2, 2, 3, 4, 4}},
        ConvCase{"quads_strip_too_short", GL_TRIANGLE_STRIP, {0, 1, 2}, 2, GL_TRIANGLE_STRIP, {0, 1, 2}},
        ConvCase{"settype_points_on_triangles", GL_TRIANGLES, {0, 1, 2}, 100 + GL_POINTS, GL_TRIANGLES, {0, 1, 2}},
        ConvCase{"settype_same", GL_TRIANGLES, {0, 1, 2}, 100 + GL_TRIANGLES, GL_TRIANGLES, {0, 1, 2}},
        ConvCase{"settype_empty", GL_TRIANGLES, {}, 100 + GL_LINES, GL_LINES, {}},
        ConvCase{"settype_loop_to_polygon", GL_LINE_LOOP, {0, 1, 2}, 100 + GL_POLYGON, GL_POLYGON, {0, 1, 2}},
        ConvCase{"settype_strip_to_quad_strip", GL_TRIANGLE_STRIP, {0, 1, 2}, 100 + GL_QUAD_STRIP, GL_QUAD_STRIP,
                 {0, 1, 2}},
        ConvCase{"settype_fan_to_triangles", GL_TRIANGLE_FAN, {0, 1, 2, 3}, 100 + GL_TRIANGLES, GL_TRIANGLES,
                 {0, 1, 2, 2, 3, 0}},
        ConvCase{"settype_strip_to_quads", GL_TRIANGLE_STRIP, {0, 1, 2, 3}, 100 + GL_QUADS, GL_QUADS, {0, 1, 3, 2}},
        ConvCase{"settype_fan_to_quads", GL_TRIANGLE_FAN, {0, 1, 2, 3}, 100 + GL_QUADS, GL_TRIANGLE_FAN,
                 {0, 1, 2, 3}}),
    [](const testing::TestParamInfo<ConvCase>& i) { return std::string(i.param.name); });

// Converting a strip to triangles or quads keeps every face and its winding:
// the triangle strip's faces, by a triangle list of the result.
TEST(OrvPrimitiveArray, ConversionsKeepFacesAndWinding) {
    for (int n = 3; n <= 11; ++n) {
        std::vector<int32_t> v;
        for (int i = 0; i < n; ++i) v.push_back(10 + i);
        const auto faces = StripFaces(v);

        TOrvPrimitiveArray t(GL_TRIANGLE_STRIP);
        for (int32_t i : v) t.AddIndex(i);
        t.SwitchToTriangles();
        std::vector<std::vector<int32_t>> got;
        for (int k = 0; k + 2 < t.Count(); k += 3) got.push_back({t.GetIndices(k), t.GetIndices(k + 1), t.GetIndices(k + 2)});
        EXPECT_EQ(got, faces) << n;

        if (n < 4) continue;
        TOrvPrimitiveArray q(GL_TRIANGLE_STRIP);
        for (int32_t i : v) q.AddIndex(i);
        q.SwitchToQuads();
        ASSERT_EQ(q.Count() % 4, 0) << n;
        // Each quad (a, b, c, d) splits into (a, b, c) and (c, d, a) with the
        // strip's winding; a degenerate quad (c == d) carries one triangle.
        std::vector<std::vector<int32_t>> quadFaces;
        for (int k = 0; k < q.Count(); k += 4) {
            const int32_t a = q.GetIndices(k), b = q.GetIndices(k + 1), c = q.GetIndices(k + 2), d = q.GetIndices(k + 3);
            if (c == d) {
                quadFaces.push_back({a, b, c});
            } else {
                quadFaces.push_back({a, b, d}); // the strip's even triangle
                quadFaces.push_back({d, b, c}); // its odd triangle
            }
        }
        EXPECT_EQ(quadFaces, faces) << n;
    }
}

TEST(OrvPrimitiveArray, IndicesWithinFollowsEveryWrite) {
    auto ap = MakeArray(GL_TRIANGLES, {0, 1, 2});
    TOrvPrimitiveArray& a = *ap;
    EXPECT_TRUE(a.IndicesWithin(3));
    EXPECT_FALSE(a.IndicesWithin(2));
    a.SetIndices(1, 5);
    EXPECT_FALSE(a.IndicesWithin(3));
    a.SetIndices(1, -1);
    EXPECT_FALSE(a.IndicesWithin(1000));
    a.Delete(1, 1);
    EXPECT_TRUE(a.IndicesWithin(3));
    a.Add(&a, 100);
    EXPECT_FALSE(a.IndicesWithin(100));
    EXPECT_TRUE(a.IndicesWithin(103));
    TOrvPrimitiveArray empty(GL_POINTS);
    EXPECT_TRUE(empty.IndicesWithin(0));
}

// =============================================================================
// Texture flags
// =============================================================================

struct GenCase {
    const char* name;
    TOrvTextureMode mode;
    double scaleX, shiftX, scaleY, shiftY;
    TOrvMathVector vertex;
    TOrvMathVector expected;
};

void PrintTo(const GenCase& c, std::ostream* os) { *os << c.name; }

class TextureGenerator : public testing::TestWithParam<GenCase> {};

TEST_P(TextureGenerator, Coordinate) {
    const GenCase& c = GetParam();
    TOrvTextureFlags f;
    f.SetMode(c.mode);
    f.SetScaleX(c.scaleX);
    f.SetShiftX(c.shiftX);
    f.SetScaleY(c.scaleY);
    f.SetShiftY(c.shiftY);
    f.ParamVector()->SetValues(1, 2, 2);
    TOrvMathVector t{-1, -1, -1};
    EXPECT_TRUE(f.Generate(c.vertex, t));
    EXPECT_TRUE(Eq(t, c.expected)) << t.X << " " << t.Y << " " << t.Z;
}

INSTANTIATE_TEST_SUITE_P(
    OrvTextureFlags, TextureGenerator,
    testing::Values(GenCase{"linear_x", txLinearX, 0.5, 0.25, 1, 0, {2, 7, 9}, {1.25, 0, 0}},
                    GenCase{"linear_y", txLinearY, 2, 1, 1, 0, {2, 7, 9}, {15, 0, 0}},
                    GenCase{"linear_z", txLinearZ, 1, -1, 1, 0, {2, 7, 9}, {8, 0, 0}},
                    GenCase{"linear_xy", txLinearXY, 1, 0, 2, 1, {2, 7, 9}, {2, 15, 0}},
                    GenCase{"linear_yz", txLinearYZ, 1, 0, 2, 1, {2, 7, 9}, {7, 19, 0}},
                    GenCase{"linear_zx", txLinearZX, 1, 0, 1, 0, {1, 2, 3}, {3, 1, 0}},
                    GenCase{"sphere_z", txSphereZ, 2, 0.5, 1, 0, {1, 2, 5}, {6.5, 0, 0}}),
    [](const testing::TestParamInfo<GenCase>& i) { return std::string(i.param.name); });

TEST(OrvTextureFlags, ModesOutsideTheEnumerationAreIgnored) {
    TOrvTextureFlags f;
    f.SetMode(txSphereZ);
    f.SetMode(static_cast<TOrvTextureMode>(0xABCDEF));
    f.SetMode(static_cast<TOrvTextureMode>(-1));
    EXPECT_EQ(f.Mode(), txSphereZ);
}

TEST(OrvTextureFlags, StandardGeneratesNothing) {
    TOrvTextureFlags f;
    EXPECT_EQ(f.Mode(), txStandard);
    EXPECT_EQ(f.ScaleX(), 1);
    EXPECT_EQ(f.ScaleY(), 1);
    TOrvMathVector t{7, 7, 7};
    EXPECT_FALSE(f.Generate({1, 2, 3}, t));
    EXPECT_TRUE(Eq(t, {7, 7, 7}));
}

TEST(OrvTextureFlags, ParamVectorIsNeverReplaced) {
    TOrvTextureFlags a, b;
    TOrvVector* own = a.ParamVector();
    a.SetParamVec(nullptr);
    EXPECT_EQ(a.ParamVector(), own);
    b.ParamVector()->SetValues(1, 2, 3);
    b.SetMode(txLinearYZ);
    b.SetShiftX(0.5);
    b.SetScaleY(3);
    a.Assign(&b);
    EXPECT_EQ(a.ParamVector(), own);
    EXPECT_EQ(own->Z(), 3);
    EXPECT_EQ(a.Mode(), txLinearYZ);
    EXPECT_EQ(a.ShiftX(), 0.5);
    EXPECT_EQ(a.ScaleY(), 3);
    TOrvVector v;
    v.SetValues(4, 5, 6);
    a.SetParamVec(&v);
    EXPECT_EQ(own->X(), 4);
    a.Assign(&v); // another class: nothing
    EXPECT_EQ(a.Mode(), txLinearYZ);
}

// A value is written when it differs from a new object's (the shifts from
// 0, the scales from 1), Mode always: a ScaleX of 0 comes back as 0.
TEST(OrvTextureFlags, Streaming) {
    TOrvTextureFlags f;
    f.SetScaleX(0);
    f.SetShiftY(0.5);
    TOrvTextureFlags g;
    const std::string text = orvtest::CopyObjectText(f, g);
    EXPECT_NE(text.find("Mode = txStandard"), std::string::npos) << text;
    EXPECT_NE(text.find("ScaleX = 0"), std::string::npos) << text;
    EXPECT_EQ(text.find("ScaleY"), std::string::npos) << text;
    EXPECT_EQ(text.find("ShiftX"), std::string::npos) << text;
    EXPECT_EQ(g.ScaleX(), 0);
    EXPECT_EQ(g.ScaleY(), 1);
    EXPECT_EQ(g.ShiftX(), 0);
    EXPECT_EQ(g.ShiftY(), 0.5);
    fw::ReadObjectText("Mode = txSphereZ\nParamVector {\n  X = 2\n}\n", g);
    EXPECT_EQ(g.Mode(), txSphereZ);
    EXPECT_EQ(g.ParamVector()->X(), 2);
}

// =============================================================================
// Client arrays
// =============================================================================

class ClientArrays : public testing::Test {
protected:
    geomtest::Scene scene{16, 16};
    // The calls BeforeRender and AfterRender make, drawn in a frame.
    std::vector<std::string> Record(TOrvPrimitivePoints& p) {
        std::vector<std::string> texts;
        scene.OnScene = [&](TOrvView* v) {
            orvtest::ScopedGLRecording rec;
            p.BeforeRender(v);
            p.AfterRender(v);
            texts = rec.Texts();
        };
        scene.Frame();
        scene.OnScene = nullptr;
        return texts;
    }
};

TEST_F(ClientArrays, EnabledInTheGivenOrderAndAllDisabledAfter) {
    ASSERT_TRUE(scene.Active());
    TOrvPrimitivePoints p;
    p.SetDefineArrays(TOrvArrays{daVertex, daNormal, daTexture, daColor, daEdgeFlag, daFlag});
    p.SetRenderArrays(TOrvArrays{daVertex, daNormal, daTexture, daColor, daEdgeFlag, daFlag});
    p.Add(0, 0, 0);
    const std::vector<std::string> after = {
        "glDisableClientState(GL_NORMAL_ARRAY)", "glDisableClientState(GL_TEXTURE_COORD_ARRAY)",
        "glDisableClientState(GL_COLOR_ARRAY)",  "glDisableClientState(GL_EDGE_FLAG_ARRAY)",
        "glDisableClientState(GL_VERTEX_ARRAY)", "glEdgeFlag(GL_TRUE)"};
    std::vector<std::string> all = {"glEnableClientState(GL_NORMAL_ARRAY)",
                                    "glNormalPointer(GL_DOUBLE, 0, ptr)",
                                    "glEnable(GL_TEXTURE_2D)",
                                    "glEnableClientState(GL_TEXTURE_COORD_ARRAY)",
                                    "glTexCoordPointer(3, GL_DOUBLE, 0, ptr)",
                                    "glEnableClientState(GL_COLOR_ARRAY)",
                                    "glColorPointer(4, GL_FLOAT, 0, ptr)",
                                    "glEnableClientState(GL_EDGE_FLAG_ARRAY)",
                                    "glEdgeFlagPointer(0, ptr)",
                                    "glEnableClientState(GL_VERTEX_ARRAY)",
                                    "glVertexPointer(3, GL_DOUBLE, 0, ptr)"};
    all.insert(all.end(), after.begin(), after.end());
    EXPECT_EQ(Record(p), all);

    // The defaults: normals and vertices, texturing switched off.
    TOrvPrimitivePoints d;
    d.Add(0, 0, 0);
    std::vector<std::string> def = {"glEnableClientState(GL_NORMAL_ARRAY)", "glNormalPointer(GL_DOUBLE, 0, ptr)",
                                    "glDisable(GL_TEXTURE_2D)", "glEnableClientState(GL_VERTEX_ARRAY)",
                                    "glVertexPointer(3, GL_DOUBLE, 0, ptr)"};
    def.insert(def.end(), after.begin(), after.end());
    EXPECT_EQ(Record(d), def);
}

// The pointers handed over are the list's own blocks.
TEST_F(ClientArrays, PointersAreTheListsBlocks) {
    ASSERT_TRUE(scene.Active());
    TOrvPrimitivePoints p;
    p.Add(1, 2, 3);
    std::vector<orvtest::GLCall> calls;
    scene.OnScene = [&](TOrvView* v) {
        orvtest::ScopedGLRecording rec;
        p.BeforeRender(v);
        calls = orvtest::GLRecorder::Filter({"glVertexPointer", "glNormalPointer"});
        p.AfterRender(v);
    };
    scene.Frame();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(static_cast<uintptr_t>(calls[0].args.back()), reinterpret_cast<uintptr_t>(p.Normals()));
    EXPECT_EQ(static_cast<uintptr_t>(calls[1].args.back()), reinterpret_cast<uintptr_t>(p.Vertices()));
}

// An array removed from DefineArrays stays in RenderArrays but is not handed
// over (its block is stale and shorter than the list).
TEST_F(ClientArrays, UndefinedArraysAreNeverHandedOver) {
    ASSERT_TRUE(scene.Active());
    TOrvPrimitivePoints p;
    p.Add(0, 0, 0);
    p.SetDefineArrays(TOrvArrays{daVertex, daFlag});
    for (int i = 0; i < 40; ++i) p.Add(i, 0, 0);
    const auto texts = Record(p);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "glEnableClientState(GL_NORMAL_ARRAY)"), 0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "glEnableClientState(GL_VERTEX_ARRAY)"), 1);
    // An empty list hands over nothing.
    TOrvPrimitivePoints empty;
    const auto none = Record(empty);
    EXPECT_EQ(std::count_if(none.begin(), none.end(),
                            [](const std::string& s) { return s.rfind("glEnableClientState", 0) == 0; }),
              0);
}
