// Editing of built geometry: open edges (also against the literal quadratic
// scan on random meshes), extrusion into solids (closed, outward, corners
// offset by the depth), relief from a bitmap (also against the literal
// group scan) and splitting triangles.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "OrvGeom.h"
#include "OrvPrimitiveObj.h"
#include "OrvShape.h"
#include "OrvTex.h"
#include "platform/gfx/Bitmap.h"
#include "support/GeometryReference.h"

namespace {

using Edges = std::vector<std::pair<int32_t, int32_t>>;

Edges OpenEdges(const TOrvPrimitiveObj& o, bool Canonical) {
    std::vector<T2DIntPoint> e;
    int32_t n = -1;
    o.GetOpenEdges(e, n, Canonical);
    EXPECT_EQ(n, static_cast<int32_t>(e.size()));
    Edges r;
    for (const T2DIntPoint& p : e) r.emplace_back(p.X, p.Y);
    return r;
}

// Points at the given positions (normal +Z, texture (x, y)) and one array.
void Fill(TOrvPrimitiveObj& o, const std::vector<TOrvMathVector>& pts, int32_t type, const std::vector<int32_t>& idx) {
    for (const auto& p : pts) o.Points()->Add(p, {0, 0, 1}, {p.X, p.Y, 0});
    const int32_t a = o.AddPrimitiveArray(type);
    for (int32_t i : idx) o.AddIndex(i, a);
}

const std::vector<TOrvMathVector> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// --- The literal scans ---------------------------------------------------------

// Canonical point: scan every point for the lowest one with the linked bit at
// P's position.
int32_t RefCanonical(const georef::Mesh& m, int32_t p) {
    if (!georef::Flag(m, p, pfLinkedPosition)) return p;
    for (int32_t q = 0; q < m.count; ++q)
        if (georef::Flag(m, q, pfLinkedPosition) && georef::Same(georef::Vertex(m, q), georef::Vertex(m, p))) return q;
    return p;
}

// The edges of one array as its faces run (a triangle strip's closing edge
// follows its last triangle; a quad strip's odd last index draws nothing).
void RefArrayEdges(const georef::Prim& a, Edges& out) {
    int32_t n = a.count;
    auto i = [&](int32_t k) { return a.idx[k]; };
    auto e = [&](int32_t x, int32_t y) { out.emplace_back(i(x), i(y)); };
    switch (a.type) {
    case GL_LINES:
        for (int32_t s = 0; s <= n / 2 - 1; ++s) e(2 * s, 2 * s + 1);
        break;
    case GL_LINE_LOOP:
        for (int32_t s = 0; s <= n - 1; ++s) e((s + 1) % n, s);
        break;
    case GL_LINE_STRIP:
        for (int32_t s = 0; s <= n - 2; ++s) e(s + 1, s);
        break;
    case GL_TRIANGLES:
        for (int32_t t = 0; t < n / 3; ++t) {
            e(3 * t, 3 * t + 1);
            e(3 * t + 1, 3 * t + 2);
            e(3 * t + 2, 3 * t);
        }
        break;
    case GL_TRIANGLE_STRIP:
    case GL_QUAD_STRIP:
        if (a.type == GL_QUAD_STRIP && n % 2 == 1) n -= 1;
        e(0, 1);
        for (int32_t s = 0; s <= n / 2 - 2; ++s) {
            e(2 * s + 1, 2 * s + 3);
            e(2 * s + 2, 2 * s);
        }
        if (n > 2) {
            if (a.type == GL_TRIANGLE_STRIP && n % 2 == 1) e(n - 2, n - 1);
            else e(n - 1, n - 2);
        }
        if (n % 2 == 1) e(n - 1, n - 3);
        break;
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
        for (int32_t s = 0; s <= n - 1; ++s) e(s, (s + 1) % n);
        break;
    case GL_QUADS:
        for (int32_t q = 0; q < n / 4; ++q) {
            const int32_t b = 4 * q;
            e(b, b + 1);
            e(b + 1, b + 2);
            e(b + 2, b + 3);
            e(b + 3, b);
        }
        break;
    default:
        break;
    }
}

// Keys (max, min) kept sorted ascending in a list searched linearly, each with
// its edge's place in the result; the second occurrence removes the edge.
Edges RefOpenEdges(const georef::Mesh& m, bool Canonical) {
    struct Key {
        int32_t hi, lo, pos, seen;
    };
    std::vector<Key> keys;
    Edges result;
    for (const georef::Prim& a : m.prims) {
        if (!a.enabled || a.count <= 1) continue;
        Edges met;
        RefArrayEdges(a, met);
        for (auto [x, y] : met) {
            const int32_t cx = RefCanonical(m, x), cy = RefCanonical(m, y);
            if (Canonical) x = cx, y = cy;
            if (cx == cy) continue; // from a point to itself: no edge
            const int32_t hi = std::max(cx, cy), lo = std::min(cx, cy);
            size_t k = 0;
            while (k < keys.size() && (keys[k].hi < hi || (keys[k].hi == hi && keys[k].lo < lo))) ++k;
            if (k < keys.size() && keys[k].hi == hi && keys[k].lo == lo) {
                if (++keys[k].seen == 2) {
                    const int32_t pos = keys[k].pos;
                    result.erase(result.begin() + pos);
                    for (Key& o : keys)
                        if (o.seen == 1 && o.pos > pos) --o.pos;
                }
            } else {
                keys.insert(keys.begin() + k, Key{hi, lo, static_cast<int32_t>(result.size()), 1});
                result.emplace_back(x, y);
            }
        }
    }
    return result;
}

// Relief with its groups found by scanning every point for every point: the
// representative is the lowest point of the group, the size its members.
void RefRelief(georef::Mesh& m, const fw::gfx::Bitmap& bmp, float Height, float RX, float RY) {
    const int32_t n = m.count;
    std::vector<int32_t> rep(n), size(n);
    for (int32_t p = 0; p < n; ++p) {
        rep[p] = RefCanonical(m, p);
        size[p] = 1;
        if (georef::Flag(m, p, pfLinkedPosition))
            for (int32_t q = 0; q < n; ++q)
                if (q != p && georef::Flag(m, q, pfLinkedPosition) &&
                    georef::Same(georef::Vertex(m, q), georef::Vertex(m, p)))
                    ++size[p];
    }
    const int W = bmp.Width(), H = bmp.Height();
    for (int32_t p = 0; p < n; ++p) {
        double x = std::nearbyint(W * m.t[p].X * RX), y = std::nearbyint(H * (1 - m.t[p].Y) * RY);
        while (x < 0) x += W;
        while (x > W - 1) x -= W;
        while (y < 0) y += H;
        while (y > H - 1) y -= H;
        const uint32_t c = bmp.Pixel(static_cast<int>(x), static_cast<int>(y));
        const double b = (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF);
        const double s = b / 3 / 256 * Height / size[p];
        const TOrvMathVector v = georef::Vertex(m, rep[p]), nn = m.n[p];
        georef::SetVector(m, rep[p], 0, {v.X + nn.X * s, v.Y + nn.Y * s, v.Z + nn.Z * s});
    }
    for (int32_t p = 0; p < n; ++p)
        if (size[p] > 1) m.v[p] = m.v[rep[p]];
    georef::CalcNormals(m);
}

// --- Extrusion, literally ---------------------------------------------------------

void RefInvert(georef::Prim& a) {
    std::vector<int32_t>& v = a.idx;
    v.resize(static_cast<size_t>(a.count));
    switch (a.type) {
    case GL_TRIANGLES:
        for (int32_t t = 0; 3 * t + 2 < a.count; ++t) std::swap(v[3 * t], v[3 * t + 1]);
        break;
    case GL_TRIANGLE_STRIP:
        if (a.count > 0 && a.count % 2 == 0) v.push_back(v[a.count - 1]), ++a.count;
        std::reverse(v.begin(), v.end());
        break;
    case GL_TRIANGLE_FAN:
        if (a.count > 1) std::reverse(v.begin() + 1, v.end());
        break;
    case GL_QUADS:
        for (int32_t q = 0; 4 * q + 3 < a.count; ++q) std::swap(v[4 * q + 1], v[4 * q + 3]);
        break;
    case GL_QUAD_STRIP:
        for (int32_t k = 0; 2 * k + 1 < a.count; ++k) std::swap(v[2 * k], v[2 * k + 1]);
        break;
    case GL_POLYGON:
        std::reverse(v.begin(), v.end());
        break;
    default:
        break;
    }
}

bool RefIsLine(int32_t t) { return t == GL_LINES || t == GL_LINE_LOOP || t == GL_LINE_STRIP; }

void RefSetSize(georef::Mesh& m, int32_t n) {
    m.v.resize(n);
    m.n.resize(n);
    m.t.resize(n);
    m.f.resize(n);
    m.size = n;
    m.count = std::min(m.count, n);
}

int32_t RefAdd(georef::Mesh& m, const TOrvMathVector& v, const TOrvMathVector& n, const TOrvMathVector& t) {
    if (m.count == m.size) RefSetSize(m, m.size + 12);
    m.v[m.count] = v;
    m.n[m.count] = n;
    m.t[m.count] = t;
    return m.count++;
}

void RefSetBit(georef::Mesh& m, int32_t p, int32_t bit, bool on) {
    m.f[p] = static_cast<uint8_t>(on ? m.f[p] | (1u << bit) : m.f[p] & ~(1u << bit));
}

TOrvMathVector Lerp(const TOrvMathVector& a, const TOrvMathVector& b, double t) {
    return {a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t, a.Z + (b.Z - a.Z) * t};
}

// Vertex arrays with normals, texture coordinates and flags, indices within
// the list, no texture component.
void RefExtrude(georef::Mesh& m, double Depth, int32_t Steps, bool Smooth, bool ByVector, bool UseTexture,
                const TOrvMathVector& V) {
    if (Depth > 0)
        for (georef::Prim& a : m.prims) RefInvert(a);
    const Edges edges = RefOpenEdges(m, true);
    const int32_t L = m.count;
    RefSetSize(m, 2 * L);
    for (int32_t p = 0; p < L; ++p) {
        const TOrvMathVector n = m.n[p];
        const TOrvMathVector off = ByVector ? V : TOrvMathVector{n.X * Depth, n.Y * Depth, n.Z * Depth};
        const int32_t k = RefAdd(m, {m.v[p].X + off.X, m.v[p].Y + off.Y, m.v[p].Z + off.Z}, n, m.t[p]);
        m.f[k] = static_cast<uint8_t>((m.f[k] & ~3u) | (m.f[p] & 3u));
    }
    if (!ByVector)
        for (int32_t p = 0; p < L; ++p) {
            if (!georef::Flag(m, p, pfLinkedPosition)) continue;
            int32_t q = -1;
            for (int32_t r = 0; r < p && q < 0; ++r)
                if (georef::Flag(m, r, pfLinkedPosition) && georef::Same(m.v[r], m.v[p])) q = r;
            if (q >= 0) {
                m.v[p + L] = m.v[q + L];
                continue;
            }
            TOrvMathVector M = m.n[p];
            bool S = georef::Flag(m, p, pfSharedNormal);
            int32_t j = 0;
            double d = 0;
            for (int32_t r = p + 1; r < L; ++r) {
                if (!georef::Flag(m, r, pfLinkedPosition) || !georef::Same(m.v[r], m.v[p])) continue;
                const bool rs = georef::Flag(m, r, pfSharedNormal);
                if (S && rs) continue;
                if (j == 0) d = OrvMathDotProduct(M, m.n[r]);
                ++j;
                OrvMathVectorAddition(M, m.n[r], M);
                S = S || rs;
            }
            if (j == 1) {
                OrvMathNormalize(M);
                if (d / 2 + 0.5 > 0) OrvMathScalarProduct(M, 1 / std::sqrt(d / 2 + 0.5), M);
                else M = {};
            }
            georef::SetVector(m, p + L, 0, {m.v[p].X + M.X * Depth, m.v[p].Y + M.Y * Depth, m.v[p].Z + M.Z * Depth});
        }
    const size_t before = m.prims.size();
    for (size_t i = 0; i < before; ++i) {
        const georef::Prim a = m.prims[i];
        if (!a.enabled || RefIsLine(a.type)) continue;
        georef::Prim c;
        c.type = a.type;
        c.count = a.count;
        for (int32_t k = 0; k < a.count; ++k) c.idx.push_back(a.idx[k] + L);
        RefInvert(c);
        c.enabled = a.enabled;
        m.prims.push_back(c);
    }
    for (auto [a, b] : edges)
        for (int32_t p : {a, b}) {
            RefSetBit(m, p, pfLinkedPosition, true);
            RefSetBit(m, p + L, pfLinkedPosition, true);
        }
    auto wallPoint = [&](const TOrvMathVector& P, const TOrvMathVector& T) {
        const int32_t k = RefAdd(m, P, {0, 0, 0}, T);
        RefSetBit(m, k, pfSharedNormal, false);
        RefSetBit(m, k, pfLinkedPosition, true);
        return k;
    };
    if (!Smooth) {
        for (auto [F, S] : edges) {
            georef::Prim w;
            w.type = GL_QUAD_STRIP;
            for (int32_t k = 0; k <= Steps; ++k) {
                const double t = k / double(Steps);
                w.idx.push_back(wallPoint(Lerp(m.v[S], m.v[S + L], t), UseTexture ? ToVec(0, t, 0) : m.t[S]));
                w.idx.push_back(wallPoint(Lerp(m.v[F], m.v[F + L], t), UseTexture ? ToVec(1, t, 0) : m.t[F]));
            }
            w.count = static_cast<int32_t>(w.idx.size());
            m.prims.push_back(w);
        }
    } else {
        Edges rest = edges;
        while (!rest.empty()) {
            std::vector<int32_t> mark(rest.size(), 0);
            int32_t start = rest[0].first, end = rest[0].second, up = 0, down = 0;
            for (bool found = true; found;) {
                found = false;
                for (size_t k = 1; k < rest.size() && !found; ++k)
                    if (mark[k] == 0 && rest[k].first == end) mark[k] = ++up, end = rest[k].second, found = true;
            }
            for (bool found = true; found;) {
                found = false;
                for (size_t k = 1; k < rest.size() && !found; ++k)
                    if (mark[k] == 0 && rest[k].second == start) mark[k] = --down, start = rest[k].first, found = true;
            }
            Edges chain;
            for (int32_t g = down; g <= -1; ++g)
                for (size_t k = 1; k < rest.size(); ++k)
                    if (mark[k] == g) chain.push_back(rest[k]);
            chain.push_back(rest[0]);
            for (int32_t g = 1; g <= up; ++g)
                for (size_t k = 1; k < rest.size(); ++k)
                    if (mark[k] == g) chain.push_back(rest[k]);
            std::vector<int32_t> C{chain[0].first};
            for (auto e : chain) C.push_back(e.second);
            const int32_t H = static_cast<int32_t>(C.size()) - 1;
            const bool closed = C[H] == C[0];
            const int32_t n = closed ? H - 1 : H;
            const int32_t base = m.count;
            for (int32_t p = 0; p <= n; ++p)
                for (int32_t k = 0; k <= Steps; ++k) {
                    const double t = k / double(Steps);
                    const double v = closed ? std::fabs(n / 2.0 - p) / n * 1.99 : double(p) / n;
                    wallPoint(Lerp(m.v[C[p]], m.v[C[p] + L], t), UseTexture ? ToVec(t, v, 0) : m.t[C[p]]);
                }
            for (int32_t s = 0; s < Steps; ++s) {
                georef::Prim w;
                w.type = GL_QUAD_STRIP;
                for (int32_t r = 0; r <= H; ++r) {
                    w.idx.push_back(base + (r % (n + 1)) * (Steps + 1) + s);
                    w.idx.push_back(base + (r % (n + 1)) * (Steps + 1) + s + 1);
                }
                w.count = static_cast<int32_t>(w.idx.size());
                m.prims.push_back(w);
            }
            Edges next;
            for (size_t k = 1; k < rest.size(); ++k)
                if (mark[k] == 0) next.push_back(rest[k]);
            rest = next;
        }
    }
    for (size_t i = 0; i + 1 < m.prims.size();) {
        if (RefIsLine(m.prims[i].type)) m.prims.erase(m.prims.begin() + static_cast<long>(i));
        else ++i;
    }
    georef::FreeUnusedPoints(m);
    georef::CalcNormals(m);
}

// --- Solids ------------------------------------------------------------------------

struct Tri {
    TOrvMathVector a, b, c;
    int32_t ia, ib, ic;
};

// The faces of every enabled array as triangles (through the library's own
// conversion of a copy), degenerate ones left out.
std::vector<Tri> Triangles(const TOrvPrimitiveObj& o) {
    std::vector<Tri> r;
    const TOrvPrimitivePoints& p = *o.Points();
    for (int32_t i = 0; i < o.GetPrimitiveCount(); ++i) {
        const TOrvPrimitiveArray* src = o.GetPrimitive(i);
        if (!src->Enabled()) continue;
        TOrvPrimitiveArray a(src->Type());
        if (src->Type() == GL_TRIANGLE_FAN || src->Type() == GL_POLYGON) { // convex: a fan from index 0
            a.SetType(GL_TRIANGLES);
            for (int32_t k = 1; k + 1 < src->Count(); ++k)
                for (int32_t v : {src->GetIndices(0), src->GetIndices(k), src->GetIndices(k + 1)}) a.AddIndex(v);
        } else {
            a.Assign(const_cast<TOrvPrimitiveArray*>(src));
            a.SwitchToTriangles();
        }
        if (a.Type() != GL_TRIANGLES) continue;
        for (int32_t t = 0; 3 * t + 2 < a.Count(); ++t) {
            Tri x{p.GetVector(a.GetIndices(3 * t), 0), p.GetVector(a.GetIndices(3 * t + 1), 0),
                  p.GetVector(a.GetIndices(3 * t + 2), 0), a.GetIndices(3 * t), a.GetIndices(3 * t + 1),
                  a.GetIndices(3 * t + 2)};
            TOrvMathVector n;
            OrvMathNormalVector(x.a, x.b, x.c, false, n);
            if (OrvMathVectorLength(n) > 1e-9) r.push_back(x);
        }
    }
    return r;
}

// Every index of every array within the point list.
void ExpectIndicesInRange(const TOrvPrimitiveObj& o) {
    for (int32_t i = 0; i < o.GetPrimitiveCount(); ++i) {
        const TOrvPrimitiveArray* a = o.GetPrimitive(i);
        for (int32_t k = 0; k < a->Count(); ++k) {
            EXPECT_GE(a->GetIndices(k), 0) << "array " << i;
            EXPECT_LT(a->GetIndices(k), o.Points()->Count()) << "array " << i;
        }
    }
}

// A convex solid: no open edges, every face winds outward (seen from outside
// its points run counter-clockwise) and the normals of its points point to
// the same side as the face.
void ExpectOutwardSolid(const TOrvPrimitiveObj& o, const std::string& what) {
    SCOPED_TRACE(what);
    ExpectIndicesInRange(o);
    EXPECT_TRUE(OpenEdges(o, true).empty());
    const std::vector<Tri> tris = Triangles(o);
    ASSERT_FALSE(tris.empty());
    TOrvMathVector c;
    for (const Tri& t : tris)
        for (const TOrvMathVector& v : {t.a, t.b, t.c}) OrvMathVectorAddition(c, v, c);
    OrvMathScalarProduct(c, 1.0 / (3.0 * tris.size()), c);
    for (const Tri& t : tris) {
        TOrvMathVector n;
        OrvMathNormalVector(t.a, t.b, t.c, true, n);
        const TOrvMathVector mid{(t.a.X + t.b.X + t.c.X) / 3 - c.X, (t.a.Y + t.b.Y + t.c.Y) / 3 - c.Y,
                                 (t.a.Z + t.b.Z + t.c.Z) / 3 - c.Z};
        EXPECT_GT(OrvMathDotProduct(n, mid), 1e-9) << "face at " << mid.X << " " << mid.Y << " " << mid.Z;
        for (int32_t i : {t.ia, t.ib, t.ic})
            EXPECT_GT(OrvMathDotProduct(n, o.Points()->GetVector(i, 1)), 0.1) << "normal of point " << i;
    }
}

bool Near(const TOrvMathVector& a, const TOrvMathVector& b, double eps = 1e-9) {
    return std::fabs(a.X - b.X) < eps && std::fabs(a.Y - b.Y) < eps && std::fabs(a.Z - b.Z) < eps;
}

} // namespace

// =============================================================================
// Open edges
// =============================================================================

TEST(OpenEdges, EdgesOfEveryArrayType) {
    const std::vector<TOrvMathVector> six = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}, {1, 2, 0}};
    struct Case {
        const char* name;
        int32_t type;
        std::vector<int32_t> idx;
        Edges expected;
    } cases[] = {
        {"one quad", GL_QUADS, {0, 1, 3, 2}, {{0, 1}, {1, 3}, {3, 2}, {2, 0}}},
        {"two quads share an edge", GL_QUADS, {0, 1, 3, 2, 2, 3, 5, 4}, {{0, 1}, {1, 3}, {2, 0}, {3, 5}, {5, 4}, {4, 2}}},
        {"partial quad ignored", GL_QUADS, {0, 1, 3, 2, 4, 5}, {{0, 1}, {1, 3}, {3, 2}, {2, 0}}},
        {"triangles", GL_TRIANGLES, {0, 1, 3, 0, 3, 2}, {{0, 1}, {1, 3}, {3, 2}, {2, 0}}},
        {"lines", GL_LINES, {0, 1, 2, 3, 4}, {{0, 1}, {2, 3}}},
        {"line loop reversed", GL_LINE_LOOP, {0, 1, 3}, {{1, 0}, {3, 1}, {0, 3}}},
        {"line strip reversed", GL_LINE_STRIP, {0, 1, 3}, {{1, 0}, {3, 1}}},
        {"triangle fan", GL_TRIANGLE_FAN, {0, 1, 3, 2}, {{0, 1}, {1, 3}, {3, 2}, {2, 0}}},
        {"polygon", GL_POLYGON, {0, 1, 3, 2}, {{0, 1}, {1, 3}, {3, 2}, {2, 0}}},
        {"triangle strip of three", GL_TRIANGLE_STRIP, {0, 1, 2}, {{0, 1}, {1, 2}, {2, 0}}},
        // The closing edge of an even strip runs as its last triangle (2, 1, 3) does.
        {"triangle strip of four", GL_TRIANGLE_STRIP, {0, 1, 2, 3}, {{0, 1}, {1, 3}, {2, 0}, {3, 2}}},
        {"triangle strip of five", GL_TRIANGLE_STRIP, {0, 1, 2, 3, 4}, {{0, 1}, {1, 3}, {2, 0}, {3, 4}, {4, 2}}},
        {"triangle strip of six", GL_TRIANGLE_STRIP, {0, 1, 2, 3, 4, 5},
         {{0, 1}, {1, 3}, {2, 0}, {3, 5}, {4, 2}, {5, 4}}},
        {"quad strip", GL_QUAD_STRIP, {0, 1, 2, 3, 4, 5}, {{0, 1}, {1, 3}, {2, 0}, {3, 5}, {4, 2}, {5, 4}}},
        {"quad strip, odd last index draws nothing", GL_QUAD_STRIP, {0, 1, 2, 3, 4}, {{0, 1}, {1, 3}, {2, 0}, {3, 2}}},
        {"points", GL_POINTS, {0, 1, 2}, {}},
        {"one index", GL_LINE_LOOP, {0}, {}},
        {"same segment twice", GL_LINES, {0, 1, 1, 0}, {}},
        {"three times: still closed", GL_LINES, {0, 1, 1, 0, 0, 1}, {}},
        {"degenerate sides are no edges", GL_TRIANGLE_STRIP, {3, 3, 2, 1, 0}, {{3, 1}, {2, 3}, {1, 0}, {0, 2}}},
    };
    for (const Case& c : cases) {
        TOrvPrimitiveObj o(nullptr);
        Fill(o, six, c.type, c.idx);
        EXPECT_EQ(OpenEdges(o, true), c.expected) << c.name;
        EXPECT_EQ(OpenEdges(o, false), c.expected) << c.name;
    }
}

TEST(OpenEdges, SpecQuadsAndIgnoredArrays) {
    TOrvPrimitiveObj o(nullptr);
    Fill(o, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}}, GL_QUADS, {0, 1, 2, 3});
    EXPECT_EQ(OpenEdges(o, true), (Edges{{0, 1}, {1, 2}, {2, 3}, {3, 0}}));
    for (int32_t v : {1, 4, 5, 2}) o.AddIndex(v);
    EXPECT_EQ(OpenEdges(o, true), (Edges{{0, 1}, {2, 3}, {3, 0}, {1, 4}, {4, 5}, {5, 2}}));
    // A disabled array and an array of one index add nothing.
    const int32_t d = o.AddPrimitiveArray(GL_LINES);
    for (int32_t v : {0, 4}) o.AddIndex(v, d);
    o.GetPrimitive(d)->SetEnabled(false);
    o.AddIndex(3, o.AddPrimitiveArray(GL_LINE_LOOP));
    EXPECT_EQ(OpenEdges(o, true).size(), 6u);
    TOrvPrimitiveObj empty(nullptr);
    EXPECT_TRUE(OpenEdges(empty, true).empty());
}

// Two triangles whose shared side is stored twice: linked copies cancel (and
// are reported canonically on request); unlinked copies do not.
TEST(OpenEdges, LinkedCopiesAreOnePoint) {
    for (bool linked : {true, false}) {
        TOrvPrimitiveObj o(nullptr);
        Fill(o, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0.0005, 0}, {1, 1, 0}, {0.0009, 1, 0}}, GL_TRIANGLES,
             {0, 1, 2, 3, 4, 5});
        for (int32_t p = 0; p < 6; ++p) o.Points()->SetFlag(p, pfLinkedPosition, linked);
        if (linked) {
            EXPECT_EQ(OpenEdges(o, true), (Edges{{0, 1}, {2, 0}, {1, 4}, {4, 2}}));
            EXPECT_EQ(OpenEdges(o, false), (Edges{{0, 1}, {2, 0}, {3, 4}, {4, 5}}));
        } else {
            EXPECT_EQ(OpenEdges(o, true).size(), 6u);
        }
    }
}

TEST(OpenEdges, ShapesClosedAndOpen) {
    TOrvSphere sphere(nullptr);
    sphere.Init();
    EXPECT_TRUE(OpenEdges(sphere, true).empty());
    TOrvBox box(nullptr);
    box.SetDetail(0, 3);
    box.SetDetail(2, 2);
    box.Init();
    EXPECT_TRUE(OpenEdges(box, true).empty());
    // A rectangle of 3 x 2 cells: its border, 2 * (3 + 2) edges, running
    // around it one way.
    TOrvRectangle rect(nullptr);
    rect.SetDetX(3);
    rect.SetDetY(2);
    rect.Init();
    const Edges e = OpenEdges(rect, true);
    ASSERT_EQ(e.size(), 10u);
    std::vector<int32_t> starts, ends;
    for (auto [a, b] : e) {
        starts.push_back(a);
        ends.push_back(b);
        const TOrvMathVector pa = rect.Points()->GetVector(a, 0), pb = rect.Points()->GetVector(b, 0);
        const bool onBorder = std::fabs(std::fabs(pa.X) - 0.5) < 1e-6 || std::fabs(pa.Z) < 1e-6 ||
                              std::fabs(pa.Z - 1) < 1e-6;
        EXPECT_TRUE(onBorder);
        EXPECT_NEAR(OrvMathVectorDist(pa, pb), std::fabs(pa.X - pb.X) > 1e-6 ? 1.0 / 3 : 0.5, 1e-6);
    }
    std::sort(starts.begin(), starts.end());
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(starts, ends); // a closed loop: every point starts one edge and ends one
}

TEST(OpenEdges, SameAsTheLiteralScanOnRandomMeshes) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        TOrvPrimitiveObj o(nullptr);
        georef::FillRandom(o, seed, 40 + static_cast<int32_t>(seed % 7) * 30, 12, 2 + static_cast<int>(seed % 4));
        const georef::Mesh m = georef::Capture(o);
        for (bool canonical : {true, false})
            ASSERT_EQ(OpenEdges(o, canonical), RefOpenEdges(m, canonical)) << "seed " << seed << " " << canonical;
    }
}

// =============================================================================
// Extrusion
// =============================================================================

TEST(Extrude, UnitSquareBecomesUnitCube) {
    TOrvPrimitiveObj o(nullptr);
    Fill(o, kSquare, GL_QUADS, {0, 1, 2, 3});
    o.Extrude(1, 1, false);
    ASSERT_EQ(o.GetPrimitiveCount(), 6); // back, front, four walls
    EXPECT_EQ(o.GetPrimitive(0)->Type(), GL_QUADS);
    EXPECT_EQ(o.GetPrimitive(1)->Type(), GL_QUADS);
    for (int32_t i = 2; i < 6; ++i) {
        EXPECT_EQ(o.GetPrimitive(i)->Type(), GL_QUAD_STRIP);
        EXPECT_EQ(o.GetPrimitive(i)->Count(), 4);
    }
    EXPECT_EQ(o.Points()->Count(), 4 + 4 + 4 * 4);
    // Back at z = 0 facing -Z, front at z = 1 facing +Z.
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t b = o.GetPrimitive(0)->GetIndices(k), f = o.GetPrimitive(1)->GetIndices(k);
        EXPECT_EQ(o.Points()->GetVector(b, 0).Z, 0);
        EXPECT_TRUE(Near(o.Points()->GetVector(b, 1), {0, 0, -1}));
        EXPECT_EQ(o.Points()->GetVector(f, 0).Z, 1);
        EXPECT_TRUE(Near(o.Points()->GetVector(f, 1), {0, 0, 1}));
    }
    ExpectOutwardSolid(o, "cube");
    // Every point has the normal of the face it belongs to (flat walls).
    for (const Tri& t : Triangles(o)) {
        TOrvMathVector n;
        OrvMathNormalVector(t.a, t.b, t.c, true, n);
        for (int32_t i : {t.ia, t.ib, t.ic}) EXPECT_TRUE(Near(o.Points()->GetVector(i, 1), n));
    }
}

TEST(Extrude, StepsAndSmoothWalls) {
    {
        TOrvPrimitiveObj o(nullptr);
        Fill(o, kSquare, GL_QUADS, {0, 1, 2, 3});
        o.Extrude(1, 2, false);
        ASSERT_EQ(o.GetPrimitiveCount(), 6);
        for (int32_t i = 2; i < 6; ++i) EXPECT_EQ(o.GetPrimitive(i)->Count(), 6); // two quads each
        ExpectOutwardSolid(o, "two steps");
    }
    {
        TOrvPrimitiveObj o(nullptr);
        Fill(o, kSquare, GL_QUADS, {0, 1, 2, 3});
        o.Extrude(1, 1, true);
        ASSERT_EQ(o.GetPrimitiveCount(), 3); // back, front, one closed strip
        const TOrvPrimitiveArray* w = o.GetPrimitive(2);
        EXPECT_EQ(w->Type(), GL_QUAD_STRIP);
        ASSERT_EQ(w->Count(), 10); // four quads, back at its first column
        EXPECT_EQ(w->GetIndices(8), w->GetIndices(0));
        EXPECT_EQ(w->GetIndices(9), w->GetIndices(1));
        EXPECT_EQ(o.Points()->Count(), 4 + 4 + 4 * 2);
        ExpectOutwardSolid(o, "smooth");
    }
    {
        TOrvPrimitiveObj o(nullptr);
        Fill(o, kSquare, GL_QUADS, {0, 1, 2, 3});
        o.Extrude(1, 3, true);
        ASSERT_EQ(o.GetPrimitiveCount(), 2 + 3); // one strip per band
        ExpectOutwardSolid(o, "smooth, three bands");
    }
}

// Every kind of face array, extruded both ways, closes into a solid facing
// outwards.
TEST(Extrude, EveryFaceTypeGivesAnOutwardSolid) {
    const std::vector<TOrvMathVector> hexagon = {{1, 0, 0},    {0.5, 0.8, 0},  {-0.5, 0.8, 0},
                                                 {-1, 0, 0},   {-0.5, -0.8, 0}, {0.5, -0.8, 0}};
    const std::vector<TOrvMathVector> strip = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0},
                                               {2, 0, 0}, {2, 1, 0}, {3, 0.5, 0}};
    struct Case {
        const char* name;
        const std::vector<TOrvMathVector>* pts;
        int32_t type;
        std::vector<int32_t> idx;
    } cases[] = {
        {"quads", &kSquare, GL_QUADS, {0, 1, 2, 3}},
        {"triangles", &kSquare, GL_TRIANGLES, {0, 1, 2, 0, 2, 3}},
        {"fan", &hexagon, GL_TRIANGLE_FAN, {0, 1, 2, 3, 4, 5}},
        {"polygon", &hexagon, GL_POLYGON, {0, 1, 2, 3, 4, 5}},
        {"triangle strip, even", &strip, GL_TRIANGLE_STRIP, {1, 0, 3, 2, 5, 4}},
        {"triangle strip, odd", &strip, GL_TRIANGLE_STRIP, {1, 0, 3, 2, 5, 4, 6}},
        {"quad strip", &strip, GL_QUAD_STRIP, {1, 0, 3, 2, 5, 4}},
    };
    for (const Case& c : cases)
        for (bool smooth : {false, true})
            for (int32_t steps : {1, 3}) {
                const std::string what = std::string(c.name) + (smooth ? " smooth " : " flat ") + std::to_string(steps);
                TOrvPrimitiveObj a(nullptr);
                Fill(a, *c.pts, c.type, c.idx);
                a.CalcNormals();
                a.Extrude(0.5, steps, smooth);
                ExpectOutwardSolid(a, what + " along the normals");
                TOrvPrimitiveObj b(nullptr);
                Fill(b, *c.pts, c.type, c.idx);
                b.ExtrudeByVec({0.1, 0.2, -0.7}, steps, smooth); // against the normals
                ExpectOutwardSolid(b, what + " by a vector");
            }
}

// Random meshes with chains of near points (differences just below and
// above tolerance) and indices within the list, extruded every way: the
// same as the literal scans.
TEST(Extrude, SameAsTheLiteralScanOnRandomMeshes) {
    int cases = 0;
    for (uint32_t seed = 1; seed <= 48; ++seed) {
        TOrvPrimitiveObj o(nullptr);
        const int32_t n = 20 + static_cast<int32_t>(seed % 5) * 25;
        georef::FillRandom(o, seed, n, 6, 2 + static_cast<int>(seed % 3));
        for (int32_t i = 0; i < o.GetPrimitiveCount(); ++i) {
            TOrvPrimitiveArray* a = o.GetPrimitive(i);
            for (int32_t k = 0; k < a->Count(); ++k) a->SetIndices(k, std::abs(a->GetIndices(k)) % n);
        }
        std::mt19937 rng(seed);
        for (int32_t k = 0; k < n; ++k) o.Points()->SetVector(k, 2, {double(rng() % 5), double(rng() % 3), 0});
        const bool smooth = seed % 2 == 0, byVector = seed % 3 == 0, useTexture = seed % 4 < 2;
        // (a depth below tolerance leaves the copies at their originals)
        const double depth = seed % 5 == 0 ? -0.02 : seed % 5 == 1 ? 0.0004 : 0.03;
        const int32_t steps = 1 + static_cast<int32_t>(seed % 3);
        georef::Mesh m = georef::Capture(o);
        RefExtrude(m, depth, steps, smooth, byVector, useTexture, {0.01, -0.02, 0.005});
        o.ExtrudePrimitiveObj(depth, steps, smooth, byVector, useTexture, {0.01, -0.02, 0.005}, nullptr);
        std::string why;
        ASSERT_TRUE(georef::Identical(m, georef::Capture(o), &why)) << "seed " << seed << ": " << why;
        cases += o.GetPrimitiveCount() > 6 ? 1 : 0;
    }
    EXPECT_GT(cases, 40); // walls were built
}

TEST(Extrude, LinesGiveWallsAndGo) {
    {
        TOrvPrimitiveObj o(nullptr);
        Fill(o, {{0, 0, 0}, {1, 0, 0}}, GL_LINE_STRIP, {0, 1});
        o.ExtrudeByVec({0, 0, 1}, 1, false);
        ASSERT_EQ(o.GetPrimitiveCount(), 1); // the line went, one wall stays
        const TOrvPrimitiveArray* w = o.GetPrimitive(0);
        EXPECT_EQ(w->Type(), GL_QUAD_STRIP);
        EXPECT_EQ(w->Count(), 4);
        EXPECT_EQ(o.Points()->Count(), 4);
        const std::vector<Tri> t = Triangles(o);
        ASSERT_EQ(t.size(), 2u);
        TOrvMathVector n;
        OrvMathNormalVector(t[0].a, t[0].b, t[0].c, true, n);
        EXPECT_TRUE(Near(n, {0, -1, 0}));
    }
    {
        // A line as the last array stays; its points are still in use.
        TOrvPrimitiveObj o(nullptr);
        Fill(o, kSquare, GL_QUADS, {0, 1, 2, 3});
        const int32_t l = o.AddPrimitiveArray(GL_LINES);
        for (int32_t v : {0, 2}) o.AddIndex(v, l);
        o.ExtrudeByVec({0, 0, -1}, 1, false);
        // quads, lines, cap, five walls (the line's segment is open too):
        // the line, no longer last, goes.
        for (int32_t i = 0; i + 1 < o.GetPrimitiveCount(); ++i)
            EXPECT_NE(o.GetPrimitive(i)->Type(), GL_LINES);
        ExpectIndicesInRange(o);
    }
    {
        // A counter-clockwise loop extruded by V gets outward walls and no caps.
        TOrvPrimitiveObj o(nullptr);
        Fill(o, kSquare, GL_LINE_LOOP, {0, 1, 2, 3});
        o.ExtrudeByVec({0, 0, 2}, 2, true);
        ASSERT_EQ(o.GetPrimitiveCount(), 2); // two bands
        const std::vector<Tri> tris = Triangles(o);
        EXPECT_EQ(tris.size(), 16u);
        for (const Tri& t : tris) {
            TOrvMathVector n;
            OrvMathNormalVector(t.a, t.b, t.c, true, n);
            const TOrvMathVector mid{(t.a.X + t.b.X + t.c.X) / 3 - 0.5, (t.a.Y + t.b.Y + t.c.Y) / 3 - 0.5, 0};
            EXPECT_GT(OrvMathDotProduct(n, mid), 0.1);
        }
    }
}

// Linked corners move along the bisector so that each face is offset by the
// depth: two faces at a right angle, and the three faces at a box corner.
TEST(Extrude, CornersOffsetEveryFaceByTheDepth) {
    {
        // Floor z = 0 facing +Z and wall x = 0 facing +X, sharing the edge x = z = 0.
        TOrvPrimitiveObj o(nullptr);
        TOrvPrimitivePoints& p = *o.Points();
        for (TOrvMathVector v : {ToVec(0, 0, 0), ToVec(1, 0, 0), ToVec(1, 1, 0), ToVec(0, 1, 0)}) p.Add(v, {0, 0, 1}, {});
        for (TOrvMathVector v : {ToVec(0, 0, 0), ToVec(0, 1, 0), ToVec(0, 1, 1), ToVec(0, 0, 1)}) p.Add(v, {1, 0, 0}, {});
        for (int32_t k = 0; k < 8; ++k) p.SetFlag(k, pfLinkedPosition, true);
        const int32_t a = o.AddPrimitiveArray(GL_QUADS);
        for (int32_t v : {0, 1, 2, 3, 4, 5, 6, 7}) o.AddIndex(v, a);
        o.AutoNormals = false;
        o.Extrude(0.1, 1, false);
        // The copies of the shared edge lie at (0.1, y, 0.1).
        int found = 0;
        for (int32_t k = 0; k < o.Points()->Count(); ++k) {
            const TOrvMathVector v = o.Points()->GetVector(k, 0);
            if (Near(v, {0.1, 0, 0.1}) || Near(v, {0.1, 1, 0.1})) ++found;
            EXPECT_FALSE(Near(v, {0.1, 0, 0}, 1e-6) || Near(v, {0, 0, 0.1}, 1e-6)) << k;
        }
        EXPECT_GE(found, 4);
    }
    {
        // A box grows by the depth on every side: its copy is a larger box.
        TOrvBox box(nullptr);
        box.Init();
        const int32_t n = box.Points()->Count();
        box.AutoNormals = false;
        box.Extrude(0.25, 1, false);
        EXPECT_EQ(box.GetPrimitiveCount(), 12); // closed: caps, no walls
        EXPECT_EQ(box.Points()->Count(), 2 * n);
        for (int32_t k = n; k < 2 * n; ++k) {
            const TOrvMathVector v = box.Points()->GetVector(k, 0);
            EXPECT_NEAR(std::fabs(v.X), 0.75, 1e-9) << k;
            EXPECT_NEAR(std::fabs(v.Y - 0.5), 0.75, 1e-9) << k;
            EXPECT_NEAR(std::fabs(v.Z - 0.5), 0.75, 1e-9) << k;
        }
    }
}

TEST(Extrude, TextureOfTheWalls) {
    TOrvTexture texture(nullptr);
    TOrvTexture* tex = &texture;
    TOrvPrimitiveObj o(nullptr);
    Fill(o, kSquare, GL_QUADS, {0, 1, 2, 3});
    o.Extrude(1, 2, false, tex);
    EXPECT_TRUE(o.Points()->RenderArrays().Contains(daTexture));
    for (int32_t i = 2; i < o.GetPrimitiveCount(); ++i) {
        const TOrvPrimitiveArray* w = o.GetPrimitive(i);
        EXPECT_EQ(w->Texture(), tex);
        EXPECT_TRUE(w->Textured());
        // (0 or 1 across, k / Steps along the extrusion)
        for (int32_t k = 0; k < w->Count(); ++k) {
            const TOrvMathVector t = o.Points()->GetVector(w->GetIndices(k), 2);
            EXPECT_EQ(t.X, k % 2 == 0 ? 0 : 1);
            EXPECT_EQ(t.Y, (k / 2) / 2.0);
        }
    }
    // Without a texture the walls are untextured, and a plain extrusion gives
    // them the object's own state.
    for (bool useTexture : {true, false}) {
        TOrvPrimitiveObj p(nullptr);
        Fill(p, kSquare, GL_QUADS, {0, 1, 2, 3});
        if (useTexture) p.Extrude(1, 1, true, nullptr);
        else p.Extrude(1, 1, true);
        EXPECT_FALSE(p.Points()->RenderArrays().Contains(daTexture));
        for (int32_t i = 0; i < p.GetPrimitiveCount(); ++i) EXPECT_FALSE(p.GetPrimitive(i)->Textured()) << i;
    }
    // A smooth closed wall of four columns (n = 3): (k / Steps, |n/2 - p| / n * 1.99).
    TOrvPrimitiveObj s(nullptr);
    Fill(s, kSquare, GL_QUADS, {0, 1, 2, 3});
    s.Extrude(1, 1, true, tex);
    const TOrvPrimitiveArray* w = s.GetPrimitive(2);
    for (int32_t r = 0; r < 5; ++r) {
        const int32_t q = r % 4;
        EXPECT_NEAR(s.Points()->GetVector(w->GetIndices(2 * r), 2).Y, std::fabs(1.5 - q) / 3 * 1.99, 1e-12);
        EXPECT_EQ(s.Points()->GetVector(w->GetIndices(2 * r + 1), 2).X, 1);
    }
}

// Colours and edge flags of copies and wall points come from their source
// points.
TEST(Extrude, CopiesKeepColourAndEdgeFlag) {
    TOrvPrimitiveObj o(nullptr);
    TOrvPrimitivePoints& p = *o.Points();
    p.SetDefineArrays(p.DefineArrays() + TOrvArrays{daColor, daEdgeFlag});
    Fill(o, kSquare, GL_QUADS, {0, 1, 2, 3});
    for (int32_t k = 0; k < 4; ++k) {
        p.SetValues(k, 0, 3, 0.25 * k);
        p.SetValues(k, 3, 3, 1);
        p.SetEdgeFlag(k, k == 2 ? 0 : 255);
    }
    o.Extrude(1, 1, false);
    for (int32_t k = 0; k < p.Count(); ++k) {
        const TOrvMathVector v = p.GetVector(k, 0);
        const int32_t src = v.X < 0.5 ? (v.Y < 0.5 ? 0 : 3) : (v.Y < 0.5 ? 1 : 2);
        EXPECT_FLOAT_EQ(p.GetValues(k, 0, 3), 0.25f * src) << k;
        EXPECT_EQ(p.GetEdgeFlag(k), src == 2 ? 0 : 255) << k;
    }
}

TEST(Extrude, BadInputLeavesOrMends) {
    // Steps below 1 count as 1.
    for (int32_t steps : {0, -3}) {
        TOrvPrimitiveObj a(nullptr), b(nullptr);
        Fill(a, kSquare, GL_QUADS, {0, 1, 2, 3});
        Fill(b, kSquare, GL_QUADS, {0, 1, 2, 3});
        a.Extrude(1, steps, true);
        b.Extrude(1, 1, true);
        std::string why;
        EXPECT_TRUE(georef::Identical(georef::Capture(a), georef::Capture(b), &why)) << steps << " " << why;
    }
    // Arrays over points that do not exist: nothing changes.
    for (int32_t bad : {-1, 4, 7}) {
        TOrvPrimitiveObj o(nullptr);
        Fill(o, kSquare, GL_QUADS, {0, 1, 2, bad});
        const georef::Mesh before = georef::Capture(o);
        o.Extrude(1, 1, false);
        EXPECT_TRUE(georef::Identical(before, georef::Capture(o))) << bad;
    }
    // Walls that could not be numbered: nothing changes, at once.
    {
        TOrvPrimitiveObj o(nullptr);
        Fill(o, kSquare, GL_QUADS, {0, 1, 2, 3});
        const georef::Mesh before = georef::Capture(o);
        o.Extrude(1, INT32_MAX, true);
        o.Extrude(1, INT32_MAX / 4, false);
        EXPECT_TRUE(georef::Identical(before, georef::Capture(o)));
    }
    // No normal array: normals are computed first (from the faces as they
    // were given, so the solid still faces outwards); an empty object stays empty.
    TOrvPrimitiveObj n(nullptr);
    n.Points()->SetDefineArrays(TOrvArrays{daVertex, daTexture});
    Fill(n, kSquare, GL_QUADS, {0, 1, 2, 3});
    n.Extrude(1, 1, false);
    ExpectOutwardSolid(n, "normals computed first");
    TOrvPrimitiveObj e(nullptr);
    e.Extrude(1, 1, true);
    EXPECT_EQ(e.Points()->Count(), 0);
    EXPECT_EQ(e.GetPrimitiveCount(), 0);
}

// =============================================================================
// Relief
// =============================================================================

namespace {

fw::gfx::Bitmap Filled(int w, int h, uint32_t c) {
    fw::gfx::Bitmap b(w, h);
    b.Fill(c);
    return b;
}

} // namespace

TEST(Relief, BlackMovesNothingWhiteMovesByNearlyHeight) {
    TOrvSphere s(nullptr);
    s.Init();
    s.AutoNormals = false;
    const georef::Mesh before = georef::Capture(s);
    const fw::gfx::Bitmap black = Filled(4, 4, 0);
    s.SetReliefBitmap(&black, 2, 1, 1);
    // (Linked seam copies computed a rounding apart are set onto one position.)
    for (int32_t k = 0; k < s.Points()->Count(); ++k) EXPECT_TRUE(Near(s.Points()->GetVector(k, 0), before.v[k], 1e-12));
    const fw::gfx::Bitmap white = Filled(3, 5, 0xFFFFFF);
    s.SetReliefBitmap(&white, 2, 1, 1);
    for (int32_t k = 0; k < s.Points()->Count(); ++k) {
        const TOrvMathVector v = s.Points()->GetVector(k, 0), n = before.n[k], o = before.v[k];
        EXPECT_TRUE(Near(v, {o.X + n.X * 2 * 255 / 256, o.Y + n.Y * 2 * 255 / 256, o.Z + n.Z * 2 * 255 / 256}, 1e-9))
            << k;
    }
}

// One point at u (v = 0.5) on a 2 x 1 bitmap, black at x = 0 and white at
// x = 1: which pixel it reads, after rounding halves to even and wrapping.
TEST(Relief, PixelFromTextureCoordinate) {
    fw::gfx::Bitmap bmp(2, 1);
    bmp.SetPixel(0, 0, 0);
    bmp.SetPixel(1, 0, fw::gfx::RGB(30, 60, 90)); // brightness 180
    struct Case {
        double u;
        float repeat;
        bool lit;
    } cases[] = {{0.0, 1, false}, {0.5, 1, true},   {0.25, 1, false} /* Round(0.5) = 0 */,
                 {0.75, 1, false} /* Round(1.5) = 2 -> 0 */,          {-0.5, 1, true} /* -1 -> 1 */,
                 {0.25, 2, true} /* 2 * 0.25 * 2 = 1 */,              {7.5, 1, true} /* 15 -> 1 */,
                 {-3.0, 1, false}};
    for (const Case& c : cases) {
        TOrvPrimitiveObj o(nullptr);
        o.Points()->Add({0, 0, 0}, {0, 0, 1}, {c.u, 0.5, 0});
        o.AutoNormals = false;
        o.SetReliefBitmap(&bmp, 4, c.repeat, 1);
        EXPECT_DOUBLE_EQ(o.Points()->GetVector(0, 0).Z, c.lit ? 180.0 / 3 / 256 * 4 : 0) << c.u;
    }
}

// A linked group moves by the average of its members' displacements, as one.
TEST(Relief, LinkedGroupMovesByTheAverage) {
    TOrvPrimitiveObj o(nullptr);
    TOrvPrimitivePoints& p = *o.Points();
    p.Add({0, 0, 0}, {0, 0, 1}, {0, 0, 0});
    p.Add({0.0004, 0, 0}, {1, 0, 0}, {0, 0, 0});
    p.Add({5, 0, 0}, {0, 1, 0}, {0, 0, 0});
    p.SetFlag(0, pfLinkedPosition, true);
    p.SetFlag(1, pfLinkedPosition, true);
    o.AutoNormals = false;
    const fw::gfx::Bitmap white = Filled(1, 1, 0xFFFFFF);
    o.SetReliefBitmap(&white, 256, 1, 1);
    const double d = 255.0 / 2;
    EXPECT_TRUE(Near(p.GetVector(0, 0), {d, 0, d}));
    EXPECT_TRUE(Near(p.GetVector(1, 0), {d, 0, d}));
    EXPECT_TRUE(Near(p.GetVector(2, 0), {5, 255, 0}));
}

TEST(Relief, NothingWithoutCoordinatesOrBitmap) {
    const fw::gfx::Bitmap white = Filled(2, 2, 0xFFFFFF);
    const fw::gfx::Bitmap empty;
    fw::gfx::Bitmap flat(5, 0);
    for (int c = 0; c < 4; ++c) {
        TOrvPrimitiveObj o(nullptr);
        if (c == 0) o.Points()->SetDefineArrays(TOrvArrays{daVertex, daNormal, daFlag});
        Fill(o, kSquare, GL_QUADS, {0, 1, 2, 3});
        const georef::Mesh before = georef::Capture(o);
        o.SetReliefBitmap(c == 0 ? &white : c == 1 ? nullptr : c == 2 ? &empty : &flat, 1, 1, 1);
        EXPECT_TRUE(georef::Identical(before, georef::Capture(o))) << c;
    }
    // Coordinates that are not finite leave their point; huge ones wrap at once.
    TOrvPrimitiveObj o(nullptr);
    o.Points()->Add({0, 0, 0}, {0, 0, 1}, {std::nan(""), 0, 0});
    o.Points()->Add({1, 0, 0}, {0, 0, 1}, {INFINITY, 0, 0});
    o.Points()->Add({2, 0, 0}, {0, 0, 1}, {1e300, -1e300, 0});
    o.AutoNormals = false;
    o.SetReliefBitmap(&white, 1, 1, 1);
    EXPECT_EQ(o.Points()->GetVector(0, 0).Z, 0);
    EXPECT_EQ(o.Points()->GetVector(1, 0).Z, 0);
    EXPECT_DOUBLE_EQ(o.Points()->GetVector(2, 0).Z, 255.0 / 256);
}

TEST(Relief, SameAsTheLiteralScanOnRandomMeshes) {
    std::mt19937 rng(7);
    fw::gfx::Bitmap bmp(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) bmp.SetPixel(x, y, rng() & 0xFFFFFF);
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        TOrvPrimitiveObj o(nullptr);
        georef::FillRandom(o, seed, 60 + static_cast<int32_t>(seed % 5) * 40, 8, 2 + static_cast<int>(seed % 3));
        std::uniform_real_distribution<double> uv(-2, 2);
        for (int32_t k = 0; k < o.Points()->Count(); ++k) o.Points()->SetVector(k, 2, {uv(rng), uv(rng), 0});
        georef::Mesh m = georef::Capture(o);
        RefRelief(m, bmp, 0.003f, 1.5f, 0.75f);
        o.SetReliefBitmap(&bmp, 0.003f, 1.5f, 0.75f);
        std::string why;
        ASSERT_TRUE(georef::Identical(m, georef::Capture(o), &why)) << "seed " << seed << ": " << why;
    }
}

// =============================================================================
// Subdivision
// =============================================================================

TEST(SplitTriangle, FourTrianglesFacingTheSameWay) {
    TOrvPrimitiveObj o(nullptr);
    TOrvPrimitivePoints& p = *o.Points();
    p.SetDefineArrays(p.DefineArrays() + TOrvArrays{daColor, daEdgeFlag});
    Fill(o, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, GL_TRIANGLES, {0, 1, 2});
    p.SetVector(1, 1, {0, 0, 3});
    for (int32_t k = 0; k < 3; ++k) {
        p.SetFlag(k, pfLinkedPosition, true);
        p.SetEdgeFlag(k, 0);
        p.SetValues(k, 1, 3, 1);
    }
    o.SplitTriangle(0, 0);
    ASSERT_EQ(p.Count(), 6);
    EXPECT_TRUE(Near(p.GetVector(3, 0), {1, 0, 0}));
    EXPECT_TRUE(Near(p.GetVector(4, 0), {1, 1, 0}));
    EXPECT_TRUE(Near(p.GetVector(5, 0), {0, 1, 0}));
    EXPECT_TRUE(Near(p.GetVector(3, 1), {0, 0, 2})); // midpoint, not normalised
    EXPECT_TRUE(Near(p.GetVector(4, 2), {1, 1, 0})); // texture midpoint
    for (int32_t k = 3; k < 6; ++k) {
        EXPECT_FALSE(p.GetFlag(k, pfLinkedPosition));
        EXPECT_FALSE(p.GetFlag(k, pfSharedNormal));
        EXPECT_EQ(p.GetEdgeFlag(k), 255);
        EXPECT_EQ(p.GetValues(k, 1, 3), 0);
        EXPECT_EQ(p.GetValues(k, 3, 3), 1);
    }
    const TOrvPrimitiveArray* a = o.GetPrimitive(0);
    std::vector<int32_t> idx;
    for (int32_t k = 0; k < a->Count(); ++k) idx.push_back(a->GetIndices(k));
    EXPECT_EQ(idx, (std::vector<int32_t>{0, 3, 5, 3, 1, 4, 4, 2, 5, 5, 3, 4}));
    const std::vector<Tri> tris = Triangles(o);
    ASSERT_EQ(tris.size(), 4u);
    for (const Tri& t : tris) {
        TOrvMathVector n;
        OrvMathNormalVector(t.a, t.b, t.c, true, n);
        EXPECT_TRUE(Near(n, {0, 0, 1}));
    }
    EXPECT_EQ(OpenEdges(o, true).size(), 6u); // the outline, now in halves
}

TEST(SplitTriangle, IgnoresWhatItCannotSplit) {
    struct Case {
        const char* name;
        int32_t type;
        std::vector<int32_t> idx;
        int32_t prim, tri;
    } cases[] = {
        {"no such primitive", GL_TRIANGLES, {0, 1, 2}, 1, 0},
        {"negative primitive", GL_TRIANGLES, {0, 1, 2}, -1, 0},
        {"not triangles", GL_TRIANGLE_FAN, {0, 1, 2}, 0, 0},
        {"no such triangle", GL_TRIANGLES, {0, 1, 2, 0, 2}, 0, 1},
        {"negative triangle", GL_TRIANGLES, {0, 1, 2}, 0, -1},
        {"huge triangle", GL_TRIANGLES, {0, 1, 2}, 0, INT32_MAX},
        {"point beyond the list", GL_TRIANGLES, {0, 1, 3}, 0, 0},
        {"negative point", GL_TRIANGLES, {0, -1, 2}, 0, 0},
    };
    for (const Case& c : cases) {
        TOrvPrimitiveObj o(nullptr);
        Fill(o, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, c.type, c.idx);
        const georef::Mesh before = georef::Capture(o);
        o.SplitTriangle(c.prim, c.tri);
        EXPECT_TRUE(georef::Identical(before, georef::Capture(o))) << c.name;
    }
    // The second triangle of an array splits in place.
    TOrvPrimitiveObj o(nullptr);
    Fill(o, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}}, GL_TRIANGLES, {0, 1, 2, 2, 1, 3});
    o.SplitTriangle(0, 1);
    EXPECT_EQ(o.GetPrimitive(0)->Count(), 15);
    EXPECT_EQ(o.GetPrimitive(0)->GetIndices(3), 2);
    EXPECT_EQ(o.GetPrimitive(0)->GetIndices(4), 4);
    EXPECT_EQ(o.GetPrimitive(0)->GetIndices(5), 6);
    ExpectIndicesInRange(o);
}
