// The builder behind every ready-made shape (OrvGeom, OrvShape): points laid
// down ring after ring, primitive arrays as strips between two rings.
//
// A ring is a run of points of one shape: a meridian of a sphere, a column of
// a cylinder, disc or torus, a row of a rectangle or of a box face, a latitude
// ring of the octahedral sphere. Its points need not be consecutive: Ring
// names the first point and the step from one point to the next.
//
//   PointRings  fills the point list of a shape with exactly the number of
//               points the shape computed, in numbering order, with the point
//               flags given per point.
//   RingStrips  adds the shape's primitive arrays, each sized once: strips of
//               index pairs between two rings, and plain index lists (caps).
//
// Both work on a primitive object that Init has just cleared, so points are
// numbered from 0. A shape whose counts do not fit the 32-bit indices of the
// point list and the primitive arrays builds no geometry at all: PointRings
// adds no point and RingStrips, seeing the point list short of the count it
// expects, adds no array.
//
// Never calls OpenGL: building is plain data.
#pragma once
#include <cstdint>
#include <limits>

#include "OrvMath.h"
#include "OrvPrimitiveObj.h"

namespace orv::detail {

// Point-flag bytes (bit pfSharedNormal, bit pfLinkedPosition).
inline constexpr uint8_t kNoFlags = 0;
inline constexpr uint8_t kSharedNormal = 1u << pfSharedNormal;
inline constexpr uint8_t kLinkedPosition = 1u << pfLinkedPosition;
inline constexpr uint8_t kBothFlags = kSharedNormal | kLinkedPosition;

// The largest point count, and the largest index count of one array, a shape
// builds: what a 32-bit signed index can number.
inline constexpr int64_t kMaxShapeCount = std::numeric_limits<int32_t>::max();

// Counts of points and indices that saturate just above kMaxShapeCount, so
// that shapes with absurd details compute their counts without overflow and
// then build nothing. Arguments are counts (>= 0).
inline int64_t CountTimes(int64_t A, int64_t B) {
    constexpr int64_t over = kMaxShapeCount + 1;
    if (A != 0 && B > over / A) return over;
    return A * B < over ? A * B : over;
}
inline int64_t CountPlus(int64_t A, int64_t B) {
    constexpr int64_t over = kMaxShapeCount + 1;
    return A + B < over ? A + B : over;
}

// Point numbers First, First + Step, First + 2 Step, ...
struct Ring {
    int32_t First = 0;
    int32_t Step = 1;
    int32_t operator[](int32_t K) const { return First + Step * K; }
};

class PointRings {
public:
    // Sizes Obj's point list for exactly Count points. DefineFlags adds daFlag
    // to the defined arrays first, so that the flags given to Add are kept.
    // A Count outside 0 .. kMaxShapeCount makes a writer that adds nothing.
    PointRings(TOrvPrimitiveObj& Obj, int64_t Count, bool DefineFlags);

    // Whether the points are being written (the count fitted).
    bool Active() const { return FActive; }

    // Appends one point; the texture coordinate is (U, V, 0). Flags is a flag
    // byte (kSharedNormal, kLinkedPosition); bits it leaves clear stay clear.
    void Add(const TOrvMathVector& Position, const TOrvMathVector& Normal, double U, double V, uint8_t Flags) {
        if (!FActive) return;
        const int32_t i = FPoints.Add(Position, Normal, TOrvMathVector{U, V, 0});
        if (Flags != kNoFlags && i >= 0) {
            if (Flags & kSharedNormal) FPoints.SetFlag(i, pfSharedNormal, true);
            if (Flags & kLinkedPosition) FPoints.SetFlag(i, pfLinkedPosition, true);
        }
    }

private:
    TOrvPrimitivePoints& FPoints;
    bool FActive = false;
};

class RingStrips {
public:
    // Adds arrays to Obj when its point list holds at least PointCount points
    // (the count PointRings wrote); otherwise every call does nothing.
    RingStrips(TOrvPrimitiveObj& Obj, int64_t PointCount);

    bool Active() const { return FActive; }

    // One array of Type with room for exactly N pairs (A[k], B[k]), k = 0 ..
    // N-1, then Tail when it is not negative.
    void StripBetween(int32_t Type, Ring A, Ring B, int32_t N, int32_t Tail = -1);
    // Strips arrays: strip m (m = 0 .. Strips-1) is the strip between the
    // rings A and B moved on by m * Shift points, as StripBetween would make
    // it. The strips of a grid, each between the next two of its rings.
    void StripsBetween(int32_t Type, Ring A, Ring B, int32_t N, int32_t Strips, int32_t Shift);

    // A new array of Type with room for exactly Count indices; Index appends
    // to it.
    void Begin(int32_t Type, int64_t Count);
    void Index(int32_t V) {
        if (FArray) FArray->AddIndex(V);
    }
    // Index(A), Index(B), Index(C).
    void Triangle(int32_t A, int32_t B, int32_t C) {
        Index(A);
        Index(B);
        Index(C);
    }

private:
    TOrvPrimitiveObj& FObj;
    TOrvPrimitiveArray* FArray = nullptr;
    bool FActive = false;
};

// The point-flag byte Flags when Condition holds, kNoFlags otherwise.
inline uint8_t FlagsIf(bool Condition, uint8_t Flags) { return Condition ? Flags : kNoFlags; }

} // namespace orv::detail
