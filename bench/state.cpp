// Figures of the render-state components, in one run on a headless
// 486 x 476 view with one point light:
//  1. 1,000 lit quads that share one material and one attributes component
//     (the state is issued once per frame, the last-rendered records skip
//     the rest) against a raw GL loop issuing the same geometry with the
//     same state set once. <= 1.1 wanted.
//  2. The same 1,000 quads alternating between two materials and two
//     attributes components (the state is issued for every object).
// Google Benchmark gives each case
// alone; the ratios come from interleaved rounds (a block of frames of each
// case, the order rotating from round to round), whose medians hold up
// against the load of the machine drifting during the run. Wall-clock time,
// and the calling thread's CPU time (llvmpipe rasterises in threads of its
// own).
#include <benchmark/benchmark.h>

#include "BenchUtil.h"

#include <GL/gl.h>
#include <malloc.h> // mallopt()

#include <time.h> // clock_gettime()

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "OrvAttr.h"
#include "OrvLight.h"
#include "OrvMat.h"
#include "support/StateScene.h"

namespace {

using orvbench::Median;
using orvbench::Seconds;

constexpr int kWidth = 486;
constexpr int kHeight = 476;
constexpr int kObjects = 1000;
constexpr int kColumns = 40;  // 40 x 25 grid
constexpr float kHalf = 0.015f; // half side of a quad, scene units

// [SECTION] The scene

struct Scene {
    statetest::StateScene view{kWidth, kHeight};
    TOrvLight* light = nullptr;
    TOrvMaterial* mat[2] = {};
    TOrvAttributes* attrs[2] = {};
    std::vector<statetest::TQuad*> quads;
    std::vector<float> x, y;

    Scene() {
        fw::Component* owner = view.Owner();
        light = new TOrvLight(owner);
        light->Transformation()->Translation()->SetZ(1);
        for (int i = 0; i < 2; ++i) {
            mat[i] = new TOrvMaterial(owner);
            attrs[i] = new TOrvAttributes(owner);
            attrs[i]->SetLighting(true);
        }
        mat[1]->ColorDiffuse()->SetColor(0x4080FF);
        attrs[1]->SetLightTwoSide(true);
        for (int i = 0; i < kObjects; ++i) {
            auto* q = new statetest::TQuad(owner, kHalf);
            const float qx = -0.8f + 1.6f * float(i % kColumns) / float(kColumns - 1);
            const float qy = -0.6f + 1.2f * float(i / kColumns) / float(kObjects / kColumns - 1);
            q->Transformation()->Translation()->SetValues(qx, qy, 0);
            quads.push_back(q);
            x.push_back(qx);
            y.push_back(qy);
        }
    }

    // Every object with material and attributes 0, or alternating 0 and 1.
    void Share(bool alternate) {
        for (int i = 0; i < kObjects; ++i) {
            const int k = alternate ? i % 2 : 0;
            quads[i]->SetMaterial(mat[k]);
            quads[i]->SetAttributes(attrs[k]);
        }
    }

    void Orvane(TOrvView* v) {
        light->Render(v);
        for (statetest::TQuad* q : quads) q->Render(v);
    }

    // What the shared case issues, written out by hand: the light, one
    // material, one attributes state, then per quad its matrix, colour and
    // geometry.
    void Raw() {
        static const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1}, origin[4] = {0, 0, 0, 1};
        static const float grey2[4] = {0.2f, 0.2f, 0.2f, 1}, grey8[4] = {0.8f, 0.8f, 0.8f, 1};
        /* Light: point light 0 one unit in front of the quads */
        glPushMatrix();
        glTranslatef(0, 0, 1);
        glEnable(GL_LIGHT0);
        glLightfv(GL_LIGHT0, GL_AMBIENT, black);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT0, GL_SPECULAR, white);
        glLightfv(GL_LIGHT0, GL_POSITION, origin);
        glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 180);
        glPopMatrix();
        /* Material: OpenGL's initial one */
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, grey2);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, grey8);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
        glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 0);
        /* Attributes: lighting on, everything else at its default */
        glDisable(GL_POINT_SMOOTH);
        glDisable(GL_LINE_SMOOTH);
        glDisable(GL_POLYGON_SMOOTH);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, grey2);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DITHER);
        glEnable(GL_LIGHTING);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_DONT_CARE);
        glShadeModel(GL_SMOOTH);
        glDisable(GL_BLEND);
        glDisable(GL_LINE_STIPPLE);
        glPointSize(1);
        /* The quads */
        for (int i = 0; i < kObjects; ++i) {
            glPushMatrix();
            glTranslatef(x[i], y[i], 0);
            glColor4fv(white);
            glBegin(GL_QUADS);
            glNormal3f(0, 0, 1);
            glVertex3f(-kHalf, -kHalf, 0);
            glVertex3f(kHalf, -kHalf, 0);
            glVertex3f(kHalf, kHalf, 0);
            glVertex3f(-kHalf, kHalf, 0);
            glEnd();
            glPopMatrix();
        }
    }
};

Scene* g_scene = nullptr;

// [SECTION] Benchmarks

bool Ready(benchmark::State& state) {
    if (g_scene && g_scene->view.Active()) return true;
    state.SkipWithError("the view did not connect");
    return false;
}

void BM_RawLoop(benchmark::State& state) {
    if (!Ready(state)) return;
    g_scene->view.OnScene = [](TOrvView*) { g_scene->Raw(); };
    for (auto _ : state) g_scene->view.Frame();
}

void BM_SharedState(benchmark::State& state) {
    if (!Ready(state)) return;
    g_scene->Share(false);
    g_scene->view.OnScene = [](TOrvView* v) { g_scene->Orvane(v); };
    for (auto _ : state) g_scene->view.Frame();
}

void BM_AlternatingState(benchmark::State& state) {
    if (!Ready(state)) return;
    g_scene->Share(true);
    g_scene->view.OnScene = [](TOrvView* v) { g_scene->Orvane(v); };
    for (auto _ : state) g_scene->view.Frame();
}

BENCHMARK(BM_RawLoop)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SharedState)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AlternatingState)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);


// [SECTION] Interleaved rounds


struct Block {
    double wall = 0, cpu = 0; // seconds per frame
};

// Frames of one case: 0 raw loop, 1 shared state, 2 alternating state.
Block TimeBlock(int caseIndex, int frames) {
    Scene& s = *g_scene;
    if (caseIndex == 0) s.view.OnScene = [](TOrvView*) { g_scene->Raw(); };
    else {
        s.Share(caseIndex == 2);
        s.view.OnScene = [](TOrvView* v) { g_scene->Orvane(v); };
    }
    s.view.Frame(); // settles the switch outside the timing
    const double w0 = Seconds(CLOCK_MONOTONIC), c0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < frames; ++i) s.view.Frame();
    return {(Seconds(CLOCK_MONOTONIC) - w0) / frames, (Seconds(CLOCK_THREAD_CPUTIME_ID) - c0) / frames};
}

void InterleavedRatios() {
    constexpr int kRounds = 31;
    constexpr int kFrames = 20;
    std::vector<double> wall[3], sharedWall, sharedCpu, altWall, altCpu;
    for (int r = 0; r < kRounds; ++r) {
        Block b[3];
        for (int k = 0; k < 3; ++k) {
            const int c = (r + k) % 3;
            b[c] = TimeBlock(c, kFrames);
        }
        for (int c = 0; c < 3; ++c) wall[c].push_back(b[c].wall);
        sharedWall.push_back(b[1].wall / b[0].wall);
        sharedCpu.push_back(b[1].cpu / b[0].cpu);
        altWall.push_back(b[2].wall / b[1].wall);
        altCpu.push_back(b[2].cpu / b[1].cpu);
    }
    std::printf("\nframe of %d quads, %d interleaved rounds of %d frames (medians): raw GL %.1f us, shared state "
                "%.1f us, alternating state %.1f us\n",
                kObjects, kRounds, kFrames, Median(wall[0]) * 1e6, Median(wall[1]) * 1e6, Median(wall[2]) * 1e6);
    std::printf("ratio shared / raw: %.3f wall clock, %.3f calling thread's CPU (target <= 1.1: %s)\n",
                Median(sharedWall), Median(sharedCpu), orvbench::Met(Median(sharedWall), 1.1));
    std::printf("ratio alternating / shared: %.3f wall clock, %.3f calling thread's CPU\n", Median(altWall),
                Median(altCpu));
}

} // namespace

int main(int argc, char** argv) {
    // Keep the driver's per-frame memory in the process (see DESIGN.md).
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);

    Scene scene;
    g_scene = &scene;
    if (!scene.view.Active()) {
        std::printf("state: the headless view did not connect, no figures\n");
        return 1;
    }

    std::printf("%d quads, one point light, %d x %d headless view\n", kObjects, kWidth, kHeight);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    InterleavedRatios();

    g_scene = nullptr;
    return 0;
}
