// A hash grid over point positions, so that "every point at the same position
// as P" is found by looking at a few buckets instead of scanning the list.
//
// Two positions are the same when each coordinate difference is below
// tolerance in absolute value (Same). Space is cut into cubic cells; each
// cell hashes to one bucket, a list of the points in it. A point matching P
// lies, on every axis, between P - tolerance and P + tolerance, and the cell
// function is monotone (floor of a rounded affine map, saturated at +-2^50),
// so ForEachNear visits the buckets of exactly the cells from
// Cell(P - tolerance) to Cell(P + tolerance) on each axis (one or two of
// them) and never misses a match. Cells that share a bucket only add
// candidates, which the caller's Same test drops. Points with a NaN
// coordinate match nothing and are left out.
//
// The grid holds point indices only; the caller keeps the positions and tells
// the grid when one changes (Move) or is appended (Insert).
#pragma once
#include <cmath> // std::floor(), std::isnan(), std::fabs()
#include <cstdint>
#include <vector>

#include "OrvClass.h" // tolerance
#include "OrvMath.h"

namespace orv::detail {

class PointGrid {
public:
    // The per-coordinate distance below which two positions are the same.
    static constexpr double kTolerance = static_cast<double>(tolerance);
    // Edge of a cell in scene units: a query spans one or two cells per axis
    // (two with a chance of 1/4).
    static constexpr double kCell = 8.0 * kTolerance;

    static bool Same(const TOrvMathVector& A, const TOrvMathVector& B) {
        return std::fabs(A.X - B.X) < kTolerance && std::fabs(A.Y - B.Y) < kTolerance &&
               std::fabs(A.Z - B.Z) < kTolerance;
    }

    // Forgets everything and enters points 0..Count-1 at Positions (null:
    // every point at the origin).
    void Build(const TOrvMathVector* Positions, int32_t Count);
    void Clear();
    // Enters point Index (the next index: the number of points entered so
    // far) at P.
    void Insert(int32_t Index, const TOrvMathVector& P);
    // Point Index (entered before) moved from wherever it was to To.
    void Move(int32_t Index, const TOrvMathVector& To);

    // Calls F(index) once for every point in the buckets of the cells that
    // can hold a point at the same position as P (candidates: the caller
    // tests Same).
    template <class F>
    void ForEachNear(const TOrvMathVector& P, F&& Fn) const {
        if (FHeads.empty()) return;
        ForEachBucket(P, FMask, [&](size_t b) {
            for (int32_t i = FHeads[b]; i >= 0; i = FNext[i]) Fn(i);
        });
    }

    // Calls F(bucket) once for every bucket (of Mask + 1) that the cells which
    // can hold a point at the same position as P hash to. Nothing for NaN.
    template <class F>
    static void ForEachBucket(const TOrvMathVector& P, size_t Mask, F&& Fn) {
        if (HasNaN(P)) return;
        const int64_t x0 = Cell(P.X - kTolerance), x1 = Cell(P.X + kTolerance);
        const int64_t y0 = Cell(P.Y - kTolerance), y1 = Cell(P.Y + kTolerance);
        const int64_t z0 = Cell(P.Z - kTolerance), z1 = Cell(P.Z + kTolerance);
        size_t seen[27];
        int nseen = 0;
        for (int64_t x = x0; x <= x1; ++x)
            for (int64_t y = y0; y <= y1; ++y)
                for (int64_t z = z0; z <= z1; ++z) {
                    const size_t b = Bucket(Key(x, y, z), Mask);
                    bool again = false;
                    for (int k = 0; k < nseen; ++k) again = again || seen[k] == b;
                    if (again) continue;
                    if (nseen < 27) seen[nseen++] = b;
                    Fn(b);
                }
    }

    static bool HasNaN(const TOrvMathVector& P) { return std::isnan(P.X) || std::isnan(P.Y) || std::isnan(P.Z); }
    // The key of the cell that holds P (see Key).
    static uint64_t KeyOf(const TOrvMathVector& P) { return Key(Cell(P.X), Cell(P.Y), Cell(P.Z)); }
    // The bucket (of Mask + 1, a power of two) of the cell with key K.
    static size_t Bucket(uint64_t K, size_t Mask) {
        return Mask >= kTileCells - 1 ? K & Mask : Hash(static_cast<int64_t>(K), 0, 0) & Mask;
    }

private:
    static constexpr int32_t kEnd = -1;    // end of a bucket's list
    static constexpr int32_t kOutside = -2; // FNext of a point not in any bucket

    // Monotone in V (a product with a positive constant, shifted, rounded,
    // floored). The shift keeps round coordinates (multiples of the cell
    // edge, common in regular meshes) off the cell borders, where every
    // query would straddle two cells.
    static int64_t Cell(double V) {
        constexpr double kLimit = 1125899906842624.0; // 2^50
        constexpr double kInvCell = 1.0 / kCell;
        constexpr double kShift = 0.3819660112501051; // 2 - golden ratio
        double q = std::floor(V * kInvCell + kShift);
        if (q > kLimit) q = kLimit;
        if (q < -kLimit) q = -kLimit;
        return static_cast<int64_t>(q);
    }
    // Cells are grouped in tiles of 16 x 16 x 16: a cell's key is the hash of
    // its tile followed by its place in the tile (x fastest), so that with
    // 4096 buckets or more the cells of a tile occupy one run of buckets and
    // points visited in spatial order touch few of them.
    static constexpr size_t kTileCells = 4096;
    static uint64_t Key(int64_t x, int64_t y, int64_t z) {
        const uint64_t tile = Hash(x >> 4, y >> 4, z >> 4);
        return (tile << 12) | (static_cast<uint64_t>(z & 15) << 8) | (static_cast<uint64_t>(y & 15) << 4) |
               static_cast<uint64_t>(x & 15);
    }
    static uint64_t Hash(int64_t x, int64_t y, int64_t z) {
        // splitmix64 finaliser over a combination of the three cell coordinates
        uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= static_cast<uint64_t>(z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        h ^= h >> 30;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 27;
        h *= 0x94D049BB133111EBull;
        h ^= h >> 31;
        return h;
    }
    void Link(int32_t Index);   // into the bucket of FKey[Index]
    void Unlink(int32_t Index); // out of it
    // At least Buckets buckets (a power of two), every point re-entered.
    void Rebucket(size_t Buckets);

    std::vector<int32_t> FHeads; // first point of each bucket
    size_t FMask = 0;            // bucket count - 1
    std::vector<int32_t> FNext;  // per point: the next point of its bucket, kEnd, or kOutside
    std::vector<uint64_t> FKey;  // per point: the key of its cell
};

// A snapshot of points in the buckets of PointGrid's cells, each bucket one
// contiguous run of (position, index) entries: for answering the lookups of
// every point of a list at once, with the candidates of a bucket side by side
// in memory.
class PointBuckets {
public:
    // Positions (null: every point at the origin) of the points 0..Count-1;
    // only those for which Take(i) is true are entered.
    template <class T>
    void Build(const TOrvMathVector* Positions, int32_t Count, T&& Take) {
        size_t taken = 0;
        for (int32_t i = 0; i < Count; ++i) taken += Take(i) ? 1 : 0;
        size_t b = 16;
        while (b < 2 * taken) b *= 2;
        FMask = b - 1;
        FStart.assign(b + 1, 0);
        FBucket.assign(static_cast<size_t>(Count > 0 ? Count : 0), kNone);
        const TOrvMathVector origin{};
        for (int32_t i = 0; i < Count; ++i) {
            const TOrvMathVector& p = Positions ? Positions[i] : origin;
            if (!Take(i) || PointGrid::HasNaN(p)) continue;
            FBucket[i] = static_cast<uint32_t>(PointGrid::Bucket(PointGrid::KeyOf(p), FMask));
            ++FStart[FBucket[i] + 1];
        }
        for (size_t k = 0; k < b; ++k) FStart[k + 1] += FStart[k];
        FEntries.resize(FStart[b]);
        std::vector<uint32_t> fill(FStart.begin(), FStart.end() - 1);
        for (int32_t i = 0; i < Count; ++i)
            if (FBucket[i] != kNone) FEntries[fill[FBucket[i]]++] = {Positions ? Positions[i] : origin, i};
    }

    // Calls F(index, position) for every entered point in the buckets that can
    // hold a point at the same position as P (candidates: test Same).
    template <class F>
    void ForEachNear(const TOrvMathVector& P, F&& Fn) const {
        PointGrid::ForEachBucket(P, FMask, [&](size_t b) {
            for (uint32_t k = FStart[b]; k < FStart[b + 1]; ++k) Fn(FEntries[k].index, FEntries[k].position);
        });
    }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    struct Entry {
        TOrvMathVector position;
        int32_t index = 0;
    };
    size_t FMask = 0;
    std::vector<uint32_t> FStart;  // bucket b: entries FStart[b] .. FStart[b+1]-1
    std::vector<uint32_t> FBucket; // per point: its bucket, kNone when not entered
    std::vector<Entry> FEntries;
};

} // namespace orv::detail
