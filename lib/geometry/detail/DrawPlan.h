// The draws a primitive object issues on its merged path: runs of two or more
// short face arrays become one GL_TRIANGLES list; long arrays, points and
// lines, and a short array alone between them stay one glDrawElements each.
//
// Every triangle of the merged list is the triangle the driver makes of the
// original primitive (detail/Triangles.h, shared with the ray pick), with the
// same winding and the same vertex for flat shading, so smooth and flat
// pictures match the per-array draws.
//
// A plan is derived data: it remembers what it was made from (each array's
// identity, indices stamp, type, count, enabled and texture state, and the
// point list's size) and Current says whether that still holds, at a cost of
// one comparison per array.
#pragma once
#include <cstdint>
#include <vector>

class TOrvPrimitiveArray;
class TOrvTexture;

namespace orv::detail {

class DrawPlan {
public:
    // One draw: a slice of the merged indices (Array < 0) or primitive Array
    // as it is. First is the first primitive array it covers, Parts the
    // number of arrays drawn in it; they all have First's texture state.
    struct Draw {
        int32_t Array = -1;
        int32_t Offset = 0;
        int32_t Count = 0;
        int32_t First = 0;
        int32_t Parts = 1;
        bool Textured = false;
    };

    // Strips, fans and polygons with more indices than this draw on their own
    // (triangle and quad lists merge at any length). Measured on
    // llvmpipe (bench/draw_paths): merging strips of up to 14 indices saves
    // 20 to 30 % of the frame; from about 30 up the triangle list and the
    // strips are within the noise of each other, and a strip shades fewer
    // vertices, so longer arrays keep their own draw.
    static constexpr int32_t kDefaultMergeLimit = 48;

    // Whether the plan was made from exactly these arrays over Points points.
    bool Current(const std::vector<const TOrvPrimitiveArray*>& Arrays, int32_t Points, int32_t MergeLimit) const;
    // Makes the plan; arrays that are disabled or reach beyond Points are
    // skipped as the per-array path skips them.
    void Build(const std::vector<const TOrvPrimitiveArray*>& Arrays, int32_t Points, int32_t MergeLimit);
    void Clear();

    const std::vector<Draw>& Draws() const { return FDraws; }
    const uint32_t* Indices() const { return FIndices.data(); }

    // The triangles of one face primitive (detail/Triangles.h), appended to Out;
    // false (nothing appended) for points, lines and unknown modes.
    static bool AppendTriangles(int32_t Mode, const int32_t* V, int32_t Count, std::vector<uint32_t>& Out);

private:
    struct Source {
        const TOrvPrimitiveArray* Array;
        uint64_t Stamp;
        int32_t Type;
        int32_t Count;
        bool Enabled;
        bool Textured;
        TOrvTexture* Texture;
        bool operator==(const Source&) const = default;
    };
    static Source Describe(const TOrvPrimitiveArray* A);

    std::vector<Source> FSources;
    int32_t FPoints = -1;
    int32_t FMergeLimit = -1;
    std::vector<Draw> FDraws;
    std::vector<uint32_t> FIndices;
};

} // namespace orv::detail
