// Ray picking against the selection pass, and the cost of bounds.
//
//  1. S2, 100 lit 32 x 16 spheres on a headless 486 x 476 view, one-pixel
//     and 5 x 5 pick regions: RayPick over many pixels (hits and misses)
//     against GetObj at the same pixels, in alternating blocks (the order
//     reversed every other block); every pixel's two answers are compared
//     first. Target: RayPick <= 0.008 ms a pick. Then grids of 1,000 and
//     10,000 spheres (in a quadtree of nodes, and flat) at one pixel for the
//     growth (bounds rejection). Target: 10,000 <= 3x 1,000 in the quadtree.
//     GetObj's path is not changed by the ray pick.
//  2. GetBounds of an object of 100,000 points (after InvalidateBounds, so
//     the box is computed) against one plain pass over its points that finds
//     the same box. Target <= 2.0. The same at 1,000,000 points for the
//     growth.
// Medians over blocks, with the spread (min .. max) of the blocks.
#include <GL/gl.h>

#include <algorithm>
#include <functional>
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

    // Side x Side lit spheres of Slices x Stacks over the square (-1, -1) ..
    // (1, 1); Grouped puts them in a quadtree of nodes (at most 4 x 4 spheres
    // or 2 x 2 nodes in a node), otherwise all under the root.
    SphereScene(int Side, int Slices, int Stacks, bool Grouped) {
        TOrvView* v = view.View();
        view.Camera()->Transformation()->Translation()->SetZ(-3);
        fw::Component* owner = view.Form();
        root = new TOrvNode(owner);
        auto* light = new TOrvLight(owner);
        root->Add(light);
        auto* attr = new TOrvAttributes(owner);
        attr->SetLighting(true);
        const double step = 2.0 / Side, radius = 0.4 * step;
        auto sphere = [&](int i, int j) {
            auto* s = new TOrvSphere(owner);
            s->SetSlices(Slices);
            s->SetStacks(Stacks);
            s->SetRadius(radius);
            s->SetAttributes(attr);
            s->Transformation()->Translation()->SetAsMathVector({-1 + step * (i + 0.5), -1 + step * (j + 0.5), 0});
            return s;
        };
        std::function<void(TOrvNode*, int, int, int, int)> fill = [&](TOrvNode* n, int i0, int j0, int i1, int j1) {
            if (!Grouped || ((i1 - i0) <= 4 && (j1 - j0) <= 4)) {
                for (int j = j0; j < j1; ++j)
                    for (int i = i0; i < i1; ++i) n->Add(sphere(i, j));
                return;
            }
            const int im = (i0 + i1) / 2, jm = (j0 + j1) / 2;
            const int box[4][4] = {{i0, j0, im, jm}, {im, j0, i1, jm}, {i0, jm, im, j1}, {im, jm, i1, j1}};
            for (const auto& b : box) {
                if (b[0] == b[2] || b[1] == b[3]) continue;
                auto* child = new TOrvNode(owner);
                n->Add(child);
                fill(child, b[0], b[1], b[2], b[3]);
            }
        };
        fill(root, 0, 0, Side, Side);
        v->OnRender = [this](TOrvView* w) { root->Render(w); };
    }
};

struct PickFigures {
    Spread ray, sel, cpu; // cpu: RayPick over the pixels it answers itself
    int checked = 0, hits = 0, agree = 0, ties = 0, closeCalls = 0;
};

// RayPick over Pixels against GetObj at the same pixels, in alternating
// blocks (the order reversed every other block); every pixel's two answers
// compared first. SelectionToo false times RayPick alone.
PickFigures Measure(SphereScene& scene, int Region, const std::vector<std::pair<int, int>>& Pixels,
                    bool SelectionToo) {
    TOrvView* v = scene.view.View();
    v->SetSelectWidth(Region);
    v->SetSelectHeight(Region);
    PickFigures f;
    std::vector<std::pair<int, int>> own; // pixels RayPick answers without the selection pass
    const size_t stride = SelectionToo ? 1 : 40;
    for (size_t i = 0; i < Pixels.size(); i += stride, ++f.checked) {
        auto [x, y] = Pixels[i];
        fw::Persistent* obj = nullptr;
        const int32_t num = v->GetObj(x, y, obj);
        TOrvRayHit hit;
        v->RayPick(x, y, scene.root, hit);
        f.hits += num != -2;
        f.closeCalls += hit.Fallback;
        if (!hit.Fallback) own.push_back({x, y});
        if (obj == hit.Obj && num == hit.Num) {
            ++f.agree;
            continue;
        }
        // A proven tie: the selection pass's nearest record shares its ZMin
        // with a record of another call.
        TOrvSelectionList list;
        v->GetSelection(x, y, &list);
        TOrvSelection* top = list.GetTopMost();
        bool tie = false;
        for (int32_t k = 0; top && k < list.Count(); ++k)
            tie |= list.Items(k) != top && list.Items(k)->ZMin == top->ZMin;
        if (tie) ++f.ties;
        else std::printf("    differ at (%d, %d): GetObj %d, RayPick %d\n", x, y, num, hit.Num);
    }
    std::vector<double> ray, sel, cpu;
    size_t next = 0;
    for (int block = 0; block < 12; ++block) {
        auto rayBlock = [&] {
            const double t0 = Seconds();
            TOrvRayHit hit;
            for (int rep = 0; rep < 5; ++rep)
                for (auto [x, y] : Pixels) v->RayPick(x, y, scene.root, hit);
            ray.push_back((Seconds() - t0) / (5.0 * Pixels.size()));
            if (own.empty()) return;
            const double t1 = Seconds();
            for (int rep = 0; rep < 5; ++rep)
                for (auto [x, y] : own) v->RayPick(x, y, scene.root, hit);
            cpu.push_back((Seconds() - t1) / (5.0 * own.size()));
        };
        auto selBlock = [&] {
            const double t0 = Seconds();
            const int n = 6;
            for (int i = 0; i < n; ++i, ++next) {
                fw::Persistent* obj = nullptr;
                auto [x, y] = Pixels[next % Pixels.size()];
                v->GetObj(x, y, obj);
            }
            glFinish();
            sel.push_back((Seconds() - t0) / n);
        };
        if (!SelectionToo) rayBlock();
        else if (block % 2 == 0) rayBlock(), selBlock();
        else selBlock(), rayBlock();
    }
    f.ray = Of(ray);
    if (!cpu.empty()) f.cpu = Of(cpu);
    if (SelectionToo) f.sel = Of(sel);
    return f;
}

void Picking() {
    std::printf("Picking, 486 x 476 view\n");
    std::mt19937 rng(7);
    std::vector<std::pair<int, int>> pixels;
    for (int i = 0; i < 400; ++i) pixels.push_back({int(rng() % 486), int(rng() % 476)});

    // S2: 100 lit 32 x 16 spheres under the root, one pixel and 5 x 5.
    {
        SphereScene scene(10, 32, 16, false);
        if (!scene.view.Active()) {
            std::printf("  no GL context\n");
            return;
        }
        scene.view.View()->RenderScene(); // builds the spheres
        for (int region : {1, 5}) {
            const PickFigures f = Measure(scene, region, pixels, true);
            std::printf("  S2, 100 spheres, %d x %d region: %d pixels compared, %d hits, %d agree, %d proven ties, "
                        "%d fallbacks to GetObj\n",
                        region, region, f.checked, f.hits, f.agree, f.ties, f.closeCalls);
            std::printf("    RayPick %8.4f ms (%.4f .. %.4f)   GetObj %7.3f ms (%.3f .. %.3f)   ratio %.5f\n",
                        f.ray.median * 1e3, f.ray.min * 1e3, f.ray.max * 1e3, f.sel.median * 1e3, f.sel.min * 1e3,
                        f.sel.max * 1e3, f.ray.median / f.sel.median);
            std::printf("    RayPick over the pixels it answers without GetObj: %.4f ms (%.4f .. %.4f)\n",
                        f.cpu.median * 1e3, f.cpu.min * 1e3, f.cpu.max * 1e3);
            std::printf("    target RayPick <= 0.008 ms: %.4f ms %s\n", f.ray.median * 1e3,
                        f.ray.median <= 0.008e-3 ? "met" : "missed");
        }
    }

    // Growth: 1,000 and 10,000 lit 8 x 4 spheres in a grid, one-pixel region,
    // the grid in a quadtree of nodes (and, for comparison, flat under the
    // root, where every child's box is looked at).
    for (bool grouped : {true, false}) {
        double base = 0;
        for (int side : {32, 100}) {
            SphereScene scene(side, 8, 4, grouped);
            scene.view.View()->RenderScene();
            // One pixel: about one sphere under the pick in both grids (at
            // 5 x 5 the small spheres of the fine grid put several under it),
            // so the growth is that of what the pick cannot hit.
            const PickFigures f = Measure(scene, 1, pixels, false);
            std::printf("  grid of %5d spheres %s: %d pixels compared, %d hits, %d agree, %d proven ties, %d "
                        "fallbacks\n",
                        side * side, grouped ? "in a quadtree of nodes" : "flat under the root", f.checked, f.hits,
                        f.agree, f.ties, f.closeCalls);
            std::printf("    RayPick %8.4f ms (%.4f .. %.4f)\n", f.ray.median * 1e3, f.ray.min * 1e3,
                        f.ray.max * 1e3);
            if (side == 32) {
                base = f.ray.median;
            } else if (grouped) {
                std::printf("    target RayPick on 10,000 <= 3 x on 1,000 (%.4f ms): x%.2f %s\n", base * 1e3,
                            f.ray.median / base, f.ray.median <= 3 * base ? "met" : "missed");
            } else {
                std::printf("    growth for 10x the spheres, flat: RayPick x%.2f (no target)\n", f.ray.median / base);
            }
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
