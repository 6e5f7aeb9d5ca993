// Splitting a model's polygons into triangles (the import's own: assimp's
// triangulation step aborts the process on some malformed files).
#pragma once
#include <cstdint>
#include <vector>

#include <assimp/vector3.h> // aiVector3D

namespace orv::detail {

// Polygons with more points than this are split as fans (ear clipping takes
// time that grows with the square of the points).
inline constexpr unsigned kMaxEarClipPoints = 256;

// Appends the N - 2 triangles of the polygon Indices[0..N-1] (N >= 3, every
// index below the number of Points) to Out, each wound as the polygon is.
// Convex and concave polygons are clipped ear by ear in the polygon's plane;
// degenerate ones (no ear left: points on a line, self-overlapping outlines)
// and those of more than kMaxEarClipPoints points go on as a fan.
void SplitPolygon(const aiVector3D* Points, const unsigned* Indices, unsigned N, std::vector<int32_t>& Out);

} // namespace orv::detail
