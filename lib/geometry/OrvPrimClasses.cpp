#include "OrvPrimClasses.h"
#include "OrvExchange.h"

#include <GL/gl.h>

#include <algorithm> // std::min(), std::reverse(), std::swap()
#include <cstring>   // std::memmove()
#include <limits>

#include "detail/PointGrid.h"
#include "detail/SharedBlocks.h"

namespace {

constexpr int32_t kGrowth = 12; // entries added when a full list grows
constexpr int32_t kMaxSize = std::numeric_limits<int32_t>::max();

double& ComponentOf(TOrvMathVector& V, int32_t Component) {
    return Component == 0 ? V.X : (Component == 1 ? V.Y : V.Z);
}
double ComponentOf(const TOrvMathVector& V, int32_t Component) {
    return Component == 0 ? V.X : (Component == 1 ? V.Y : V.Z);
}

// The smallest Size + 12k that holds Needed entries, or -1 past the int32 range.
int64_t GrownSize(int64_t Size, int64_t Needed) {
    if (Needed <= Size) return Size;
    const int64_t steps = (Needed - Size + kGrowth - 1) / kGrowth;
    const int64_t size = Size + steps * kGrowth;
    return size > kMaxSize ? -1 : size;
}

// Room in L (a point list or a primitive array holding Size entries) for
// Needed entries: L grows to GrownSize when it must; false, L unchanged, when
// that passes the int32 range.
template <class List>
bool GrowTo(List& L, int32_t Size, int64_t Needed) {
    const int64_t size = GrownSize(Size, Needed);
    if (size < 0) return false;
    if (size != Size) L.SetSize(static_cast<int32_t>(size));
    return true;
}

} // namespace

// =============================================================================
// [SECTION] TOrvPointItem
// =============================================================================

// The edge flag and the flags are document entries only, and Assign copies
// nothing of an item.
FW_DEFINE_CLASS(TOrvPointItem, [](fw::ClassBuilder<TOrvPointItem>& b) {
    using T = TOrvPointItem;
    b.Boolean("EdgeFlag", &T::EdgeFlag, &T::SetEdgeFlag).Field(&T::FEdgeFlag).Default(true).NoAssign().Unpublished()
        .Doc("E");
    b.Integer("Flags", &T::Flags, &T::SetFlags).Field(&T::FFlags).Default(0).NoAssign().Unpublished().Doc("F");
})

TOrvPointItem::TOrvPointItem()
    : FPoint(std::make_unique<TOrvVector>()),
      FNormal(std::make_unique<TOrvNormal>()),
      FTexture(std::make_unique<TOrvVector>()),
      FColor(std::make_unique<TOrvColor>()) {
    fw::InitFields(*this, StaticClass());
}

TOrvPointItem::~TOrvPointItem() = default;

void TOrvPointItem::SetPoint(TOrvVector* Value) {
    if (Value) FPoint->Assign(Value);
}
void TOrvPointItem::SetNormal(TOrvVector* Value) {
    if (Value) FNormal->Assign(Value);
}
void TOrvPointItem::SetTexture(TOrvVector* Value) {
    if (Value) FTexture->Assign(Value);
}
void TOrvPointItem::SetColor(TOrvColor* Value) {
    if (Value) FColor->Assign(Value);
}

// The sub-objects' vectors under the item's keys ("P", "T", "N") before the
// rows ("E", "F"); the colour's "Color" and "Alpha" after them, in the item's
// own element.
void TOrvPointItem::WriteValues(TOrvExchange& Exchange) {
    Exchange.addtag("P", FPoint->GetAsMathVector(), TOrvMathVector{0, 0, 0});
    Exchange.addtag("T", FTexture->GetAsMathVector(), TOrvMathVector{0, 0, 0});
    Exchange.addtag("N", FNormal->GetAsMathVector(), TOrvMathVector{0, 1, 0});
    inherited::WriteValues(Exchange);
    FColor->WriteValues(Exchange);
}
void TOrvPointItem::ReadValues(TOrvExchange& Exchange) {
    FPoint->SetAsMathVector(Exchange.getvalue("P", FPoint->GetAsMathVector()));
    FTexture->SetAsMathVector(Exchange.getvalue("T", FTexture->GetAsMathVector()));
    FNormal->SetAsMathVector(Exchange.getvalue("N", FNormal->GetAsMathVector()));
    inherited::ReadValues(Exchange);
    FColor->ReadValues(Exchange);
}

// =============================================================================
// [SECTION] TOrvPrimitivePoints: sizes and arrays
// =============================================================================

FW_DEFINE_CLASS_NOPROPS(TOrvPrimitivePoints)

TOrvPrimitivePoints::TOrvPrimitivePoints() = default;
TOrvPrimitivePoints::~TOrvPrimitivePoints() = default;

void TOrvPrimitivePoints::SetSize(int32_t N) {
    if (N < 0) return;
    if (N == 0) {
        // Storage released, also that of arrays no longer defined.
        FVertices.release();
        FNormals.release();
        FTexCoords.release();
        FColors.release();
        FEdgeFlags.release();
        FFlags.release();
    } else {
        const size_t n = static_cast<size_t>(N);
        if (Defined(daVertex)) FVertices.resize(n);
        if (Defined(daNormal)) FNormals.resize(n);
        if (Defined(daTexture)) FTexCoords.resize(n);
        if (Defined(daColor)) FColors.resize(4 * n);
        if (Defined(daEdgeFlag)) FEdgeFlags.resize(n);
        if (Defined(daFlag)) FFlags.resize(n, 0);
    }
    FSize = N;
    if (FCount > N) {
        FCount = N;
        DropGrid();
    }
}

void TOrvPrimitivePoints::SetCount(int32_t N) {
    if (N < 0) return;
    SetSize(N);
    if (FCount != N) DropGrid();
    FCount = N;
}

void TOrvPrimitivePoints::SetDefineArrays(TOrvArrays S) {
    if (S.Contains(daVertex) != FDefineArrays.Contains(daVertex)) DropGrid();
    FDefineArrays = S;
    SetSize(FSize);
}

bool TOrvPrimitivePoints::Grow() { return GrowFor(1); }

bool TOrvPrimitivePoints::GrowFor(int64_t M) { return GrowTo(*this, FSize, FCount + M); }

// =============================================================================
// [SECTION] TOrvPrimitivePoints: adding points
// =============================================================================

int32_t TOrvPrimitivePoints::Add(double X, double Y, double Z) {
    if (!Defined(daVertex) || !Grow()) return -1;
    const int32_t i = FCount;
    FVertices[i] = {X, Y, Z};
    ++FCount;
    Appended(i);
    return i;
}

int32_t TOrvPrimitivePoints::Add(const TOrvMathVector& Vertex, const TOrvMathVector& Normal,
                                 const TOrvMathVector& TexCoord) {
    if (!Grow()) return -1;
    const int32_t i = FCount;
    if (Defined(daVertex)) FVertices[i] = Vertex;
    if (Defined(daNormal)) FNormals[i] = Normal;
    if (Defined(daTexture)) FTexCoords[i] = TexCoord;
    ++FCount;
    Appended(i);
    return i;
}

int32_t TOrvPrimitivePoints::Add(TOrvPointItem* Item) {
    if (!Item || !Grow()) return -1;
    const int32_t i = FCount;
    if (Defined(daVertex)) FVertices[i] = Item->Point()->GetAsMathVector();
    if (Defined(daNormal)) FNormals[i] = Item->Normal()->GetAsMathVector();
    if (Defined(daTexture)) FTexCoords[i] = Item->Texture()->GetAsMathVector();
    if (Defined(daColor)) Item->Color()->GetParams(&FColors[4 * static_cast<size_t>(i)]);
    if (Defined(daEdgeFlag)) FEdgeFlags[i] = Item->EdgeFlag() ? 255 : 0;
    if (Defined(daFlag)) FFlags[i] = static_cast<uint8_t>(Item->Flags() & 0xFF);
    ++FCount;
    Appended(i);
    return i;
}

int32_t TOrvPrimitivePoints::Add(TOrvPrimitivePoints* Points) {
    const int32_t base = FCount;
    if (!Points) return base;
    const int32_t m = Points->FCount; // fixed before growing: Points may be this list
    if (m == 0 || !GrowFor(m)) return base;
    const TOrvArrays both = FDefineArrays * Points->FDefineArrays;
    auto copy = [&](auto& dst, const auto& src, size_t stride) {
        auto to = dst.begin() + stride * static_cast<size_t>(base); // first: dst may be src
        std::copy_n(src.begin(), stride * static_cast<size_t>(m), to);
    };
    if (both.Contains(daVertex)) copy(FVertices, Points->FVertices, 1);
    if (both.Contains(daNormal)) copy(FNormals, Points->FNormals, 1);
    if (both.Contains(daTexture)) copy(FTexCoords, Points->FTexCoords, 1);
    if (both.Contains(daColor)) copy(FColors, Points->FColors, 4);
    if (both.Contains(daEdgeFlag)) copy(FEdgeFlags, Points->FEdgeFlags, 1);
    if (Defined(daFlag)) std::fill_n(FFlags.begin() + base, m, uint8_t(0));
    FCount = base + m;
    Appended(base);
    return base;
}

// =============================================================================
// [SECTION] TOrvPrimitivePoints: single values and linked writes
// =============================================================================

double TOrvPrimitivePoints::GetValues(int32_t Index, int32_t Component, int32_t Selector) const {
    if (Index < 0 || Index >= FSize) return 0;
    if (Selector == 3) {
        if (!Defined(daColor) || Component < 0 || Component > 3) return 0;
        return FColors[4 * static_cast<size_t>(Index) + Component];
    }
    if (Selector < 0 || Selector > 2 || Component < 0 || Component > 2) return 0;
    return ComponentOf(GetVector(Index, Selector), Component);
}

void TOrvPrimitivePoints::SetValues(int32_t Index, int32_t Component, int32_t Selector, double Value) {
    if (Index < 0 || Index >= FSize) return;
    if (Selector == 3) {
        if (Defined(daColor) && Component >= 0 && Component <= 3)
            FColors[4 * static_cast<size_t>(Index) + Component] = static_cast<float>(Value);
        return;
    }
    if (Component < 0 || Component > 2) return;
    TOrvMathVector v{};
    ComponentOf(v, Component) = Value;
    switch (Selector) {
    case 0:
        if (Defined(daVertex)) LinkedWrite(Index, 0, Component, v);
        break;
    case 1:
        if (Defined(daNormal)) LinkedWrite(Index, 1, Component, v);
        break;
    case 2:
        if (Defined(daTexture)) ComponentOf(FTexCoords[Index], Component) = Value;
        break;
    default:
        break;
    }
}

TOrvMathVector TOrvPrimitivePoints::GetVector(int32_t Index, int32_t Selector) const {
    if (Index < 0 || Index >= FSize) return {};
    switch (Selector) {
    case 0: return Defined(daVertex) ? FVertices[Index] : TOrvMathVector{};
    case 1: return Defined(daNormal) ? FNormals[Index] : TOrvMathVector{};
    case 2: return Defined(daTexture) ? FTexCoords[Index] : TOrvMathVector{};
    default: return {};
    }
}

void TOrvPrimitivePoints::SetVector(int32_t Index, int32_t Selector, const TOrvMathVector& V) {
    if (Index < 0 || Index >= FSize) return;
    switch (Selector) {
    case 0:
        if (Defined(daVertex)) LinkedWrite(Index, 0, -1, V);
        break;
    case 1:
        if (Defined(daNormal)) LinkedWrite(Index, 1, -1, V);
        break;
    case 2:
        if (Defined(daTexture)) FTexCoords[Index] = V;
        break;
    default:
        break;
    }
}

void TOrvPrimitivePoints::SetVectorUnlinked(int32_t Index, int32_t Selector, const TOrvMathVector& V) {
    if (Index < 0 || Index >= FSize) return;
    switch (Selector) {
    case 0:
        if (Defined(daVertex)) {
            FVertices[Index] = V;
            if (Index < FCount) Moved(Index);
        }
        break;
    case 1:
        if (Defined(daNormal)) FNormals[Index] = V;
        break;
    case 2:
        if (Defined(daTexture)) FTexCoords[Index] = V;
        break;
    default:
        break;
    }
}

TOrvMathVector TOrvPrimitivePoints::PositionOf(int32_t Index) const {
    return Defined(daVertex) ? FVertices[Index] : TOrvMathVector{};
}

// Index is in 0..Size-1 and the selected array (vertex or normal) is defined.
// The points linked to Index are found with the positions before the write;
// then they and Index get the value.
void TOrvPrimitivePoints::LinkedWrite(int32_t Index, int32_t Selector, int32_t Component, const TOrvMathVector& V) {
    std::vector<TOrvMathVector>& a = Selector == 0 ? FVertices.mut() : FNormals.mut();
    auto write = [&](int32_t i) {
        if (Component < 0) a[i] = V;
        else ComponentOf(a[i], Component) = ComponentOf(V, Component);
    };
    const int32_t bit = Selector == 0 ? pfLinkedPosition : pfSharedNormal;
    thread_local std::vector<int32_t> linked;
    linked.clear();
    if (GetFlag(Index, bit)) CoincidentPoints(Index, bit, linked); // builds the grid on first use
    const bool track = Selector == 0 && FGridValid; // positions move: keep the grid current
    for (int32_t q : linked) {
        write(q);
        if (track) Moved(q);
    }
    write(Index);
    if (track && Index < FCount) Moved(Index);
}

void TOrvPrimitivePoints::Moved(int32_t Index) {
    if (FGridValid) FGrid->Move(Index, PositionOf(Index));
}

void TOrvPrimitivePoints::Appended(int32_t From) {
    if (!FGridValid) return;
    for (int32_t i = From; i < FCount; ++i) FGrid->Insert(i, PositionOf(i));
}

orv::detail::PointGrid& TOrvPrimitivePoints::Grid() const {
    if (!FGrid) FGrid = std::make_unique<orv::detail::PointGrid>();
    if (!FGridValid) {
        FGrid->Build(Defined(daVertex) && !FVertices.empty() ? FVertices.data() : nullptr, FCount);
        FGridValid = true;
    }
    return *FGrid;
}

int32_t TOrvPrimitivePoints::FirstCoincident(int32_t Index, int32_t Bit) const {
    if (Index < 0 || Index >= FSize) return -1;
    const TOrvMathVector p = PositionOf(Index);
    const int32_t below = std::min(Index, FCount);
    int32_t first = -1;
    Grid().ForEachNear(p, [&](int32_t q) {
        if (q < below && (first < 0 || q < first) && GetFlag(q, Bit) &&
            orv::detail::PointGrid::Same(PositionOf(q), p))
            first = q;
    });
    return first;
}

void TOrvPrimitivePoints::CoincidentPoints(int32_t Index, int32_t Bit, std::vector<int32_t>& Result) const {
    Result.clear();
    if (Index < 0 || Index >= FSize) return;
    const TOrvMathVector p = PositionOf(Index);
    Grid().ForEachNear(p, [&](int32_t q) {
        if (q != Index && GetFlag(q, Bit) && orv::detail::PointGrid::Same(PositionOf(q), p)) Result.push_back(q);
    });
    std::sort(Result.begin(), Result.end());
}

void TOrvPrimitivePoints::CoincidentLists(int32_t Bit, std::vector<int32_t>& Offsets,
                                          std::vector<int32_t>& Items) const {
    Offsets.assign(static_cast<size_t>(FCount) + 1, 0);
    Items.clear();
    if (!Defined(daFlag) || Bit < 0 || Bit > 7) return; // no point has the bit
    const uint8_t mask = static_cast<uint8_t>(1u << Bit);
    const uint8_t* flags = FFlags.data();
    const TOrvMathVector* positions = Defined(daVertex) && FSize > 0 ? FVertices.data() : nullptr;
    const TOrvMathVector origin{};
    // One pass over all points: a snapshot of the points with the bit, by bucket.
    orv::detail::PointBuckets buckets;
    buckets.Build(positions, FCount, [&](int32_t i) { return (flags[i] & mask) != 0; });
    for (int32_t p = 0; p < FCount; ++p) {
        Offsets[p] = static_cast<int32_t>(Items.size());
        if (!(flags[p] & mask)) continue;
        const TOrvMathVector& at = positions ? positions[p] : origin;
        buckets.ForEachNear(at, [&](int32_t q, const TOrvMathVector& pos) {
            if (q != p && orv::detail::PointGrid::Same(pos, at)) Items.push_back(q);
        });
        // Ascending (the runs are short: insertion)
        for (size_t k = static_cast<size_t>(Offsets[p]) + 1; k < Items.size(); ++k)
            for (size_t j = k; j > static_cast<size_t>(Offsets[p]) && Items[j - 1] > Items[j]; --j)
                std::swap(Items[j - 1], Items[j]);
    }
    Offsets[FCount] = static_cast<int32_t>(Items.size());
}

void TOrvPrimitivePoints::GetPoint(int32_t Index, TOrvPointItem* Item) const {
    if (!Item || Index < 0 || Index >= FSize) return;
    if (Defined(daVertex)) Item->Point()->SetAsMathVector(FVertices[Index]);
    if (Defined(daNormal)) Item->Normal()->SetAsMathVector(FNormals[Index]);
    if (Defined(daTexture)) Item->Texture()->SetAsMathVector(FTexCoords[Index]);
    if (Defined(daColor)) Item->Color()->SetParams(&FColors[4 * static_cast<size_t>(Index)]);
    if (Defined(daEdgeFlag)) Item->SetEdgeFlag(FEdgeFlags[Index] != 0);
    if (Defined(daFlag)) Item->SetFlags(FFlags[Index]);
}

void TOrvPrimitivePoints::SetPoint(int32_t Index, TOrvPointItem* Item) {
    if (!Item || Index < 0 || Index >= FSize) return;
    if (Defined(daVertex)) {
        FVertices[Index] = Item->Point()->GetAsMathVector();
        if (Index < FCount) Moved(Index);
    }
    if (Defined(daNormal)) FNormals[Index] = Item->Normal()->GetAsMathVector();
    if (Defined(daTexture)) FTexCoords[Index] = Item->Texture()->GetAsMathVector();
    if (Defined(daColor)) Item->Color()->GetParams(&FColors[4 * static_cast<size_t>(Index)]);
    if (Defined(daEdgeFlag)) FEdgeFlags[Index] = Item->EdgeFlag() ? 255 : 0;
    if (Defined(daFlag)) FFlags[Index] = static_cast<uint8_t>(Item->Flags() & 0xFF);
}

uint8_t TOrvPrimitivePoints::GetEdgeFlag(int32_t Index) const {
    if (!Defined(daEdgeFlag) || Index < 0 || Index >= FCount) return 255;
    return FEdgeFlags[Index];
}

void TOrvPrimitivePoints::SetEdgeFlag(int32_t Index, uint8_t B) {
    if (Defined(daEdgeFlag) && Index >= 0 && Index < FCount) FEdgeFlags[Index] = B;
}

bool TOrvPrimitivePoints::GetFlag(int32_t Index, int32_t Bit) const {
    if (!Defined(daFlag) || Index < 0 || Index >= FCount || Bit < 0 || Bit > 7) return false;
    return (FFlags[Index] >> Bit) & 1;
}

void TOrvPrimitivePoints::SetFlag(int32_t Index, int32_t Bit, bool Value) {
    if (!Defined(daFlag) || Index < 0 || Index >= FCount || Bit < 0 || Bit > 7) return;
    const uint8_t mask = static_cast<uint8_t>(1u << Bit);
    FFlags[Index] = Value ? (FFlags[Index] | mask) : (FFlags[Index] & ~mask);
}

// =============================================================================
// [SECTION] TOrvPrimitivePoints: editing
// =============================================================================

void TOrvPrimitivePoints::Delete(int32_t Index, int32_t N) {
    if (Index < 0 || Index > FCount || N < 0) return;
    N = std::min(N, FCount - Index);
    if (N == 0) return;
    auto shift = [&](auto& a, size_t stride) {
        auto first = a.begin() + stride * static_cast<size_t>(Index);
        std::copy(first + stride * N, a.begin() + stride * static_cast<size_t>(FCount), first);
    };
    if (Defined(daVertex)) shift(FVertices, 1);
    if (Defined(daNormal)) shift(FNormals, 1);
    if (Defined(daTexture)) shift(FTexCoords, 1);
    if (Defined(daColor)) shift(FColors, 4);
    if (Defined(daEdgeFlag)) shift(FEdgeFlags, 1);
    if (Defined(daFlag)) shift(FFlags, 1);
    FCount -= N;
    DropGrid();
}

// Delete(P, 1) from the last marked P down to the first leaves the kept points
// in order in front and, in slot Count-k (k = 1..m), the point that was last
// in the list just before the k-th deletion: the highest index not among the
// k-1 highest marked ones.
void TOrvPrimitivePoints::DeleteMarked(const std::vector<bool>& Remove) {
    const int32_t c = FCount;
    std::vector<int32_t> marked; // descending
    for (int32_t i = std::min<int32_t>(c, static_cast<int32_t>(Remove.size())) - 1; i >= 0; --i)
        if (Remove[i]) marked.push_back(i);
    const int32_t m = static_cast<int32_t>(marked.size());
    if (m == 0) return;

    std::vector<int32_t> last(m); // last[k-1]: the source of slot c-k
    int32_t top = c - 1;
    size_t q = 0;
    for (int32_t k = 1; k <= m; ++k) {
        for (;;) {
            while (q < static_cast<size_t>(k - 1) && marked[q] > top) ++q;
            if (q < static_cast<size_t>(k - 1) && marked[q] == top) --top;
            else break;
        }
        last[k - 1] = top;
    }

    auto compact = [&](auto& a, size_t stride) {
        size_t w = 0;
        for (int32_t i = 0; i < c; ++i) {
            if (Remove[i]) continue;
            if (w != static_cast<size_t>(i))
                std::copy_n(a.begin() + stride * i, stride, a.begin() + stride * w);
            ++w;
        }
        // Ascending slots: every source lies at or above its slot.
        for (int32_t k = m; k >= 1; --k) {
            const size_t slot = static_cast<size_t>(c - k), from = static_cast<size_t>(last[k - 1]);
            if (slot != from) std::copy_n(a.begin() + stride * from, stride, a.begin() + stride * slot);
        }
    };
    if (Defined(daVertex)) compact(FVertices, 1);
    if (Defined(daNormal)) compact(FNormals, 1);
    if (Defined(daTexture)) compact(FTexCoords, 1);
    if (Defined(daColor)) compact(FColors, 4);
    if (Defined(daEdgeFlag)) compact(FEdgeFlags, 1);
    if (Defined(daFlag)) compact(FFlags, 1);
    FCount = c - m;
    DropGrid();
}

void TOrvPrimitivePoints::LiftPoint(int32_t Index, double D) {
    if (Index < 0 || Index >= FSize) return;
    if (!Defined(daVertex) || !Defined(daNormal) || !Defined(daTexture)) return;
    const TOrvMathVector& v = FVertices[Index];
    const TOrvMathVector& n = FNormals[Index];
    SetVector(Index, 0, {v.X + D * n.X, v.Y + D * n.Y, v.Z + D * n.Z});
}

void TOrvPrimitivePoints::ScalePoints(double X, double Y, double Z) {
    if (!Defined(daVertex)) return;
    for (int32_t i = 0; i < FCount; ++i) {
        FVertices[i].X *= X;
        FVertices[i].Y *= Y;
        FVertices[i].Z *= Z;
    }
    DropGrid();
}

void TOrvPrimitivePoints::MovePoints(double X, double Y, double Z) {
    if (!Defined(daVertex)) return;
    for (int32_t i = 0; i < FCount; ++i) {
        FVertices[i].X += X;
        FVertices[i].Y += Y;
        FVertices[i].Z += Z;
    }
    DropGrid();
}

void TOrvPrimitivePoints::Assign(fw::Persistent* Source) {
    auto* src = dynamic_cast<TOrvPrimitivePoints*>(Source);
    if (!src || src == this) return;
    FDefineArrays = src->FDefineArrays;
    FRenderArrays = src->FRenderArrays;
    DropGrid();
    if (FCount == 0 && src->FCount == src->FSize) {
        // The copy of a full list into an empty one is the source's blocks:
        // share them (the first write on either side copies).
        FVertices.ShareFrom(src->FVertices);
        FNormals.ShareFrom(src->FNormals);
        FTexCoords.ShareFrom(src->FTexCoords);
        FColors.ShareFrom(src->FColors);
        FEdgeFlags.ShareFrom(src->FEdgeFlags);
        FFlags.ShareFrom(src->FFlags);
        FSize = FCount = src->FCount;
        // Arrays not defined here keep no storage (SetSize(0) released it).
        if (!Defined(daVertex)) FVertices.release();
        if (!Defined(daNormal)) FNormals.release();
        if (!Defined(daTexture)) FTexCoords.release();
        if (!Defined(daColor)) FColors.release();
        if (!Defined(daEdgeFlag)) FEdgeFlags.release();
        if (!Defined(daFlag)) FFlags.release();
        return;
    }
    SetSize(src->FSize);
    const int32_t m = src->FCount;
    const int32_t base = FCount;
    if (m == 0 || !GrowFor(m)) return;
    auto copy = [&](auto& dst, const auto& from, size_t stride) {
        auto to = dst.begin() + stride * static_cast<size_t>(base);
        std::copy_n(from.begin(), stride * static_cast<size_t>(m), to);
    };
    if (Defined(daVertex)) copy(FVertices, src->FVertices, 1);
    if (Defined(daNormal)) copy(FNormals, src->FNormals, 1);
    if (Defined(daTexture)) copy(FTexCoords, src->FTexCoords, 1);
    if (Defined(daColor)) copy(FColors, src->FColors, 4);
    if (Defined(daEdgeFlag)) copy(FEdgeFlags, src->FEdgeFlags, 1);
    if (Defined(daFlag)) copy(FFlags, src->FFlags, 1);
    FCount = base + m;
}

void TOrvPrimitivePoints::Intern() {
    using orv::detail::BlockPool;
    BlockPool<TOrvMathVector>::Instance().Intern(FVertices.Block());
    BlockPool<TOrvMathVector>::Instance().Intern(FNormals.Block());
    BlockPool<TOrvMathVector>::Instance().Intern(FTexCoords.Block());
    BlockPool<float>::Instance().Intern(FColors.Block());
    BlockPool<uint8_t>::Instance().Intern(FEdgeFlags.Block());
    BlockPool<uint8_t>::Instance().Intern(FFlags.Block());
}

bool TOrvPrimitivePoints::SharesArraysWith(const TOrvPrimitivePoints& Other) const {
    return this != &Other && FVertices.SharesWith(Other.FVertices);
}

// =============================================================================
// [SECTION] TOrvPrimitivePoints: drawing
// =============================================================================

const TOrvMathVector* TOrvPrimitivePoints::Vertices() const {
    return Defined(daVertex) && FSize > 0 ? FVertices.data() : nullptr;
}
const TOrvMathVector* TOrvPrimitivePoints::Normals() const {
    return Defined(daNormal) && FSize > 0 ? FNormals.data() : nullptr;
}
const TOrvMathVector* TOrvPrimitivePoints::TexCoords() const {
    return Defined(daTexture) && FSize > 0 ? FTexCoords.data() : nullptr;
}
const float* TOrvPrimitivePoints::Colors() const { return Defined(daColor) && FSize > 0 ? FColors.data() : nullptr; }
const uint8_t* TOrvPrimitivePoints::EdgeFlags() const {
    return Defined(daEdgeFlag) && FSize > 0 ? FEdgeFlags.data() : nullptr;
}
const uint8_t* TOrvPrimitivePoints::Flags() const { return Defined(daFlag) && FSize > 0 ? FFlags.data() : nullptr; }

std::shared_ptr<const void> TOrvPrimitivePoints::Block(TOrvArray A) const {
    switch (A) {
    case daVertex: return FVertices.Block();
    case daNormal: return FNormals.Block();
    case daTexture: return FTexCoords.Block();
    case daColor: return FColors.Block();
    case daEdgeFlag: return FEdgeFlags.Block();
    case daFlag: break;
    }
    return nullptr;
}

void TOrvPrimitivePoints::BeforeRender(TOrvCustomView*) {
    // Client arrays for the arrays rendered, defined and allocated (a defined
    // array always holds Size entries), with stride 0.
    if (FRenderArrays.Contains(daNormal) && Normals()) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_DOUBLE, 0, Normals());
    }
    if (FRenderArrays.Contains(daTexture) && TexCoords()) {
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(3, GL_DOUBLE, 0, TexCoords());
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    if (FRenderArrays.Contains(daColor) && Colors()) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, Colors());
    }
    if (FRenderArrays.Contains(daEdgeFlag) && EdgeFlags()) {
        glEnableClientState(GL_EDGE_FLAG_ARRAY);
        glEdgeFlagPointer(0, EdgeFlags());
    }
    if (FRenderArrays.Contains(daVertex) && Vertices()) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_DOUBLE, 0, Vertices());
    }
}

void TOrvPrimitivePoints::AfterRender(TOrvCustomView*) {
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_EDGE_FLAG_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glEdgeFlag(GL_TRUE);
}

// =============================================================================
// [SECTION] TOrvPrimitivePoints: bounds
// =============================================================================

TOrvBoundingBox OrvPointsBounds(const TOrvPrimitivePoints& Points) {
    TOrvBoundingBox box;
    const TOrvMathVector* v = Points.Vertices();
    const int32_t n = std::min(Points.Count(), Points.Size());
    if (!v || n <= 0) return box;
    TOrvMathVector lo = v[0], hi = v[0];
    for (int32_t i = 1; i < n; ++i) {
        const TOrvMathVector& p = v[i];
        lo.X = std::min(lo.X, p.X);
        lo.Y = std::min(lo.Y, p.Y);
        lo.Z = std::min(lo.Z, p.Z);
        hi.X = std::max(hi.X, p.X);
        hi.Y = std::max(hi.Y, p.Y);
        hi.Z = std::max(hi.Z, p.Z);
    }
    box.Min = lo;
    box.Max = hi;
    box.Valid = true;
    return box;
}

// =============================================================================
// [SECTION] TOrvPrimitiveArray
// =============================================================================

FW_DEFINE_CLASS_NOPROPS(TOrvPrimitiveArray)

uint64_t TOrvPrimitiveArray::NextStamp() {
    static uint64_t last = 0; // the window thread only
    return ++last;
}

TOrvPrimitiveArray::TOrvPrimitiveArray() = default;
TOrvPrimitiveArray::TOrvPrimitiveArray(int32_t AType) : FType(AType) {}
TOrvPrimitiveArray::~TOrvPrimitiveArray() = default;

void TOrvPrimitiveArray::SetSize(int32_t N) {
    if (N < 0) return;
    if (N == 0) std::vector<int32_t>().swap(FIndices);
    else FIndices.resize(static_cast<size_t>(N));
    FSize = N;
    FCount = std::min(FCount, N);
    IndicesChanged();
}

void TOrvPrimitiveArray::SetCount(int32_t N) {
    if (N < 0) return;
    SetSize(N);
    FCount = N;
}

int32_t TOrvPrimitiveArray::GetIndices(int32_t I) const { return I < 0 || I >= FSize ? 0 : FIndices[I]; }

void TOrvPrimitiveArray::SetIndices(int32_t I, int32_t V) {
    if (I < 0 || I >= FSize) return;
    FIndices[I] = V;
    IndicesChanged();
}

bool TOrvPrimitiveArray::Grow() { return GrowTo(*this, FSize, int64_t(FCount) + 1); }

void TOrvPrimitiveArray::AddIndex(int32_t V) {
    if (!Grow()) return;
    FIndices[FCount++] = V;
    IndicesChanged();
}

void TOrvPrimitiveArray::Insert(int32_t I, int32_t V) {
    I = std::clamp(I, 0, FCount);
    if (!Grow()) return;
    std::copy_backward(FIndices.begin() + I, FIndices.begin() + FCount, FIndices.begin() + FCount + 1);
    FIndices[I] = V;
    ++FCount;
    IndicesChanged();
}

void TOrvPrimitiveArray::Delete(int32_t I, int32_t N) {
    int64_t i = I, n = N;
    if (i < 0) {
        n += i;
        i = 0;
    }
    n = std::min<int64_t>(n, FCount - i);
    if (n <= 0) return;
    std::copy(FIndices.begin() + i + n, FIndices.begin() + FCount, FIndices.begin() + i);
    FCount -= static_cast<int32_t>(n);
    IndicesChanged();
}

void TOrvPrimitiveArray::Add(const TOrvPrimitiveArray* Other, int32_t Offset) {
    if (!Other || Other->FType != FType) return;
    const int32_t m = Other->FCount; // fixed before growing: Other may be this array
    if (m == 0 || !GrowTo(*this, FSize, int64_t(FCount) + m)) return;
    for (int32_t k = 0; k < m; ++k)
        FIndices[FCount + k] = static_cast<int32_t>(static_cast<uint32_t>(Other->FIndices[k]) + static_cast<uint32_t>(Offset));
    FCount += m;
    IndicesChanged();
}

void TOrvPrimitiveArray::Invert() {
    int32_t* v = FIndices.data();
    switch (FType) {
    case GL_TRIANGLES:
        for (int32_t t = 0; 3 * t + 2 < FCount; ++t) std::swap(v[3 * t], v[3 * t + 1]);
        break;
    case GL_TRIANGLE_STRIP:
        if (FCount > 0 && FCount % 2 == 0) AddIndex(FIndices[FCount - 1]);
        std::reverse(FIndices.begin(), FIndices.begin() + FCount);
        break;
    case GL_TRIANGLE_FAN:
        if (FCount > 1) std::reverse(FIndices.begin() + 1, FIndices.begin() + FCount);
        break;
    case GL_QUADS:
        for (int32_t q = 0; 4 * q + 3 < FCount; ++q) std::swap(v[4 * q + 1], v[4 * q + 3]);
        break;
    case GL_QUAD_STRIP:
        for (int32_t k = 0; 2 * k + 1 < FCount; ++k) std::swap(v[2 * k], v[2 * k + 1]);
        break;
    case GL_POLYGON:
        std::reverse(FIndices.begin(), FIndices.begin() + FCount);
        break;
    default: // points and lines have no facing
        return;
    }
    IndicesChanged();
}

void TOrvPrimitiveArray::SetType(int32_t NewType) {
    auto in = [](int32_t t, std::initializer_list<int32_t> set) {
        return std::find(set.begin(), set.end(), t) != set.end();
    };
    if (NewType == FType || FCount <= 0) {
        FType = NewType;
    } else if (in(NewType, {GL_LINE_LOOP, GL_LINE_STRIP, GL_POLYGON}) &&
               in(FType, {GL_LINE_LOOP, GL_LINE_STRIP, GL_POLYGON})) {
        FType = NewType;
    } else if (in(NewType, {GL_TRIANGLE_STRIP, GL_QUAD_STRIP}) && in(FType, {GL_TRIANGLE_STRIP, GL_QUAD_STRIP})) {
        FType = NewType;
    } else if (NewType == GL_TRIANGLES && in(FType, {GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUADS, GL_QUAD_STRIP})) {
        SwitchToTriangles();
    } else if (NewType == GL_QUADS && in(FType, {GL_TRIANGLE_STRIP, GL_QUAD_STRIP})) {
        SwitchToQuads();
    }
}

// The conversions rewrite the list from the end backwards: every entry they
// write lies at or above every entry a lower face still has to read.
void TOrvPrimitiveArray::SwitchToTriangles() {
    int64_t n = FCount;
    int64_t count = 0;
    switch (FType) {
    case GL_TRIANGLE_STRIP:
    case GL_QUAD_STRIP:
        if (n < 3) return;
        if (FType == GL_QUAD_STRIP && n % 2 == 1) --n;
        count = 3 * std::max<int64_t>(n - 2, 0);
        break;
    case GL_QUADS:
        if (n < 4) return;
        n -= n % 4;
        count = 6 * (n / 4);
        break;
    case GL_TRIANGLE_FAN:
        if (n < 3) return;
        count = 3 * (n - 2);
        break;
    default:
        return;
    }
    if (count > kMaxSize) return;
    if (count > FSize) SetSize(static_cast<int32_t>(count));
    int32_t* v = FIndices.data();
    switch (FType) {
    case GL_TRIANGLE_STRIP:
    case GL_QUAD_STRIP:
        for (int64_t k = n - 3; k >= 0; --k) {
            int32_t a = v[k], b = v[k + 1];
            const int32_t c = v[k + 2];
            if (k % 2 == 1) std::swap(a, b);
            v[3 * k] = a;
            v[3 * k + 1] = b;
            v[3 * k + 2] = c;
        }
        break;
    case GL_QUADS:
        for (int64_t q = n / 4 - 1; q >= 0; --q) {
            const int32_t a = v[4 * q], b = v[4 * q + 1], c = v[4 * q + 2], d = v[4 * q + 3];
            int32_t* w = v + 6 * q;
            w[0] = a, w[1] = b, w[2] = d;
            w[3] = b, w[4] = c, w[5] = d;
        }
        break;
    default: // GL_TRIANGLE_FAN
        for (int64_t t = n - 3; t >= 1; --t) {
            const int32_t a = v[t + 1], b = v[t + 2];
            v[3 * t] = a;
            v[3 * t + 1] = b;
            v[3 * t + 2] = v[0];
        }
        break; // the first triangle (v0, v1, v2) is already in place
    }
    FCount = static_cast<int32_t>(count);
    FType = GL_TRIANGLES;
    IndicesChanged();
}

// An odd Count (either strip) first repeats its last index, so the last
// triangle becomes a degenerate quad and the list stays consistent.
void TOrvPrimitiveArray::SwitchToQuads() {
    if ((FType != GL_TRIANGLE_STRIP && FType != GL_QUAD_STRIP) || FCount < 4) return;
    if (FCount % 2 == 1) {
        AddIndex(FIndices[FCount - 1]);
        if (FCount % 2 == 1) return; // could not grow
    }
    const int64_t n = FCount;
    const int64_t count = 2 * (n - 2);
    if (count > kMaxSize) return;
    if (count > FSize) SetSize(static_cast<int32_t>(count));
    int32_t* v = FIndices.data();
    for (int64_t k = (n - 2) / 2 - 1; k >= 0; --k) {
        const int32_t a = v[2 * k], b = v[2 * k + 1], c = v[2 * k + 2], d = v[2 * k + 3];
        int32_t* w = v + 4 * k;
        w[0] = a, w[1] = b, w[2] = d, w[3] = c;
    }
    FCount = static_cast<int32_t>(count);
    FType = GL_QUADS;
    IndicesChanged();
}

void TOrvPrimitiveArray::ProceedDirectRendering() const {
    glDrawElements(static_cast<GLenum>(FType), FCount, GL_UNSIGNED_INT, Indices());
}

bool TOrvPrimitiveArray::IndicesWithin(int32_t Limit) const {
    if (FCount == 0) return true;
    if (!FRangeKnown) {
        uint32_t m = 0;
        for (int32_t k = 0; k < FCount; ++k) m = std::max(m, static_cast<uint32_t>(FIndices[k]));
        FMaxIndex = m;
        FRangeKnown = true;
    }
    return Limit > 0 && FMaxIndex < static_cast<uint32_t>(Limit);
}

void TOrvPrimitiveArray::Assign(fw::Persistent* Source) {
    auto* src = dynamic_cast<TOrvPrimitiveArray*>(Source);
    if (!src || src == this) return;
    SetSize(src->FSize);
    std::copy_n(src->FIndices.begin(), src->FCount, FIndices.begin());
    FCount = src->FCount;
    FType = src->FType;
    FEnabled = src->FEnabled;
    FTexture = src->FTexture;
    IndicesChanged();
}

// =============================================================================
// [SECTION] TOrvTextureFlags
// =============================================================================

// Documents: ShiftY, ScaleY, ShiftX, ScaleX against integer defaults, then
// Mode, all read into the fields.
FW_DEFINE_CLASS(TOrvTextureFlags, [](fw::ClassBuilder<TOrvTextureFlags>& b) {
    using T = TOrvTextureFlags;
    b.Enum("Mode", TOrvTextureModeStr, 8, &T::Mode, &T::SetMode).Field(&T::FMode).Default(txStandard).Doc().DocAt(5)
        .ReadsField();
    b.Double("ShiftX", &T::ShiftX, &T::SetShiftX).Field(&T::FShiftX).Default(0).Doc().DocAt(3).IntegerDefault()
        .ReadsField();
    b.Double("ShiftY", &T::ShiftY, &T::SetShiftY).Field(&T::FShiftY).Default(0).Doc().DocAt(1).IntegerDefault()
        .ReadsField();
    // The scales start at 1: declared, so that a scale of 0 is written and
    // 1 is the value a description leaves out
    b.Double("ScaleX", &T::ScaleX, &T::SetScaleX).Field(&T::FScaleX).Default(1).Declared().Doc().DocAt(4)
        .IntegerDefault().ReadsField();
    b.Double("ScaleY", &T::ScaleY, &T::SetScaleY).Field(&T::FScaleY).Default(1).Declared().Doc().DocAt(2)
        .IntegerDefault().ReadsField();
    b.Object("ParamVector", &T::ParamVector);
})

TOrvTextureFlags::TOrvTextureFlags() {
    fw::InitFields(*this, StaticClass());
}
TOrvTextureFlags::~TOrvTextureFlags() = default;

void TOrvTextureFlags::SetParamVec(TOrvVector* V) {
    if (V) FParamVector.Assign(V);
}

bool TOrvTextureFlags::Generate(const TOrvMathVector& Vertex, TOrvMathVector& T) const {
    const double x = Vertex.X, y = Vertex.Y, z = Vertex.Z;
    switch (FMode) {
    case txLinearX: T = {FShiftX + FScaleX * x, 0, 0}; return true;
    case txLinearY: T = {FShiftX + FScaleX * y, 0, 0}; return true;
    case txLinearZ: T = {FShiftX + FScaleX * z, 0, 0}; return true;
    case txLinearXY: T = {FShiftX + FScaleX * x, FShiftY + FScaleY * y, 0}; return true;
    case txLinearYZ: T = {FShiftX + FScaleX * y, FShiftY + FScaleY * z, 0}; return true;
    case txLinearZX: T = {FShiftX + FScaleX * z, FShiftY + FScaleY * x, 0}; return true;
    case txSphereZ:
        T = {FShiftX + FScaleX * OrvMathVectorDist(FParamVector.GetAsMathVector(), Vertex), 0, 0};
        return true;
    default: // txStandard: the shape's own coordinate stays
        return false;
    }
}

// The table's fields and the parameter vector, without a change of its own.
void TOrvTextureFlags::Assign(fw::Persistent* Source) {
    if (fw::AssignOwnFields(*this, Source, StaticClass()))
        FParamVector.Assign(&static_cast<TOrvTextureFlags*>(Source)->FParamVector);
}

// The table's entries, then the element "ParamVector".
void TOrvTextureFlags::WriteValues(TOrvExchange& Exchange) {
    inherited::WriteValues(Exchange);
    FParamVector.WriteComp(Exchange, "ParamVector");
}
fw::Persistent* TOrvTextureFlags::ReadComp(TOrvExchange& Exchange, TXMLTag* Tag) {
    if (Tag->Name == "ParamVector") {
        FParamVector.ReadValues(Exchange);
        return &FParamVector;
    }
    return inherited::ReadComp(Exchange, Tag);
}
