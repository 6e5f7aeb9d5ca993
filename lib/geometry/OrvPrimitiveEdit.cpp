// Editing of built geometry: open edges, extrusion, relief and subdivision
// (declared in OrvPrimitiveObj.h).
#include <GL/gl.h> // primitive modes only, no calls

#include <algorithm> // std::min()
#include <cmath>     // std::sqrt(), std::fabs(), std::nearbyint(), std::fmod(), std::isfinite()
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "OrvPrimitiveObj.h"
#include "platform/gfx/Bitmap.h"

namespace {

bool IsLineType(int32_t T) { return T == GL_LINES || T == GL_LINE_LOOP || T == GL_LINE_STRIP; }

// The canonical index of every point in use: the lowest-numbered point with
// pfLinkedPosition at its position (itself included) for a point with that
// bit, the point itself otherwise. Also the size of each point's group (the
// points with the bit at its position, itself included; 1 without the bit).
void LinkedGroups(const TOrvPrimitivePoints& Pts, std::vector<int32_t>& Canon, std::vector<int32_t>* Size) {
    std::vector<int32_t> offsets, items;
    Pts.CoincidentLists(pfLinkedPosition, offsets, items);
    const int32_t n = Pts.Count();
    Canon.resize(static_cast<size_t>(n));
    if (Size) Size->resize(static_cast<size_t>(n));
    for (int32_t p = 0; p < n; ++p) {
        const bool any = offsets[p] < offsets[p + 1];
        Canon[p] = any && items[offsets[p]] < p ? items[offsets[p]] : p;
        if (Size) (*Size)[p] = 1 + offsets[p + 1] - offsets[p];
    }
}

// Appends the edges of one array, as its faces (or segments) run, to Out.
void ArrayEdges(const TOrvPrimitiveArray& A, std::vector<T2DIntPoint>& Out) {
    int32_t n = A.Count();
    auto i = [&](int32_t k) { return A.GetIndices(k); };
    auto edge = [&](int32_t a, int32_t b) { Out.push_back({i(a), i(b)}); };
    switch (A.Type()) {
    case GL_LINES:
        for (int32_t s = 0; s < n / 2; ++s) edge(2 * s, 2 * s + 1);
        break;
    case GL_LINE_LOOP:
        for (int32_t s = 0; s < n; ++s) edge((s + 1) % n, s);
        break;
    case GL_LINE_STRIP:
        for (int32_t s = 0; s + 1 < n; ++s) edge(s + 1, s);
        break;
    case GL_TRIANGLES:
        for (int32_t t = 0; t < n / 3; ++t) {
            edge(3 * t, 3 * t + 1);
            edge(3 * t + 1, 3 * t + 2);
            edge(3 * t + 2, 3 * t);
        }
        break;
    case GL_QUAD_STRIP:
    case GL_TRIANGLE_STRIP: {
        const bool quads = A.Type() == GL_QUAD_STRIP;
        if (quads && n % 2 == 1) --n; // OpenGL draws nothing with the last index
        edge(0, 1);
        for (int32_t s = 0; s <= n / 2 - 2; ++s) {
            edge(2 * s + 1, 2 * s + 3);
            edge(2 * s + 2, 2 * s);
        }
        // The closing edge follows the winding of the last face: a triangle
        // strip's last triangle runs n-2 -> n-1 for an odd count and
        // n-1 -> n-2 for an even one, a quad strip's last quad n-1 -> n-2.
        if (n > 2) {
            if (!quads && n % 2 == 1) edge(n - 2, n - 1);
            else edge(n - 1, n - 2);
        }
        if (n % 2 == 1) edge(n - 1, n - 3);
        break;
    }
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
        for (int32_t s = 0; s < n; ++s) edge(s, (s + 1) % n);
        break;
    case GL_QUADS:
        for (int32_t b = 0; b + 3 < n; b += 4) {
            edge(b, b + 1);
            edge(b + 1, b + 2);
            edge(b + 2, b + 3);
            edge(b + 3, b);
        }
        break;
    default: // points, unknown modes: no edges
        break;
    }
}

// The key of the edge between A and B, either way round (A != B).
constexpr uint64_t kNoEdge = ~uint64_t(0); // no key: A = B = -1
uint64_t EdgeKey(int32_t A, int32_t B) {
    const int32_t hi = std::max(A, B), lo = std::min(A, B);
    return (static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32) | static_cast<uint32_t>(lo);
}

TOrvMathVector Sub(const TOrvMathVector& A, const TOrvMathVector& B) { return {A.X - B.X, A.Y - B.Y, A.Z - B.Z}; }
// A + D * s
TOrvMathVector AddScaled(const TOrvMathVector& A, const TOrvMathVector& D, double s) {
    return {A.X + D.X * s, A.Y + D.Y * s, A.Z + D.Z * s};
}

} // namespace

// =============================================================================
// [SECTION] Open edges
// =============================================================================

// Every edge met is counted by its key (the larger and the smaller canonical
// index); the edges whose key occurs exactly once are the result, in the
// order and direction of their first (only) occurrence.
void TOrvPrimitiveObj::GetOpenEdges(std::vector<T2DIntPoint>& Edges, int32_t& Count, bool Canonical) const {
    Edges.clear();
    Count = 0;
    std::vector<T2DIntPoint> met;
    for (const auto& a : Arrays())
        if (a->Enabled() && a->Count() > 1) ArrayEdges(*a, met);
    if (met.empty()) return;

    std::vector<int32_t> canon;
    LinkedGroups(FPoints, canon, nullptr);
    const int32_t n = FPoints.Count();
    auto c = [&](int32_t p) { return p >= 0 && p < n ? canon[p] : p; }; // not in the list: itself

    // (The canonical point of a canonical point may be lower still, where
    // near points chain: each key is taken once, from the edge as met.)
    std::vector<uint64_t> keys(met.size());
    std::unordered_map<uint64_t, int32_t> seen;
    seen.reserve(met.size());
    // An edge from a logical point to itself (the side of a degenerate
    // triangle, as inverted strips have) bounds nothing and is not counted.
    for (size_t k = 0; k < met.size(); ++k) {
        T2DIntPoint& e = met[k];
        const int32_t a = c(e.X), b = c(e.Y);
        if (Canonical) e = {a, b};
        keys[k] = a == b ? kNoEdge : EdgeKey(a, b);
        if (a != b) ++seen[keys[k]];
    }
    for (size_t k = 0; k < met.size(); ++k)
        if (keys[k] != kNoEdge && seen[keys[k]] == 1) Edges.push_back(met[k]);
    Count = static_cast<int32_t>(Edges.size());
}

// =============================================================================
// [SECTION] Extrusion
// =============================================================================

// ExtrudePrimitiveObj in steps (L: the point count before; point P + L is the
// copy of point P):
//   ExtrusionFits        whether the object can be extruded at all
//   PrepareExtrusion     normals, the faces to the back, texture and flag arrays
//   AddOffsetCopies      the copies of the points, moved by the offset
//   OffsetLinkedCorners  the copies of linked corners moved along the bisector
//   AddCaps              every enabled face array again over the copies
//   ExtrusionWalls       the walls along the open edges: one strip per edge,
//                        or smooth walls around each chain of edges
// then the line arrays and the unused points go.
namespace {

// False for an object whose enabled arrays refer to points that do not exist
// (they would gain a meaning from the points added), or whose copies and wall
// points (at most two per open edge and step row) would not fit in the list.
bool ExtrusionFits(const TOrvPrimitiveObj& Obj, int32_t Steps) {
    const int32_t L = Obj.Points()->Count();
    if (int64_t(L) * 2 > INT32_MAX) return false;
    for (int32_t i = 0; i < Obj.GetPrimitiveCount(); ++i) {
        const TOrvPrimitiveArray* a = Obj.GetPrimitive(i);
        if (a->Enabled() && a->Count() > 0 && !a->IndicesWithin(L)) return false;
    }
    std::vector<T2DIntPoint> e;
    int32_t n = 0;
    Obj.GetOpenEdges(e, n, false);
    return 2 * int64_t(L) + 2 * int64_t(n) * (int64_t(Steps) + 1) <= INT32_MAX;
}

// Missing normals from the faces as they stand, then (Depth > 0) the faces to
// the back; texture coordinates drawn when the walls get a texture; the flag
// array defined.
void PrepareExtrusion(TOrvPrimitiveObj& Obj, double Depth, bool WallTexture) {
    TOrvPrimitivePoints& pts = *Obj.Points();
    if (!pts.DefineArrays().Contains(daNormal)) Obj.CalcNormals();
    if (Depth > 0) Obj.Invert();
    if (WallTexture) pts.SetRenderArrays(pts.RenderArrays() + TOrvArrays{daTexture});
    if (!pts.DefineArrays().Contains(daFlag)) pts.SetDefineArrays(pts.DefineArrays() + TOrvArrays{daFlag});
}

// Point To takes the colour (when the list has colours) and the edge flag of
// point From.
void CopyValues(TOrvPrimitivePoints& Pts, bool HasColor, int32_t From, int32_t To) {
    if (HasColor)
        for (int32_t c = 0; c < 4; ++c) Pts.SetValues(To, c, 3, Pts.GetValues(From, c, 3));
    Pts.SetEdgeFlag(To, Pts.GetEdgeFlag(From));
}

// Point P + L for every point P < L: P moved by V (ByVector) or along its
// normal by Depth, with P's normal, texture coordinate, values and flags.
void AddOffsetCopies(TOrvPrimitivePoints& Pts, int32_t L, bool HasColor, double Depth, bool ByVector,
                     const TOrvMathVector& V) {
    Pts.SetSize(2 * L);
    for (int32_t p = 0; p < L; ++p) {
        const TOrvMathVector n = Pts.GetVector(p, 1);
        const TOrvMathVector off = ByVector ? V : TOrvMathVector{n.X * Depth, n.Y * Depth, n.Z * Depth};
        const int32_t k = Pts.Add(AddScaled(Pts.GetVector(p, 0), off, 1), n, Pts.GetVector(p, 2));
        CopyValues(Pts, HasColor, p, k);
        Pts.SetFlag(k, pfSharedNormal, Pts.GetFlag(p, pfSharedNormal));
        Pts.SetFlag(k, pfLinkedPosition, Pts.GetFlag(p, pfLinkedPosition));
    }
}

// The copies of a linked group move together: the group's first point is
// offset by Depth along the bisector of its faces' normals, scaled so that
// every face is offset by Depth, and the others take its position.
void OffsetLinkedCorners(TOrvPrimitivePoints& Pts, int32_t L, double Depth) {
    std::vector<int32_t> group;
    for (int32_t p = 0; p < L; ++p) {
        if (!Pts.GetFlag(p, pfLinkedPosition)) continue;
        const int32_t q = Pts.FirstCoincident(p, pfLinkedPosition);
        if (q >= 0) {
            Pts.SetVectorUnlinked(p + L, 0, Pts.GetVector(q + L, 0));
            continue;
        }
        TOrvMathVector M = Pts.GetVector(p, 1);
        bool S = Pts.GetFlag(p, pfSharedNormal);
        int32_t j = 0;
        double d = 0;
        Pts.CoincidentPoints(p, pfLinkedPosition, group);
        for (int32_t r : group) {
            if (r <= p || r >= L) continue;
            const bool rs = Pts.GetFlag(r, pfSharedNormal);
            if (S && rs) continue;
            const TOrvMathVector nr = Pts.GetVector(r, 1);
            if (j == 0) d = OrvMathDotProduct(M, nr);
            ++j;
            OrvMathVectorAddition(M, nr, M);
            S = S || rs;
        }
        if (j == 1) {
            OrvMathNormalize(M);
            // 1 / cos(theta / 2); faces folded flat onto each other
            // (d = -1, or below through rounding) have no bisector.
            const double h = d / 2 + 0.5;
            if (h > 0) OrvMathScalarProduct(M, 1 / std::sqrt(h), M);
            else M = ZEROVEC;
        }
        Pts.SetVector(p + L, 0, AddScaled(Pts.GetVector(p, 0), M, Depth));
    }
}

// Every enabled face array again over the copies, facing the other way.
void AddCaps(TOrvPrimitiveObj& Obj, int32_t L) {
    const int32_t before = Obj.GetPrimitiveCount();
    for (int32_t i = 0; i < before; ++i) {
        TOrvPrimitiveArray* a = Obj.GetPrimitive(i);
        if (!a->Enabled() || IsLineType(a->Type())) continue;
        TOrvPrimitiveArray* cap = Obj.GetPrimitive(Obj.AddPrimitiveArray(a->Type()));
        cap->SetSize(a->Size());
        cap->Add(a, L);
        cap->Invert();
        cap->SetEnabled(a->Enabled());
        cap->SetTexture(a->Texture());
    }
}

// Calls Wall(C) for every chain C of Edges (each between two different points
// below L), a list of points where each edge runs from C[k] to C[k + 1]; a
// closed chain ends where it starts. A chain grows from the first remaining
// edge forward through the lowest unused edge that starts where the chain
// ends, then backward through the lowest unused edge that ends where it
// starts. Edges leave the remaining list once used, so per point the edges
// starting (ending) there are kept in ascending order with a cursor past the
// used ones.
template <class F>
void ForEachEdgeChain(const std::vector<T2DIntPoint>& Edges, int32_t L, F&& Wall) {
    const int32_t m = static_cast<int32_t>(Edges.size());
    std::vector<bool> used(static_cast<size_t>(m), false);
    std::vector<std::vector<int32_t>> byFirst(static_cast<size_t>(L)), bySecond(static_cast<size_t>(L));
    for (int32_t k = 0; k < m; ++k) {
        byFirst[Edges[k].X].push_back(k);
        bySecond[Edges[k].Y].push_back(k);
    }
    std::vector<size_t> curFirst(static_cast<size_t>(L), 0), curSecond(static_cast<size_t>(L), 0);
    auto next = [&](std::vector<std::vector<int32_t>>& by, std::vector<size_t>& cur, int32_t p) {
        std::vector<int32_t>& list = by[p];
        size_t& c = cur[p];
        while (c < list.size() && used[list[c]]) ++c;
        return c < list.size() ? list[c] : -1;
    };
    std::vector<int32_t> forward, backward, C;
    for (int32_t e0 = 0; e0 < m; ++e0) {
        if (used[e0]) continue;
        used[e0] = true;
        forward.clear();
        backward.clear();
        int32_t start = Edges[e0].X, end = Edges[e0].Y;
        for (int32_t k; (k = next(byFirst, curFirst, end)) >= 0;) {
            used[k] = true;
            forward.push_back(k);
            end = Edges[k].Y;
        }
        for (int32_t k; (k = next(bySecond, curSecond, start)) >= 0;) {
            used[k] = true;
            backward.push_back(k);
            start = Edges[k].X;
        }
        C.clear();
        C.push_back(start);
        for (size_t k = backward.size(); k-- > 0;) C.push_back(Edges[backward[k]].Y);
        C.push_back(Edges[e0].Y);
        for (int32_t k : forward) C.push_back(Edges[k].Y);
        Wall(C);
    }
}

// The side walls of an extrusion: quad strips from the points P of the open
// edges to their copies P + L, in Steps segments. Every wall point is a point
// of its own (linked position, no shared normal) with the values of the edge
// point it lies over; with generated texture coordinates a wall runs 0 .. 1
// across its edge (or along its chain) and k / Steps along the extrusion,
// otherwise it takes the edge point's coordinate.
class ExtrusionWalls {
public:
    ExtrusionWalls(TOrvPrimitiveObj& Obj, int32_t L, int32_t Steps, bool HasColor, bool TexCoords,
                   TOrvTexture* Texture, bool Textured)
        : FObj(Obj), FPts(*Obj.Points()), FL(L), FSteps(Steps), FHasColor(HasColor), FTexCoords(TexCoords),
          FTexture(Texture), FTextured(Textured) {}

    // The ends of every edge and their copies become linked positions.
    void LinkEnds(const std::vector<T2DIntPoint>& Edges) {
        for (const T2DIntPoint& e : Edges) {
            for (int32_t p : {e.X, e.Y}) {
                FPts.SetFlag(p, pfLinkedPosition, true);
                FPts.SetFlag(p + FL, pfLinkedPosition, true);
            }
        }
    }

    // One strip per edge, two wall points per step row.
    void EdgeStrips(const std::vector<T2DIntPoint>& Edges) {
        const double steps = FSteps;
        for (const T2DIntPoint& e : Edges) {
            const int32_t F = e.X, S = e.Y;
            const TOrvMathVector pS = FPts.GetVector(S, 0), pF = FPts.GetVector(F, 0);
            const TOrvMathVector dS = Sub(FPts.GetVector(S + FL, 0), pS), dF = Sub(FPts.GetVector(F + FL, 0), pF);
            TOrvPrimitiveArray* w = AddWall();
            w->SetSize(2 * (FSteps + 1));
            for (int32_t k = 0; k <= FSteps; ++k) {
                const double t = k / steps;
                w->AddIndex(Point(AddScaled(pS, dS, t), FTexCoords ? ToVec(0, t, 0) : FPts.GetVector(S, 2), S));
                w->AddIndex(Point(AddScaled(pF, dF, t), FTexCoords ? ToVec(1, t, 0) : FPts.GetVector(F, 2), F));
            }
        }
    }

    // The smooth wall of one chain C: a column of Steps + 1 wall points per
    // chain point (a closed chain's last point is its first), then one strip
    // per step between two rows of the columns.
    void ChainStrips(const std::vector<int32_t>& C) {
        const double steps = FSteps;
        const int32_t H = static_cast<int32_t>(C.size()) - 1;
        const bool closed = C[H] == C[0];
        const int32_t n = closed ? H - 1 : H; // >= 1: no open edge runs from a point to itself
        const int32_t base = FPts.Count();
        for (int32_t p = 0; p <= n; ++p) {
            const TOrvMathVector at = FPts.GetVector(C[p], 0);
            const TOrvMathVector d = Sub(FPts.GetVector(C[p] + FL, 0), at);
            const double v = closed ? std::fabs(n / 2.0 - p) / n * 1.99 : double(p) / n;
            for (int32_t k = 0; k <= FSteps; ++k) {
                const double t = k / steps;
                Point(AddScaled(at, d, t), FTexCoords ? ToVec(t, v, 0) : FPts.GetVector(C[p], 2), C[p]);
            }
        }
        for (int32_t s = 0; s < FSteps; ++s) {
            TOrvPrimitiveArray* w = AddWall();
            w->SetSize(2 * (H + 1));
            for (int32_t r = 0; r <= H; ++r) {
                const int32_t q = r % (n + 1);
                w->AddIndex(base + q * (FSteps + 1) + s);
                w->AddIndex(base + q * (FSteps + 1) + s + 1);
            }
        }
    }

private:
    TOrvPrimitiveArray* AddWall() {
        TOrvPrimitiveArray* w = FObj.GetPrimitive(FObj.AddPrimitiveArray(GL_QUAD_STRIP));
        w->SetTexture(FTexture);
        w->SetTextured(FTextured);
        return w;
    }

    // A wall point at position P with texture coordinate T, the values of From.
    int32_t Point(const TOrvMathVector& P, const TOrvMathVector& T, int32_t From) {
        const int32_t k = FPts.Add(P, ZEROVEC, T);
        CopyValues(FPts, FHasColor, From, k);
        FPts.SetFlag(k, pfSharedNormal, false);
        FPts.SetFlag(k, pfLinkedPosition, true);
        return k;
    }

    TOrvPrimitiveObj& FObj;
    TOrvPrimitivePoints& FPts;
    const int32_t FL;
    const int32_t FSteps;
    const bool FHasColor;
    const bool FTexCoords;
    TOrvTexture* const FTexture;
    const bool FTextured;
};

} // namespace

void TOrvPrimitiveObj::Extrude(double Depth, int32_t Steps, bool SmoothSides) {
    ExtrudePrimitiveObj(Depth, Steps, SmoothSides, false, false, ZEROVEC, nullptr);
}

void TOrvPrimitiveObj::Extrude(double Depth, int32_t Steps, bool SmoothSides, TOrvTexture* Texture) {
    ExtrudePrimitiveObj(Depth, Steps, SmoothSides, false, true, ZEROVEC, Texture);
}

void TOrvPrimitiveObj::ExtrudeByVec(const TOrvMathVector& V, int32_t Steps, bool SmoothSides) {
    ExtrudePrimitiveObj(0, Steps, SmoothSides, true, false, V, nullptr);
}

void TOrvPrimitiveObj::ExtrudeByVec(const TOrvMathVector& V, int32_t Steps, bool SmoothSides, TOrvTexture* Texture) {
    ExtrudePrimitiveObj(0, Steps, SmoothSides, true, true, V, Texture);
}

void TOrvPrimitiveObj::ExtrudePrimitiveObj(double Depth, int32_t Steps, bool SmoothSides, bool ByVector,
                                           bool UseTexture, const TOrvMathVector& V, TOrvTexture* Texture) {
    if (Steps < 1) Steps = 1;
    if (!ExtrusionFits(*this, Steps)) return;
    InternalEdit editing(*this);
    TOrvPrimitivePoints& pts = FPoints;
    const int32_t L = pts.Count();
    PrepareExtrusion(*this, Depth, UseTexture && Texture);

    std::vector<T2DIntPoint> edges; // the boundary, each edge between two different points
    int32_t E = 0;
    GetOpenEdges(edges, E, true);

    const bool hasColor = pts.DefineArrays().Contains(daColor);
    AddOffsetCopies(pts, L, hasColor, Depth, ByVector, V);
    if (!ByVector) OffsetLinkedCorners(pts, L, Depth);
    AddCaps(*this, L);

    TOrvTexture* wallTexture = UseTexture && Texture ? Texture : FTexture;
    WatchTexture(wallTexture);
    ExtrusionWalls walls(*this, L, Steps, hasColor, UseTexture, wallTexture,
                         UseTexture ? Texture != nullptr : GetTextured());
    walls.LinkEnds(edges);
    if (SmoothSides) ForEachEdgeChain(edges, L, [&](const std::vector<int32_t>& C) { walls.ChainStrips(C); });
    else walls.EdgeStrips(edges);

    /* Line arrays go (never the last array), then unused points */
    for (int32_t i = 0; i < GetPrimitiveCount() - 1;) {
        if (IsLineType(Arrays()[i]->Type())) EditArrays().erase(EditArrays().begin() + i);
        else ++i;
    }
    FreeUnusedPoints();
    if (AutoNormals) CalcNormals();
}

// =============================================================================
// [SECTION] Relief
// =============================================================================

void TOrvPrimitiveObj::SetReliefBitmap(const fw::gfx::Bitmap* Bitmap, float Height, float RepeatX, float RepeatY) {
    TOrvPrimitivePoints& pts = FPoints;
    if (!pts.DefineArrays().Contains(daTexture) || !Bitmap || Bitmap->Empty()) return;
    if (!pts.DefineArrays().Contains(daNormal)) CalcNormals();

    /* Groups: the representative is the canonical point */
    std::vector<int32_t> rep, size;
    LinkedGroups(pts, rep, &size);
    const int32_t n = pts.Count();

    /* Displacements */
    const double W = Bitmap->Width(), Hb = Bitmap->Height();
    // Round(V), brought into 0 .. M-1 by whole multiples of M (exact for the
    // integers a double holds).
    auto wrap = [](double V, double M) {
        double r = std::fmod(std::nearbyint(V), M);
        if (r < 0) r += M;
        return static_cast<int>(r);
    };
    for (int32_t p = 0; p < n; ++p) {
        const TOrvMathVector t = pts.GetVector(p, 2);
        const double xs = W * t.X * RepeatX, ys = Hb * (1 - t.Y) * RepeatY;
        if (!std::isfinite(xs) || !std::isfinite(ys)) continue;
        const fw::gfx::ColorValue c = Bitmap->Pixel(wrap(xs, W), wrap(ys, Hb));
        const double b = (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF);
        const double s = b / 3 / 256 * Height / size[p];
        const int32_t r = rep[p];
        pts.SetVector(r, 0, AddScaled(pts.GetVector(r, 0), pts.GetVector(p, 1), s));
    }

    /* Every member of a group where its representative is */
    for (int32_t p = 0; p < n; ++p)
        if (size[p] > 1) pts.SetVectorUnlinked(p, 0, pts.GetVector(rep[p], 0));
    if (AutoNormals) CalcNormals();
    InvalidateBounds();
}

// =============================================================================
// [SECTION] Subdivision
// =============================================================================

void TOrvPrimitiveObj::SplitTriangle(int32_t PrimitiveIndex, int32_t TriangleIndex) {
    InternalEdit editing(*this);
    TOrvPrimitiveArray* a = GetPrimitive(PrimitiveIndex);
    if (!a || a->Type() != GL_TRIANGLES || TriangleIndex < 0 || a->Count() < 3 * (int64_t(TriangleIndex) + 1))
        return;
    TOrvPrimitivePoints& pts = FPoints;
    const int32_t b = 3 * TriangleIndex;
    const int32_t o[3] = {a->GetIndices(b), a->GetIndices(b + 1), a->GetIndices(b + 2)};
    for (int32_t v : o)
        if (v < 0 || v >= pts.Count()) return;
    if (!pts.DefineArrays().Contains(daVertex) || pts.Count() > INT32_MAX - 3) return;

    /* Midpoints of the three sides */
    const int32_t C = pts.Count();
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t p = o[k], q = o[(k + 1) % 3];
        const int32_t i = pts.Add(OrvMathVectorInterpolate(pts.GetVector(p, 0), pts.GetVector(q, 0)),
                                  OrvMathVectorInterpolate(pts.GetVector(p, 1), pts.GetVector(q, 1)),
                                  OrvMathVectorInterpolate(pts.GetVector(p, 2), pts.GetVector(q, 2)));
        for (int32_t bit = 0; bit < 8; ++bit) pts.SetFlag(i, bit, false);
        pts.SetEdgeFlag(i, 255);
        const double black[4] = {0, 0, 0, 1};
        for (int32_t c = 0; c < 4; ++c) pts.SetValues(i, c, 3, black[c]);
    }

    /* The corner at o0 in place, three more triangles behind */
    const int32_t n0 = C, n1 = C + 1, n2 = C + 2;
    a->SetIndices(b + 1, n0);
    a->SetIndices(b + 2, n2);
    for (int32_t v : {n0, o[1], n1, n1, o[2], n2, n2, n0, n1}) a->AddIndex(v);
}
