#include "detail/Polygons.h"

#include <cmath>

namespace orv::detail {

namespace {

struct P2 {
    double u, v;
};

double Cross(const P2& a, const P2& b, const P2& c) { return (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u); }

// Whether p lies inside or on the triangle a, b, c (counter-clockwise).
bool Inside(const P2& p, const P2& a, const P2& b, const P2& c) {
    return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

} // namespace

void SplitPolygon(const aiVector3D* Points, const unsigned* Indices, unsigned N, std::vector<int32_t>& Out) {
    auto fan = [&](const std::vector<unsigned>& ring) {
        for (size_t j = 1; j + 1 < ring.size(); ++j)
            Out.insert(Out.end(), {int32_t(ring[0]), int32_t(ring[j]), int32_t(ring[j + 1])});
    };
    std::vector<unsigned> ring(Indices, Indices + N);
    if (N == 3 || N > kMaxEarClipPoints) return fan(ring);

    /* The plane: Newell's normal; drop its largest axis, keep the winding counter-clockwise */
    double nx = 0, ny = 0, nz = 0;
    for (unsigned i = 0; i < N; ++i) {
        const aiVector3D& a = Points[Indices[i]];
        const aiVector3D& b = Points[Indices[(i + 1) % N]];
        nx += (double(a.y) - b.y) * (double(a.z) + b.z);
        ny += (double(a.z) - b.z) * (double(a.x) + b.x);
        nz += (double(a.x) - b.x) * (double(a.y) + b.y);
    }
    const double ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
    if (!(ax + ay + az > 0) || !std::isfinite(ax + ay + az)) return fan(ring);
    std::vector<P2> flat(N);
    for (unsigned i = 0; i < N; ++i) {
        const aiVector3D& p = Points[Indices[i]];
        if (az >= ax && az >= ay) flat[i] = nz > 0 ? P2{p.x, p.y} : P2{p.y, p.x};
        else if (ax >= ay) flat[i] = nx > 0 ? P2{p.y, p.z} : P2{p.z, p.y};
        else flat[i] = ny > 0 ? P2{p.z, p.x} : P2{p.x, p.z};
    }

    /* Ears */
    std::vector<unsigned> left(N);
    for (unsigned i = 0; i < N; ++i) left[i] = i;
    while (left.size() > 3) {
        bool clipped = false;
        for (size_t k = 0; k < left.size() && !clipped; ++k) {
            const size_t kp = (k + left.size() - 1) % left.size(), kn = (k + 1) % left.size();
            const P2 &a = flat[left[kp]], &b = flat[left[k]], &c = flat[left[kn]];
            if (Cross(a, b, c) <= 0) continue; // reflex or flat: no ear
            bool empty = true;
            for (size_t m = 0; m < left.size() && empty; ++m)
                if (m != kp && m != k && m != kn && Inside(flat[left[m]], a, b, c)) empty = false;
            if (!empty) continue;
            Out.insert(Out.end(), {int32_t(Indices[left[kp]]), int32_t(Indices[left[k]]), int32_t(Indices[left[kn]])});
            left.erase(left.begin() + std::ptrdiff_t(k));
            clipped = true;
        }
        if (!clipped) {
            std::vector<unsigned> rest;
            for (unsigned i : left) rest.push_back(Indices[i]);
            return fan(rest);
        }
    }
    Out.insert(Out.end(), {int32_t(Indices[left[0]]), int32_t(Indices[left[1]]), int32_t(Indices[left[2]])});
}

} // namespace orv::detail
