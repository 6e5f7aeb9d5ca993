// Figures of the view and the frame timer, in one run:
//  1. An empty frame of a headless 486 x 476 view (make current, clear,
//     state, render event, flush, swap, release) against a raw EGL + GL loop
//     making the same calls on a pbuffer of the same size. Google Benchmark
//     gives each alone; the ratio comes from interleaved rounds (blocks of
//     frames of each, the order alternating), whose median is robust against
//     the load of the machine drifting during the run. Wall-clock time, and
//     the calling thread's CPU time (llvmpipe rasterises in threads of its own).
//  2. The idle-driven timer at 30 ticks per second over 3 s of real time:
//     the mean distance of each tick from its grid point and the ticks
//     delivered per second.
#include <benchmark/benchmark.h>

#include "BenchUtil.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>      // clock_gettime(CLOCK_THREAD_CPUTIME_ID)
#include <malloc.h>   // mallopt()
#include <string>
#include <vector>

#include "OrvTimer.h"
#include "OrvView.h"
#include "platform/ui/Application.h"

namespace {

using orvbench::Median;
using orvbench::Seconds;

constexpr int kWidth = 486;
constexpr int kHeight = 476;

// [SECTION] Raw EGL baseline

struct RawEgl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    bool ok = false;

    RawEgl() {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) return;
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return;
        const EGLint attribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                  EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                                  EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 1, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(display, attribs, &config, 1, &count) || count < 1) return;
        const EGLint size[] = {EGL_WIDTH, kWidth, EGL_HEIGHT, kHeight, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, size);
        eglBindAPI(EGL_OPENGL_API);
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
        ok = surface != EGL_NO_SURFACE && context != EGL_NO_CONTEXT;
    }
    ~RawEgl() {
        if (display == EGL_NO_DISPLAY) return;
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
        if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    }

    // The calls of the view's empty frame, without the view.
    void Frame(int& events) {
        eglMakeCurrent(display, surface, surface, context);
        glClearColor(0, 0, 0, 1);
        glDepthFunc(GL_LESS);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glEnable(GL_DEPTH_TEST);
        glPushAttrib(0xFFFFF);
        ++events;   // the render event
        glFlush();
        glPopAttrib();
        eglSwapBuffers(display, surface);
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
};

RawEgl* g_raw = nullptr;
TOrvView* g_view = nullptr;
int g_events = 0;

void BM_RawEglFrame(benchmark::State& state) {
    if (!g_raw || !g_raw->ok) {
        state.SkipWithError("no EGL pbuffer context");
        return;
    }
    for (auto _ : state) g_raw->Frame(g_events);
}

void BM_ViewFrame(benchmark::State& state) {
    if (!g_view || !g_view->Active()) {
        state.SkipWithError("the view did not connect");
        return;
    }
    for (auto _ : state) g_view->RenderScene();
}

BENCHMARK(BM_RawEglFrame)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_ViewFrame)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);


// [SECTION] Interleaved rounds


struct Block {
    double wall = 0, cpu = 0;   // seconds per frame
};

template <class F>
Block TimeBlock(int frames, F frame) {
    const double w0 = Seconds(CLOCK_MONOTONIC), c0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < frames; ++i) frame();
    return {(Seconds(CLOCK_MONOTONIC) - w0) / frames, (Seconds(CLOCK_THREAD_CPUTIME_ID) - c0) / frames};
}

void InterleavedRatio() {
    if (!g_raw || !g_raw->ok || !g_view || !g_view->Active()) {
        std::printf("empty frame: no figures (no context)\n");
        return;
    }
    constexpr int kRounds = 41;
    constexpr int kFrames = 40;
    std::vector<double> wallRatios, cpuRatios, rawWall, viewWall;
    for (int r = 0; r < kRounds; ++r) {
        Block raw, view;
        if (r % 2 == 0) {
            raw = TimeBlock(kFrames, [] { g_raw->Frame(g_events); });
            view = TimeBlock(kFrames, [] { g_view->RenderScene(); });
        } else {
            view = TimeBlock(kFrames, [] { g_view->RenderScene(); });
            raw = TimeBlock(kFrames, [] { g_raw->Frame(g_events); });
        }
        wallRatios.push_back(view.wall / raw.wall);
        cpuRatios.push_back(view.cpu / raw.cpu);
        rawWall.push_back(raw.wall);
        viewWall.push_back(view.wall);
    }
    std::printf("\nempty frame %dx%d, %d interleaved rounds of %d frames: view %.1f us, raw EGL + GL %.1f us "
                "(medians)\n",
                kWidth, kHeight, kRounds, kFrames, Median(viewWall) * 1e6, Median(rawWall) * 1e6);
    std::printf("empty frame ratio view / raw: %.3f wall clock, %.3f calling thread's CPU (target <= 1.05: %s)\n",
                Median(wallRatios), Median(cpuRatios), orvbench::Met(Median(wallRatios), 1.05));
}

// [SECTION] Timer figures

void TimerFigures() {
    TOrvTimer timer(nullptr);
    if (!timer.IdleHooked()) {
        std::printf("timer: the idle hook is taken, no figures\n");
        return;
    }
    timer.setrate(30);
    int64_t ticks = 0;
    int64_t lagged = 0;
    double distanceSum = 0;   // counter ticks
    timer.OnTimer = [&](fw::Persistent*, int32_t lag) {
        const int64_t now = OrvPerformanceCounter();
        // The grid point this tick belongs to: lag intervals after the last one.
        const int64_t grid = timer.LastTick() + int64_t(lag) * timer.IntervalTicks();
        distanceSum += double(now - grid);
        ++ticks;
        if (lag > 1) ++lagged;
    };
    timer.Reset();
    const double seconds = 3.0;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    uint64_t idles = 0;
    while (std::chrono::steady_clock::now() < end) {
        fw::App().ProcessMessages();   // headless: input, paints, then idle once
        ++idles;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double meanUs = ticks ? distanceSum / double(ticks) / double(timer.Frequency()) * 1e6 : NAN;
    std::printf("timer: %lld ticks in %.3f s = %.2f ticks per second (30 +- 1 wanted); "
                "mean distance from the grid point %.2f us; ticks with lag > 1: %lld; idle calls %llu\n",
                static_cast<long long>(ticks), elapsed, double(ticks) / elapsed, meanUs,
                static_cast<long long>(lagged), static_cast<unsigned long long>(idles));
    std::printf("timer: measured rate of the last window %d\n", timer.MeasuredRate());
}

} // namespace

int main(int argc, char** argv) {
    // Keep the driver's per-frame memory in the process (see DESIGN.md).
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    setenv("ORVANE_HEADLESS", "1", 1);
    fw::App().Initialize();

    fw::Form* form = fw::MakeForm<fw::Form>(&fw::App());
    form->SetBounds(0, 0, kWidth, kHeight);
    g_view = new TOrvView(form);
    g_view->SetParent(form);
    g_view->SetBounds(0, 0, kWidth, kHeight);
    g_view->OnRender = [](TOrvView*) { ++g_events; };
    form->Show();
    fw::App().ProcessMessages();

    RawEgl raw;
    g_raw = &raw;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    InterleavedRatio();

    form->Free();
    g_view = nullptr;
    TimerFigures();
    fw::App().Shutdown();
    return 0;
}
