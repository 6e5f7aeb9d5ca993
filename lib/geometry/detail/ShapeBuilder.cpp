#include "detail/ShapeBuilder.h"

namespace orv::detail {

PointRings::PointRings(TOrvPrimitiveObj& Obj, int64_t Count, bool DefineFlags) : FPoints(*Obj.Points()) {
    const int64_t total = int64_t(FPoints.Count()) + Count;
    if (Count < 0 || total > kMaxShapeCount) return;
    if (DefineFlags && !FPoints.DefineArrays().Contains(daFlag))
        FPoints.SetDefineArrays(FPoints.DefineArrays() + TOrvArrays{daFlag});
    FPoints.SetSize(static_cast<int32_t>(total));
    FActive = FPoints.Size() == total;
}

RingStrips::RingStrips(TOrvPrimitiveObj& Obj, int64_t PointCount) : FObj(Obj) {
    FActive = PointCount >= 0 && PointCount <= kMaxShapeCount && Obj.Points()->Count() >= PointCount;
}

void RingStrips::Begin(int32_t Type, int64_t Count) {
    FArray = nullptr;
    if (!FActive || Count < 0 || Count > kMaxShapeCount) return;
    FArray = FObj.GetPrimitive(FObj.AddPrimitiveArray(Type));
    if (FArray) FArray->SetSize(static_cast<int32_t>(Count));
}

void RingStrips::StripBetween(int32_t Type, Ring A, Ring B, int32_t N, int32_t Tail) {
    if (N < 0) return;
    Begin(Type, 2 * int64_t(N) + (Tail >= 0 ? 1 : 0));
    if (!FArray) return;
    for (int32_t k = 0; k < N; ++k) {
        FArray->AddIndex(A[k]);
        FArray->AddIndex(B[k]);
    }
    if (Tail >= 0) FArray->AddIndex(Tail);
}

void RingStrips::StripsBetween(int32_t Type, Ring A, Ring B, int32_t N, int32_t Strips, int32_t Shift) {
    if (Strips <= 0) return;
    // The first strip index by index; the others are copies of it moved on.
    StripBetween(Type, A, B, N);
    TOrvPrimitiveArray* first = FArray;
    if (!first) return;
    for (int32_t m = 1; m < Strips; ++m) {
        Begin(Type, first->Count());
        if (FArray) FArray->Add(first, m * Shift);
    }
}

} // namespace orv::detail
