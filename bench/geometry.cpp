// Figures of the geometry storage and the primitive object, in one run:
//  1. CalcNormals on hand-built grid meshes of 10,000 and 100,000 points:
//     every quad has four points of its own, every point the shared-normal
//     bit, so every interior position is shared by four points. Wanted:
//     time(100k) / time(10k) <= 12 (near-linear), and against the literal
//     scan of every point for every point at 10,000 points >= 50x faster.
//  2. Drawing the 100,000-point mesh (one GL_QUADS array per row) every frame
//     on a headless 486 x 476 view, against a raw GL loop that hands OpenGL
//     the same client arrays and makes the same glDrawElements calls.
//     Wanted: <= 1.05.
// Google Benchmark gives each case alone; the ratios come from interleaved
// rounds (the order alternating from round to round) and their medians.
// Every timed CalcNormals starts without the point list's grid (it is built
// inside the timing).
#include <benchmark/benchmark.h>

#include "BenchUtil.h"

#include <GL/gl.h>
#include <malloc.h> // mallopt()
#include <time.h>   // clock_gettime()

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "OrvPrimitiveObj.h"
#include "support/GeometryReference.h"
#include "support/GeometryScene.h"

namespace {

using orvbench::Median;
using orvbench::Seconds;

constexpr int kWidth = 486;
constexpr int kHeight = 476;

// [SECTION] Meshes

// Cols x Rows quads over [-0.8, 0.8] x [-0.6, 0.6] on a gentle height field,
// each quad with four points of its own (so 4 * Cols * Rows points), all with
// the shared-normal bit; one GL_QUADS array per row.
void BuildGrid(TOrvPrimitiveObj& o, int Cols, int Rows) {
    o.ClearAll();
    TOrvPrimitivePoints& p = *o.Points();
    p.SetSize(4 * Cols * Rows);
    auto at = [&](int i, int j) {
        const double x = -0.8 + 1.6 * i / Cols, y = -0.6 + 1.2 * j / Rows;
        return TOrvMathVector{x, y, 0.05 * std::sin(3 * x) * std::cos(2 * y)};
    };
    for (int j = 0; j < Rows; ++j) {
        const int32_t a = o.AddPrimitiveArray(GL_QUADS);
        o.GetPrimitive(a)->SetSize(4 * Cols);
        for (int i = 0; i < Cols; ++i) {
            for (const auto& c : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)}) {
                const int32_t k = p.Add(c, {0, 0, 1}, {0, 0, 0});
                p.SetFlag(k, pfSharedNormal, true);
                o.AddIndex(k, a);
            }
        }
    }
    o.SetInitialized(true);
}



struct Meshes {
    geomtest::THandObj small{nullptr}, large{nullptr};
    georef::Mesh smallRef;
    Meshes() {
        BuildGrid(small, 50, 50);   // 10,000 points
        BuildGrid(large, 200, 125); // 100,000 points
        smallRef = georef::Capture(small);
    }
};
Meshes* g_meshes = nullptr;

// One CalcNormals, started without the grid; seconds.
double TimeCalcNormals(TOrvPrimitiveObj& o) {
    o.Points()->MovePoints(0, 0, 0); // drops the grid
    const double t0 = Seconds(CLOCK_MONOTONIC);
    o.CalcNormals();
    return Seconds(CLOCK_MONOTONIC) - t0;
}

double TimeReference() {
    georef::Mesh m = g_meshes->smallRef;
    const double t0 = Seconds(CLOCK_MONOTONIC);
    georef::CalcNormals(m);
    return Seconds(CLOCK_MONOTONIC) - t0;
}

// [SECTION] Drawing

struct DrawScene {
    geomtest::Scene view{kWidth, kHeight};
    geomtest::THandObj* obj = nullptr;
    DrawScene() {
        obj = new geomtest::THandObj(view.Owner());
        BuildGrid(*obj, 200, 125);
        obj->CalcNormals();
        obj->Color()->SetColor(0x80C0FF);
    }
    void Orvane(TOrvView* v) { obj->Render(v); }
    // What the object's render issues, written out by hand over the same
    // blocks: matrix, colour, client arrays, one glDrawElements per row.
    void Raw() {
        static const float colour[4] = {1.0f, 0xC0 / 255.0f, 0x80 / 255.0f, 1.0f};
        const TOrvPrimitivePoints& p = *obj->Points();
        glPushMatrix();
        glColor4fv(colour);
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_DOUBLE, 0, p.Normals());
        glDisable(GL_TEXTURE_2D);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_DOUBLE, 0, p.Vertices());
        for (int32_t i = 0; i < obj->GetPrimitiveCount(); ++i) {
            const TOrvPrimitiveArray& a = *obj->GetPrimitive(i);
            glDisable(GL_TEXTURE_2D);
            glDrawElements(static_cast<GLenum>(a.Type()), a.Count(), GL_UNSIGNED_INT, a.Indices());
        }
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_EDGE_FLAG_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glEdgeFlag(GL_TRUE);
        glPopMatrix();
    }
    void Use(bool raw) {
        if (raw) view.OnScene = [this](TOrvView*) { Raw(); };
        else view.OnScene = [this](TOrvView* v) { Orvane(v); };
    }
};
DrawScene* g_draw = nullptr;

// [SECTION] Benchmarks

void BM_CalcNormals10k(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(TimeCalcNormals(g_meshes->small));
}
void BM_CalcNormals100k(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(TimeCalcNormals(g_meshes->large));
}
void BM_CalcNormalsLiteralScan10k(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(TimeReference());
}

bool Ready(benchmark::State& state) {
    if (g_draw && g_draw->view.Active()) return true;
    state.SkipWithError("the view did not connect");
    return false;
}
void BM_DrawRawLoop(benchmark::State& state) {
    if (!Ready(state)) return;
    g_draw->Use(true);
    for (auto _ : state) g_draw->view.Frame();
}
void BM_DrawPrimitiveObj(benchmark::State& state) {
    if (!Ready(state)) return;
    g_draw->Use(false);
    for (auto _ : state) g_draw->view.Frame();
}

BENCHMARK(BM_CalcNormals10k)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalcNormals100k)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalcNormalsLiteralScan10k)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawRawLoop)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawPrimitiveObj)->UseRealTime()->Unit(benchmark::kMillisecond);

// [SECTION] Interleaved rounds

void NormalRatios() {
    constexpr int kRounds = 15;
    std::vector<double> small, large, scaling, reference, speedup;
    for (int r = 0; r < kRounds; ++r) {
        double s, l;
        if (r % 2 == 0) {
            s = TimeCalcNormals(g_meshes->small);
            l = TimeCalcNormals(g_meshes->large);
        } else {
            l = TimeCalcNormals(g_meshes->large);
            s = TimeCalcNormals(g_meshes->small);
        }
        small.push_back(s);
        large.push_back(l);
        scaling.push_back(l / s);
        if (r < 5) { // the literal scan takes long: fewer rounds
            const double ref = TimeReference();
            const double s2 = TimeCalcNormals(g_meshes->small);
            reference.push_back(ref);
            speedup.push_back(ref / s2);
        }
    }
    std::printf("\nCalcNormals, %d interleaved rounds (medians): 10,000 points %.3f ms, 100,000 points %.3f ms, "
                "literal scan at 10,000 points %.1f ms\n",
                kRounds, Median(small) * 1e3, Median(large) * 1e3, Median(reference) * 1e3);
    std::printf("ratio time(100k) / time(10k): %.2f (target <= 12: %s)\n", Median(scaling),
                orvbench::Met(Median(scaling), 12));
    std::printf("speed-up against the literal scan at 10,000 points: %.0fx (target >= 50: %s)\n", Median(speedup),
                orvbench::MetAtLeast(Median(speedup), 50));
}

double TimeFrames(bool raw, int frames) {
    g_draw->Use(raw);
    g_draw->view.Frame(); // settles the switch outside the timing
    const double t0 = Seconds(CLOCK_MONOTONIC);
    for (int i = 0; i < frames; ++i) g_draw->view.Frame();
    return (Seconds(CLOCK_MONOTONIC) - t0) / frames;
}

void DrawRatios() {
    constexpr int kRounds = 21;
    constexpr int kFrames = 8;
    std::vector<double> raw, orv, ratio;
    for (int r = 0; r < kRounds; ++r) {
        double a, b;
        if (r % 2 == 0) {
            a = TimeFrames(true, kFrames);
            b = TimeFrames(false, kFrames);
        } else {
            b = TimeFrames(false, kFrames);
            a = TimeFrames(true, kFrames);
        }
        raw.push_back(a);
        orv.push_back(b);
        ratio.push_back(b / a);
    }
    std::printf("\nframe of a 100,000-point object (%d arrays), %d interleaved rounds of %d frames (medians): raw GL "
                "%.2f ms, primitive object %.2f ms\n",
                g_draw->obj->GetPrimitiveCount(), kRounds, kFrames, Median(raw) * 1e3, Median(orv) * 1e3);
    std::printf("ratio primitive object / raw GL: %.3f (target <= 1.05: %s)\n", Median(ratio),
                orvbench::Met(Median(ratio), 1.05));
}

} // namespace

int main(int argc, char** argv) {
    // Keep the driver's per-frame memory in the process (see DESIGN.md).
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);

    Meshes meshes;
    g_meshes = &meshes;
    DrawScene draw;
    g_draw = &draw;
    std::printf("grid meshes: %d and %d points, every point with the shared-normal bit\n",
                meshes.small.Points()->Count(), meshes.large.Points()->Count());
    if (!draw.view.Active()) std::printf("geometry: the headless view did not connect, no drawing figures\n");

    /* The library and the literal scan agree on the bench mesh too */
    {
        georef::Mesh ref = meshes.smallRef;
        georef::CalcNormals(ref);
        meshes.small.CalcNormals();
        if (!georef::Identical(ref, georef::Capture(meshes.small)))
            std::printf("geometry: CalcNormals differs from the literal scan\n");
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    NormalRatios();
    if (draw.view.Active()) DrawRatios();

    g_draw = nullptr;
    g_meshes = nullptr;
    return 0;
}
