// The ready-made shapes: counts and numbering, the properties every built
// shape has (outward winding, unit normals, flags on coinciding points), the
// setters' rules, assignment, registration and streaming, and two pictures
// (a sphere beside GLU's, the demonstration's tunnel).
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h> // gluSphere(), the reference for the sphere's pixels

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "OrvCam.h"
#include "OrvGeom.h"
#include "OrvObj.h"
#include "OrvShape.h"
#include "OrvView.h"
#include "platform/core/Component.h"
#include "platform/core/FormStream.h"
#include "support/FormRoundTrip.h"
#include "support/SceneFixture.h"

namespace {

// =============================================================================
// A built shape as plain data
// =============================================================================

struct Array {
    int32_t type = 0;
    std::vector<int32_t> idx;
};

struct Mesh {
    std::vector<TOrvMathVector> v, n, t;
    std::vector<uint8_t> flags; // bit 0 shared normal, bit 1 linked position
    std::vector<Array> arrays;
    int32_t size = 0;
    bool flagsDefined = false;
};

// Builds Obj (Init) and copies what it built.
Mesh Build(TOrvPrimitiveObj& obj) {
    obj.Init();
    const TOrvPrimitivePoints& p = *obj.Points();
    Mesh m;
    m.size = p.Size();
    m.flagsDefined = p.DefineArrays().Contains(daFlag);
    for (int32_t i = 0; i < p.Count(); ++i) {
        m.v.push_back(p.GetVector(i, 0));
        m.n.push_back(p.GetVector(i, 1));
        m.t.push_back(p.GetVector(i, 2));
        m.flags.push_back(uint8_t((p.GetFlag(i, pfSharedNormal) ? 1 : 0) | (p.GetFlag(i, pfLinkedPosition) ? 2 : 0)));
    }
    for (int32_t a = 0; a < obj.GetPrimitiveCount(); ++a) {
        const TOrvPrimitiveArray& pa = *obj.GetPrimitive(a);
        Array arr{pa.Type(), {}};
        for (int32_t k = 0; k < pa.Count(); ++k) arr.idx.push_back(pa.GetIndices(k));
        m.arrays.push_back(arr);
    }
    return m;
}

const char* ModeName(int32_t type) {
    switch (type) {
    case GL_POINTS: return "P";
    case GL_LINES: return "L";
    case GL_TRIANGLES: return "T";
    case GL_TRIANGLE_STRIP: return "TS";
    case GL_QUAD_STRIP: return "QS";
    default: return "?";
    }
}

// The arrays as "T60 QS18*10": mode and index count, runs of equal arrays
// folded.
std::string Layout(const Mesh& m) {
    std::string s;
    for (size_t a = 0; a < m.arrays.size();) {
        size_t b = a;
        while (b < m.arrays.size() && m.arrays[b].type == m.arrays[a].type &&
               m.arrays[b].idx.size() == m.arrays[a].idx.size())
            ++b;
        if (!s.empty()) s += ' ';
        s += ModeName(m.arrays[a].type) + std::to_string(m.arrays[a].idx.size());
        if (b - a > 1) s += '*' + std::to_string(b - a);
        a = b;
    }
    return s;
}

using Tri = std::array<int32_t, 3>;

// The triangles OpenGL draws for one array. A quad may be split along
// either diagonal, so both splits are given: a test over them holds for any
// rasteriser.
std::vector<Tri> Triangles(const Array& a) {
    std::vector<Tri> t;
    const std::vector<int32_t>& v = a.idx;
    const int32_t n = static_cast<int32_t>(v.size());
    auto quad = [&](int32_t p, int32_t q, int32_t r, int32_t s) {
        t.push_back({p, q, r});
        t.push_back({p, r, s});
        t.push_back({p, q, s});
        t.push_back({q, r, s});
    };
    switch (a.type) {
    case GL_TRIANGLES:
        for (int32_t k = 0; k + 2 < n; k += 3) t.push_back({v[k], v[k + 1], v[k + 2]});
        break;
    case GL_TRIANGLE_STRIP:
        for (int32_t k = 0; k + 2 < n; ++k)
            t.push_back(k % 2 == 0 ? Tri{v[k], v[k + 1], v[k + 2]} : Tri{v[k + 1], v[k], v[k + 2]});
        break;
    case GL_TRIANGLE_FAN:
        for (int32_t k = 1; k + 1 < n; ++k) t.push_back({v[0], v[k], v[k + 1]});
        break;
    case GL_QUADS:
        for (int32_t k = 0; k + 3 < n; k += 4) quad(v[k], v[k + 1], v[k + 2], v[k + 3]);
        break;
    case GL_QUAD_STRIP:
        for (int32_t k = 0; k + 3 < n; k += 2) quad(v[k], v[k + 1], v[k + 3], v[k + 2]);
        break;
    default: break;
    }
    return t;
}

TOrvMathVector Sub(const TOrvMathVector& a, const TOrvMathVector& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
TOrvMathVector Cross(const TOrvMathVector& a, const TOrvMathVector& b) {
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
double Dot(const TOrvMathVector& a, const TOrvMathVector& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
double Length(const TOrvMathVector& a) { return std::sqrt(Dot(a, a)); }
bool SamePosition(const TOrvMathVector& a, const TOrvMathVector& b) {
    return std::abs(a.X - b.X) < tolerance && std::abs(a.Y - b.Y) < tolerance && std::abs(a.Z - b.Z) < tolerance;
}
bool Near(const TOrvMathVector& a, const TOrvMathVector& b, double eps = 1e-9) {
    return std::abs(a.X - b.X) < eps && std::abs(a.Y - b.Y) < eps && std::abs(a.Z - b.Z) < eps;
}
std::string Str(const TOrvMathVector& a) {
    return "(" + std::to_string(a.X) + ", " + std::to_string(a.Y) + ", " + std::to_string(a.Z) + ")";
}

// =============================================================================
// Shapes by description
// =============================================================================

using Make = std::function<std::unique_ptr<TOrvPrimitiveObj>()>;

template <class T, class F>
Make Shape(F set) {
    return [set] {
        auto s = std::make_unique<T>(nullptr);
        set(*s);
        return std::unique_ptr<TOrvPrimitiveObj>(std::move(s));
    };
}
template <class T>
Make Shape() {
    return Shape<T>([](T&) {});
}

Make Sphere(TSphereMode mode, int32_t slices, int32_t stacks, double radius = 1) {
    return Shape<TOrvSphere>([=](TOrvSphere& s) {
        s.SetMode(mode);
        s.SetStacks(stacks);
        if (mode == smGlobal) s.SetSlices(slices);
        s.SetRadius(radius);
    });
}
Make Cylinder(double base, double top, double height, bool closed, int32_t slices = 10, int32_t stacks = 10) {
    return Shape<TOrvCylinder>([=](TOrvCylinder& c) {
        c.SetBaseRadius(base);
        c.SetTopRadius(top);
        c.SetHeight(height);
        c.SetClosed(closed);
        c.SetSlices(slices);
        c.SetStacks(stacks);
    });
}
Make Disc(double inner, double start, double sweep, int32_t slices = 10, int32_t stacks = 10) {
    return Shape<TOrvDisc>([=](TOrvDisc& d) {
        d.SetInnerRadius(inner);
        d.SetStartAngle(start);
        d.SetSweepAngle(sweep);
        d.SetSlices(slices);
        d.SetStacks(stacks);
    });
}
Make Torus(double radius, double thickness, int32_t slices, int32_t stacks) {
    return Shape<TOrvTorus>([=](TOrvTorus& t) {
        t.SetRadius(radius);
        t.SetThickness(thickness);
        t.SetSlices(slices);
        t.SetStacks(stacks);
    });
}
Make Box(float w, float h, float d, TBoxFaces faces, int32_t dx, int32_t dy, int32_t dz) {
    return Shape<TOrvBox>([=](TOrvBox& b) {
        b.SetWidth(w);
        b.SetHeight(h);
        b.SetDepth(d);
        b.SetFaces(faces);
        b.SetDetail(0, dx);
        b.SetDetail(1, dy);
        b.SetDetail(2, dz);
    });
}
Make DemoBox() { return Box(2, 2, 4, TBoxFaces{bfLeft, bfRight, bfTop, bfBottom}, 20, 10, 20); }
Make Rectangle(float w, float h, int32_t dx, int32_t dy) {
    return Shape<TOrvRectangle>([=](TOrvRectangle& r) {
        r.SetWidth(w);
        r.SetHeight(h);
        r.SetDetX(dx);
        r.SetDetY(dy);
    });
}

struct Case {
    std::string name;
    Make make;
};
std::string CaseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// =============================================================================
// Counts
// =============================================================================

struct CountCase {
    std::string name;
    Make make;
    int32_t points;
    size_t arrays;
    std::string layout; // empty: not compared
};
std::string CountName(const testing::TestParamInfo<CountCase>& info) { return info.param.name; }
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class ShapeCounts : public testing::TestWithParam<CountCase> {};

TEST_P(ShapeCounts, PointsArraysAndIndicesInRange) {
    const CountCase& c = GetParam();
    auto obj = c.make();
    const Mesh m = Build(*obj);
    EXPECT_EQ(static_cast<int32_t>(m.v.size()), c.points);
    EXPECT_EQ(m.arrays.size(), c.arrays);
    if (!c.layout.empty()) {
        EXPECT_EQ(Layout(m), c.layout);
    }
    for (const Array& a : m.arrays)
        for (int32_t i : a.idx) {
            ASSERT_GE(i, 0);
            ASSERT_LT(i, c.points);
        }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShapeCounts,
    testing::Values(CountCase{"SphereDefault", Shape<TOrvSphere>(), 121, 11, "T60 QS18*10"},
                    CountCase{"SphereGlobal7x3", Sphere(smGlobal, 7, 3), 32, 8, "T42 QS4*7"},
                    CountCase{"SphereDemo", Sphere(smRegular, 32, 16, 0.3), 312, 58, ""},
                    CountCase{"SphereRegular2", Sphere(smRegular, 0, 2), 18, 2, "T12*2"},
                    CountCase{"SphereRegular3", Sphere(smRegular, 0, 3), 18, 3, "T12*2 TS10"},
                    CountCase{"SphereRegular5", Sphere(smRegular, 0, 5), 36, 11, "T12 TS5*4 T12 TS5*4 TS18"},
                    CountCase{"SphereRegular16", Sphere(smRegular, 0, 16), 312, 58, ""},
                    CountCase{"CylinderOpen", Shape<TOrvCylinder>(), 121, 10, "QS22*10"},
                    CountCase{"CylinderClosed", Cylinder(1, 1, 1, true), 363, 30, "QS22*30"},
                    CountCase{"ConeClosedBase0", Cylinder(0, 1, 1, true), 242, 20, "QS22*20"},
                    CountCase{"ConeClosedTop0", Cylinder(1, 0, 1, true), 242, 20, "QS22*20"},
                    CountCase{"ConeOpen", Cylinder(1, 0, 2, false, 6, 2), 21, 6, "QS6*6"},
                    CountCase{"CylinderClosedBothRadii0", Cylinder(0, 0, 1, true, 4, 1), 10, 4, "QS4*4"},
                    CountCase{"DiscDefault", Shape<TOrvDisc>(), 121, 10, "QS22*10"},
                    CountCase{"DiscRingSector", Disc(0.5, 0, 180, 6, 3), 28, 6, "QS8*6"},
                    CountCase{"TorusDefault", Shape<TOrvTorus>(), 121, 10, "TS22*10"},
                    CountCase{"BoxDefault", Shape<TOrvBox>(), 24, 6, "QS4*6"},
                    CountCase{"BoxDemo", DemoBox(), 1344, 60, "QS42*60"},
                    CountCase{"BoxNoFaces", Box(1, 1, 1, TBoxFaces{}, 3, 3, 3), 0, 0, ""},
                    CountCase{"BoxFrontTop", Box(1, 1, 1, TBoxFaces{bfFront, bfTop}, 2, 3, 4), 12 + 15, 3 + 4, "QS6*7"},
                    CountCase{"RectangleDefault", Shape<TOrvRectangle>(), 4, 1, "QS4"},
                    CountCase{"RectangleDemo", Rectangle(2, 2, 10, 10), 121, 10, "QS22*10"},
                    CountCase{"Triangle", Shape<TOrvTriangle>(), 3, 1, "T3"},
                    CountCase{"Line", Shape<TOrvLine>(), 2, 1, "L2"},
                    CountCase{"Point", Shape<TOrvPoint>(), 1, 1, "P1"}),
    CountName);

// The demonstration's sphere: the bands of each hemisphere, four strips of
// 2i + 3 indices for rings i = 1 .. 7, between the caps.
TEST(SphereRegular, DemoSphereBandsGrowByTwoIndicesPerRing) {
    auto obj = Sphere(smRegular, 32, 16, 0.3)();
    const Mesh m = Build(*obj);
    std::string bands;
    for (int i = 1; i <= 7; ++i) bands += " TS" + std::to_string(2 * i + 3) + "*4";
    EXPECT_EQ(Layout(m), "T12" + bands + " T12" + bands);
}

// The round shapes size their point list and every array exactly.
TEST(ShapeSizes, RoundShapesAreSizedExactly) {
    for (const Make& make : {Shape<TOrvSphere>(), Sphere(smRegular, 0, 7), Cylinder(1, 0.5, 1, true), Shape<TOrvDisc>(),
                             Shape<TOrvTorus>(), DemoBox()}) {
        auto obj = make();
        obj->Init();
        EXPECT_EQ(obj->Points()->Size(), obj->Points()->Count()) << obj->ClassName();
        for (int32_t a = 0; a < obj->GetPrimitiveCount(); ++a)
            EXPECT_EQ(obj->GetPrimitive(a)->Size(), obj->GetPrimitive(a)->Count()) << obj->ClassName() << " " << a;
    }
}

// =============================================================================
// Numbering
// =============================================================================

TEST(BoxNumbering, DefaultBoxLiteral) {
    TOrvBox box(nullptr);
    const Mesh m = Build(box);
    ASSERT_EQ(m.v.size(), 24u);
    const std::vector<std::vector<int32_t>> strips = {{1, 0, 3, 2},     {5, 4, 7, 6},     {8, 9, 10, 11},
                                                      {12, 13, 14, 15}, {16, 17, 18, 19}, {21, 20, 23, 22}};
    ASSERT_EQ(m.arrays.size(), strips.size());
    for (size_t a = 0; a < strips.size(); ++a) {
        EXPECT_EQ(m.arrays[a].type, GL_QUAD_STRIP);
        EXPECT_EQ(m.arrays[a].idx, strips[a]) << "strip " << a;
    }
    EXPECT_TRUE(Near(m.v[0], {-0.5, 0, 1})) << Str(m.v[0]);
    EXPECT_TRUE(Near(m.v[3], {0.5, 1, 1})) << Str(m.v[3]);
    // Faces front, left, back, right, top, bottom, four points each.
    const TOrvMathVector normals[] = {{0, 0, 1}, {-1, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int f = 0; f < 6; ++f)
        for (int k = 0; k < 4; ++k) EXPECT_TRUE(Near(m.n[4 * f + k], normals[f])) << 4 * f + k;
    // Detail 1: every point on a border, so all linked, none shared.
    for (uint8_t f : m.flags) EXPECT_EQ(f, 2);
    EXPECT_TRUE(Near(m.t[1], {0, 1, 0}));
    EXPECT_TRUE(Near(m.t[2], {1, 0, 0}));
}

TEST(BoxNumbering, DemoBoxFacesStartWhereTheOrderSays) {
    auto obj = DemoBox()();
    const Mesh m = Build(*obj);
    // Left (231 points) from 0, right from 231, top (441) from 462, bottom from 903.
    EXPECT_TRUE(Near(m.v[0], {-1, 0, 0})) << Str(m.v[0]);
    EXPECT_TRUE(Near(m.n[0], {-1, 0, 0}));
    EXPECT_TRUE(Near(m.n[230], {-1, 0, 0}));
    EXPECT_TRUE(Near(m.n[231], {1, 0, 0}));
    EXPECT_TRUE(Near(m.v[461], {1, 2, 4})) << Str(m.v[461]);
    EXPECT_TRUE(Near(m.v[462], {-1, 2, 0})) << Str(m.v[462]);
    EXPECT_TRUE(Near(m.n[462], {0, 1, 0}));
    EXPECT_TRUE(Near(m.n[903], {0, -1, 0}));
    EXPECT_TRUE(Near(m.v[1343], {1, 0, 4})) << Str(m.v[1343]);
}

TEST(BoxNumbering, OnlyTheInnerPointsOfAFaceAreUnlinked) {
    TOrvBox box(nullptr);
    box.SetFaces(TBoxFaces{bfFront});
    box.SetDetail(0, 2);
    box.SetDetail(1, 2);
    const Mesh m = Build(box);
    ASSERT_EQ(m.v.size(), 9u);
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(m.flags[i], i == 4 ? 0 : 2) << i;
}

TEST(BoxNumbering, NegativeWidthMirrorsPointsOnly) {
    TOrvBox box(nullptr);
    box.SetWidth(-1);
    const Mesh m = Build(box);
    EXPECT_TRUE(Near(m.v[0], {0.5, 0, 1})) << Str(m.v[0]);
    EXPECT_TRUE(Near(m.n[0], {0, 0, 1}));
    EXPECT_EQ(m.arrays[0].idx, (std::vector<int32_t>{1, 0, 3, 2}));
}

// smRegular: ring s of a hemisphere is B(s) .. B(s) + 4s (four pole points
// for s = 0) with B(s) = 2s^2 - s + 3, at one latitude; its last point lies
// on its first; the lower hemisphere starts at U.
TEST(SphereRegular, RingsAreNumberedFromB) {
    for (int32_t St : {4, 7, 16}) {
        auto obj = Sphere(smRegular, 0, St)();
        const Mesh m = Build(*obj);
        const int32_t h = St / 2, U = 2 * h * h + 3 * h + 4;
        ASSERT_EQ(static_cast<int32_t>(m.v.size()), 2 * U);
        const double dphi = (M_PI / 2) / (St / 2.0);
        for (int32_t H0 : {0, U}) {
            const double sign = H0 == 0 ? 1 : -1;
            for (int32_t s = 0; s <= h; ++s) {
                const int32_t B = s == 0 ? 0 : 2 * s * s - s + 3, last = s == 0 ? 3 : 4 * s;
                for (int32_t p = 0; p <= last; ++p)
                    ASSERT_NEAR(m.v[H0 + B + p].Z, sign * std::cos(s * dphi), 1e-12) << St << " " << s << " " << p;
                if (s > 0) {
                    EXPECT_TRUE(SamePosition(m.v[H0 + B], m.v[H0 + B + last])) << St << " " << s;
                }
            }
        }
    }
}

// An odd number of stacks: the lower ring is turned by half a segment, and
// the joining strip alternates lower and upper points around the equator.
TEST(SphereRegular, OddStacksJoinTheLastRingsHalfASegmentApart) {
    auto obj = Sphere(smRegular, 0, 5)();
    const Mesh m = Build(*obj);
    const int32_t h = 2, U = 18, Bh = 9;
    const Array& join = m.arrays.back();
    ASSERT_EQ(join.type, GL_TRIANGLE_STRIP);
    ASSERT_EQ(join.idx.size(), size_t(2 * (4 * h + 1)));
    for (int32_t c = 0; c <= 4 * h; ++c) {
        EXPECT_EQ(join.idx[2 * c], U + Bh + 4 * h - c);
        EXPECT_EQ(join.idx[2 * c + 1], Bh + c);
        const TOrvMathVector lo = m.v[U + Bh + 4 * h - c], up = m.v[Bh + c];
        EXPECT_LT(lo.Z, 0);
        EXPECT_GT(up.Z, 0);
        // Azimuth of the lower point minus that of the upper: half a segment.
        double d = std::atan2(lo.Y, lo.X) - std::atan2(up.Y, up.X);
        d = std::remainder(d, 2 * M_PI);
        EXPECT_NEAR(d, M_PI / (4 * h), 1e-9) << c;
    }
}

TEST(SphereGlobal, SeamColumnsCoincideAndRowZeroIsTheNorthPole) {
    auto obj = Sphere(smGlobal, 8, 5)();
    const Mesh m = Build(*obj);
    const int32_t K = 6;
    for (int32_t j = 0; j <= 5; ++j) EXPECT_TRUE(SamePosition(m.v[j], m.v[8 * K + j])) << j;
    for (int32_t c = 0; c <= 8; ++c) {
        EXPECT_TRUE(Near(m.v[c * K], {0, 0, 1}));
        EXPECT_TRUE(Near(m.v[c * K + 5], {0, 0, -1}, 1e-12));
    }
    // Texture: ((1 - c/Sl) ScaleX - ShiftX, (1 - j/St) ScaleY - ShiftY).
    obj->TextureFlags()->SetScaleX(2);
    obj->TextureFlags()->SetShiftX(0.5);
    obj->TextureFlags()->SetShiftY(0.25);
    const Mesh t = Build(*obj);
    EXPECT_TRUE(Near(t.t[0], {1.5, 0.75, 0}));
    EXPECT_TRUE(Near(t.t[8 * K + 5], {-0.5, -0.25, 0}));
}

TEST(CylinderNumbering, SideFromTheTopRimThenBaseCapThenTopCap) {
    auto obj = Cylinder(2, 1, 3, true, 4, 2)();
    const Mesh m = Build(*obj);
    const int32_t K = 3, block = K * 5;
    ASSERT_EQ(static_cast<int32_t>(m.v.size()), 3 * block);
    // Column q = 1 (azimuth 90 degrees), row 0: the top rim.
    EXPECT_TRUE(Near(m.v[0], {1, 0, 3}, 1e-12)) << Str(m.v[0]);
    EXPECT_TRUE(Near(m.v[2], {2, 0, 0}, 1e-12)) << Str(m.v[2]);
    // The base cap: centre at z = 0 facing -Z, rim of radius 2.
    EXPECT_TRUE(Near(m.v[block], {0, 0, 0}));
    EXPECT_TRUE(Near(m.n[block], {0, 0, -1}));
    EXPECT_NEAR(Length(m.v[block + 2]), 2, 1e-12);
    // The top cap: z = 3 facing +Z, rim of radius 1.
    EXPECT_TRUE(Near(m.v[2 * block], {0, 0, 3}));
    EXPECT_TRUE(Near(m.n[2 * block], {0, 0, 1}));
    EXPECT_NEAR(std::hypot(m.v[2 * block + 2].X, m.v[2 * block + 2].Y), 1, 1e-12);
    // Side flags: seam both, rim linked only, inside none.
    EXPECT_EQ(m.flags[0], 3);
    EXPECT_EQ(m.flags[K + 0], 2);
    EXPECT_EQ(m.flags[K + 1], 0);
    // Cap flags: seam and centre both, rim linked.
    EXPECT_EQ(m.flags[block + K + 0], 3);
    EXPECT_EQ(m.flags[block + K + 1], 0);
    EXPECT_EQ(m.flags[block + K + 2], 2);
}

// A cylinder without slant (height 0, equal radii) has no side normal: its
// side normals are (0, 0, 0), never the NaN of a division by 0.
TEST(CylinderNumbering, NoSlantGivesZeroSideNormals) {
    auto obj = Cylinder(1, 1, 0, true, 6, 2)();
    const Mesh m = Build(*obj);
    const int32_t side = 3 * 7;
    for (int32_t i = 0; i < side; ++i)
        EXPECT_TRUE(m.n[i].X == 0 && m.n[i].Y == 0 && m.n[i].Z == 0) << i << " " << Str(m.n[i]);
    for (size_t i = side; i < m.n.size(); ++i) EXPECT_NEAR(Length(m.n[i]), 1, 1e-12) << i;
    // A flat cone with the radii apart still has a normal: straight up.
    auto flat = Cylinder(1, 0.5, 0, false, 6, 2)();
    const Mesh f = Build(*flat);
    for (const TOrvMathVector& n : f.n) EXPECT_TRUE(Near(n, {0, 0, 1}, 1e-12)) << Str(n);
}

TEST(DiscNumbering, FlagsOnlyWithoutAHoleOrAllRound) {
    struct {
        double inner, sweep;
        bool flagged;
    } cases[] = {{0, 360, true}, {0, 90, true}, {0.5, 360, true}, {0.5, 180, false}};
    for (const auto& c : cases) {
        auto obj = Disc(c.inner, 0, c.sweep, 4, 2)();
        const Mesh m = Build(*obj);
        int flagged = 0;
        for (size_t i = 0; i < m.flags.size(); ++i) {
            const int32_t p = int32_t(i) / 3, j = int32_t(i) % 3;
            const bool expect = c.flagged && (p == 0 || p == 4 || j == 0);
            EXPECT_EQ(m.flags[i], expect ? 3 : 0) << c.inner << " " << c.sweep << " point " << i;
            flagged += m.flags[i] != 0;
        }
        EXPECT_EQ(flagged > 0, c.flagged);
    }
}

TEST(DiscNumbering, StartAngleTurnsTheFirstColumnAndTexturesMapTheUnitSquare) {
    auto obj = Disc(0.25, 90, 180, 2, 1)();
    const Mesh m = Build(*obj);
    // Column 0 at 90 degrees from +Y towards +X, column 2 at 270.
    EXPECT_TRUE(Near(m.v[0], {0.25, 0, 0}, 1e-12)) << Str(m.v[0]);
    EXPECT_TRUE(Near(m.v[1], {1, 0, 0}, 1e-12)) << Str(m.v[1]);
    EXPECT_TRUE(Near(m.v[5], {-1, 0, 0}, 1e-12)) << Str(m.v[5]);
    EXPECT_TRUE(Near(m.t[1], {1, 0.5, 0}, 1e-12)) << Str(m.t[1]);
    EXPECT_TRUE(Near(m.t[5], {0, 0.5, 0}, 1e-12)) << Str(m.t[5]);
    EXPECT_TRUE(Near(m.t[3], {0.5, 0, 0}, 1e-12)) << Str(m.t[3]);
}

TEST(TorusNumbering, AroundTheZAxis) {
    auto obj = Torus(2, 0.5, 4, 4)();
    const Mesh m = Build(*obj);
    EXPECT_TRUE(Near(m.v[0], {2.5, 0, 0}));
    EXPECT_TRUE(Near(m.v[1], {2, 0, 0.5}, 1e-12)) << Str(m.v[1]);
    EXPECT_TRUE(Near(m.v[5], {0, 2.5, 0}, 1e-12)) << Str(m.v[5]);
    EXPECT_TRUE(Near(m.n[2], {-1, 0, 0}, 1e-12)) << Str(m.n[2]);
    EXPECT_TRUE(Near(m.t[5 + 2], {0.25, 0.5, 0}));
}

// Details no 32-bit index can number build nothing, and do not crash.
TEST(ShapeSizes, AbsurdDetailsBuildNothing) {
    const int32_t big = std::numeric_limits<int32_t>::max();
    for (const Make& make : {Sphere(smGlobal, big, big), Sphere(smRegular, 0, big), Cylinder(1, 1, 1, true, big, 3),
                             Cylinder(1, 1, 1, true, 3, big), Disc(0, 0, 360, 70000, 70000), Disc(0, 0, 360, 3, big), Torus(1, 0.2, big, big),
                             Box(1, 1, 1, bfAllFaces, big, big, 1), Rectangle(1, 1, 50000, 50000)}) {
        auto obj = make();
        obj->Init();
        EXPECT_EQ(obj->Points()->Count(), 0) << obj->ClassName();
        EXPECT_EQ(obj->GetPrimitiveCount(), 0) << obj->ClassName();
        EXPECT_TRUE(obj->Initialized());
    }
}

// =============================================================================
// Properties of every built shape
// =============================================================================

class ShapeProperties : public testing::TestWithParam<Case> {};

// Every triangle OpenGL draws has its geometric normal (counter-clockwise
// winding) on the side of its vertex normals.
TEST_P(ShapeProperties, FacesWindOutwards) {
    auto obj = GetParam().make();
    const Mesh m = Build(*obj);
    int checked = 0;
    for (size_t a = 0; a < m.arrays.size(); ++a)
        for (const Tri& t : Triangles(m.arrays[a])) {
            const TOrvMathVector g = Cross(Sub(m.v[t[1]], m.v[t[0]]), Sub(m.v[t[2]], m.v[t[1]]));
            const double area2 = Length(g);
            if (area2 < 1e-12) continue; // degenerate (poles, centres, apex): OpenGL draws nothing
            for (int32_t i : t) {
                const double l = Length(m.n[i]);
                if (l == 0) continue;
                ASSERT_GT(Dot(g, m.n[i]) / (area2 * l), 1e-6)
                    << "array " << a << " triangle (" << t[0] << ", " << t[1] << ", " << t[2] << ") at point " << i
                    << " " << Str(m.v[i]) << " normal " << Str(m.n[i]);
            }
            ++checked;
        }
    EXPECT_GT(checked, 0);
}

TEST_P(ShapeProperties, NormalsHaveUnitLength) {
    auto obj = GetParam().make();
    const Mesh m = Build(*obj);
    for (size_t i = 0; i < m.n.size(); ++i) ASSERT_NEAR(Length(m.n[i]), 1, 1e-12) << "point " << i;
}

// Coinciding points move together (both carry the linked position), and
// where they also share their normal they keep it shared (both carry the
// shared normal). The box shares no normal at all.
TEST_P(ShapeProperties, CoincidingPointsCarryTheirFlags) {
    auto obj = GetParam().make();
    const Mesh m = Build(*obj);
    const bool box = dynamic_cast<TOrvBox*>(obj.get()) != nullptr;
    for (size_t i = 0; i < m.v.size(); ++i) {
        if (box) {
            ASSERT_EQ(m.flags[i] & 1, 0) << "point " << i;
        }
        for (size_t j = i + 1; j < m.v.size(); ++j) {
            if (!SamePosition(m.v[i], m.v[j])) continue;
            ASSERT_TRUE((m.flags[i] & 2) && (m.flags[j] & 2))
                << "points " << i << " and " << j << " at " << Str(m.v[i]) << " flags " << int(m.flags[i]) << ", "
                << int(m.flags[j]);
            if (Near(m.n[i], m.n[j], 1e-6)) {
                ASSERT_TRUE((m.flags[i] & 1) && (m.flags[j] & 1))
                    << "points " << i << " and " << j << " at " << Str(m.v[i]) << " share their normal " << Str(m.n[i]);
            }
        }
    }
}

std::vector<Case> PropertyCases() {
    std::vector<Case> c;
    for (int32_t sl : {3, 10, 24})
        for (int32_t st : {2, 5, 16}) {
            const std::string n = std::to_string(sl) + "x" + std::to_string(st);
            c.push_back({"SphereGlobal" + n, Sphere(smGlobal, sl, st, 1.5)});
        }
    for (int32_t st : {2, 3, 4, 5, 9, 16})
        c.push_back({"SphereRegular" + std::to_string(st), Sphere(smRegular, 0, st, 0.3)});
    struct {
        const char* name;
        double base, top, height;
        bool closed;
        int32_t sl, st;
    } cyl[] = {{"CylinderOpen", 1, 1, 1, false, 10, 10},
               {"CylinderClosed", 1, 1, 2, true, 3, 1},
               {"CylinderClosed16", 0.5, 0.5, 3, true, 16, 4},
               {"ConeUp", 1, 0, 1, true, 8, 3},
               {"ConeDown", 0, 1, 1, true, 8, 3},
               {"Frustum", 2, 0.5, 1, true, 12, 5},
               {"Widening", 0.5, 2, 0.25, true, 5, 2},
               {"FlatCone", 1, 0.5, 0, false, 6, 2}};
    for (const auto& y : cyl) c.push_back({y.name, Cylinder(y.base, y.top, y.height, y.closed, y.sl, y.st)});
    c.push_back({"DiscFull", Disc(0, 0, 360, 10, 10)});
    c.push_back({"DiscSector", Disc(0, 30, 120, 5, 3)});
    c.push_back({"DiscRing", Disc(0.5, 0, 360, 12, 2)});
    c.push_back({"DiscRingSector", Disc(0.5, 300, 100, 7, 2)});
    c.push_back({"TorusDefault", Shape<TOrvTorus>()});
    c.push_back({"TorusFat", Torus(1, 0.6, 3, 5)});
    c.push_back({"TorusFine", Torus(2, 0.25, 24, 12)});
    c.push_back({"BoxDefault", Shape<TOrvBox>()});
    c.push_back({"BoxDemo", DemoBox()});
    c.push_back({"BoxDetailed", Box(1, 2, 3, bfAllFaces, 2, 3, 4)});
    c.push_back({"RectangleDefault", Shape<TOrvRectangle>()});
    c.push_back({"RectangleDemo", Rectangle(2, 2, 10, 10)});
    c.push_back({"Rectangle3x2", Rectangle(3, 0.5, 3, 2)});
    c.push_back({"Triangle", Shape<TOrvTriangle>()});
    return c;
}

INSTANTIATE_TEST_SUITE_P(Grid, ShapeProperties, testing::ValuesIn(PropertyCases()), CaseName);

// =============================================================================
// Setters
// =============================================================================

TEST(SphereSetters, ModeSlicesAndStacksFollowEachOther) {
    TOrvSphere s(nullptr);
    s.SetMode(smRegular);
    EXPECT_EQ(s.Slices(), 20);
    EXPECT_EQ(s.Stacks(), 10);
    s.SetSlices(13);
    EXPECT_EQ(s.Slices(), 16);
    EXPECT_EQ(s.Stacks(), 8);
    s.SetStacks(5);
    EXPECT_EQ(s.Slices(), 8);
    EXPECT_EQ(s.Stacks(), 5);
    s.SetStacks(1);
    EXPECT_EQ(s.Stacks(), 2);
    EXPECT_EQ(s.Slices(), 4);
    s.SetSlices(std::numeric_limits<int32_t>::max());
    EXPECT_EQ(s.Slices(), std::numeric_limits<int32_t>::max() / 4 * 4);
    EXPECT_EQ(s.Stacks(), s.Slices() / 2);

    TOrvSphere g(nullptr);
    g.SetSlices(0);
    EXPECT_EQ(g.Slices(), 1);
    g.SetSlices(13);
    EXPECT_EQ(g.Slices(), 13);
    EXPECT_EQ(g.Stacks(), 10);
    g.SetRadius(-2);
    EXPECT_EQ(g.Radius(), 1.0);
    g.SetRadius(0);
    EXPECT_EQ(g.Radius(), 0.0);
}

TEST(ShapeSetters, RangesOfCylinderDiscAndTorus) {
    TOrvCylinder c(nullptr);
    c.SetHeight(-3);
    EXPECT_EQ(c.Height(), 1.0);
    c.SetBaseRadius(-2);
    EXPECT_EQ(c.BaseRadius(), -2.0);
    c.SetSlices(0);
    c.SetStacks(-5);
    EXPECT_EQ(c.Slices(), 1);
    EXPECT_EQ(c.Stacks(), 1);

    TOrvDisc d(nullptr);
    const std::pair<double, double> starts[] = {{370, 10}, {-30, 330}, {-360, 0}, {725, 5}, {-90, 270}, {360, 0}};
    for (auto [in, out] : starts) {
        d.SetStartAngle(in);
        EXPECT_DOUBLE_EQ(d.StartAngle(), out) << in;
        EXPECT_FALSE(std::signbit(d.StartAngle())) << in;
    }
    d.SetStartAngle(std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(d.StartAngle(), 0);
    d.SetSweepAngle(400);
    EXPECT_EQ(d.SweepAngle(), 360.0);
    d.SetSweepAngle(-5);
    EXPECT_EQ(d.SweepAngle(), 0.0);
    d.SetOuterRadius(0);
    EXPECT_EQ(d.OuterRadius(), 1.0);
    d.SetInnerRadius(-0.5);
    EXPECT_EQ(d.InnerRadius(), 0.0);
    d.SetInnerRadius(0.5);
    EXPECT_EQ(d.InnerRadius(), 0.5);

    TOrvTorus t(nullptr);
    t.SetRadius(-2);
    t.SetThickness(-1);
    EXPECT_EQ(t.Radius(), 0.0);
    EXPECT_EQ(t.Thickness(), 0.0);
}

// F applied to a primitive object that is a T.
template <class T, class F>
std::function<void(TOrvPrimitiveObj&)> As(F f) {
    return [f](TOrvPrimitiveObj& o) { f(static_cast<T&>(o)); };
}

// A geometry setter marks the geometry stale and tells nobody: no Changed.
// The disc marks it stale even for a value it refuses; the box's SetDetail
// with a value below 1 does nothing at all.
TEST(ShapeSetters, MarkStaleWithoutChanged) {
    struct Step {
        const char* name;
        Make make;
        std::function<void(TOrvPrimitiveObj&)> set;
        bool stale;
    };
    const Step steps[] = {
        {"Sphere.Slices", Shape<TOrvSphere>(), As<TOrvSphere>([](auto& o) { o.SetSlices(12); }), true},
        {"Sphere.Mode", Shape<TOrvSphere>(), As<TOrvSphere>([](auto& o) { o.SetMode(smRegular); }), true},
        {"Cylinder.Closed", Shape<TOrvCylinder>(), As<TOrvCylinder>([](auto& o) { o.SetClosed(true); }), true},
        {"Disc.OuterRadius0", Shape<TOrvDisc>(), As<TOrvDisc>([](auto& o) { o.SetOuterRadius(0); }), true},
        {"Torus.Thickness", Shape<TOrvTorus>(), As<TOrvTorus>([](auto& o) { o.SetThickness(0.3); }), true},
        {"Box.Faces", Shape<TOrvBox>(), As<TOrvBox>([](auto& o) { o.SetFaces(TBoxFaces{bfTop}); }), true},
        {"Box.DetailZ5", Shape<TOrvBox>(), As<TOrvBox>([](auto& o) { o.SetDetail(2, 5); }), true},
        {"Box.DetailX0", Shape<TOrvBox>(), As<TOrvBox>([](auto& o) { o.SetDetail(0, 0); }), false},
        {"Box.DetailY-3", Shape<TOrvBox>(), As<TOrvBox>([](auto& o) { o.SetDetail(1, -3); }), false},
        {"Box.Detail3", Shape<TOrvBox>(), As<TOrvBox>([](auto& o) { o.SetDetail(3, 4); }), true},
    };
    for (const Step& s : steps) {
        auto obj = s.make();
        int changes = 0;
        obj->OnChange = [&](fw::Persistent*) { ++changes; };
        obj->Init();
        s.set(*obj);
        EXPECT_EQ(obj->Initialized(), !s.stale) << s.name;
        EXPECT_EQ(changes, 0) << s.name;
    }
    TOrvBox box(nullptr);
    box.SetDetail(2, 5);
    box.SetDetail(3, 7);
    EXPECT_EQ(box.DetailX(), 1);
    EXPECT_EQ(box.DetailY(), 1);
    EXPECT_EQ(box.DetailZ(), 5);
}

// =============================================================================
// Assignment
// =============================================================================

TEST(ShapeAssign, SameClassCopiesFieldsDirectlyThenThePrimitiveObject) {
    TOrvSphere a(nullptr), b(nullptr);
    a.SetSlices(13);
    a.SetRadius(2.5);
    a.Color()->SetColor(0x0000FF);
    b.SetMode(smRegular);
    b.Assign(&a);
    // Copied as stored, without the smRegular rounding of the setter.
    EXPECT_EQ(b.Slices(), 13);
    EXPECT_EQ(b.Mode(), smGlobal);
    EXPECT_EQ(b.Radius(), 2.5);
    EXPECT_EQ(b.Color()->Color(), 0x0000FFu);

    TOrvBox x(nullptr), y(nullptr);
    x.SetFaces(TBoxFaces{bfLeft, bfBack});
    x.SetDetail(1, 4);
    x.SetDepth(3);
    y.Assign(&x);
    EXPECT_EQ(y.Faces(), (TBoxFaces{bfLeft, bfBack}));
    EXPECT_EQ(y.DetailY(), 4);
    EXPECT_EQ(y.Depth(), 3.0f);

    // From another class: only what the primitive object copies.
    TOrvCylinder c(nullptr);
    c.SetHeight(4);
    c.Assign(&a);
    EXPECT_EQ(c.Height(), 4.0);
    EXPECT_EQ(c.Color()->Color(), 0x0000FFu);
}

TEST(ShapeAssign, TorusCopiesItsFourNumbersAndNothingElse) {
    TOrvTorus a(nullptr), b(nullptr);
    a.SetRadius(3);
    a.SetThickness(0.5);
    a.SetSlices(7);
    a.SetStacks(5);
    a.Color()->SetColor(0x00FF00);
    a.Transformation()->Translation()->SetX(4);
    b.Color()->SetColor(0x0000FF);
    b.Init();
    const int32_t built = b.Points()->Count();
    b.Assign(&a);
    EXPECT_EQ(b.Radius(), 3.0);
    EXPECT_EQ(b.Thickness(), 0.5);
    EXPECT_EQ(b.Slices(), 7);
    EXPECT_EQ(b.Stacks(), 5);
    EXPECT_EQ(b.Color()->Color(), 0x0000FFu);
    EXPECT_EQ(b.Transformation()->Translation()->X(), 0.0f);
    EXPECT_TRUE(b.Initialized());
    EXPECT_EQ(b.Points()->Count(), built);
    TOrvSphere s(nullptr);
    b.Assign(&s);
    EXPECT_EQ(b.Radius(), 3.0);
    EXPECT_EQ(b.Color()->Color(), 0x0000FFu);
}

// =============================================================================
// Registration and streaming
// =============================================================================

// The round shapes and the box are entered in the render-class registry
// (and so the streaming registry) like the flat shapes, so that a scene
// document holding one recreates it.
TEST(ShapeRegistry, EveryShapeIsARenderClass) {
    const fw::ClassInfo* classes[] = {
        &TOrvSphere::StaticClass(), &TOrvCylinder::StaticClass(), &TOrvDisc::StaticClass(),
        &TOrvTorus::StaticClass(),  &TOrvBox::StaticClass(),      &TOrvPoint::StaticClass(),
        &TOrvLine::StaticClass(),   &TOrvTriangle::StaticClass(), &TOrvRectangle::StaticClass()};
    for (const fw::ClassInfo* info : classes) {
        EXPECT_EQ(GetRenderClass(info->Name()), info) << info->Name();
        EXPECT_EQ(fw::FindClass(info->Name()), info) << info->Name();
    }
    EXPECT_EQ(GetRenderClass("TORVSPHERE"), &TOrvSphere::StaticClass());
    // A node reading an element creates the class the registry names.
    std::unique_ptr<fw::Persistent> made(GetRenderClass("TORVBOX")->Create(nullptr));
    EXPECT_NE(dynamic_cast<TOrvBox*>(made.get()), nullptr);
}

// The demonstration's form description creates its three shapes by class
// name with their values.
TEST(ShapeStreaming, DemoShapesFromAFormDescription) {
    const char* text = R"(object Form1 : FormHolder {
  object OrvBox1 : TOrvBox {
    Width = 2
    Height = 2
    Depth = 4
    Faces = [bfLeft, bfRight, bfTop, bfBottom]
    DetailX = 20
    DetailY = 10
    DetailZ = 20
  }
  object OrvRectangle1 : TOrvRectangle {
    Width = 2
    Height = 2
    DetailX = 10
    DetailY = 10
  }
  object OrvSphere1 : TOrvSphere {
    Mode = smRegular
    Slices = 32
    Stacks = 16
    Radius = 0.3
  }
}
)";
    orvtest::FormHolder form(nullptr);
    fw::ReadComponentText(text, form);
    auto* box = dynamic_cast<TOrvBox*>(form.FindComponent("OrvBox1"));
    auto* rect = dynamic_cast<TOrvRectangle*>(form.FindComponent("OrvRectangle1"));
    auto* ball = dynamic_cast<TOrvSphere*>(form.FindComponent("OrvSphere1"));
    ASSERT_TRUE(box && rect && ball);
    EXPECT_EQ(box->Faces(), (TBoxFaces{bfLeft, bfRight, bfTop, bfBottom}));
    EXPECT_EQ(box->DetailY(), 10);
    EXPECT_EQ(box->Depth(), 4.0f);
    EXPECT_EQ(rect->DetailX(), 10);
    EXPECT_EQ(ball->Mode(), smRegular);
    EXPECT_EQ(ball->Slices(), 32);
    EXPECT_EQ(ball->Stacks(), 16);
    EXPECT_DOUBLE_EQ(ball->Radius(), 0.3);
    box->Init();
    EXPECT_EQ(box->Points()->Count(), 1344);
}

// Zero floating-point values are written too (as defined entries after the
// published ones), and every shape reads back what it wrote.
TEST(ShapeStreaming, RoundTripKeepsZeroSizes) {
    orvtest::FormHolder a(nullptr);
    a.SetName("Form1");
    auto* disc = new TOrvDisc(&a);
    disc->SetName("Disc1");
    disc->SetSweepAngle(0);
    disc->SetInnerRadius(0.25);
    disc->SetSlices(7);
    auto* cyl = new TOrvCylinder(&a);
    cyl->SetName("Cyl1");
    cyl->SetTopRadius(0);
    cyl->SetClosed(true);
    auto* torus = new TOrvTorus(&a);
    torus->SetName("Torus1");
    torus->SetThickness(0);
    auto* sphere = new TOrvSphere(&a);
    sphere->SetName("Sphere1");
    sphere->SetRadius(0);
    auto* box = new TOrvBox(&a);
    box->SetName("Box1");
    box->SetWidth(0);
    box->SetFaces(TBoxFaces{});
    orvtest::FormCopy<orvtest::FormHolder> b(a);
    const std::string& text = b.text;
    EXPECT_NE(text.find("SweepAngle = 0"), std::string::npos) << text;
    EXPECT_NE(text.find("Thickness = 0"), std::string::npos) << text;
    EXPECT_NE(text.find("Faces = []"), std::string::npos) << text;

    auto* disc2 = b.Find<TOrvDisc>("Disc1");
    auto* cyl2 = b.Find<TOrvCylinder>("Cyl1");
    auto* torus2 = b.Find<TOrvTorus>("Torus1");
    auto* sphere2 = b.Find<TOrvSphere>("Sphere1");
    auto* box2 = b.Find<TOrvBox>("Box1");
    ASSERT_TRUE(disc2 && cyl2 && torus2 && sphere2 && box2);
    EXPECT_EQ(disc2->SweepAngle(), 0.0);
    EXPECT_EQ(disc2->InnerRadius(), 0.25);
    EXPECT_EQ(disc2->Slices(), 7);
    EXPECT_EQ(cyl2->TopRadius(), 0.0);
    EXPECT_TRUE(cyl2->Closed());
    EXPECT_EQ(torus2->Thickness(), 0.0);
    EXPECT_EQ(sphere2->Radius(), 0.0);
    EXPECT_EQ(box2->Width(), 0.0f);
    EXPECT_TRUE(box2->Faces().Empty());
    EXPECT_EQ(b.Rewritten(), text);
}

// =============================================================================
// Pictures
// =============================================================================

struct Picture {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    bool Covered(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && (px[y * w + x] & 0xFFFFFF) != 0; }
    double Shade(int x, int y) const {
        const uint32_t c = px[y * w + x];
        return ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3.0;
    }
};

Picture Capture(const orvtest::SceneFixture& scene) {
    Picture p{scene.PixelWidth(), scene.PixelHeight(), {}};
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) p.px.push_back(scene.Pixel(x, y));
    return p;
}

// Each covered pixel of A has a covered pixel of B within one pixel.
int UnmatchedPixels(const Picture& a, const Picture& b) {
    int n = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            if (!a.Covered(x, y)) continue;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx) found = b.Covered(x + dx, y + dy);
            n += !found;
        }
    return n;
}

// Headlight from the eye, white diffuse light, OpenGL's default material.
void LightFromTheEye(bool twoSide) {
    const GLfloat eye[] = {0, 0, 0, 1}, white[] = {1, 1, 1, 1};
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glLightfv(GL_LIGHT0, GL_POSITION, eye);
    glPopMatrix();
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, twoSide ? GL_TRUE : GL_FALSE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glShadeModel(GL_SMOOTH);
}

TEST(ShapePixels, DefaultSphereCoversGluSpherePixelsWithTheSameShade) {
    orvtest::SceneFixture scene(128, 128);
    ASSERT_TRUE(scene.Active());
    scene.Camera()->Transformation()->Translation()->SetZ(-5);
    TOrvSphere sphere(nullptr);
    ASSERT_TRUE(scene.Render([&](TOrvView* v) {
        LightFromTheEye(false);
        sphere.Render(v);
    }));
    const Picture ours = Capture(scene);
    ASSERT_TRUE(scene.Render([&](TOrvView*) {
        LightFromTheEye(false);
        GLUquadric* q = gluNewQuadric();
        gluQuadricNormals(q, GLU_SMOOTH);
        gluSphere(q, 1.0, 10, 10);
        gluDeleteQuadric(q);
    }));
    const Picture glu = Capture(scene);

    int coveredOurs = 0, coveredGlu = 0;
    double shadeOurs = 0, shadeGlu = 0;
    for (int y = 0; y < ours.h; ++y)
        for (int x = 0; x < ours.w; ++x) {
            if (ours.Covered(x, y)) ++coveredOurs, shadeOurs += ours.Shade(x, y);
            if (glu.Covered(x, y)) ++coveredGlu, shadeGlu += glu.Shade(x, y);
        }
    ASSERT_GT(coveredOurs, 1500); // about 60 pixels across
    EXPECT_LT(coveredOurs, 128 * 128 / 2);
    EXPECT_EQ(UnmatchedPixels(ours, glu), 0);
    EXPECT_EQ(UnmatchedPixels(glu, ours), 0);
    shadeOurs /= coveredOurs;
    shadeGlu /= coveredGlu;
    EXPECT_LT(std::abs(shadeOurs - shadeGlu) / shadeGlu, 0.02) << shadeOurs << " vs " << shadeGlu;
}

// The demonstration's tunnel seen through the demonstration's camera: the
// inside of the left, right, top and bottom faces around the open back end.
// Seen from inside, every face is a back face: lit from its inner side with
// two-sided lighting, and gone when back faces are culled.
TEST(ShapePixels, DemoBoxShowsItsFourInnerFaces) {
    orvtest::SceneFixture scene(243, 238);
    ASSERT_TRUE(scene.Active());
    auto* camera = dynamic_cast<TOrvPerspectiveCamera*>(scene.Camera());
    ASSERT_NE(camera, nullptr);
    camera->SetViewNear(2.0f);
    camera->SetViewFar(6.01f);
    camera->SetViewAngle(45.0f);
    camera->Transformation()->Translation()->SetValues(0, 0, -4);
    auto box = DemoBox()();
    box->Transformation()->Translation()->SetValues(0, -1, -2);
    bool cull = false;
    auto frame = [&](TOrvView* v) {
        LightFromTheEye(true);
        if (cull) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
        }
        box->Render(v);
    };
    ASSERT_TRUE(scene.Render(frame));
    const Picture p = Capture(scene);
    const int cx = p.w / 2, cy = p.h / 2;
    struct Spot {
        const char* face;
        int x, y;
    } spots[] = {
        {"left", p.w / 8, cy}, {"right", p.w - p.w / 8, cy}, {"top", cx, p.h / 8}, {"bottom", cx, p.h - p.h / 8}};
    for (const Spot& s : spots) EXPECT_GT(p.Shade(s.x, s.y), 40) << s.face << " face at " << s.x << ", " << s.y;
    // The open back end: nothing in the middle.
    EXPECT_FALSE(p.Covered(cx, cy));
    EXPECT_FALSE(p.Covered(cx + p.w / 6, cy - p.h / 6));

    cull = true;
    ASSERT_TRUE(scene.Render(frame));
    const Picture culled = Capture(scene);
    for (const Spot& s : spots) EXPECT_FALSE(culled.Covered(s.x, s.y)) << s.face << " face is not a back face";
}

} // namespace
