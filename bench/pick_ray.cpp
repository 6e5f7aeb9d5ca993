// Ray picking against the selection pass, and the cost of bounds.
//
//  1. S2, 100 lit 32 x 16 spheres on a headless 486 x 476 view, 5 x 5 pick
//     region: RayPick over many pixels (hits and misses) against GetObj at
//     the same pixels, in alternating blocks; every pixel's two answers are
//     compared first. Target: RayPick <= 0.05 ms a pick. The same with 1,000
//     spheres shows the growth (10x the objects).
//  2. GetBounds of an object of 100,000 points (after InvalidateBounds, so
//     the box is computed) against one plain pass over its points that finds
//     the same box. Target <= 2.0. The same at 1,000,000 points for the
//     growth.
// Medians over blocks, with the spread (min .. max) of the blocks.
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "OrvAttr.h"
#include "OrvCam.h"
#include "OrvLight.h"
#include "OrvObj.h"
#include "OrvPrimitiveObj.h"
#include "OrvShape.h"
#include "OrvView.h"
#include "support/SceneFixture.h"

using orvbench::Median;
using orvbench::Seconds;

namespace {

struct Spread {
    double median, min, max;
};
Spread Of(const std::vector<double>& v) {
    return {Median(v), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

// =============================================================================
// [SECTION] Picking
// =============================================================================

struct SphereScene {
    orvtest::SceneFixture view{486, 476};
    TOrvNode* root = nullptr;

    explicit SphereScene(int Side) {
        TOrvView* v = view.View();
        v->SetSelectWidth(5);
        v->SetSelectHeight(5);
        view.Camera()->Transformation()->Translation()->SetZ(-3);
        fw::Component* owner = view.Form();
        root = new TOrvNode(owner);
        auto* light = new TOrvLight(owner);
        root->Add(light);
        auto* attr = new TOrvAttributes(owner);
        attr->SetLighting(true);
        const double step = 2.0 / Side, radius = 0.4 * step;
        for (int i = 0; i < Side * Side; ++i) {
            auto* s = new TOrvSphere(owner);
            s->SetSlices(32);
            s->SetStacks(16);
            s->SetRadius(radius);
            s->SetAttributes(attr);
            s->Transformation()->Translation()->SetAsMathVector(
                {-1 + step * (i % Side + 0.5), -1 + step * (i / Side + 0.5), 0});
            root->Add(s);
        }
        v->OnRender = [this](TOrvView* w) { root->Render(w); };
    }
};

void Picking() {
    std::printf("Picking, 486 x 476, 5 x 5 region\n");
    double base = 0;
    for (int side : {10, 32}) {
        SphereScene scene(side);
        if (!scene.view.Active()) {
            std::printf("  no GL context\n");
            return;
        }
        TOrvView* v = scene.view.View();
        v->RenderScene(); // builds the spheres
        std::mt19937 rng(7);
        std::vector<std::pair<int, int>> pixels;
        for (int i = 0; i < 400; ++i) pixels.push_back({int(rng() % 486), int(rng() % 476)});

        // The answers agree first (ties: the two nearest records closer than
        // the selection pass's single-precision depths tell apart).
        int hits = 0, agree = 0, ties = 0, checked = 0;
        for (size_t i = 0; i < pixels.size(); i += side == 10 ? 1 : 4, ++checked) {
            auto [x, y] = pixels[i];
            fw::Persistent* obj = nullptr;
            const int32_t num = v->GetObj(x, y, obj);
            TOrvRayHit hit;
            v->RayPick(x, y, scene.root, hit);
            hits += num != -2;
            if (obj == hit.Obj && num == hit.Num && !hit.Fallback) ++agree;
            else if (hit.NextDepth - hit.Depth <= 2e-6) ++ties;
            else std::printf("    differ at (%d, %d): GetObj %d, RayPick %d, depth %.7f, next %.7f\n", x, y, num,
                             hit.Num, hit.Depth, hit.NextDepth);
        }

        std::vector<double> ray, sel;
        size_t next = 0;
        for (int block = 0; block < 9; ++block) {
            double t0 = Seconds();
            TOrvRayHit hit;
            for (int rep = 0; rep < 5; ++rep)
                for (auto [x, y] : pixels) v->RayPick(x, y, scene.root, hit);
            ray.push_back((Seconds() - t0) / (5.0 * pixels.size()));
            t0 = Seconds();
            const int n = side == 10 ? 12 : 2;
            for (int i = 0; i < n; ++i, ++next) {
                fw::Persistent* obj = nullptr;
                auto [x, y] = pixels[next % pixels.size()];
                v->GetObj(x, y, obj);
            }
            glFinish();
            sel.push_back((Seconds() - t0) / n);
        }
        const Spread r = Of(ray), s = Of(sel);
        std::printf("  %4d spheres: %d pixels compared, %d hits, %d agree, %d ties\n", side * side, checked, hits,
                    agree, ties);
        std::printf("    RayPick %8.4f ms (%.4f .. %.4f)   GetObj %7.3f ms (%.3f .. %.3f)   ratio %.5f\n",
                    r.median * 1e3, r.min * 1e3, r.max * 1e3, s.median * 1e3, s.min * 1e3, s.max * 1e3,
                    r.median / s.median);
        if (side == 10) {
            base = r.median;
            std::printf("    target RayPick <= 0.05 ms: %s\n", r.median <= 0.05e-3 ? "met" : "MISSED");
        } else {
            std::printf("    growth for %.1fx the spheres: RayPick x%.2f\n", side * side / 100.0, r.median / base);
        }
    }
}

// =============================================================================
// [SECTION] Bounds
// =============================================================================

void Bounds() {
    std::printf("Bounds of a point cloud: GetBounds against one plain pass over its points\n");
    double base = 0;
    for (int n : {100000, 1000000}) {
        TOrvPrimitiveObj obj(nullptr);
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> u(-1, 1);
        obj.Points()->SetCount(n);
        for (int i = 0; i < n; ++i) obj.Points()->SetVectorUnlinked(i, 0, {u(rng), u(rng), u(rng)});
        const int32_t a = obj.AddPrimitiveArray(GL_POINTS);
        obj.GetPrimitive(a)->SetCount(n);
        for (int i = 0; i < n; ++i) obj.GetPrimitive(a)->SetIndices(i, i);
        obj.SetInitialized(true);

        auto plain = [&] {
            const TOrvMathVector* v = obj.Points()->Vertices();
            TOrvMathVector lo = v[0], hi = v[0];
            for (int i = 1; i < n; ++i) {
                lo.X = std::min(lo.X, v[i].X), lo.Y = std::min(lo.Y, v[i].Y), lo.Z = std::min(lo.Z, v[i].Z);
                hi.X = std::max(hi.X, v[i].X), hi.Y = std::max(hi.Y, v[i].Y), hi.Z = std::max(hi.Z, v[i].Z);
            }
            return lo.X + hi.X + lo.Y + hi.Y + lo.Z + hi.Z;
        };
        const TOrvBoundingBox check = obj.GetBounds();
        volatile double sink = plain();
        std::vector<double> orv, raw, ratio;
        const int reps = n > 100000 ? 3 : 30;
        for (int block = 0; block < 15; ++block) {
            double t0 = Seconds();
            for (int r = 0; r < reps; ++r) {
                obj.InvalidateBounds();
                sink = sink + obj.GetBounds().Max.X;
            }
            const double to = (Seconds() - t0) / reps;
            t0 = Seconds();
            for (int r = 0; r < reps; ++r) sink = sink + plain();
            const double tr = (Seconds() - t0) / reps;
            orv.push_back(to);
            raw.push_back(tr);
            ratio.push_back(to / tr);
        }
        const Spread o = Of(orv), r = Of(raw), q = Of(ratio);
        std::printf("  %7d points (box x %.3f .. %.3f): GetBounds %7.3f ms (%.3f .. %.3f), one pass %7.3f ms "
                    "(%.3f .. %.3f), ratio %.3f (%.3f .. %.3f)\n",
                    n, check.Min.X, check.Max.X, o.median * 1e3, o.min * 1e3, o.max * 1e3, r.median * 1e3,
                    r.min * 1e3, r.max * 1e3, q.median, q.min, q.max);
        if (n == 100000) {
            base = o.median;
            std::printf("    target ratio <= 2.0: %s\n", q.median <= 2.0 ? "met" : "MISSED");
        } else {
            std::printf("    growth for 10x the points: GetBounds x%.2f\n", o.median / base);
        }
        // A cached answer costs nothing like a pass.
        double t0 = Seconds();
        for (int r = 0; r < 1000; ++r) sink = sink + obj.GetBounds().Max.X;
        std::printf("    cached GetBounds %.5f ms\n", (Seconds() - t0) / 1000 * 1e3);
    }
}

} // namespace

int main(int argc, char** argv) {
    orvbench::KeepFreedMemory();
    const bool onlyPicking = argc > 1 && std::string(argv[1]) == "--picking";
    if (!onlyPicking) Bounds();
    Picking();
    return 0;
}
