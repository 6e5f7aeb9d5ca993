// Figures of the bouncing-ball demonstration:
//  1. Frames of the demonstration's own form (its form description, view,
//     camera, lights, materials, attributes, node and shapes) rendered
//     headless at the view's 486 x 476 on llvmpipe, at high and at low
//     detail, against a raw GL program in the same process, on the same
//     context and surface, that draws the shapes' own built arrays with
//     glVertexPointer / glNormalPointer / glDrawElements under the same
//     camera, lights, materials and attributes, all set by raw GL calls.
//     That the raw program does the same work is checked first: the two
//     images pixel by pixel, and what the driver does for one frame of each
//     (pipeline statistics: vertices shaded, primitives, fragments; the
//     fragments must be equal). Ratio of frame times <= 1.00 wanted.
//  2. Start-up: the time from starting the program (posix_spawn) to the end
//     of its first frame, headless and in a window under Xvfb (the program's
//     --first-frame-exit prints the monotonic time of that moment).
// Google Benchmark gives each case alone; the ratios come from interleaved
// rounds of three blocks of frames (raw, Orvane, raw again, in each of the
// six orders in turn; --rounds=N, 60 by default), whose medians hold up
// against the load of the machine drifting during the run. Orvane is taken
// against the mean of its round's two raw blocks; the second raw block
// against the first measures the same work twice: its spread is the noise
// of the method in that run. Each block ends with
// glFinish, so llvmpipe's rasteriser threads have drawn every frame counted;
// wall time and the process's CPU time (all threads) are both reported.
#include <benchmark/benchmark.h>

#include "BenchUtil.h"

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <fcntl.h>
#include <malloc.h> // mallopt()
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h> // clock_gettime()
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MainForm.h"
#include "Session.h"
#include "platform/gl/Wgl.h"
#include "platform/ui/Application.h"

extern char** environ;

namespace {

using orvbench::Median;
using orvbench::Seconds;

constexpr int kWidth = 486;
constexpr int kHeight = 476;



// [SECTION] The scene

// The demonstration's form, headless, on a clock that never moves (no timer
// tick changes the scene between frames). The ball is parked off centre and
// in front of the middle, so that the first light, the floor's grey and the
// ball's matrix are all in play.
struct Demo {
    VirtualClock clock;
    TForm1* form = nullptr;
    TOrvView* view = nullptr;

    Demo() {
        form = fw::MakeForm<TForm1>(&fw::App());
        form->Show();
        view = form->OrvView1;
        form->OrvSphere1->Transformation()->Translation()->SetValues(0.25f, -0.3f, 0.6f);
        form->velocity = {0, 0, 0};
        view->RenderScene(); // builds the shapes
    }
    ~Demo() { form->Free(); }

    void SetDetail(bool high) {
        if (high) form->Highdetail1Click(form->Highdetail1);
        else form->Lowdetail1Click(form->Lowdetail1);
        view->RenderScene(); // rebuilds
    }

    void OrvaneFrame() { view->RenderScene(); }
    void Finish() {
        view->SetCurrent(true);
        glFinish();
        view->SetCurrent(false);
    }

    // One frame of the same scene written as a plain GL program would: the
    // context stays current, every state the scene needs is set each frame.
    void RawFrame() {
        static const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
        static const float grey2[4] = {0.2f, 0.2f, 0.2f, 1}, lightBlue[4] = {221 / 255.f, 221 / 255.f, 1, 1};
        static const float maroon[4] = {128 / 255.f, 0, 0, 1};
        const TOrvTranslation* p = form->OrvSphere1->Transformation()->Translation();
        const double r = form->OrvSphere1->Radius();
        float grey = 1.0f;
        if (p->Z() > 0) grey = float(std::clamp(std::floor(((2 - r) - p->Z()) / (2 - r) * 255), 0.0, 255.0)) / 255.0f;
        const float floorDiffuse[4] = {grey, grey, grey, 1};

        /* Camera: 45 degrees, near 2, far 6.01, four units back */
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45, double(kWidth) / kHeight, 2, 6.01);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0, 0, -4);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDisable(GL_TEXTURE_2D);

        /* The first light rides with the ball */
        glPushMatrix();
        glTranslatef(p->X(), p->Y(), p->Z());
        Light(lightBlue);
        glPopMatrix();

        /* Box and floor: lit on both sides, black light-model ambient, no dithering */
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DITHER);
        glEnable(GL_LIGHTING);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glShadeModel(GL_SMOOTH);
        glDisable(GL_BLEND);
        glLineWidth(1);
        glPointSize(1);
        glColor4fv(white);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);

        glPushMatrix();
        glTranslatef(0, -1, -2);
        Material(black, white, black);
        Draw(form->OrvBox1);
        glPopMatrix();

        glPushMatrix();
        glRotatef(90, 1, 0, 0);
        glTranslatef(0, -2, -1);
        Material(grey2, floorDiffuse, black);
        Draw(form->OrvRectangle1);
        glPopMatrix();

        /* The second light, white, for the ball */
        glPushMatrix();
        glTranslatef(0.5f, 0.7f, 1.5f);
        Light(white);
        glPopMatrix();

        /* The ball: back faces culled, added to what lies behind it */
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, grey2);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glPushMatrix();
        glTranslatef(p->X(), p->Y(), p->Z());
        Material(grey2, white, maroon);
        Draw(form->OrvSphere1);
        glPopMatrix();

        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glFlush();
        fw::gl::SwapBuffers(view->GetHDC());
    }

    static void Light(const float* diffuse) {
        static const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1}, origin[4] = {0, 0, 0, 1};
        glEnable(GL_LIGHT0);
        glLightfv(GL_LIGHT0, GL_AMBIENT, black);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
        glLightfv(GL_LIGHT0, GL_SPECULAR, white);
        glLightfv(GL_LIGHT0, GL_POSITION, origin);
        glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 180);
    }
    static void Material(const float* ambient, const float* diffuse, const float* emission) {
        static const float black[4] = {0, 0, 0, 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
        glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    }
    // The shape's built arrays, as they are.
    static void Draw(const TOrvPrimitiveObj* shape) {
        const TOrvPrimitivePoints* pts = shape->Points();
        glVertexPointer(3, GL_DOUBLE, 0, pts->Vertices());
        glNormalPointer(GL_DOUBLE, 0, pts->Normals());
        for (int32_t i = 0; i < shape->GetPrimitiveCount(); ++i) {
            const TOrvPrimitiveArray* a = shape->GetPrimitive(i);
            if (a->Enabled()) glDrawElements(GLenum(a->Type()), a->Count(), GL_UNSIGNED_INT, a->Indices());
        }
    }

    // Raw frames run with the view's context current throughout.
    void BeginRaw() { view->SetCurrent(true); }
    void EndRaw() {
        glFinish();
        view->SetCurrent(false);
    }

    // The pixels of the last frame drawn on the view's surface.
    std::vector<uint32_t> Pixels() {
        std::vector<uint32_t> px(size_t(kWidth) * kHeight);
        view->SetCurrent(true);
        glFinish();
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        view->SetCurrent(false);
        return px;
    }
};

Demo* g_demo = nullptr;

// [SECTION] Benchmarks

bool Ready(benchmark::State& state) {
    if (g_demo && g_demo->view->Active()) return true;
    state.SkipWithError("the view did not connect");
    return false;
}

// [SECTION] Interleaved rounds

// Wall and process CPU seconds per frame of a block of frames of one case,
// including the finish. The CPU time counts llvmpipe's rasteriser threads
// too, and moves less than the wall time when the machine is loaded.
struct BlockTime {
    double wall, cpu;
};
BlockTime TimeBlock(bool raw, int frames) {
    Demo& d = *g_demo;
    const double t0 = Seconds(CLOCK_MONOTONIC), c0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    if (raw) {
        d.BeginRaw();
        for (int i = 0; i < frames; ++i) d.RawFrame();
        d.EndRaw();
    } else {
        for (int i = 0; i < frames; ++i) d.OrvaneFrame();
        d.Finish();
    }
    return {(Seconds(CLOCK_MONOTONIC) - t0) / frames, (Seconds(CLOCK_PROCESS_CPUTIME_ID) - c0) / frames};
}

// Each iteration a block of 20 frames ending in glFinish; the time reported
// is per frame.
void BM_Frames(benchmark::State& state, bool raw) {
    if (!Ready(state)) return;
    g_demo->SetDetail(state.range(0) != 0);
    for (auto _ : state) state.SetIterationTime(TimeBlock(raw, 20).wall);
}
void BM_RawGL(benchmark::State& state) { BM_Frames(state, true); }
void BM_Orvane(benchmark::State& state) { BM_Frames(state, false); }

BENCHMARK(BM_RawGL)->ArgName("high")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Orvane)->ArgName("high")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMicrosecond);

int g_rounds = 60; // --rounds=N

std::string Spread(const std::vector<double>& v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f (%.3f..%.3f)", Median(v), *std::min_element(v.begin(), v.end()),
                  *std::max_element(v.begin(), v.end()));
    return text;
}

// Rounds of three blocks: raw, Orvane and raw again, in each of the six
// orders in turn, so that every case follows every other as often (a block
// after one of its own kind runs warmer). Orvane's ratio is taken to the
// mean of the two raw blocks of its round; the second raw block against the
// first is the same work measured twice, so its spread is the noise of the
// method on this machine.
void InterleavedRatio(bool high) {
    constexpr int kFrames = 40;
    enum { kRaw, kOrvane, kRawAgain };
    g_demo->SetDetail(high);
    for (int k = 0; k < 3; ++k) TimeBlock(k != kOrvane, 5); // settles all before the timing
    std::vector<double> wall[3], cpu[3], ratio, ratioCpu, null, nullCpu;
    int order[3] = {kRaw, kOrvane, kRawAgain};
    for (int r = 0; r < g_rounds; ++r) {
        BlockTime t[3];
        for (int k : order) t[k] = TimeBlock(k != kOrvane, kFrames);
        std::next_permutation(order, order + 3);
        for (int k = 0; k < 3; ++k) {
            wall[k].push_back(t[k].wall);
            cpu[k].push_back(t[k].cpu);
        }
        ratio.push_back(2 * t[kOrvane].wall / (t[kRaw].wall + t[kRawAgain].wall));
        ratioCpu.push_back(2 * t[kOrvane].cpu / (t[kRaw].cpu + t[kRawAgain].cpu));
        null.push_back(t[kRawAgain].wall / t[kRaw].wall);
        nullCpu.push_back(t[kRawAgain].cpu / t[kRaw].cpu);
    }
    std::printf("%s detail, %d rounds of %d frames per block (medians, min..max):\n", high ? "high" : "low ", g_rounds,
                kFrames);
    std::printf("  frame: raw GL %.0f us (%.0f frames/s), Orvane %.0f us (%.0f frames/s)\n", Median(wall[kRaw]) * 1e6,
                1 / Median(wall[kRaw]), Median(wall[kOrvane]) * 1e6, 1 / Median(wall[kOrvane]));
    std::printf("  ratio Orvane / raw (mean of both raw blocks): wall %s, CPU %s (target <= 1.00: %s)\n",
                Spread(ratio).c_str(), Spread(ratioCpu).c_str(), orvbench::Met(Median(ratio), 1.00));
    std::printf("  raw / raw (the same work twice): wall %s, CPU %s\n", Spread(null).c_str(), Spread(nullCpu).c_str());
}

// [SECTION] Same picture

// Draws one frame each way and compares them.
bool CompareFrames(bool high) {
    Demo& d = *g_demo;
    d.SetDetail(high);
    d.OrvaneFrame();
    const std::vector<uint32_t> a = d.Pixels();
    d.BeginRaw();
    d.RawFrame();
    d.EndRaw();
    const std::vector<uint32_t> b = d.Pixels();
    size_t differ = 0, lit = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        lit += (a[i] & 0xFFFFFF) != 0;
        const int dr = std::abs(int(a[i] & 0xFF) - int(b[i] & 0xFF));
        const int dg = std::abs(int(a[i] >> 8 & 0xFF) - int(b[i] >> 8 & 0xFF));
        const int db = std::abs(int(a[i] >> 16 & 0xFF) - int(b[i] >> 16 & 0xFF));
        differ += std::max({dr, dg, db}) > 1;
    }
    std::printf("%s detail: %zu of %zu pixels lit, %zu differ\n", high ? "high" : "low ", lit, a.size(), differ);
    return lit > a.size() / 2 && differ == 0;
}

// [SECTION] Same work

// What the driver does for one frame of each side, counted by pipeline
// statistics queries: vertices shaded, primitives clipped (a quad the raw
// side hands over counts once, the two triangles the merged list makes of it
// twice), fragments shaded. The fragments must agree (the same pixels are
// filled, blended and depth tested); the vertices and primitives show how
// the draws differ.
struct Work {
    GLuint64 vertices = 0, primitives = 0, fragments = 0;
};
bool CountWork(bool high, Work out[2]) {
    auto genQueries = reinterpret_cast<PFNGLGENQUERIESPROC>(eglGetProcAddress("glGenQueries"));
    auto deleteQueries = reinterpret_cast<PFNGLDELETEQUERIESPROC>(eglGetProcAddress("glDeleteQueries"));
    auto beginQuery = reinterpret_cast<PFNGLBEGINQUERYPROC>(eglGetProcAddress("glBeginQuery"));
    auto endQuery = reinterpret_cast<PFNGLENDQUERYPROC>(eglGetProcAddress("glEndQuery"));
    auto result = reinterpret_cast<PFNGLGETQUERYOBJECTUI64VPROC>(eglGetProcAddress("glGetQueryObjectui64v"));
    Demo& d = *g_demo;
    d.view->SetCurrent(true);
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const bool have = genQueries && beginQuery && ext && std::strstr(ext, "GL_ARB_pipeline_statistics_query");
    d.view->SetCurrent(false);
    if (!have) return false;
    d.SetDetail(high);
    static const GLenum targets[3] = {GL_VERTEX_SHADER_INVOCATIONS_ARB, GL_CLIPPING_INPUT_PRIMITIVES_ARB,
                                      GL_FRAGMENT_SHADER_INVOCATIONS_ARB};
    for (int side = 0; side < 2; ++side) {
        GLuint q[3];
        d.view->SetCurrent(true);
        genQueries(3, q);
        // One query of each kind at a time: they nest across kinds.
        for (int k = 0; k < 3; ++k) beginQuery(targets[k], q[k]);
        if (side == 0) {
            d.view->SetCurrent(false);
            d.OrvaneFrame();
            d.view->SetCurrent(true);
        } else {
            d.RawFrame();
        }
        for (int k = 0; k < 3; ++k) endQuery(targets[k]);
        GLuint64 v[3];
        for (int k = 0; k < 3; ++k) result(q[k], GL_QUERY_RESULT, &v[k]);
        deleteQueries(3, q);
        d.view->SetCurrent(false);
        out[side] = {v[0], v[1], v[2]};
    }
    return true;
}

void ReportWork() {
    for (bool high : {true, false}) {
        Work w[2];
        if (!CountWork(high, w)) {
            std::printf("pipeline statistics: not available\n");
            return;
        }
        std::printf("%s detail, per frame: vertices shaded %llu Orvane / %llu raw, primitives %llu / %llu, "
                    "fragments %llu / %llu%s\n",
                    high ? "high" : "low ", (unsigned long long)w[0].vertices, (unsigned long long)w[1].vertices,
                    (unsigned long long)w[0].primitives, (unsigned long long)w[1].primitives,
                    (unsigned long long)w[0].fragments, (unsigned long long)w[1].fragments,
                    w[0].fragments == w[1].fragments ? "" : " (the fragments differ)");
    }
}

// [SECTION] Start-up

std::string ProgramPath() {
#ifdef ORVANE_BINARY_DIR
    return std::string(ORVANE_BINARY_DIR) + "/demo/orvane-bounce";
#else
    return "demo/orvane-bounce";
#endif
}

// Starts the program with --first-frame-exit in the given environment and
// answers the seconds from the spawn to the end of its first frame; -1 when
// it printed no such line.
double StartToFirstFrame(const std::vector<std::string>& env) {
    int out[2];
    if (pipe(out) != 0) return -1;
    std::string path = ProgramPath(), flag = "--first-frame-exit";
    char* argv[] = {path.data(), flag.data(), nullptr};
    std::vector<std::string> envStore = env;
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const int64_t start = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return -1;
    }
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(out[0]);
    waitpid(pid, nullptr, 0);
    const size_t line = text.find("first-frame ");
    const size_t at = line == std::string::npos ? line : text.find("monotonic ", line);
    if (at == std::string::npos) return -1;
    const int64_t end = std::strtoll(text.c_str() + at + 10, nullptr, 10);
    return double(end - start) * 1e-9;
}

std::vector<std::string> Environment(bool headless, const std::string& display) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "ORVANE_HEADLESS=", 16) != 0 && std::strncmp(*e, "DISPLAY=", 8) != 0) env.push_back(*e);
    if (headless) env.push_back("ORVANE_HEADLESS=1");
    else env.push_back("DISPLAY=" + display);
    return env;
}

// An Xvfb of our own when no display is set; the display name, empty when
// none could be started. Stopped by StopXvfb.
pid_t g_xvfb = 0;
std::string StartXvfb() {
    for (int n = 140; n < 160; ++n) {
        if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0) continue;
        std::string prog = "Xvfb", disp = ":" + std::to_string(n), screen = "-screen", geom = "0", size = "1280x1024x24",
                    nolisten = "-nolisten", tcp = "tcp";
        char* argv[] = {prog.data(), disp.data(), screen.data(), geom.data(), size.data(), nolisten.data(), tcp.data(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&g_xvfb, "Xvfb", &fa, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) return "";
        // Ready once its socket exists.
        const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
        for (int i = 0; i < 100; ++i) {
            if (access(sock.c_str(), F_OK) == 0) return disp;
            if (waitpid(g_xvfb, nullptr, WNOHANG) == g_xvfb) break;
            usleep(50000);
        }
        kill(g_xvfb, SIGTERM);
        waitpid(g_xvfb, nullptr, 0);
        g_xvfb = 0;
    }
    return "";
}
void StopXvfb() {
    if (!g_xvfb) return;
    kill(g_xvfb, SIGTERM);
    waitpid(g_xvfb, nullptr, 0);
    g_xvfb = 0;
}

void StartUp() {
    constexpr int kRuns = 7;
    std::vector<double> headless, window;
    for (int i = 0; i < kRuns; ++i) headless.push_back(StartToFirstFrame(Environment(true, "")));
    const char* d = std::getenv("DISPLAY");
    std::string display = d && *d ? d : StartXvfb();
    if (!display.empty())
        for (int i = 0; i < kRuns; ++i) window.push_back(StartToFirstFrame(Environment(false, display)));
    StopXvfb();
    auto report = [](const char* what, const std::vector<double>& v) {
        if (v.empty() || *std::min_element(v.begin(), v.end()) < 0) {
            std::printf("start to first frame, %s: not measured (the program printed no first frame)\n", what);
            return;
        }
        std::printf("start to first frame, %s: median %.1f ms, fastest %.1f ms (%zu runs)\n", what, Median(v) * 1e3,
                    *std::min_element(v.begin(), v.end()) * 1e3, v.size());
    };
    report("headless", headless);
    if (display.empty()) std::printf("start to first frame, window: not measured (no X server)\n");
    else report(("window on " + display).c_str(), window);
}

} // namespace

int main(int argc, char** argv) {
    // Keep the driver's per-frame memory in the process (see DESIGN.md).
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);

    setenv("ORVANE_HEADLESS", "1", 1);
    fw::App().Initialize();
    int status = 0;
    {
        Demo demo;
        g_demo = &demo;
        if (!demo.view->Active()) {
            std::printf("demo: the headless view did not connect, no figures\n");
            return 1;
        }
        std::printf("The demonstration's form at %d x %d, headless (llvmpipe)\n", demo.view->ClientWidth(),
                    demo.view->ClientHeight());
        for (bool high : {true, false})
            if (!CompareFrames(high)) {
                std::printf("demo: the raw GL frame does not draw the same picture; no ratio\n");
                status = 1;
            }
        if (status == 0) ReportWork();
        if (status == 0) {
            benchmark::Initialize(&argc, argv);
            for (int i = 1; i < argc; ++i)
                if (std::strncmp(argv[i], "--rounds=", 9) == 0) g_rounds = std::max(1, std::atoi(argv[i] + 9));
            benchmark::RunSpecifiedBenchmarks();
            std::printf("\n");
            InterleavedRatio(true);
            InterleavedRatio(false);
        }
        g_demo = nullptr;
    }
    StartUp();
    fw::App().Shutdown();
    return status;
}
