// Bounding boxes: the box type, the CPU matrices of the render protocol and
// the bounds generation.
#include "OrvBounds.h"

#include <algorithm> // std::min(), std::max()
#include <cmath>     // std::cos(), std::sin()

#include "OrvClass.h" // TOrvMatrix and the transformation parts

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

// M := M * R, R the rotation glRotatef(Angle) about the unit axis Axis (0 X,
// 1 Y, 2 Z): only the two columns it mixes change.
void PostRotate(TOrvMatrix16& M, double Angle, int Axis) {
    const double a = Angle * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    // Columns p and q turn into each other: (p, q) := (p c + q s, q c - p s).
    const int p = Axis == 0 ? 1 : Axis == 1 ? 2 : 0;
    const int q = Axis == 0 ? 2 : Axis == 1 ? 0 : 1;
    for (int r = 0; r < 4; ++r) {
        const double mp = M[p * 4 + r], mq = M[q * 4 + r];
        M[p * 4 + r] = mp * c + mq * s;
        M[q * 4 + r] = mq * c - mp * s;
    }
}

void PostRotation(TOrvMatrix16& M, const TOrvRotation& R) {
    if (R.GetEmpty()) return;
    int seq[3] = {0, 1, 2};
    switch (R.Order()) {
    case roXYZ: seq[0] = 0; seq[1] = 1; seq[2] = 2; break;
    case roXZY: seq[0] = 0; seq[1] = 2; seq[2] = 1; break;
    case roYXZ: seq[0] = 1; seq[1] = 0; seq[2] = 2; break;
    case roYZX: seq[0] = 1; seq[1] = 2; seq[2] = 0; break;
    case roZXY: seq[0] = 2; seq[1] = 0; seq[2] = 1; break;
    case roZYX: seq[0] = 2; seq[1] = 1; seq[2] = 0; break;
    }
    const double angle[3] = {R.X(), R.Y(), R.Z()};
    for (int axis : seq) PostRotate(M, angle[axis], axis);
}

void PostScale(TOrvMatrix16& M, const TOrvScale& S) {
    if (S.GetEmpty()) return;
    const double f[3] = {S.X(), S.Y(), S.Z()};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r) M[c * 4 + r] *= f[c];
}

void PostTranslate(TOrvMatrix16& M, const TOrvMathVector& T) {
    if (T.X == 0 && T.Y == 0 && T.Z == 0) return;
    for (int r = 0; r < 4; ++r) M[12 + r] += M[r] * T.X + M[4 + r] * T.Y + M[8 + r] * T.Z;
}

} // namespace

void OrvApplyTransformation(TOrvMatrix16& M, const TOrvTransformation& T, const TOrvMathVector& Translation) {
    enum { R, S, T_ } const orders[6][3] = {{R, T_, S}, {R, S, T_}, {T_, R, S}, {T_, S, R}, {S, R, T_}, {S, T_, R}};
    for (auto part : orders[T.Order()]) {
        if (part == R) PostRotation(M, *T.Rotation());
        else if (part == S) PostScale(M, *T.Scale());
        else PostTranslate(M, Translation);
    }
}

void OrvApplyTransformation(TOrvMatrix16& M, const TOrvTransformation& T) {
    if (!T.GetEmpty()) OrvApplyTransformation(M, T, T.Translation()->GetAsMathVector());
}

TOrvMatrix16 OrvTransformMatrix(const TOrvTransformation& T) {
    TOrvMatrix16 m = OrvIdentityMatrix();
    OrvApplyTransformation(m, T);
    return m;
}

TOrvMatrix16 OrvTransformMatrix(const TOrvTransformation& T, const TOrvMathVector& Translation) {
    TOrvMatrix16 m = OrvIdentityMatrix();
    OrvApplyTransformation(m, T, Translation);
    return m;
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
