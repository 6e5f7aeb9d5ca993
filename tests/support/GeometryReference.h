// Literal transcriptions of the point-list scans (linked writes, normal
// representatives, removal of unused points), each scanning every point for
// every point, on a plain copy of a primitive object's geometry. The library
// finds the same points through a hash grid; tests and the benchmark compare
// the two bit for bit and time them against each other.
//
//     georef::Mesh m = georef::Capture(obj);
//     georef::CalcNormals(m);          // O(points^2)
//     obj.CalcNormals();               // the library
//     EXPECT_TRUE(georef::Identical(m, georef::Capture(obj)));
#pragma once
#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "OrvPrimitiveObj.h"

namespace georef {

struct Prim {
    int32_t type = 0;
    bool enabled = true;
    int32_t count = 0;
    std::vector<int32_t> idx; // Size entries
};

// Every defined array with all Size entries (so what lies beyond Count is
// compared too), and the primitive arrays.
struct Mesh {
    int32_t count = 0, size = 0;
    bool hasVertex = false, hasNormal = false, hasTexture = false, hasColor = false, hasEdge = false, hasFlag = false;
    std::vector<TOrvMathVector> v, n, t;
    std::vector<float> c;
    std::vector<uint8_t> e, f;
    std::vector<Prim> prims;
};

inline Mesh Capture(const TOrvPrimitiveObj& obj) {
    const TOrvPrimitivePoints& p = *obj.Points();
    Mesh m;
    m.count = p.Count();
    m.size = p.Size();
    const size_t s = static_cast<size_t>(m.size);
    const TOrvArrays d = p.DefineArrays();
    m.hasVertex = d.Contains(daVertex);
    m.hasNormal = d.Contains(daNormal);
    m.hasTexture = d.Contains(daTexture);
    m.hasColor = d.Contains(daColor);
    m.hasEdge = d.Contains(daEdgeFlag);
    m.hasFlag = d.Contains(daFlag);
    if (m.hasVertex && p.Vertices()) m.v.assign(p.Vertices(), p.Vertices() + s);
    if (m.hasNormal && p.Normals()) m.n.assign(p.Normals(), p.Normals() + s);
    if (m.hasTexture && p.TexCoords()) m.t.assign(p.TexCoords(), p.TexCoords() + s);
    if (m.hasColor && p.Colors()) m.c.assign(p.Colors(), p.Colors() + 4 * s);
    if (m.hasEdge && p.EdgeFlags()) m.e.assign(p.EdgeFlags(), p.EdgeFlags() + s);
    if (m.hasFlag && p.Flags()) m.f.assign(p.Flags(), p.Flags() + s);
    for (int32_t i = 0; i < obj.GetPrimitiveCount(); ++i) {
        const TOrvPrimitiveArray& a = *obj.GetPrimitive(i);
        Prim q;
        q.type = a.Type();
        q.enabled = a.Enabled();
        q.count = a.Count();
        for (int32_t k = 0; k < a.Size(); ++k) q.idx.push_back(a.GetIndices(k));
        m.prims.push_back(q);
    }
    return m;
}

template <class T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Bit for bit: sizes, every array entry, every primitive with its indices in
// use. What names the first difference goes to Why.
inline bool Identical(const Mesh& a, const Mesh& b, std::string* Why = nullptr) {
    auto fail = [&](const std::string& s) {
        if (Why) *Why = s;
        return false;
    };
    if (a.count != b.count || a.size != b.size) return fail("count or size");
    if (!SameBytes(a.v, b.v)) return fail("vertices");
    if (!SameBytes(a.n, b.n)) return fail("normals");
    if (!SameBytes(a.t, b.t)) return fail("texture coordinates");
    if (!SameBytes(a.c, b.c)) return fail("colours");
    if (!SameBytes(a.e, b.e)) return fail("edge flags");
    if (!SameBytes(a.f, b.f)) return fail("flags");
    if (a.prims.size() != b.prims.size()) return fail("primitive count");
    for (size_t i = 0; i < a.prims.size(); ++i) {
        const Prim &p = a.prims[i], &q = b.prims[i];
        if (p.type != q.type || p.enabled != q.enabled || p.count != q.count)
            return fail("primitive " + std::to_string(i));
        for (int32_t k = 0; k < p.count; ++k)
            if (p.idx[k] != q.idx[k]) return fail("index " + std::to_string(k) + " of primitive " + std::to_string(i));
    }
    return true;
}

// --- The point list, literally ------------------------------------------------

inline bool Same(const TOrvMathVector& a, const TOrvMathVector& b) {
    return std::fabs(a.X - b.X) < tolerance && std::fabs(a.Y - b.Y) < tolerance && std::fabs(a.Z - b.Z) < tolerance;
}

inline bool Flag(const Mesh& m, int32_t i, int32_t bit) {
    return m.hasFlag && i >= 0 && i < m.count && ((m.f[i] >> bit) & 1) != 0;
}

inline TOrvMathVector Vertex(const Mesh& m, int32_t i) {
    if (i < 0 || i >= m.size || !m.hasVertex) return {};
    return m.v[i];
}

// SetVector for the vertex (0) or the normal (1): every other point in use
// with the governing bit whose vertex lies at P's vertex gets V first, the
// comparison always against P's vertex before anything is written.
inline void SetVector(Mesh& m, int32_t p, int32_t sel, const TOrvMathVector& V) {
    if (p < 0 || p >= m.size) return;
    std::vector<TOrvMathVector>& a = sel == 0 ? m.v : m.n;
    if ((sel == 0 && !m.hasVertex) || (sel == 1 && !m.hasNormal)) return;
    const int32_t bit = sel == 0 ? pfLinkedPosition : pfSharedNormal;
    if (Flag(m, p, bit)) {
        for (int32_t q = 0; q < m.count; ++q)
            if (q != p && Flag(m, q, bit) && Same(Vertex(m, q), Vertex(m, p))) a[q] = V;
    }
    a[p] = V;
}

// CalcNormals with representatives found by scanning every lower point.
inline void CalcNormals(Mesh& m) {
    const int32_t n = m.count;
    std::vector<TOrvMathVector> sum(n);
    std::vector<int32_t> cnt(n, 0);
    // Representative of each point: the lowest lower point with the bit at its
    // position, found by scanning them all.
    std::vector<int32_t> reps(n);
    for (int32_t p = 0; p < n; ++p) {
        reps[p] = p;
        if (Flag(m, p, pfSharedNormal))
            for (int32_t q = 0; q < p; ++q)
                if (Flag(m, q, pfSharedNormal) && Same(Vertex(m, q), Vertex(m, p))) {
                    reps[p] = q;
                    break;
                }
    }
    auto rep = [&](int32_t p) { return reps[p]; };
    if (m.hasVertex) {
        for (const Prim& a : m.prims) {
            if (!a.enabled) continue;
            const int32_t c = a.count;
            auto v = [&](int32_t k) { return Vertex(m, a.idx[k]); };
            auto face = [&](int32_t i, int32_t j, int32_t k) {
                TOrvMathVector N;
                OrvMathNormalVector(v(i), v(j), v(k), true, N);
                return N;
            };
            auto acc = [&](int32_t k, const TOrvMathVector& N) {
                const int32_t idx = a.idx[k];
                if (idx < 0 || idx >= n) return;
                const int32_t r = rep(idx);
                OrvMathVectorAddition(sum[r], N, sum[r]);
                cnt[r] += 1;
            };
            switch (a.type) {
            case GL_POINTS:
            case GL_LINES:
            case GL_LINE_LOOP:
            case GL_LINE_STRIP:
                for (int32_t k = 0; k < c; ++k) acc(k, {0, 0, 1});
                break;
            case GL_TRIANGLES:
                for (int32_t t = 0; t < c / 3; ++t) {
                    const TOrvMathVector N = face(3 * t, 3 * t + 1, 3 * t + 2);
                    acc(3 * t, N);
                    acc(3 * t + 1, N);
                    acc(3 * t + 2, N);
                }
                break;
            case GL_TRIANGLE_STRIP:
                for (int32_t k = 0; k <= c - 3; ++k) {
                    const TOrvMathVector N = (k % 2 == 0) ? face(k, k + 1, k + 2) : face(k + 1, k, k + 2);
                    if (std::fabs(N.X) > tolerance || std::fabs(N.Y) > tolerance || std::fabs(N.Z) > tolerance) {
                        acc(k, N);
                        acc(k + 1, N);
                        acc(k + 2, N);
                    }
                }
                break;
            case GL_TRIANGLE_FAN:
                for (int32_t k = 1; k <= c - 2; ++k) {
                    const TOrvMathVector N = face(0, k, k + 1);
                    acc(0, N);
                    acc(k, N);
                    acc(k + 1, N);
                }
                break;
            case GL_QUADS:
                for (int32_t q = 0; q < c / 4; ++q) {
                    const int32_t b = 4 * q;
                    const TOrvMathVector N1 = face(b, b + 1, b + 2);
                    acc(b, N1);
                    acc(b + 1, N1);
                    acc(b + 2, N1);
                    const TOrvMathVector N2 = face(b + 2, b + 3, b);
                    acc(b + 2, N2);
                    acc(b + 3, N2);
                    acc(b, N2);
                }
                break;
            case GL_QUAD_STRIP:
                for (int32_t p = 0; p <= c / 2 - 2; ++p) {
                    const TOrvMathVector N = face(2 * p, 2 * p + 1, 2 * p + 2);
                    acc(2 * p, N);
                    acc(2 * p + 1, N);
                    acc(2 * p + 2, N);
                    acc(2 * p + 3, N);
                }
                break;
            case GL_POLYGON:
                for (int32_t k = 0; k < c; ++k) {
                    const TOrvMathVector N = face(k, (k + 1) % c, (k + 2) % c);
                    acc(k, N);
                    acc((k + 1) % c, N);
                    acc((k + 2) % c, N);
                }
                break;
            default:
                break;
            }
        }
    }
    for (int32_t p = 0; p < n; ++p) {
        const int32_t r = rep(p);
        if (cnt[r] > 0) {
            const double k = cnt[r];
            TOrvMathVector N{sum[r].X / k, sum[r].Y / k, sum[r].Z / k};
            OrvMathNormalize(N);
            SetVector(m, p, 1, N);
        }
    }
}

// Delete(Index, N) of the point list: the later points move down by N in
// every defined array.
inline void Delete(Mesh& m, int32_t index, int32_t n) {
    if (index < 0 || index > m.count || n < 0) return;
    n = std::min(n, m.count - index);
    auto shift = [&](auto& a, int32_t stride) {
        if (a.empty()) return;
        for (int32_t i = index; i + n < m.count; ++i)
            for (int32_t s = 0; s < stride; ++s) a[stride * i + s] = a[stride * (i + n) + s];
    };
    shift(m.v, 1);
    shift(m.n, 1);
    shift(m.t, 1);
    shift(m.c, 4);
    shift(m.e, 1);
    shift(m.f, 1);
    m.count -= n;
}

inline void FreePoints(Mesh& m, int32_t index, int32_t n) {
    if (n <= 0 || index < 0 || index >= m.count) return;
    for (Prim& a : m.prims)
        for (int32_t k = 0; k < a.count; ++k) {
            if (a.idx[k] > index + n - 1) a.idx[k] -= n;
            else if (a.idx[k] >= index) a.enabled = false;
        }
    Delete(m, index, n);
}

inline void FreeUnusedPoints(Mesh& m) {
    std::vector<int32_t> refs(m.count, 0);
    for (const Prim& a : m.prims)
        if (a.enabled)
            for (int32_t k = 0; k < a.count; ++k)
                if (a.idx[k] >= 0 && a.idx[k] < m.count) refs[a.idx[k]] += 1;
    for (int32_t p = m.count - 1; p >= 0; --p)
        if (refs[p] == 0) FreePoints(m, p, 1);
}

// --- Random geometry ------------------------------------------------------------

// A point cloud with many coincident and near-coincident points: positions on
// a coarse lattice, then copies offset by amounts just below and just above
// tolerance on one or more axes (so some points chain: A matches B and B
// matches C while A does not match C); random point flags; primitive arrays
// of every type with random indices, a few of them out of the list, some
// arrays disabled. The lattice spans -Spread .. Spread steps of 0.01 on x and
// y (half that on z).
inline void FillRandom(TOrvPrimitiveObj& obj, uint32_t seed, int32_t points, int32_t arrays, int Spread = 4) {
    std::mt19937 rng(seed);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    TOrvPrimitivePoints& p = *obj.Points();
    const double t = tolerance;
    const double near[] = {0.0, t * 0.999, -t * 0.999, t * 1.001, -t * 1.001, t * 0.5, -t * 0.5,
                           static_cast<double>(std::nextafter(tolerance, 0.0f)), std::nextafter(t, 1.0)};
    std::vector<TOrvMathVector> seeds;
    for (int32_t i = 0; i < points; ++i) {
        TOrvMathVector v;
        if (seeds.empty() || uni(0, 3) == 0) {
            v = {uni(-Spread, Spread) * 0.01, uni(-Spread, Spread) * 0.01, uni(-Spread / 2, Spread / 2) * 0.01};
            seeds.push_back(v);
        } else {
            v = seeds[uni(0, static_cast<int>(seeds.size()) - 1)];
            const int axes = uni(0, 7);
            if (axes & 1) v.X += near[uni(0, 8)];
            if (axes & 2) v.Y += near[uni(0, 8)];
            if (axes & 4) v.Z += near[uni(0, 8)];
            if (uni(0, 4) == 0) seeds.push_back(v); // chains of near points
        }
        const int32_t k = p.Add(v, {uni(-1, 1) * 0.5, uni(-1, 1) * 0.5, 1}, {0, 0, 0});
        p.SetFlag(k, pfSharedNormal, uni(0, 3) != 0);
        p.SetFlag(k, pfLinkedPosition, uni(0, 3) != 0);
    }
    for (int32_t a = 0; a < arrays; ++a) {
        const int32_t i = obj.AddPrimitiveArray(uni(0, 9));
        TOrvPrimitiveArray* arr = obj.GetPrimitive(i);
        const int len = uni(0, 40);
        for (int k = 0; k < len; ++k) {
            const int r = uni(0, 99);
            int32_t idx = uni(0, points - 1);
            if (r == 0) idx = -1 - uni(0, 3);
            else if (r == 1) idx = points + uni(0, 30);
            arr->AddIndex(idx);
        }
        arr->SetEnabled(uni(0, 5) != 0);
    }
}

} // namespace georef
