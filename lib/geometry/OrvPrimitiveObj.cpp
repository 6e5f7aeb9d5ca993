#include "OrvPrimitiveObj.h"
#include "OrvExchange.h"

#include <GL/gl.h>

#include <algorithm> // std::min()
#include <cmath>     // std::fabs()
#include <utility>   // std::as_const(), std::move()
#include <vector>

#include "OrvCustomView.h" // GetNextID
#include "OrvTex.h"        // TOrvTexture
#include "detail/DrawPlan.h"
#include "detail/GeometryLists.h"
#include "detail/PrimitiveList.h"
#include "scene/detail/Culling.h"
#include "scene/detail/ListCompile.h"
#include "scene/detail/PickNames.h"

namespace {

void RenderTexture(TOrvTexture* T, TOrvCustomView* View) {
    if (T) T->Render(View);
}

const std::vector<orv::detail::DrawPlan::Draw> kNoDraws;

} // namespace

FW_DEFINE_CLASS(TOrvPrimitiveObj, [](fw::ClassBuilder<TOrvPrimitiveObj>& b) {
    using T = TOrvPrimitiveObj;
    b.Reference<TOrvCustomView>("View", [](const T& o) { return o.View(); },
                                [](T& o, TOrvCustomView* v) { o.SetView(v); });
    b.Boolean("Textured", &T::GetTextured, &T::SetTextured, false);
    b.Reference<TOrvTexture>("Texture", &T::Texture, &T::SetTexture);
    b.Object("TextureFlags", &T::TextureFlags);
    b.Event("OnAfterInit", &T::OnAfterInit);
})

TOrvPrimitiveObj::TOrvPrimitiveObj(fw::Component* AOwner)
    : TOrvObject(AOwner),
      FMergeLimit(orv::detail::DrawPlan::kDefaultMergeLimit) {}

TOrvPrimitiveObj::~TOrvPrimitiveObj() = default;

// =============================================================================
// [SECTION] Building
// =============================================================================

void TOrvPrimitiveObj::Init() {
    {
        InternalEdit building(*this);
        ClearAll();
        InitPoints();
        CalcTexture();
        InitPrimitives();
    }
    FInitialized = true;
    ShareBuiltGeometry();
    if (OnAfterInit) OnAfterInit(this);
}

void TOrvPrimitiveObj::ShareBuiltGeometry() {
    FPoints.Intern();
    if (FList && !FListExposed) orv::detail::InternList(FList);
}

const TOrvPrimitiveObj::ArrayList& TOrvPrimitiveObj::Arrays() const {
    static const ArrayList none;
    return FList ? FList->Arrays : none;
}

TOrvPrimitiveObj::ArrayList& TOrvPrimitiveObj::EditArrays() {
    if (!FList) FList = std::make_shared<orv::detail::PrimitiveList>();
    else if (FList.use_count() > 1) FList = FList->Clone();
    return FList->Arrays;
}

bool TOrvPrimitiveObj::SharesGeometryWith(const TOrvPrimitiveObj& Other) const {
    return this != &Other && FList && FList == Other.FList;
}

void TOrvPrimitiveObj::InitPoints() {}
void TOrvPrimitiveObj::InitPrimitives() {}

void TOrvPrimitiveObj::ClearAll() {
    ClearPoints();
    ClearPrimitives();
}

void TOrvPrimitiveObj::ClearPoints() { FPoints.SetSize(0); }
void TOrvPrimitiveObj::ClearPrimitives() {
    FList.reset();
    FListExposed = false;
}

void TOrvPrimitiveObj::CalcTexture() {
    if (!FPoints.DefineArrays().Contains(daTexture))
        FPoints.SetDefineArrays(FPoints.DefineArrays() + TOrvArrays{daTexture});
    // txStandard keeps the coordinates InitPoints gave: no point to visit.
    if (FTextureFlags.Mode() == txStandard) return;
    for (int32_t i = 0; i < FPoints.Count(); ++i) CalcTexturePoint(i);
}

void TOrvPrimitiveObj::CalcTexturePoint(int32_t I) {
    if (I < 0 || I >= FPoints.Count()) return;
    TOrvMathVector t;
    if (FTextureFlags.Generate(FPoints.GetVector(I, 0), t)) FPoints.SetVector(I, 2, t);
}

// CalcNormals in steps:
//   NormalRepresentatives   the point each point's face normals gather into
//   NormalSums::GatherArray the face normals of one primitive array, by mode
//   NormalSums::Average     each representative's sum made its unit mean
//   WriteNormals            the results into the points
//
// Face normals gather into the representative of each vertex: for a point
// with pfSharedNormal the lowest-numbered point with that bit at its
// position, otherwise the point itself. Indices outside the point list
// gather nothing.
namespace {

// The representative of every point P of N: the first of the points sharing
// P's normal if it is lower than P, otherwise P itself.
std::vector<int32_t> NormalRepresentatives(int32_t N, const std::vector<int32_t>& Offsets,
                                           const std::vector<int32_t>& Shared) {
    std::vector<int32_t> rep(static_cast<size_t>(N));
    for (int32_t p = 0; p < N; ++p)
        rep[p] = Offsets[p] < Offsets[p + 1] && Shared[Offsets[p]] < p ? Shared[Offsets[p]] : p;
    return rep;
}

// The face normals summed into each representative, with their number.
class NormalSums {
public:
    NormalSums(const TOrvPrimitivePoints& Pts, std::vector<int32_t> Rep)
        : FPts(Pts), FRep(std::move(Rep)), FSum(FRep.size()), FCount(FRep.size(), 0) {}

    void GatherArray(const TOrvPrimitiveArray& A) {
        const int32_t c = A.Count();
        switch (A.Type()) {
        case GL_POINTS:
        case GL_LINES:
        case GL_LINE_LOOP:
        case GL_LINE_STRIP:
            for (int32_t k = 0; k < c; ++k) Gather(A, k, {0, 0, 1});
            break;
        case GL_TRIANGLES:
            for (int32_t t = 0; 3 * t + 2 < c; ++t) GatherFace(A, 3 * t, 3 * t + 1, 3 * t + 2);
            break;
        case GL_TRIANGLE_STRIP:
            // Every other triangle turns the other way; degenerate ones gather nothing.
            for (int32_t k = 0; k + 2 < c; ++k) {
                const TOrvMathVector N = k % 2 == 0 ? Face(A, k, k + 1, k + 2) : Face(A, k + 1, k, k + 2);
                const double t = tolerance;
                if (std::fabs(N.X) > t || std::fabs(N.Y) > t || std::fabs(N.Z) > t) Gather3(A, k, k + 1, k + 2, N);
            }
            break;
        case GL_TRIANGLE_FAN:
            for (int32_t k = 1; k + 1 < c; ++k) GatherFace(A, 0, k, k + 1);
            break;
        case GL_QUADS:
            for (int32_t b = 0; b + 3 < c; b += 4) {
                GatherFace(A, b, b + 1, b + 2);
                GatherFace(A, b + 2, b + 3, b);
            }
            break;
        case GL_QUAD_STRIP:
            // One normal, of the quad's first triangle, for all four corners.
            for (int32_t p = 0; p <= c / 2 - 2; ++p) {
                const TOrvMathVector N = Face(A, 2 * p, 2 * p + 1, 2 * p + 2);
                for (int32_t k = 2 * p; k <= 2 * p + 3; ++k) Gather(A, k, N);
            }
            break;
        case GL_POLYGON:
            for (int32_t k = 0; k < c; ++k) GatherFace(A, k, (k + 1) % c, (k + 2) % c);
            break;
        default: // not a primitive mode
            break;
        }
    }

    // From here on each gathering representative's sum is its result.
    void Average() {
        for (size_t r = 0; r < FSum.size(); ++r) {
            if (FCount[r] <= 0) continue;
            const double c = FCount[r];
            TOrvMathVector N{FSum[r].X / c, FSum[r].Y / c, FSum[r].Z / c};
            OrvMathNormalize(N);
            FSum[r] = N;
        }
    }

    bool Gathered(int32_t P) const { return FCount[FRep[P]] > 0; }
    // After Average: the result of P's representative.
    const TOrvMathVector& Result(int32_t P) const { return FSum[FRep[P]]; }

private:
    // The unit normal of the triangle at positions I, J, K of A.
    TOrvMathVector Face(const TOrvPrimitiveArray& A, int32_t I, int32_t J, int32_t K) const {
        TOrvMathVector N;
        OrvMathNormalVector(FPts.GetVector(A.GetIndices(I), 0), FPts.GetVector(A.GetIndices(J), 0),
                            FPts.GetVector(A.GetIndices(K), 0), true, N);
        return N;
    }

    void Gather(const TOrvPrimitiveArray& A, int32_t K, const TOrvMathVector& N) {
        const int32_t idx = A.GetIndices(K);
        if (idx < 0 || idx >= static_cast<int32_t>(FRep.size())) return;
        const int32_t r = FRep[idx];
        OrvMathVectorAddition(FSum[r], N, FSum[r]);
        ++FCount[r];
    }

    void Gather3(const TOrvPrimitiveArray& A, int32_t I, int32_t J, int32_t K, const TOrvMathVector& N) {
        Gather(A, I, N);
        Gather(A, J, N);
        Gather(A, K, N);
    }

    // The triangle's normal into its three corners, in that order.
    void GatherFace(const TOrvPrimitiveArray& A, int32_t I, int32_t J, int32_t K) {
        Gather3(A, I, J, K, Face(A, I, J, K));
    }

    const TOrvPrimitivePoints& FPts;
    const std::vector<int32_t> FRep;
    std::vector<TOrvMathVector> FSum;
    std::vector<int32_t> FCount;
};

// Writing the result of every point P in order with SetVector, which also
// writes it into the points sharing P's normal, would leave in each point X
// the result of the last such P: the highest of X and the points sharing its
// normal whose representative gathered something. Each X gets that directly.
void WriteNormals(TOrvPrimitivePoints& Pts, const std::vector<int32_t>& Offsets, const std::vector<int32_t>& Shared,
                  const NormalSums& Sums) {
    for (int32_t x = 0; x < Pts.Count(); ++x) {
        int32_t last = Sums.Gathered(x) ? x : -1;
        for (int32_t k = Offsets[x]; k < Offsets[x + 1]; ++k)
            if (Shared[k] > last && Sums.Gathered(Shared[k])) last = Shared[k];
        if (last >= 0) Pts.SetVectorUnlinked(x, 1, Sums.Result(last));
    }
}

} // namespace

void TOrvPrimitiveObj::CalcNormals() {
    TOrvPrimitivePoints& pts = FPoints;
    if (!pts.DefineArrays().Contains(daNormal)) pts.SetDefineArrays(pts.DefineArrays() + TOrvArrays{daNormal});
    std::vector<int32_t> offsets, shared;
    pts.CoincidentLists(pfSharedNormal, offsets, shared);
    NormalSums sums(pts, NormalRepresentatives(pts.Count(), offsets, shared));
    if (pts.DefineArrays().Contains(daVertex))
        for (const auto& a : Arrays())
            if (a->Enabled()) sums.GatherArray(*a);
    sums.Average();
    WriteNormals(pts, offsets, shared, sums);
}

// =============================================================================
// [SECTION] Primitive arrays
// =============================================================================

int32_t TOrvPrimitiveObj::AddPrimitiveArray(int32_t AType) {
    auto a = std::make_unique<TOrvPrimitiveArray>(AType);
    a->SetTexture(FTexture);
    a->SetTextured(GetTextured());
    EditArrays().push_back(std::move(a));
    return GetPrimitiveCount() - 1;
}

void TOrvPrimitiveObj::AddIndex(int32_t V) { AddIndex(V, 0); }

void TOrvPrimitiveObj::AddIndex(int32_t V, int32_t I) {
    if (TOrvPrimitiveArray* a = GetPrimitive(I)) a->AddIndex(V);
}

const TOrvPrimitiveArray* TOrvPrimitiveObj::GetPrimitive(int32_t I) const {
    return I < 0 || I >= GetPrimitiveCount() ? nullptr : Arrays()[I].get();
}

TOrvPrimitiveArray* TOrvPrimitiveObj::GetPrimitive(int32_t I) {
    if (I < 0 || I >= GetPrimitiveCount()) return nullptr;
    ArrayList& arrays = EditArrays();
    if (FInternalEdits == 0) FListExposed = true;
    return arrays[I].get();
}

void TOrvPrimitiveObj::DeletePrimitiveArray(int32_t I) { DeletePrimitiveArray(I, 1); }

void TOrvPrimitiveObj::DeletePrimitiveArray(int32_t I, int32_t N) {
    // Positions outside the list are skipped: only the overlap is visited.
    const int64_t first = std::max<int64_t>(I, 0);
    const int64_t last = std::min<int64_t>(int64_t(I) + N - 1, GetPrimitiveCount() - 1);
    if (last < first) return;
    ArrayList& arrays = EditArrays();
    for (int64_t j = last; j >= first; --j) arrays.erase(arrays.begin() + j);
}

void TOrvPrimitiveObj::Invert() {
    if (Arrays().empty()) return;
    for (const auto& a : EditArrays()) a->Invert();
}

// =============================================================================
// [SECTION] Texturing
// =============================================================================

bool TOrvPrimitiveObj::GetTextured() const { return FPoints.RenderArrays().Contains(daTexture); }

void TOrvPrimitiveObj::SetTextured(bool B) {
    TOrvArrays r = FPoints.RenderArrays();
    if (B) r.Include(daTexture);
    else r.Exclude(daTexture);
    FPoints.SetRenderArrays(r);
    // Shared arrays are copied only when one of them changes.
    for (const auto& a : Arrays())
        if (a->Textured() != B) {
            for (const auto& e : EditArrays()) e->SetTextured(B);
            break;
        }
}

void TOrvPrimitiveObj::SetTexture(TOrvTexture* T) {
    FTexture = T;
    WatchTexture(T);
    for (const auto& a : Arrays())
        if (a->Texture() != T) {
            for (const auto& e : EditArrays()) e->SetTexture(T);
            break;
        }
}

void TOrvPrimitiveObj::SetTextureFlags(TOrvTextureFlags* F) {
    if (F) FTextureFlags.Assign(F);
}

void TOrvPrimitiveObj::WatchTexture(TOrvTexture* T) {
    if (T) FreeNotification(T);
}

void TOrvPrimitiveObj::Notification(fw::Component* AComponent, fw::Operation Operation) {
    inherited::Notification(AComponent, Operation);
    if (Operation != fw::Operation::opRemove || !AComponent) return;
    if (FTexture && FTexture == AComponent) SetTexture(nullptr);
    // Arrays may hold textures of their own (merged objects, extrusion walls).
    for (const auto& a : Arrays())
        if (a->Texture() && a->Texture() == AComponent) {
            for (const auto& e : EditArrays())
                if (e->Texture() == AComponent) e->SetTexture(nullptr);
            break;
        }
}

// =============================================================================
// [SECTION] Editing
// =============================================================================

int32_t TOrvPrimitiveObj::AddPrimitiveObj(TOrvPrimitiveObj* Other) {
    if (!Other) return -1;
    if (!Other->Initialized()) Other->Init();
    InternalEdit editing(*this);
    const int32_t base = FPoints.Add(Other->Points());
    const int32_t n = Other->GetPrimitiveCount(); // fixed: Other may be this object
    for (int32_t i = 0; i < n; ++i) {
        const TOrvPrimitiveArray* src = std::as_const(*Other).GetPrimitive(i);
        TOrvPrimitiveArray* dst = GetPrimitive(AddPrimitiveArray(src->Type()));
        dst->Add(src, base);
        dst->SetTexture(src->Texture());
        WatchTexture(src->Texture());
    }
    return base;
}

void TOrvPrimitiveObj::FreePoints(int32_t Index, int32_t N) {
    if (N <= 0 || Index < 0 || Index >= FPoints.Count()) return;
    const int64_t last = int64_t(Index) + N - 1;
    for (const auto& a : EditArrays()) {
        for (int32_t k = 0; k < a->Count(); ++k) {
            const int32_t v = a->GetIndices(k);
            if (v > last) a->SetIndices(k, static_cast<int32_t>(v - N));
            else if (v >= Index) a->SetEnabled(false);
        }
    }
    FPoints.Delete(Index, N);
}

// FreePoints(P, 1) from the last unused point down to the first lowers every
// index i >= 0 by the number of removed points below i (all of them for an
// index beyond the list), leaves negative indices alone and disables an array
// that refers to a removed point (only disabled arrays can).
void TOrvPrimitiveObj::FreeUnusedPoints() {
    const int32_t n = FPoints.Count();
    std::vector<int32_t> refs(static_cast<size_t>(n), 0);
    for (const auto& a : Arrays()) {
        if (!a->Enabled()) continue;
        for (int32_t k = 0; k < a->Count(); ++k) {
            const int32_t v = a->GetIndices(k);
            if (v >= 0 && v < n) ++refs[v];
        }
    }
    std::vector<bool> unused(static_cast<size_t>(n));
    std::vector<int32_t> below(static_cast<size_t>(n) + 1, 0); // below[i]: unused points < i
    for (int32_t i = 0; i < n; ++i) {
        unused[i] = refs[i] == 0;
        below[i + 1] = below[i] + (unused[i] ? 1 : 0);
    }
    if (below[n] == 0) return;
    for (const auto& a : EditArrays()) {
        for (int32_t k = 0; k < a->Count(); ++k) {
            const int32_t v = a->GetIndices(k);
            if (v < 0) continue;
            if (v < n && unused[v]) a->SetEnabled(false);
            a->SetIndices(k, v - below[std::min(v, n)]);
        }
    }
    FPoints.DeleteMarked(unused);
}

int32_t TOrvPrimitiveObj::getNearPoint(int32_t I, const TOrvMathVector& P) const {
    const TOrvPrimitiveArray* a = GetPrimitive(I);
    if (!a || a->Count() == 0) return -1;
    double best = 1.7e308;
    int32_t result = -1;
    for (int32_t k = 0; k < a->Count(); ++k) {
        const int32_t idx = a->GetIndices(k);
        const double d = OrvMathVectorDist(FPoints.GetVector(idx, 0), P);
        if (d < best) {
            best = d;
            result = idx;
        }
    }
    return result;
}

// =============================================================================
// [SECTION] Persistence
// =============================================================================

void TOrvPrimitiveObj::Assign(fw::Persistent* Source) {
    auto* src = dynamic_cast<TOrvPrimitiveObj*>(Source);
    if (src && src != this) {
        FTexture = src->FTexture;
        WatchTexture(FTexture);
        FTextureFlags.Assign(&src->FTextureFlags);
        FInitialized = src->FInitialized;
        ClearAll();
        FPoints.Assign(&src->FPoints);
        // The copy holds the source's arrays when they would come out the
        // same: each array already in the source's textured state, and the
        // source hands out no writing pointer into them.
        const bool textured = src->GetTextured();
        bool share = src->FList && !src->FListExposed;
        for (const auto& a : src->Arrays()) {
            share = share && a->Textured() == textured;
            WatchTexture(a->Texture());
        }
        if (share) {
            FList = src->FList;
        } else {
            for (const auto& s : src->Arrays()) {
                auto a = std::make_unique<TOrvPrimitiveArray>(s->Type());
                a->Assign(s.get());
                EditArrays().push_back(std::move(a));
            }
        }
        SetTextured(textured);
    }
    inherited::Assign(Source);
}

void TOrvPrimitiveObj::WriteValues(TOrvExchange& Exchange) {
    inherited::WriteValues(Exchange);
    FTextureFlags.WriteComp(Exchange, "TextureFlags");
}

fw::Persistent* TOrvPrimitiveObj::ReadComp(TOrvExchange& Exchange, TXMLTag* Tag) {
    if (Tag->Name == "TextureFlags") {
        FTextureFlags.ReadValues(Exchange);
        return &FTextureFlags;
    }
    return inherited::ReadComp(Exchange, Tag);
}

// =============================================================================
// [SECTION] Bounds
// =============================================================================

TOrvBoundingBox TOrvPrimitiveObj::GetLocalBounds() {
    if (!FInitialized) {
        Init();
        FInitialized = true;
    }
    // Only arrays that are drawn make the points visible.
    bool drawn = false;
    const int32_t size = FPoints.Size();
    for (const auto& a : Arrays())
        if (a->Enabled() && a->Count() > 0 && a->IndicesWithin(size)) {
            drawn = true;
            break;
        }
    if (!drawn) return {};
    GeometryBoxCache& c = FGeometryBox;
    if (!c.Known || c.Stamp != FInitialized.Stamp() || c.Count != FPoints.Count() ||
        c.Vertices != FPoints.Vertices()) {
        c.Box = OrvPointsBounds(FPoints);
        c.Stamp = FInitialized.Stamp();
        c.Count = FPoints.Count();
        c.Vertices = FPoints.Vertices();
        c.Known = true;
    }
    return c.Box;
}

// =============================================================================
// [SECTION] Culling
// =============================================================================

const std::type_info& TOrvPrimitiveObj::LibraryClass() const { return typeid(TOrvPrimitiveObj); }

bool TOrvPrimitiveObj::CullsByBounds() {
    if (typeid(*this) != LibraryClass() || GetTextured()) return false;
    for (const auto& a : Arrays())
        if (a->Textured()) return false;
    return true;
}

bool TOrvPrimitiveObj::CullsWithItsNode() { return !Cached() && CullsInsideList(); }

bool TOrvPrimitiveObj::CullsInsideList() {
    return !HasStateComponents() && !HasRenderHandlers() && CullsByBounds();
}

bool TOrvPrimitiveObj::RenderCulled(TOrvCustomView* View) {
    RenderCulledState(View);
    orv::detail::DeferCulledTextureOff(); // as the points' BeforeRender leaves it untextured
    return true;
}

void TOrvPrimitiveObj::InvalidateBounds() {
    FGeometryBox.Known = false;
    inherited::InvalidateBounds();
}

// =============================================================================
// [SECTION] Drawing
// =============================================================================

namespace {
TOrvDrawPath g_defaultDrawPath = dpMerged; // the window thread only
} // namespace

void OrvSetDefaultDrawPath(TOrvDrawPath Path) { g_defaultDrawPath = Path == dpPerArray ? dpPerArray : dpMerged; }
TOrvDrawPath OrvDefaultDrawPath() { return g_defaultDrawPath; }

void TOrvPrimitiveObj::SetDrawPath(TOrvDrawPath Value) {
    if (Value == FDrawPath) return;
    FDrawPath = Value;
    ClearCache();
}

void TOrvPrimitiveObj::SetMergeLimit(int32_t Value) {
    Value = std::max(Value, 0);
    if (Value == FMergeLimit) return;
    FMergeLimit = Value;
    ClearCache();
}

TOrvDrawPath TOrvPrimitiveObj::EffectiveDrawPath() const {
    return FDrawPath == dpDefault ? g_defaultDrawPath : FDrawPath;
}

void TOrvPrimitiveObj::DoRender(TOrvCustomView* View) {
    if (!FInitialized) {
        Init();
        FInitialized = true;
    }
    inherited::DoRender(View);
    if (OrvIsPickingPass(View) || EffectiveDrawPath() == dpPerArray) {
        DrawPerArray(View);
        return;
    }
    // A triangle list shows its diagonals in the line and point modes.
    GLint mode[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    if (mode[0] != GL_FILL || mode[1] != GL_FILL) DrawPerArray(View);
    else DrawMerged(View);
}

namespace {
bool g_sharedGeometryLists = true; // the window thread only
} // namespace

void OrvSetSharedGeometryLists(bool On) { g_sharedGeometryLists = On; }
bool OrvSharedGeometryLists() { return g_sharedGeometryLists; }

void TOrvPrimitiveObj::PrepareCompile(TOrvCustomView* View, std::vector<std::shared_ptr<void>>& Prepared) {
    if (!Enabled() || !g_sharedGeometryLists || OrvIsPickingPass(View) || EffectiveDrawPath() != dpMerged) return;
    if (!FInitialized) {
        Init();
        FInitialized = true;
    }
    MakePlanCurrent();
    orv::detail::GeometryKey key;
    if (!GeometryListKey(key)) return;
    const orv::detail::DrawPlan& plan = *FList->Plan;
    const ArrayList& arrays = FList->Arrays;
    const TOrvPrimitivePoints& p = FPoints;
    std::shared_ptr<orv::detail::GeometryList> entry = orv::detail::MakeGeometryList(key, [&] {
        // Client state is never compiled: the list holds the draws alone.
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        for (GLenum a : {GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_COLOR_ARRAY, GL_EDGE_FLAG_ARRAY, GL_VERTEX_ARRAY})
            glDisableClientState(a);
        if (key.Blocks[1]) {
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_DOUBLE, 0, p.Normals());
        }
        if (key.Blocks[2]) {
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(4, GL_FLOAT, 0, p.Colors());
        }
        if (key.Blocks[3]) {
            glEnableClientState(GL_EDGE_FLAG_ARRAY);
            glEdgeFlagPointer(0, p.EdgeFlags());
        }
        if (key.Blocks[0]) {
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(3, GL_DOUBLE, 0, p.Vertices());
        }
        for (const orv::detail::DrawPlan::Draw& d : plan.Draws()) {
            if (d.Array >= 0) arrays[d.Array]->ProceedDirectRendering();
            else glDrawElements(GL_TRIANGLES, d.Count, GL_UNSIGNED_INT, plan.Indices() + d.Offset);
        }
        glPopClientAttrib();
    });
    if (entry) Prepared.push_back(std::move(entry));
}

bool TOrvPrimitiveObj::GeometryListKey(orv::detail::GeometryKey& Key) const {
    if (!FList || FListExposed || !FList->Plan || !FList->PlanMade || FList->Plan->Draws().empty()) return false;
    const TOrvPrimitivePoints& p = FPoints;
    const TOrvArrays r = p.RenderArrays();
    if (r.Contains(daTexture) && p.TexCoords()) return false;
    for (const orv::detail::DrawPlan::Draw& d : FList->Plan->Draws())
        if (d.Textured) return false;
    Key.Blocks[0] = r.Contains(daVertex) && p.Vertices() ? p.Block(daVertex) : nullptr;
    Key.Blocks[1] = r.Contains(daNormal) && p.Normals() ? p.Block(daNormal) : nullptr;
    Key.Blocks[2] = r.Contains(daColor) && p.Colors() ? p.Block(daColor) : nullptr;
    Key.Blocks[3] = r.Contains(daEdgeFlag) && p.EdgeFlags() ? p.Block(daEdgeFlag) : nullptr;
    Key.List = FList;
    Key.Size = p.Size();
    Key.MergeLimit = FMergeLimit;
    Key.RenderArrays = r.Mask();
    return true;
}

void TOrvPrimitiveObj::MakePlanCurrent() {
    // The arrays as drawn now (scratch shared by all objects).
    static std::vector<const TOrvPrimitiveArray*> drawn;
    const int32_t points = FPoints.Size();
    auto current = [&] {
        drawn.clear();
        for (const auto& a : Arrays()) drawn.push_back(a.get());
        return FList && FList->Plan && FList->Plan->Current(drawn, points, FMergeLimit);
    };
    if (!current()) {
        // A plan made for another object sharing the arrays (another merge
        // limit or point count): the arrays become this object's own rather
        // than the plan flipping between the two every frame.
        if (FList && FList->PlanMade && FList.use_count() > 1) {
            EditArrays();
            current();
        }
        if (!FList) FList = std::make_shared<orv::detail::PrimitiveList>();
        if (!FList->Plan) FList->Plan = std::make_unique<orv::detail::DrawPlan>();
        FList->Plan->Build(drawn, points, FMergeLimit);
        FList->PlanMade = true;
    }
}

void TOrvPrimitiveObj::DrawMerged(TOrvCustomView* View) {
    MakePlanCurrent();
    const orv::detail::DrawPlan& plan = *FList->Plan;
    const ArrayList& arrays = FList->Arrays;

    // The client arrays as BeforeRender sets them up; it leaves texturing on
    // exactly when texture coordinates are handed over.
    const TOrvPrimitivePoints& p = FPoints;
    const TOrvArrays r = p.RenderArrays();
    const bool normals = r.Contains(daNormal) && p.Normals();
    const bool texcoords = r.Contains(daTexture) && p.TexCoords();
    const bool colors = r.Contains(daColor) && p.Colors();
    const bool edges = r.Contains(daEdgeFlag) && p.EdgeFlags();
    const bool vertices = r.Contains(daVertex) && p.Vertices();
    FPoints.BeforeRender(View);
    bool texturing = texcoords;

    // Compiling a list: the geometry list prepared before it opened, when
    // there is one for exactly this geometry, instead of the draws.
    std::shared_ptr<orv::detail::GeometryList> shared;
    if (orv::detail::ListCompile* compile = orv::detail::ListCompile::Current(); compile && g_sharedGeometryLists) {
        orv::detail::GeometryKey key;
        if (GeometryListKey(key)) shared = orv::detail::FindGeometryList(key);
        if (shared) {
            glCallList(shared->Name());
            compile->Called(shared);
        }
    }

    for (const orv::detail::DrawPlan::Draw& d : shared ? kNoDraws : plan.Draws()) {
        const TOrvPrimitiveArray& first = *arrays[d.First];
        if (d.Textured) {
            if (first.Texture()) {
                // Each array renders its texture, as on the per-array path.
                for (int32_t k = 0; k < d.Parts; ++k) RenderTexture(first.Texture(), View);
                glEnable(GL_TEXTURE_2D);
            } else if (!texturing) {
                glEnable(GL_TEXTURE_2D);
            }
            texturing = true;
        } else {
            if (texturing) glDisable(GL_TEXTURE_2D);
            texturing = false;
        }
        if (d.Array >= 0) arrays[d.Array]->ProceedDirectRendering();
        else glDrawElements(GL_TRIANGLES, d.Count, GL_UNSIGNED_INT, plan.Indices() + d.Offset);
    }

    if (normals) glDisableClientState(GL_NORMAL_ARRAY);
    if (texcoords) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (colors) glDisableClientState(GL_COLOR_ARRAY);
    if (edges) {
        glDisableClientState(GL_EDGE_FLAG_ARRAY);
        glEdgeFlag(GL_TRUE);
    }
    if (vertices) glDisableClientState(GL_VERTEX_ARRAY);
}

void TOrvPrimitiveObj::DrawPerArray(TOrvCustomView* View) {
    FPoints.BeforeRender(View);
    TOrvCustomView* view = OrvPickNamesActive(View) ? View : nullptr;
    const int32_t points = FPoints.Size();
    for (int32_t i = 0; i < GetPrimitiveCount(); ++i) {
        const TOrvPrimitiveArray& a = *Arrays()[i];
        // Never hand OpenGL an index beyond the arrays.
        if (!a.Enabled() || !a.IndicesWithin(points)) continue;
        if (a.Textured()) {
            RenderTexture(a.Texture(), View);
            glEnable(GL_TEXTURE_2D);
        } else {
            glDisable(GL_TEXTURE_2D);
        }
        if (!view) {
            a.ProceedDirectRendering();
        } else {
            glPushName(static_cast<GLuint>(view->GetNextID(this, i)));
            a.ProceedDirectRendering();
            glPopName();
        }
    }
    FPoints.AfterRender(View);
}
