// Plain double-precision vector arithmetic for points, directions and normals.
//
// The geometry builders call these per vertex and per triangle, so they are
// free inline functions on plain records: no classes, no state, no allocation.
// Every function reads all of its inputs before it writes any output, so an
// output argument may be the same variable as an input (A := A x B).
#pragma once
#include <cmath> // std::sqrt()

// Three doubles: a position, a direction or a normal.
struct TOrvMathVector {
    double X = 0;
    double Y = 0;
    double Z = 0;
};

// Four doubles: homogeneous coordinates, or a plane (N.X, N.Y, N.Z, D).
struct TOrvMathVector4d {
    double X = 0;
    double Y = 0;
    double Z = 0;
    double W = 0;
};

inline constexpr TOrvMathVector ZEROVEC{0, 0, 0};

inline TOrvMathVector ToVec(double X, double Y, double Z) { return {X, Y, Z}; }

inline TOrvMathVector4d ToVec4D(double X, double Y, double Z, double W) { return {X, Y, Z, W}; }

// R := A + B, component by component.
inline void OrvMathVectorAddition(const TOrvMathVector& A, const TOrvMathVector& B, TOrvMathVector& R) {
    const double x = A.X + B.X, y = A.Y + B.Y, z = A.Z + B.Z;
    R.X = x;
    R.Y = y;
    R.Z = z;
}

// R := S * V.
inline void OrvMathScalarProduct(const TOrvMathVector& V, double S, TOrvMathVector& R) {
    const double x = V.X * S, y = V.Y * S, z = V.Z * S;
    R.X = x;
    R.Y = y;
    R.Z = z;
}

// R := A x B.
inline void OrvMathCrossProduct(const TOrvMathVector& A, const TOrvMathVector& B, TOrvMathVector& R) {
    const double x = A.Y * B.Z - A.Z * B.Y;
    const double y = A.Z * B.X - A.X * B.Z;
    const double z = A.X * B.Y - A.Y * B.X;
    R.X = x;
    R.Y = y;
    R.Z = z;
}

inline double OrvMathDotProduct(const TOrvMathVector& A, const TOrvMathVector& B) {
    return A.X * B.X + A.Y * B.Y + A.Z * B.Z;
}

inline double OrvMathVectorLength(const TOrvMathVector& V) {
    return std::sqrt(V.X * V.X + V.Y * V.Y + V.Z * V.Z);
}

inline double OrvMathVectorDist(const TOrvMathVector& A, const TOrvMathVector& B) {
    const double dx = A.X - B.X, dy = A.Y - B.Y, dz = A.Z - B.Z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Scales V to unit length in place. A zero vector (or one whose length is not
// a positive number) is left unchanged; nothing is reported.
inline void OrvMathNormalize(TOrvMathVector& V) {
    const double l = std::sqrt(V.X * V.X + V.Y * V.Y + V.Z * V.Z);
    if (l > 0) {
        V.X /= l;
        V.Y /= l;
        V.Z /= l;
    }
}

// Normal of the triangle P1, P2, P3: (P1 - P2) x (P2 - P3), which points
// towards a viewer who sees the points run counter-clockwise; its length is
// twice the triangle's area unless Normalize is set. Collinear or coincident
// points give (0, 0, 0) either way.
inline void OrvMathNormalVector(const TOrvMathVector& P1, const TOrvMathVector& P2, const TOrvMathVector& P3,
                                bool Normalize, TOrvMathVector& R) {
    const double ux = P1.X - P2.X, uy = P1.Y - P2.Y, uz = P1.Z - P2.Z;
    const double vx = P2.X - P3.X, vy = P2.Y - P3.Y, vz = P2.Z - P3.Z;
    TOrvMathVector n{uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
    if (Normalize) OrvMathNormalize(n);
    R = n;
}

// The midpoint (A + B) / 2.
inline TOrvMathVector OrvMathVectorInterpolate(const TOrvMathVector& A, const TOrvMathVector& B) {
    return {(A.X + B.X) / 2, (A.Y + B.Y) / 2, (A.Z + B.Z) / 2};
}

// The plane through three points as (N.X, N.Y, N.Z, D) with N the normalised
// normal of (P1, P2, P3) and D = P1 . N: the points X with N . X = D.
inline TOrvMathVector4d OrvMathPlanefromPoints(const TOrvMathVector& P1, const TOrvMathVector& P2,
                                               const TOrvMathVector& P3) {
    TOrvMathVector n;
    OrvMathNormalVector(P1, P2, P3, true, n);
    return {n.X, n.Y, n.Z, OrvMathDotProduct(P1, n)};
}
