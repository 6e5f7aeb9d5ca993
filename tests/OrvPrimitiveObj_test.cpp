// The primitive object: lazy building, primitive arrays, normals (also against
// the literal scan on random meshes), point removal, merging, texture
// coordinates, copying, and drawing: client arrays, one glDrawElements per
// enabled array, one picking name per array, pixels and GetObj.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "OrvPrimitiveObj.h"
#include "platform/core/FormStream.h"
#include "support/FormRoundTrip.h"
#include "support/GLRecorder.h"
#include "support/GeometryReference.h"
#include "support/GeometryScene.h"

using geomtest::THandObj;

namespace {

bool Eq(const TOrvMathVector& a, const TOrvMathVector& b) { return a.X == b.X && a.Y == b.Y && a.Z == b.Z; }
bool Near(const TOrvMathVector& a, const TOrvMathVector& b, double eps = 1e-12) {
    return std::fabs(a.X - b.X) < eps && std::fabs(a.Y - b.Y) < eps && std::fabs(a.Z - b.Z) < eps;
}

std::vector<int32_t> IndicesOf(const TOrvPrimitiveArray& a) {
    std::vector<int32_t> r;
    for (int32_t k = 0; k < a.Count(); ++k) r.push_back(a.GetIndices(k));
    return r;
}

// Points at the given positions (normals (0, 0, 0)) and one array.
void Fill(TOrvPrimitiveObj& o, const std::vector<TOrvMathVector>& pts, int32_t type, const std::vector<int32_t>& idx) {
    for (const auto& p : pts) o.Points()->Add(p, {0, 0, 0}, {0, 0, 0});
    const int32_t a = o.AddPrimitiveArray(type);
    for (int32_t i : idx) o.AddIndex(i, a);
}

// A square of side 2 * h centred at (cx, cy, 0), facing +Z, as one array of
// Type (GL_QUADS, GL_QUAD_STRIP or GL_TRIANGLES); its points are appended.
void AddSquare(TOrvPrimitiveObj& o, double cx, double h, int32_t Type = GL_QUADS, double cy = 0) {
    TOrvPrimitivePoints& p = *o.Points();
    const int32_t b = p.Count();
    p.Add({cx - h, cy - h, 0}, {0, 0, 1}, {0, 0, 0});
    p.Add({cx + h, cy - h, 0}, {0, 0, 1}, {1, 0, 0});
    p.Add({cx + h, cy + h, 0}, {0, 0, 1}, {1, 1, 0});
    p.Add({cx - h, cy + h, 0}, {0, 0, 1}, {0, 1, 0});
    const int32_t a = o.AddPrimitiveArray(Type);
    const std::vector<int32_t> order = Type == GL_QUAD_STRIP   ? std::vector<int32_t>{0, 1, 3, 2}
                                       : Type == GL_TRIANGLES ? std::vector<int32_t>{0, 1, 2, 0, 2, 3}
                                                              : std::vector<int32_t>{0, 1, 2, 3};
    for (int32_t k : order) o.AddIndex(b + k, a);
}

} // namespace

// =============================================================================
// Building
// =============================================================================

TEST(OrvPrimitiveObj, BuildsOnceWhenFirstDrawnOrOnInit) {
    THandObj o(nullptr);
    EXPECT_FALSE(o.Initialized());
    EXPECT_TRUE(o.AutoNormals);
    EXPECT_EQ(o.Points()->Count(), 0);
    EXPECT_EQ(o.GetPrimitiveCount(), 0);
    std::vector<std::string> order;
    o.PointsFn = [&](TOrvPrimitiveObj& s) {
        order.push_back("points");
        s.Points()->SetDefineArrays(TOrvArrays{daVertex, daNormal}); // CalcTexture adds daTexture
        AddSquare(s, 0, 0.5);
        s.DeletePrimitiveArray(0); // InitPrimitives adds the arrays
    };
    o.PrimitivesFn = [&](TOrvPrimitiveObj& s) {
        order.push_back(s.Points()->DefineArrays().Contains(daTexture) ? "primitives after texture" : "primitives");
        const int32_t a = s.AddPrimitiveArray(GL_QUADS);
        for (int k = 0; k < 4; ++k) s.AddIndex(k, a);
    };
    int after = 0;
    o.OnAfterInit = [&](fw::Persistent* sender) {
        EXPECT_EQ(sender, &o);
        EXPECT_TRUE(o.Initialized());
        ++after;
    };
    o.Init();
    EXPECT_EQ(order, (std::vector<std::string>{"points", "primitives after texture"}));
    EXPECT_EQ(after, 1);
    EXPECT_EQ(o.Points()->Count(), 4);
    EXPECT_EQ(o.GetPrimitiveCount(), 1);
    // A second build starts from nothing.
    o.Init();
    EXPECT_EQ(o.Points()->Count(), 4);
    EXPECT_EQ(o.GetPrimitiveCount(), 1);
    EXPECT_EQ(after, 2);

    geomtest::Scene scene(16, 16);
    ASSERT_TRUE(scene.Active());
    THandObj& drawn = *new THandObj(scene.Owner());
    drawn.PointsFn = o.PointsFn;
    drawn.PrimitivesFn = o.PrimitivesFn;
    scene.OnScene = [&](TOrvView* v) { drawn.Render(v); };
    scene.Frame();
    scene.Frame();
    EXPECT_EQ(drawn.initPoints, 1);
    EXPECT_TRUE(drawn.Initialized());
    drawn.SetInitialized(false); // marked stale: the next frame rebuilds
    scene.Frame();
    EXPECT_EQ(drawn.initPoints, 2);
    // Cached: once the list exists, a stale object keeps replaying it.
    drawn.SetCached(true);
    scene.Frame();
    ASSERT_NE(drawn.CacheList(), 0u);
    drawn.SetInitialized(false);
    scene.Frame();
    EXPECT_EQ(drawn.initPoints, 2);
    drawn.SetCached(false); // drops the list: the next frame builds
    scene.Frame();
    EXPECT_EQ(drawn.initPoints, 3);
    scene.OnScene = nullptr;
}

// Published: Textured, TextureFlags (in place), OnAfterInit, View; the
// geometry is never streamed.
TEST(OrvPrimitiveObj, Streaming) {
    THandObj o(nullptr);
    AddSquare(o, 0, 1);
    o.SetTextured(true);
    o.TextureFlags()->SetMode(txLinearXY);
    o.TextureFlags()->SetScaleY(2);
    THandObj back(nullptr);
    const std::string text = orvtest::CopyObjectText(o, back);
    EXPECT_NE(text.find("Textured = true"), std::string::npos) << text;
    EXPECT_NE(text.find("Mode = txLinearXY"), std::string::npos) << text;
    EXPECT_TRUE(back.GetTextured());
    EXPECT_EQ(back.TextureFlags()->Mode(), txLinearXY);
    EXPECT_EQ(back.TextureFlags()->ScaleY(), 2);
    EXPECT_EQ(back.Points()->Count(), 0);
    EXPECT_EQ(fw::WriteObjectText(back), text);
}

TEST(OrvPrimitiveObj, PrimitiveArrayList) {
    THandObj o(nullptr);
    EXPECT_EQ(o.AddPrimitiveArray(GL_TRIANGLES), 0);
    EXPECT_EQ(o.AddPrimitiveArray(GL_LINES), 1);
    o.AddIndex(5);
    o.AddIndex(6, 1);
    o.AddIndex(5, 3); // no primitive 3: nothing
    o.AddIndex(5, -1);
    EXPECT_EQ(IndicesOf(*o.GetPrimitive(0)), (std::vector<int32_t>{5}));
    EXPECT_EQ(IndicesOf(*o.GetPrimitive(1)), (std::vector<int32_t>{6}));
    EXPECT_EQ(o.GetPrimitive(2), nullptr);
    EXPECT_EQ(o.GetPrimitive(-1), nullptr);

    for (int i = 2; i < 6; ++i) o.AddPrimitiveArray(GL_POINTS + i);
    // Positions outside the list are skipped.
    o.DeletePrimitiveArray(4, 5);
    EXPECT_EQ(o.GetPrimitiveCount(), 4);
    o.DeletePrimitiveArray(-1, 2);
    EXPECT_EQ(o.GetPrimitiveCount(), 3);
    EXPECT_EQ(o.GetPrimitive(0)->Type(), GL_LINES);
    o.DeletePrimitiveArray(1);
    EXPECT_EQ(o.GetPrimitive(1)->Type(), GL_LINE_STRIP);
    o.DeletePrimitiveArray(0, 0x7fffffff);
    EXPECT_EQ(o.GetPrimitiveCount(), 0);
}

// =============================================================================
// Normals
// =============================================================================

struct NormalCase {
    const char* name;
    std::vector<TOrvMathVector> pts;
    int32_t type;
    std::vector<int32_t> idx;
    std::vector<TOrvMathVector> expected; // per point
};

void PrintTo(const NormalCase& c, std::ostream* os) { *os << c.name; }

class Normals : public testing::TestWithParam<NormalCase> {};

TEST_P(Normals, PerType) {
    const NormalCase& c = GetParam();
    THandObj o(nullptr);
    Fill(o, c.pts, c.type, c.idx);
    o.CalcNormals();
    for (size_t i = 0; i < c.expected.size(); ++i) {
        const TOrvMathVector n = o.Points()->GetVector(static_cast<int32_t>(i), 1);
        EXPECT_TRUE(Near(n, c.expected[i])) << "point " << i << ": " << n.X << " " << n.Y << " " << n.Z;
    }
}

const double kS = 1 / std::sqrt(2.0);

INSTANTIATE_TEST_SUITE_P(
    OrvPrimitiveObj, Normals,
    testing::Values(
        NormalCase{"triangle_ccw", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, GL_TRIANGLES, {0, 1, 2},
                   {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
        NormalCase{"triangle_cw", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, GL_TRIANGLES, {0, 1, 2},
                   {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}}},
        NormalCase{"lines", {{0, 0, 0}, {1, 5, 3}}, GL_LINES, {0, 1}, {{0, 0, 1}, {0, 0, 1}}},
        // A point no face refers to keeps its normal.
        NormalCase{"unused_point_keeps", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9}}, GL_TRIANGLES, {0, 1, 2},
                   {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 0}}},
        // Odd strip triangles are taken as (k+1, k, k+2): both face +Z.
        NormalCase{"strip", {{0, 1, 0}, {0, 0, 0}, {1, 1, 0}, {1, 0, 0}}, GL_TRIANGLE_STRIP, {0, 1, 2, 3},
                   {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
        // A degenerate strip triangle is skipped: the point it alone touches keeps (0, 0, 0).
        NormalCase{"strip_degenerate", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}}, GL_TRIANGLE_STRIP, {0, 1, 2, 2, 3},
                   {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 0}}},
        // Fan: every triangle counts at the centre.
        NormalCase{"fan", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, -1}}, GL_TRIANGLE_FAN, {0, 1, 2, 3},
                   {{-kS, 0, kS}, {0, 0, 1}, {-kS, 0, kS}, {-1, 0, 0}}},
        NormalCase{"quads", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, GL_QUADS, {0, 1, 2, 3},
                   {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
        // Quad strip: the face normal of (2p, 2p+1, 2p+2) goes to all four points.
        NormalCase{"quad_strip", {{0, 1, 0}, {0, 0, 0}, {1, 1, 0}, {1, 0, 0}}, GL_QUAD_STRIP, {0, 1, 2, 3},
                   {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
        NormalCase{"polygon", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, GL_POLYGON, {0, 1, 2, 3},
                   {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
        // Indices outside the list gather nothing and do no harm.
        NormalCase{"indices_outside", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, GL_TRIANGLES, {0, 1, 2, 7, -3, 1},
                   {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}}),
    [](const testing::TestParamInfo<NormalCase>& i) { return std::string(i.param.name); });

// Two triangles sharing an edge, the shared positions stored twice with the
// shared-normal bit: both copies get the average of the two face normals.
TEST(OrvPrimitiveObj, SharedNormalPointsAverageAcrossTheSeam) {
    THandObj o(nullptr);
    // Triangle A in the z = 0 plane facing +Z, triangle B folded up facing +X+Z.
    Fill(o, {{0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 0}, {1, 0, 1}, {0, 1, 0}}, GL_TRIANGLES,
         {0, 1, 2, 3, 4, 5});
    for (int i : {0, 1, 3, 5}) o.Points()->SetFlag(i, pfSharedNormal, true);
    o.CalcNormals();
    TOrvMathVector fa{0, 0, 1}, fb;
    OrvMathNormalVector({0, 0, 0}, {1, 0, 1}, {0, 1, 0}, true, fb);
    TOrvMathVector avg{(fa.X + fb.X) / 2, (fa.Y + fb.Y) / 2, (fa.Z + fb.Z) / 2};
    OrvMathNormalize(avg);
    for (int i : {0, 1, 3, 5}) EXPECT_TRUE(Near(o.Points()->GetVector(i, 1), avg)) << i;
    EXPECT_TRUE(Near(o.Points()->GetVector(2, 1), fa));
    EXPECT_TRUE(Near(o.Points()->GetVector(4, 1), fb));
    // Without the bits each copy keeps its own face's normal.
    for (int i : {0, 1, 3, 5}) o.Points()->SetFlag(i, pfSharedNormal, false);
    o.CalcNormals();
    EXPECT_TRUE(Near(o.Points()->GetVector(0, 1), fa));
    EXPECT_TRUE(Near(o.Points()->GetVector(3, 1), fb));
}

TEST(OrvPrimitiveObj, CalcNormalsDefinesTheNormalArrayAndSkipsDisabledArrays) {
    THandObj o(nullptr);
    o.Points()->SetDefineArrays(TOrvArrays{daVertex});
    Fill(o, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, GL_TRIANGLES, {0, 2, 1});
    const int32_t b = o.AddPrimitiveArray(GL_TRIANGLES);
    for (int i : {0, 1, 2}) o.AddIndex(i, b);
    o.GetPrimitive(0)->SetEnabled(false);
    o.CalcNormals();
    EXPECT_TRUE(o.Points()->DefineArrays().Contains(daNormal));
    EXPECT_TRUE(Near(o.Points()->GetVector(0, 1), {0, 0, 1}));
}

// Random meshes full of coincident and near-coincident points (differences
// just below and just above tolerance): bit for bit the literal scan's result.
TEST(OrvPrimitiveObj, CalcNormalsMatchesTheLiteralScan) {
    for (uint32_t seed = 1; seed <= 27; ++seed) {
        THandObj o(nullptr);
        // The last two: thousands of points over a wide lattice (many buckets).
        if (seed <= 25) georef::FillRandom(o, seed, 40 + 23 * static_cast<int32_t>(seed), 12);
        else georef::FillRandom(o, seed, 6000, 300, 150);
        // The cloud is what the test is about: many points gather into another
        // one, and some into a point that itself gathers into a third
        // (positions chain without being the same).
        int gathered = 0, chained = 0;
        for (int32_t p = 0; p < o.Points()->Count(); ++p) {
            const int32_t q = o.Points()->FirstCoincident(p, pfSharedNormal);
            if (q < 0 || !o.Points()->GetFlag(p, pfSharedNormal)) continue;
            ++gathered;
            if (o.Points()->FirstCoincident(q, pfSharedNormal) >= 0) ++chained;
        }
        EXPECT_GT(gathered, o.Points()->Count() / 4) << seed;
        if (seed > 5) {
            EXPECT_GT(chained, 0) << seed;
        }
        georef::Mesh ref = georef::Capture(o);
        georef::CalcNormals(ref);
        o.CalcNormals();
        std::string why;
        EXPECT_TRUE(georef::Identical(ref, georef::Capture(o), &why)) << "seed " << seed << ": " << why;
    }
}

// =============================================================================
// Removing points
// =============================================================================

TEST(OrvPrimitiveObj, FreePoints) {
    struct Case {
        std::vector<int32_t> in;
        int32_t index, n;
        std::vector<int32_t> out;
        bool enabled;
        int32_t count;
    } cases[] = {
        {{0, 1, 2}, 1, 1, {0, 1, 1}, false, 3},
        {{0, 2, 3}, 1, 1, {0, 1, 2}, true, 3},
        {{0, 3, 7}, 1, 2, {0, 1, 5}, true, 2}, // an index beyond the list is lowered too
        {{0, 1, 2}, 1, 0, {0, 1, 2}, true, 4},
        {{0, 1, 2}, 4, 1, {0, 1, 2}, true, 4},
        {{0, 1, 2}, -1, 1, {0, 1, 2}, true, 4},
        {{0, 3, -1}, 1, 0x7fffffff, {0, 3, -1}, false, 1},
    };
    for (const Case& c : cases) {
        THandObj o(nullptr);
        Fill(o, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, GL_TRIANGLES, c.in);
        o.FreePoints(c.index, c.n);
        EXPECT_EQ(IndicesOf(*o.GetPrimitive(0)), c.out) << c.index << "," << c.n;
        EXPECT_EQ(o.GetPrimitive(0)->Enabled(), c.enabled) << c.index << "," << c.n;
        EXPECT_EQ(o.Points()->Count(), c.count) << c.index << "," << c.n;
    }
}

TEST(OrvPrimitiveObj, FreeUnusedPoints) {
    THandObj o(nullptr);
    Fill(o, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}}, GL_TRIANGLES, {1, 3, 5, 9});
    const int32_t d = o.AddPrimitiveArray(GL_LINES);
    o.AddIndex(0, d);
    o.AddIndex(4, d);
    o.GetPrimitive(d)->SetEnabled(false); // a disabled array does not keep its points
    o.FreeUnusedPoints();
    EXPECT_EQ(o.Points()->Count(), 3);
    EXPECT_EQ(IndicesOf(*o.GetPrimitive(0)), (std::vector<int32_t>{0, 1, 2, 6}));
    EXPECT_EQ(IndicesOf(*o.GetPrimitive(1)), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(o.Points()->GetValues(1, 0, 0), 3);
    EXPECT_EQ(o.Points()->GetValues(2, 0, 0), 5);
}

// Random meshes: the one-pass removal ends bit for bit where FreePoints(P, 1)
// from the last unused point down ends (indices, enabled flags, and every
// entry of every array up to Size).
TEST(OrvPrimitiveObj, FreeUnusedPointsMatchesTheLiteralScan) {
    for (uint32_t seed = 1; seed <= 25; ++seed) {
        THandObj o(nullptr);
        o.Points()->SetDefineArrays(o.Points()->DefineArrays() + TOrvArrays{daColor, daEdgeFlag});
        georef::FillRandom(o, seed, 30 + 11 * static_cast<int32_t>(seed), 1 + seed % 6);
        for (int32_t i = 0; i < o.Points()->Count(); ++i) {
            o.Points()->SetValues(i, 1, 3, i * 0.5);
            o.Points()->SetEdgeFlag(i, static_cast<uint8_t>(i * 7));
        }
        georef::Mesh ref = georef::Capture(o);
        georef::FreeUnusedPoints(ref);
        o.FreeUnusedPoints();
        std::string why;
        EXPECT_TRUE(georef::Identical(ref, georef::Capture(o), &why)) << "seed " << seed << ": " << why;
    }
}

// =============================================================================
// Nearest point, merging, texture coordinates
// =============================================================================

TEST(OrvPrimitiveObj, GetNearPoint) {
    THandObj o(nullptr);
    Fill(o, {{-1, 0, 0}, {3, 0, 0}, {1, 1, 0}, {1, -1, 0}}, GL_LINE_STRIP, {2, 1, 3, 0});
    o.AddPrimitiveArray(GL_POINTS);
    EXPECT_EQ(o.getNearPoint(0, {1.9, 0, 0}), 1);
    // Points 2 and 3 are equally near (1, 0, 0): the first in the primitive wins.
    EXPECT_EQ(o.getNearPoint(0, {1, 0, 0}), 2);
    o.GetPrimitive(0)->SetIndices(0, 3);
    o.GetPrimitive(0)->SetIndices(2, 2);
    EXPECT_EQ(o.getNearPoint(0, {1, 0, 0}), 3);
    EXPECT_EQ(o.getNearPoint(1, {1, 0, 0}), -1); // no indices
    EXPECT_EQ(o.getNearPoint(2, {1, 0, 0}), -1); // no such primitive
    EXPECT_EQ(o.getNearPoint(-1, {1, 0, 0}), -1);
}

TEST(OrvPrimitiveObj, AddPrimitiveObjOffsetsIndices) {
    auto fill = [](TOrvPrimitiveObj& s) {
        AddSquare(s, 0, 1);
        for (int i = 0; i < 4; ++i) s.Points()->SetFlag(i, pfSharedNormal, true);
        const int32_t a = s.AddPrimitiveArray(GL_LINE_LOOP);
        for (int i = 0; i < 4; ++i) s.AddIndex(i, a);
    };
    THandObj part(nullptr), whole(nullptr);
    part.PointsFn = fill;
    EXPECT_EQ(whole.AddPrimitiveObj(&part), 0);
    EXPECT_EQ(part.initPoints, 1); // built first
    EXPECT_FALSE(whole.Initialized());
    EXPECT_EQ(whole.AddPrimitiveObj(&part), 4);
    EXPECT_EQ(part.initPoints, 1);
    EXPECT_EQ(whole.Points()->Count(), 8);
    ASSERT_EQ(whole.GetPrimitiveCount(), 4);
    EXPECT_EQ(IndicesOf(*whole.GetPrimitive(2)), (std::vector<int32_t>{4, 5, 6, 7}));
    EXPECT_EQ(whole.GetPrimitive(3)->Type(), GL_LINE_LOOP);
    EXPECT_FALSE(whole.Points()->GetFlag(5, pfSharedNormal)); // flags cleared
    EXPECT_EQ(whole.AddPrimitiveObj(nullptr), -1);
    // Onto itself: its own points and arrays once more (an object that is not
    // initialized would be built first, which would discard them).
    whole.SetInitialized(true);
    EXPECT_EQ(whole.AddPrimitiveObj(&whole), 8);
    EXPECT_EQ(whole.GetPrimitiveCount(), 8);
    EXPECT_EQ(IndicesOf(*whole.GetPrimitive(6)), (std::vector<int32_t>{12, 13, 14, 15}));
}

TEST(OrvPrimitiveObj, TextureCoordinatesAreGeneratedAtBuild) {
    THandObj bare(nullptr);
    bare.Points()->SetDefineArrays(TOrvArrays{daVertex, daNormal});
    bare.Init();
    EXPECT_TRUE(bare.Points()->DefineArrays().Contains(daTexture));

    THandObj o(nullptr);
    o.PointsFn = [](TOrvPrimitiveObj& s) { AddSquare(s, 0, 1); };
    o.Init(); // txStandard: the shape's coordinates stay
    EXPECT_TRUE(Eq(o.Points()->GetVector(2, 2), {1, 1, 0}));

    o.TextureFlags()->SetMode(txLinearZX);
    EXPECT_TRUE(Eq(o.Points()->GetVector(2, 2), {1, 1, 0})); // not until the next build
    o.Init();
    EXPECT_TRUE(Eq(o.Points()->GetVector(2, 2), {0, 1, 0}));

    TOrvTextureFlags f;
    f.SetMode(txLinearX);
    f.SetScaleX(0.5);
    f.SetShiftX(0.25);
    o.SetTextureFlags(&f);
    o.SetTextureFlags(nullptr);
    EXPECT_EQ(o.TextureFlags()->Mode(), txLinearX);
    o.Points()->SetVector(0, 0, {2, 7, 9});
    o.CalcTexturePoint(0);
    o.CalcTexturePoint(4);
    o.CalcTexturePoint(-1);
    EXPECT_TRUE(Eq(o.Points()->GetVector(0, 2), {1.25, 0, 0}));
}

TEST(OrvPrimitiveObj, TexturedFollowsTheRenderArrays) {
    THandObj o(nullptr);
    AddSquare(o, 0, 1);
    EXPECT_FALSE(o.GetTextured());
    o.SetTextured(true);
    EXPECT_TRUE(o.Points()->RenderArrays().Contains(daTexture));
    EXPECT_TRUE(o.GetPrimitive(0)->Textured());
    o.AddPrimitiveArray(GL_POINTS);
    EXPECT_TRUE(o.GetPrimitive(1)->Textured());
    o.SetTextured(false);
    EXPECT_FALSE(o.GetPrimitive(1)->Textured());
    EXPECT_EQ(o.Points()->RenderArrays().Mask(), TOrvArrays({daVertex, daNormal}).Mask());
}

// =============================================================================
// Copying
// =============================================================================

// A copy of a textured, initialized object draws the same geometry textured
// without building (its InitPoints is never called); a copy of an
// uninitialized one builds from its own properties.
TEST(OrvPrimitiveObj, AssignOfAnInitializedObjectDrawsWithoutBuilding) {
    geomtest::Scene scene(32, 32);
    ASSERT_TRUE(scene.Active());
    THandObj& src = *new THandObj(scene.Owner());
    THandObj& copy = *new THandObj(scene.Owner());
    src.PointsFn = [](TOrvPrimitiveObj& s) {
        AddSquare(s, 0, 0.5);
        s.Points()->SetVector(1, 0, {0.5, -0.5, 0.125}); // a hand edit
    };
    src.Init();
    src.SetTextured(true);
    src.Color()->SetColor(0x00FF00);
    copy.Assign(&src);
    EXPECT_TRUE(copy.Initialized());
    EXPECT_TRUE(copy.GetTextured());
    EXPECT_TRUE(copy.GetPrimitive(0)->Textured());
    EXPECT_EQ(copy.Color()->Color(), 0x00FF00u);

    auto draws = [&](TOrvPrimitiveObj& o) {
        std::vector<std::string> texts;
        scene.OnScene = [&](TOrvView* v) {
            orvtest::ScopedGLRecording rec;
            o.Render(v);
            texts = rec.Texts({"glEnableClientState", "glDrawElements", "glEnable", "glDisable"});
        };
        scene.Frame();
        scene.OnScene = nullptr;
        return texts;
    };
    const auto a = draws(src), b = draws(copy);
    EXPECT_EQ(a, b);
    EXPECT_NE(std::find(b.begin(), b.end(), "glEnableClientState(GL_TEXTURE_COORD_ARRAY)"), b.end());
    EXPECT_EQ(copy.initPoints, 0);
    EXPECT_TRUE(georef::Identical(georef::Capture(src), georef::Capture(copy)));

    THandObj fresh(nullptr);
    THandObj& copy2 = *new THandObj(scene.Owner());
    copy2.PointsFn = [](TOrvPrimitiveObj& s) { AddSquare(s, 0, 0.25); };
    copy2.Assign(&fresh);
    EXPECT_FALSE(copy2.Initialized());
    draws(copy2);
    EXPECT_EQ(copy2.initPoints, 1);
    copy2.Assign(&copy2); // itself: the geometry stays
    EXPECT_EQ(copy2.Points()->Count(), 4);
}

// =============================================================================
// Drawing
// =============================================================================

class Drawing : public testing::Test {
protected:
    geomtest::Scene scene{64, 64};
    // The GL calls one render of o makes in a pass of kind Mode.
    std::vector<orvtest::GLCall> Record(TOrvPrimitiveObj& o, TOrvDrawMode Mode = dmWindow) {
        std::vector<orvtest::GLCall> calls;
        scene.OnScene = [&](TOrvView* v) {
            orvtest::ScopedGLRecording rec;
            o.Render(v);
            calls = rec.Calls();
        };
        scene.Pass(Mode);
        scene.OnScene = nullptr;
        return calls;
    }
    static std::vector<std::string> Texts(const std::vector<orvtest::GLCall>& calls,
                                          std::initializer_list<std::string_view> only) {
        std::vector<std::string> r;
        for (const auto& c : calls)
            if (std::find(only.begin(), only.end(), c.name) != only.end()) r.push_back(c.text);
        return r;
    }
};

// One glDrawElements per enabled array with its type, count and index block,
// between the client arrays of RenderArrays and their release.
TEST_F(Drawing, OneDrawElementsPerEnabledArray) {
    ASSERT_TRUE(scene.Active());
    THandObj& o = *new THandObj(scene.Owner());
    o.PointsFn = [](TOrvPrimitiveObj& s) {
        for (int i = 0; i < 4; ++i) s.Points()->Add(i * 0.1, 0, 0);
        s.Points()->SetDefineArrays(s.Points()->DefineArrays() + TOrvArrays{daColor});
        s.Points()->SetRenderArrays(TOrvArrays{daVertex, daColor});
    };
    o.PrimitivesFn = [](TOrvPrimitiveObj& s) {
        const int32_t a = s.AddPrimitiveArray(GL_TRIANGLES);
        for (int i : {0, 1, 2}) s.AddIndex(i, a);
        const int32_t b = s.AddPrimitiveArray(GL_QUADS);
        for (int i : {0, 1, 2, 3}) s.AddIndex(i, b);
        s.GetPrimitive(b)->SetEnabled(false);
        const int32_t c = s.AddPrimitiveArray(GL_LINE_STRIP);
        for (int i : {3, 2}) s.AddIndex(i, c);
        const int32_t d = s.AddPrimitiveArray(GL_POINTS); // reaches beyond the points: never drawn
        for (int i : {0, 12}) s.AddIndex(i, d);
    };
    o.SetDrawPath(dpPerArray); // the sequence pinned here
    const auto calls = Record(o);
    EXPECT_EQ(Texts(calls, {"glEnableClientState", "glDrawElements", "glDisableClientState"}),
              (std::vector<std::string>{"glEnableClientState(GL_COLOR_ARRAY)",
                                        "glEnableClientState(GL_VERTEX_ARRAY)",
                                        "glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, ptr)",
                                        "glDrawElements(GL_LINE_STRIP, 2, GL_UNSIGNED_INT, ptr)",
                                        "glDisableClientState(GL_NORMAL_ARRAY)",
                                        "glDisableClientState(GL_TEXTURE_COORD_ARRAY)",
                                        "glDisableClientState(GL_COLOR_ARRAY)",
                                        "glDisableClientState(GL_EDGE_FLAG_ARRAY)",
                                        "glDisableClientState(GL_VERTEX_ARRAY)"}));
    std::vector<uintptr_t> blocks;
    for (const auto& c : calls)
        if (c.name == "glDrawElements") blocks.push_back(static_cast<uintptr_t>(c.args.back()));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], reinterpret_cast<uintptr_t>(std::as_const(o).GetPrimitive(0)->Indices()));
    EXPECT_EQ(blocks[1], reinterpret_cast<uintptr_t>(std::as_const(o).GetPrimitive(2)->Indices()));
    // No picking names in an ordinary frame.
    EXPECT_TRUE(Texts(calls, {"glPushName", "glPopName"}).empty());
}

TEST_F(Drawing, TexturingIsSwitchedPerArray) {
    ASSERT_TRUE(scene.Active());
    THandObj& o = *new THandObj(scene.Owner());
    AddSquare(o, 0, 0.5);
    AddSquare(o, 0.5, 0.25);
    o.SetTextured(true);
    o.GetPrimitive(1)->SetTextured(false);
    o.SetInitialized(true); // hand-filled: nothing to build
    o.SetDrawPath(dpPerArray); // the sequence pinned here
    const auto calls = Record(o);
    EXPECT_EQ(Texts(calls, {"glEnable", "glDisable", "glDrawElements"}),
              (std::vector<std::string>{"glEnable(GL_TEXTURE_2D)", "glEnable(GL_TEXTURE_2D)",
                                        "glDrawElements(GL_QUADS, 4, GL_UNSIGNED_INT, ptr)",
                                        "glDisable(GL_TEXTURE_2D)",
                                        "glDrawElements(GL_QUADS, 4, GL_UNSIGNED_INT, ptr)"}));
}

// In a selection pass: the object's own name, then one name per enabled array
// from GetNextID(Self, i); a disabled array gets none.
TEST_F(Drawing, OneNamePerEnabledArrayInPickingPasses) {
    ASSERT_TRUE(scene.Active());
    THandObj& o = *new THandObj(scene.Owner());
    for (double x : {-0.5, 0.0, 0.5}) AddSquare(o, x, 0.2);
    o.GetPrimitive(1)->SetEnabled(false);
    o.SetInitialized(true);
    std::vector<std::pair<fw::Persistent*, int32_t>> ids;
    scene.View()->OnNextID = [&](fw::Persistent* obj, int32_t num) { ids.emplace_back(obj, num); };
    for (TOrvDrawMode mode : {dmSelection, dmPick, dmNothing}) {
        ids.clear();
        const auto calls = Record(o, mode);
        EXPECT_EQ(Texts(calls, {"glPushName", "glPopName", "glDrawElements"}),
                  (std::vector<std::string>{"glPushName(1)", "glPushName(2)",
                                            "glDrawElements(GL_QUADS, 4, GL_UNSIGNED_INT, ptr)", "glPopName()",
                                            "glPushName(3)", "glDrawElements(GL_QUADS, 4, GL_UNSIGNED_INT, ptr)",
                                            "glPopName()", "glPopName()"}))
            << TOrvDrawModeStr[mode];
        EXPECT_EQ(ids, (std::vector<std::pair<fw::Persistent*, int32_t>>{{&o, -1}, {&o, 0}, {&o, 2}}));
    }
    scene.View()->OnNextID = nullptr;
}

// A cached object's list holds no names; in picking passes it is drawn
// directly with names suppressed inside it, so only its own name is pushed.
TEST_F(Drawing, CachedObjectPushesNoArrayNames) {
    ASSERT_TRUE(scene.Active());
    THandObj& o = *new THandObj(scene.Owner());
    for (double x : {-0.5, 0.5}) AddSquare(o, x, 0.2);
    o.SetInitialized(true);
    o.SetCached(true);
    Record(o); // compiles the list
    ASSERT_NE(o.CacheList(), 0u);
    const auto calls = Record(o, dmSelection);
    EXPECT_EQ(Texts(calls, {"glPushName", "glPopName"}),
              (std::vector<std::string>{"glPushName(1)", "glPopName()"}));
    EXPECT_EQ(Texts(calls, {"glDrawElements"}).size(), 2u);
    o.SetCached(false);
}

TEST_F(Drawing, HandFilledQuadInPixels) {
    ASSERT_TRUE(scene.Active());
    THandObj& o = *new THandObj(scene.Owner());
    AddSquare(o, 0, 0.4);
    o.SetInitialized(true);
    o.Color()->SetColor(0x0000FF); // red
    scene.OnScene = [&](TOrvView* v) { o.Render(v); };
    const geomtest::Pixels px = scene.Snapshot();
    scene.OnScene = nullptr;
    const geomtest::RGBA centre = px.At(32, 32), corner = px.At(2, 2);
    EXPECT_GT(centre.r, 200);
    EXPECT_LT(centre.g, 40);
    EXPECT_LT(corner.r, 40);
    // Half-side 0.4 at distance 2 under 45 degrees: the edges lie at 32 +- 15.5.
    for (int d : {-13, 13}) {
        EXPECT_GT(px.At(32 + d, 32).r, 200) << d;
        EXPECT_GT(px.At(32, 32 + d).r, 200) << d;
    }
    for (int d : {-18, 18}) {
        EXPECT_LT(px.At(32 + d, 32).r, 40) << d;
        EXPECT_LT(px.At(32, 32 + d).r, 40) << d;
    }
}

// Through the view's GetObj: a click on the second array of a hand-filled
// object answers 1 and the object; on the first 0; beside them -2. The
// arrays mix modes (triangles, then quad strips: the layout whose list replay
// in GL_SELECT crashes llvmpipe); cached, the object is drawn directly in the
// picking passes, without array names, and a hit answers -1.
TEST_F(Drawing, GetObjAnswersThePrimitiveIndex) {
    ASSERT_TRUE(scene.Active());
    THandObj& o = *new THandObj(scene.Owner());
    AddSquare(o, -0.4, 0.25, GL_TRIANGLES);
    AddSquare(o, 0.4, 0.25, GL_QUAD_STRIP);
    AddSquare(o, 0, 0.1, GL_QUAD_STRIP, 0.6);
    o.SetInitialized(true);
    scene.OnScene = [&](TOrvView* v) { o.Render(v); };
    scene.View()->SetSelectWidth(1);
    scene.View()->SetSelectHeight(1);
    // x = +-0.4 at z = 0 lies at 32 +- 32 * 0.4 / (2 tan(22.5 deg)), about 47 and 17.
    fw::Persistent* hit = nullptr;
    EXPECT_EQ(scene.View()->GetObj(47, 32, hit), 1);
    EXPECT_EQ(hit, &o);
    hit = nullptr;
    EXPECT_EQ(scene.View()->GetObj(17, 32, hit), 0);
    EXPECT_EQ(hit, &o);
    EXPECT_EQ(scene.View()->GetObj(32, 40, hit), -2);
    EXPECT_EQ(hit, nullptr);

    o.SetCached(true);
    scene.Frame(); // compiles the list
    ASSERT_NE(o.CacheList(), 0u);
    EXPECT_EQ(scene.View()->GetObj(47, 32, hit), -1);
    EXPECT_EQ(hit, &o);
    o.SetCached(false);
    scene.OnScene = nullptr;
}
