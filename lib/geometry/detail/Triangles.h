// The triangles the driver makes of a face primitive, in one place for the
// merged draw path (DrawPlan) and the ray pick.
//
// Every triangle has the winding of the original primitive and ends with the
// vertex flat shading takes its colour from (the last vertex of a triangle,
// strip triangle, fan triangle, quad and quad-strip quad; the first of a
// polygon), so a triangle list made of them shades as the primitive does:
//   GL_TRIANGLES        each complete triple as it is
//   GL_TRIANGLE_STRIP   (k, k+1, k+2) for even k, (k+1, k, k+2) for odd k
//   GL_TRIANGLE_FAN     (0, k, k+1)
//   GL_QUADS            (a, b, c, d) as (a, b, d), (b, c, d)
//   GL_QUAD_STRIP       quad p over v0..v3 = 2p..2p+3 as (v0, v1, v3), (v2, v0, v3)
//   GL_POLYGON          (k, k+1, 0)
// The quad splits are the driver's own diagonals.
//
// Each triangle also says which of its edges are edges of the primitive
// (bit k: the edge from its corner k to corner k + 1 mod 3), what the driver
// draws of it in line and point polygon mode: not a quad's diagonal, not a
// polygon's inner fan edges. Whether the vertices' own edge flags also count
// (separate triangles, quads and polygons only) is EdgeFlagsApply.
#pragma once
#include <GL/gl.h> // primitive modes only, no calls

#include <cstdint>

namespace orv::detail {

// Calls Emit(i0, i1, i2, Edges) with positions into V (not the indices
// themselves) for every triangle of Mode over Count indices; false for
// points, lines and unknown modes (nothing emitted).
template <class F>
bool ForEachTriangle(int32_t Mode, int32_t Count, F&& Emit) {
    switch (Mode) {
    case GL_TRIANGLES:
        for (int32_t b = 0; b + 2 < Count; b += 3) Emit(b, b + 1, b + 2, 7u);
        return true;
    case GL_TRIANGLE_STRIP:
        for (int32_t k = 0; k + 2 < Count; ++k) {
            if (k % 2 == 0) Emit(k, k + 1, k + 2, 7u);
            else Emit(k + 1, k, k + 2, 7u);
        }
        return true;
    case GL_TRIANGLE_FAN:
        for (int32_t k = 1; k + 1 < Count; ++k) Emit(0, k, k + 1, 7u);
        return true;
    case GL_QUADS:
        for (int32_t b = 0; b + 3 < Count; b += 4) {
            Emit(b, b + 1, b + 3, 1u | 4u);     // (a, b) and (d, a); (b, d) is the diagonal
            Emit(b + 1, b + 2, b + 3, 1u | 2u); // (b, c) and (c, d)
        }
        return true;
    case GL_QUAD_STRIP:
        for (int32_t b = 0; b + 3 < Count; b += 2) {
            Emit(b, b + 1, b + 3, 1u | 2u);     // (v0, v1) and (v1, v3)
            Emit(b + 2, b, b + 3, 1u | 4u);     // (v2, v0) and (v3, v2)
        }
        return true;
    case GL_POLYGON:
        for (int32_t k = 1; k + 1 < Count; ++k) {
            unsigned edges = 1u;                // (k, k+1)
            if (k + 1 == Count - 1) edges |= 2u; // (n-1, 0)
            if (k == 1) edges |= 4u;            // (0, 1)
            Emit(k, k + 1, 0, edges);
        }
        return true;
    default:
        return false;
    }
}

// Whether the vertices' edge flags take part for this mode.
inline bool EdgeFlagsApply(int32_t Mode) { return Mode == GL_TRIANGLES || Mode == GL_QUADS || Mode == GL_POLYGON; }

} // namespace orv::detail
