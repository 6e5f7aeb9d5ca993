// Bounding boxes: the box type, the CPU matrices of the render protocol, the
// bounds generation, and GetBounds of render components, nodes and
// primitive objects (declared in their own headers).
#include "OrvBounds.h"

#include <algorithm>
#include <cmath>

#include "OrvClass.h"
#include "OrvComp.h"
#include "OrvObj.h"
#include "OrvPrimClasses.h"
#include "OrvPrimitiveObj.h"

// =============================================================================
// [SECTION] TOrvBoundingBox
// =============================================================================

void TOrvBoundingBox::Include(const TOrvMathVector& P) {
    if (!Valid) {
        Min = Max = P;
        Valid = true;
        return;
    }
    Min = {std::min(Min.X, P.X), std::min(Min.Y, P.Y), std::min(Min.Z, P.Z)};
    Max = {std::max(Max.X, P.X), std::max(Max.Y, P.Y), std::max(Max.Z, P.Z)};
}

void TOrvBoundingBox::Include(const TOrvBoundingBox& B) {
    if (!B.Valid) return;
    Include(B.Min);
    Include(B.Max);
}

TOrvMathVector TOrvBoundingBox::Center() const {
    if (!Valid) return ZEROVEC;
    return {(Min.X + Max.X) / 2, (Min.Y + Max.Y) / 2, (Min.Z + Max.Z) / 2};
}

TOrvMathVector TOrvBoundingBox::Size() const {
    if (!Valid) return ZEROVEC;
    return {Max.X - Min.X, Max.Y - Min.Y, Max.Z - Min.Z};
}

TOrvMathVector TOrvBoundingBox::Corner(int I) const {
    return {(I & 1) ? Max.X : Min.X, (I & 2) ? Max.Y : Min.Y, (I & 4) ? Max.Z : Min.Z};
}

double TOrvBoundingBox::Diagonal() const { return Valid ? OrvMathVectorLength(Size()) : 0.0; }

TOrvBoundingBox TOrvBoundingBox::Transformed(const TOrvMatrix16& M) const {
    TOrvBoundingBox r;
    if (!Valid) return r;
    for (int i = 0; i < 8; ++i) {
        const TOrvMathVector c = Corner(i);
        const TOrvMathVector4d p = TOrvMatrix::MultVector(M, {c.X, c.Y, c.Z, 1.0});
        const double w = (p.W != 0 && p.W != 1) ? p.W : 1.0;
        r.Include(TOrvMathVector{p.X / w, p.Y / w, p.Z / w});
    }
    return r;
}

TOrvBoundingBox TOrvBoundingBox::Transformed(const TOrvMatrix& M) const { return Transformed(M.Values()); }

// =============================================================================
// [SECTION] Matrices
// =============================================================================

TOrvMatrix16 OrvIdentityMatrix() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

TOrvMatrix16 OrvMultMatrix(const TOrvMatrix16& A, const TOrvMatrix16& B) {
    TOrvMatrix16 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += A[k * 4 + row] * B[c * 4 + k];
            r[c * 4 + row] = s;
        }
    return r;
}

TOrvMathVector OrvTransformPoint(const TOrvMatrix16& M, const TOrvMathVector& V) {
    return {M[0] * V.X + M[4] * V.Y + M[8] * V.Z + M[12], M[1] * V.X + M[5] * V.Y + M[9] * V.Z + M[13],
            M[2] * V.X + M[6] * V.Y + M[10] * V.Z + M[14]};
}

namespace {

// glRotatef(Angle, X, Y, Z) with a unit axis.
TOrvMatrix16 RotationMatrix(double Angle, double X, double Y, double Z) {
    const double a = Angle * M_PI / 180.0, c = std::cos(a), s = std::sin(a), t = 1 - c;
    return {t * X * X + c,     t * X * Y + s * Z, t * X * Z - s * Y, 0, //
            t * X * Y - s * Z, t * Y * Y + c,     t * Y * Z + s * X, 0, //
            t * X * Z + s * Y, t * Y * Z - s * X, t * Z * Z + c,     0, //
            0,                 0,                 0,                 1};
}

TOrvMatrix16 RotationPartMatrix(const TOrvRotation& R) {
    TOrvMatrix16 m = OrvIdentityMatrix();
    if (R.GetEmpty()) return m;
    const TOrvMatrix16 rx = RotationMatrix(R.X(), 1, 0, 0), ry = RotationMatrix(R.Y(), 0, 1, 0),
                       rz = RotationMatrix(R.Z(), 0, 0, 1);
    const TOrvMatrix16* seq[3] = {&rx, &ry, &rz};
    switch (R.Order()) {
    case roXYZ: seq[0] = &rx; seq[1] = &ry; seq[2] = &rz; break;
    case roXZY: seq[0] = &rx; seq[1] = &rz; seq[2] = &ry; break;
    case roYXZ: seq[0] = &ry; seq[1] = &rx; seq[2] = &rz; break;
    case roYZX: seq[0] = &ry; seq[1] = &rz; seq[2] = &rx; break;
    case roZXY: seq[0] = &rz; seq[1] = &rx; seq[2] = &ry; break;
    case roZYX: seq[0] = &rz; seq[1] = &ry; seq[2] = &rx; break;
    }
    for (const TOrvMatrix16* p : seq) m = OrvMultMatrix(m, *p);
    return m;
}

} // namespace

TOrvMatrix16 OrvTransformMatrix(const TOrvTransformation& T) {
    if (T.GetEmpty()) return OrvIdentityMatrix();
    return OrvTransformMatrix(T, T.Translation()->GetAsMathVector());
}

TOrvMatrix16 OrvTransformMatrix(const TOrvTransformation& T, const TOrvMathVector& Translation) {
    TOrvMatrix16 m = OrvIdentityMatrix();
    TOrvMatrix16 r = RotationPartMatrix(*T.Rotation());
    TOrvMatrix16 s = OrvIdentityMatrix();
    s[0] = T.Scale()->X();
    s[5] = T.Scale()->Y();
    s[10] = T.Scale()->Z();
    TOrvMatrix16 t = OrvIdentityMatrix();
    t[12] = Translation.X;
    t[13] = Translation.Y;
    t[14] = Translation.Z;
    const TOrvMatrix16* seq[3] = {&r, &t, &s};
    switch (T.Order()) {
    case toRotTraSca: seq[0] = &r; seq[1] = &t; seq[2] = &s; break;
    case toRotScaTra: seq[0] = &r; seq[1] = &s; seq[2] = &t; break;
    case toTraRotSca: seq[0] = &t; seq[1] = &r; seq[2] = &s; break;
    case toTraScaRot: seq[0] = &t; seq[1] = &s; seq[2] = &r; break;
    case toScaRotTra: seq[0] = &s; seq[1] = &r; seq[2] = &t; break;
    case toScaTraRot: seq[0] = &s; seq[1] = &t; seq[2] = &r; break;
    }
    for (const TOrvMatrix16* p : seq) m = OrvMultMatrix(m, *p);
    return m;
}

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
// [SECTION] Bounds generation
// =============================================================================

namespace {
uint64_t gBoundsGeneration = 1; // window thread only
uint64_t gGeometryStamp = 0;
} // namespace

uint64_t OrvBoundsGeneration() { return gBoundsGeneration; }
void OrvBoundsChanged() { ++gBoundsGeneration; }

void TOrvGeometryFlag::Touch() {
    FStamp = ++gGeometryStamp;
    OrvBoundsChanged();
}

// =============================================================================
// [SECTION] GetBounds
// =============================================================================

TOrvBoundingBox TOrvRender::GetBounds() {
    if (!Enabled()) return {};
    if (FBoundsGeneration == OrvBoundsGeneration()) return FBounds;
    const TOrvBoundingBox local = GetLocalBounds();
    // Taken after the local box: building stale geometry moves the generation.
    FBounds = Transformation()->GetEmpty() ? local : local.Transformed(OrvTransformMatrix(*Transformation()));
    FBoundsGeneration = OrvBoundsGeneration();
    return FBounds;
}

TOrvBoundingBox TOrvRender::GetLocalBounds() { return {}; }

void TOrvRender::InvalidateBounds() { OrvBoundsChanged(); }

TOrvBoundingBox TOrvNode::GetLocalBounds() {
    TOrvBoundingBox box;
    for (TOrvRender* child : FItems)
        if (child) box.Include(child->GetBounds());
    return box;
}

TOrvBoundingBox TOrvPrimitiveObj::GetLocalBounds() {
    if (!FInitialized) {
        Init();
        FInitialized = true;
    }
    // Only arrays that are drawn make the points visible.
    bool drawn = false;
    const int32_t size = FPoints->Size();
    for (const auto& a : FPrimitives)
        if (a->Enabled() && a->Count() > 0 && a->IndicesWithin(size)) {
            drawn = true;
            break;
        }
    if (!drawn) return {};
    GeometryBoxCache& c = FGeometryBox;
    if (!c.Known || c.Stamp != FInitialized.Stamp() || c.Count != FPoints->Count() ||
        c.Vertices != FPoints->Vertices()) {
        c.Box = OrvPointsBounds(*FPoints);
        c.Stamp = FInitialized.Stamp();
        c.Count = FPoints->Count();
        c.Vertices = FPoints->Vertices();
        c.Known = true;
    }
    return c.Box;
}

void TOrvPrimitiveObj::InvalidateBounds() {
    FGeometryBox.Known = false;
    inherited::InvalidateBounds();
}
