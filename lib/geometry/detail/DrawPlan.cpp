#include "detail/DrawPlan.h"

#include "detail/Triangles.h"

#include "OrvPrimClasses.h"

namespace orv::detail {

DrawPlan::Source DrawPlan::Describe(const TOrvPrimitiveArray* A) {
    return {A, A->IndicesStamp(), A->Type(), A->Count(), A->Enabled(), A->Textured(), A->Texture()};
}

bool DrawPlan::Current(const std::vector<const TOrvPrimitiveArray*>& Arrays, int32_t Points,
                       int32_t MergeLimit) const {
    if (Points != FPoints || MergeLimit != FMergeLimit || Arrays.size() != FSources.size()) return false;
    for (size_t i = 0; i < Arrays.size(); ++i)
        if (!(Describe(Arrays[i]) == FSources[i])) return false;
    return true;
}

void DrawPlan::Clear() {
    FSources.clear();
    FPoints = -1;
    FMergeLimit = -1;
    FDraws.clear();
    FIndices.clear();
}

bool DrawPlan::AppendTriangles(int32_t Mode, const int32_t* V, int32_t Count, std::vector<uint32_t>& Out) {
    return ForEachTriangle(Mode, Count, [&](int32_t a, int32_t b, int32_t c, unsigned) {
        Out.push_back(static_cast<uint32_t>(V[a]));
        Out.push_back(static_cast<uint32_t>(V[b]));
        Out.push_back(static_cast<uint32_t>(V[c]));
    });
}

void DrawPlan::Build(const std::vector<const TOrvPrimitiveArray*>& Arrays, int32_t Points, int32_t MergeLimit) {
    Clear();
    FPoints = Points;
    FMergeLimit = MergeLimit;
    FSources.reserve(Arrays.size());
    for (const TOrvPrimitiveArray* a : Arrays) FSources.push_back(Describe(a));

    bool open = false; // the last draw is a merged list that may grow
    // A list of one array gains nothing: that array draws as it is.
    auto close = [&] {
        if (!open) return;
        open = false;
        Draw& d = FDraws.back();
        if (d.Parts != 1) return;
        FIndices.resize(static_cast<size_t>(d.Offset));
        d.Array = d.First;
        d.Offset = 0;
        d.Count = Arrays[d.First]->Count();
    };
    for (int32_t i = 0; i < static_cast<int32_t>(Arrays.size()); ++i) {
        const TOrvPrimitiveArray& a = *Arrays[i];
        if (!a.Enabled() || !a.IndicesWithin(Points) || a.Count() == 0) continue;
        // Triangle and quad lists merge at any length: as part of a longer list
        // they shade the same vertices. Strips, fans and polygons reuse the
        // vertices along them, so only short ones merge.
        const bool list = a.Type() == GL_TRIANGLES || a.Type() == GL_QUADS;
        const bool mergeable = MergeLimit > 0 && (a.Count() <= MergeLimit || list) && a.Type() >= GL_TRIANGLES &&
                               a.Type() <= GL_POLYGON;
        if (!mergeable) {
            close();
            FDraws.push_back({i, 0, a.Count(), i, 1, a.Textured()});
            continue;
        }
        // A merged list carries one texture state: another one starts a new list.
        if (open) {
            const Draw& d = FDraws.back();
            const TOrvPrimitiveArray& first = *Arrays[d.First];
            if (first.Textured() != a.Textured() || (a.Textured() && first.Texture() != a.Texture())) close();
        }
        if (!open) {
            FDraws.push_back({-1, static_cast<int32_t>(FIndices.size()), 0, i, 0, a.Textured()});
            open = true;
        }
        AppendTriangles(a.Type(), a.Indices(), a.Count(), FIndices);
        Draw& d = FDraws.back();
        d.Count = static_cast<int32_t>(FIndices.size()) - d.Offset;
        ++d.Parts;
    }
    close();
}

} // namespace orv::detail
