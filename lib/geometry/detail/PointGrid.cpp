#include "detail/PointGrid.h"

namespace orv::detail {

void PointGrid::Clear() {
    FHeads.clear();
    FMask = 0;
    FNext.clear();
    FKey.clear();
}

void PointGrid::Build(const TOrvMathVector* Positions, int32_t Count) {
    Clear();
    const size_t n = Count > 0 ? static_cast<size_t>(Count) : 0;
    FNext.assign(n, kOutside);
    FKey.assign(n, 0);
    const TOrvMathVector origin{};
    for (size_t i = 0; i < n; ++i) {
        const TOrvMathVector& p = Positions ? Positions[i] : origin;
        if (!HasNaN(p)) {
            FKey[i] = KeyOf(p);
            FNext[i] = kEnd;
        }
    }
    Rebucket(n);
}

// At most one point per bucket on average; the lists keep ascending order
// (each entered from the last point down).
void PointGrid::Rebucket(size_t Buckets) {
    size_t b = 16;
    while (b < Buckets) b *= 2;
    FHeads.assign(b, kEnd);
    FMask = b - 1;
    for (size_t i = FNext.size(); i-- > 0;)
        if (FNext[i] != kOutside) Link(static_cast<int32_t>(i));
}

void PointGrid::Link(int32_t Index) {
    int32_t& head = FHeads[Bucket(FKey[Index], FMask)];
    FNext[Index] = head;
    head = Index;
}

void PointGrid::Unlink(int32_t Index) {
    int32_t* link = &FHeads[Bucket(FKey[Index], FMask)];
    while (*link >= 0 && *link != Index) link = &FNext[*link];
    if (*link == Index) *link = FNext[Index];
    FNext[Index] = kOutside;
}

void PointGrid::Insert(int32_t Index, const TOrvMathVector& P) {
    const size_t i = static_cast<size_t>(Index);
    if (i != FNext.size()) return; // only the next index can be appended
    FNext.push_back(kOutside);
    FKey.push_back(0);
    if (FNext.size() > 2 * FHeads.size()) Rebucket(2 * FNext.size());
    if (!HasNaN(P)) {
        FKey[i] = KeyOf(P);
        Link(Index);
    }
}

void PointGrid::Move(int32_t Index, const TOrvMathVector& To) {
    if (Index < 0 || static_cast<size_t>(Index) >= FNext.size()) return;
    const bool inside = FNext[Index] != kOutside;
    if (HasNaN(To)) {
        if (inside) Unlink(Index);
        return;
    }
    const uint64_t k = KeyOf(To);
    if (inside && k == FKey[Index]) return;
    if (inside) Unlink(Index);
    FKey[Index] = k;
    Link(Index);
}

} // namespace orv::detail
