// Figures of the ready-made shapes, in one run:
//  1. Building: Init (points with normals and texture coordinates, point
//     flags, primitive arrays) of a 512 x 256 smGlobal sphere, a smRegular
//     sphere of 256 stacks, a closed 256 x 64 cylinder and a box of detail
//     100 on every axis, each against a plain generator below that fills the
//     same arrays (positions, normals, texture coordinates, flag bytes, one
//     index list per primitive) with the same trigonometry and no
//     bookkeeping. <= 1.5 wanted.
//  2. Drawing: a 32 x 16 sphere drawn 1,000 times per frame (a grid of small
//     copies) on a headless 486 x 476 view, against gluSphere(32, 16)
//     compiled into a display list and called 1,000 times at the same
//     places. <= 1.0 is the goal; the cached sphere (its own display list)
//     is shown beside it.
// Google Benchmark gives each case alone; the ratios come from interleaved
// rounds (the order rotating from round to round) whose medians hold up
// against the load of the machine drifting during the run.
#include <benchmark/benchmark.h>

#include "BenchUtil.h"

#include <GL/gl.h>
#include <GL/glu.h> // gluSphere(), the drawing baseline
#include <malloc.h> // mallopt()
#include <time.h>   // clock_gettime()

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "OrvShape.h"
#include "support/SceneFixture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

using orvbench::Median;
using orvbench::Seconds;

// =============================================================================
// [SECTION] Plain generators
// =============================================================================
//
// What a shape's build amounts to, written straight into plain arrays: the
// same points, flags and index lists, the same sines and cosines (one per
// ring where the shape takes one per ring), freshly allocated every time as
// the build allocates them.

struct PlainMesh {
    std::vector<TOrvMathVector> v, n, t;
    std::vector<uint8_t> f;
    std::vector<std::vector<int32_t>> prims;

    explicit PlainMesh(size_t points) : v(points), n(points), t(points), f(points) {}
    void Put(size_t i, const TOrvMathVector& p, const TOrvMathVector& nn, double s, double tt, uint8_t fl) {
        v[i] = p;
        n[i] = nn;
        t[i] = {s, tt, 0};
        f[i] = fl;
    }
    std::vector<int32_t>& Prim(size_t size) {
        prims.emplace_back();
        prims.back().reserve(size);
        return prims.back();
    }
};

PlainMesh PlainGlobalSphere(int32_t Sl, int32_t St, double R) {
    const int32_t K = St + 1;
    PlainMesh m(size_t(Sl + 1) * K);
    std::vector<double> sp(K), cp(K);
    for (int32_t j = 0; j <= St; ++j) sp[j] = std::sin(j * kPi / St), cp[j] = std::cos(j * kPi / St);
    size_t i = 0;
    for (int32_t c = 0; c <= Sl; ++c) {
        const double th = (c + 1) * (2 * kPi) / Sl, s = std::sin(th), co = std::cos(th);
        for (int32_t j = 0; j <= St; ++j, ++i) {
            const TOrvMathVector nn{s * sp[j], co * sp[j], cp[j]};
            m.Put(i, {R * nn.X, R * nn.Y, R * nn.Z}, nn, 1 - double(c) / Sl, 1 - double(j) / St,
                  (c == 0 || c == Sl || j == 0 || j == St) ? 3 : 0);
        }
    }
    std::vector<int32_t>& tri = m.Prim(6 * size_t(Sl));
    for (int32_t c = 0; c < Sl; ++c) {
        tri.insert(tri.end(), {c * K + 1, c * K, (c + 1) * K + 1});
        tri.insert(tri.end(), {(c + 1) * K + St, c * K + St - 1, (c + 1) * K + St - 1});
    }
    for (int32_t c = 0; c < Sl; ++c) {
        std::vector<int32_t>& s = m.Prim(2 * size_t(St - 1));
        for (int32_t j = 1; j < St; ++j) s.insert(s.end(), {c * K + j, (c + 1) * K + j});
    }
    return m;
}

PlainMesh PlainRegularSphere(int32_t St, double R) {
    const int32_t h = St / 2, U = 2 * h * h + 3 * h + 4;
    auto B = [](int32_t s) { return s == 0 ? 0 : 2 * s * s - s + 3; };
    PlainMesh m(2 * size_t(U));
    const double dphi = (kPi / 2) / (St / 2.0), delta = St % 2 ? kPi / (4.0 * std::max(1, h)) : 0.0;
    size_t i = 0;
    for (int half = 0; half < 2; ++half)
        for (int32_t s = 0; s <= h; ++s) {
            const int32_t t = std::max(s, 1), o = s == 0 ? 3 : 4 * s;
            const double sp = std::sin(s * dphi), cp = std::cos(s * dphi), z = half == 0 ? cp : -cp;
            for (int32_t p = 0; p <= o; ++p, ++i) {
                const double th = half == 0 ? (4 * t - p) * (2 * kPi) / (4 * t) : p * (2 * kPi) / o + delta;
                const TOrvMathVector nn{std::cos(th) * sp, std::sin(th) * sp, z};
                const double u = half == 0 ? 1 - double(p) / o : double(p) / o;
                const double w = half == 0 ? 1 - double(s) / St : double(s) / St;
                m.Put(i, {R * nn.X, R * nn.Y, R * nn.Z}, nn, u, w, (s == 0 || p == 0 || s == h || p == 4 * s) ? 3 : 0);
            }
        }
    for (int32_t H0 : {0, U}) {
        std::vector<int32_t>& cap = m.Prim(12);
        for (int32_t k = 0; k < 4; ++k) cap.insert(cap.end(), {H0 + k + 4, H0 + k, H0 + k + 5});
        for (int32_t r = 1; r < h; ++r)
            for (int32_t q = 0; q < 4; ++q) {
                std::vector<int32_t>& s = m.Prim(2 * size_t(r) + 3);
                const int32_t outer = H0 + B(r + 1) + q * (r + 1), inner = H0 + B(r) + q * r;
                for (int32_t k = 0; k <= r; ++k) s.insert(s.end(), {outer + k, inner + k});
                s.push_back(outer + r + 1);
            }
    }
    if (St % 2) {
        std::vector<int32_t>& s = m.Prim(2 * size_t(4 * h + 1));
        for (int32_t c = 0; c <= 4 * h; ++c) s.insert(s.end(), {U + B(h) + 4 * h - c, B(h) + c});
    }
    return m;
}

PlainMesh PlainClosedCylinder(int32_t Sl, int32_t St, double base, double top, double height) {
    const int32_t K = St + 1;
    PlainMesh m(size_t(K) * (Sl + 1) * 3);
    const double L = std::sqrt(height * height + (base - top) * (base - top));
    size_t i = 0;
    for (int32_t q = 1; q <= Sl + 1; ++q) {
        const double th = q * (2 * kPi) / Sl, s = std::sin(th), c = std::cos(th);
        for (int32_t r = 0; r <= St; ++r, ++i) {
            const double fr = double(r) / St, rho = top + (base - top) * fr;
            m.Put(i, {s * rho, c * rho, (1 - fr) * height}, {s * height / L, c * height / L, (base - top) / L},
                  1 - double(q) / Sl, 1 - fr, uint8_t((q == 1 || q == Sl + 1 ? 3 : 0) | (r == 0 || r == St ? 2 : 0)));
        }
    }
    for (int cap = 0; cap < 2; ++cap) {
        const double Rc = cap == 0 ? base : top, z = cap == 0 ? 0 : height, nz = cap == 0 ? -1 : 1;
        for (int32_t q = 2; q <= Sl + 2; ++q) {
            const double th = q * (2 * kPi) / Sl, s = std::sin(th), c = std::cos(th);
            for (int32_t r = 0; r <= St; ++r, ++i) {
                const double fr = double(r) / St;
                m.Put(i, {s * Rc * r / St, c * Rc * r / St, z}, {0, 0, nz}, (s * fr + 1) / 2, (c * fr + 1) / 2,
                      uint8_t((q == 2 || q == Sl + 2 || r == 0 ? 3 : 0) | (r == St ? 2 : 0)));
            }
        }
    }
    auto strip = [&](int32_t a, int32_t b) {
        std::vector<int32_t>& s = m.Prim(2 * size_t(K));
        for (int32_t k = 0; k <= St; ++k) s.insert(s.end(), {a * K + k, b * K + k});
    };
    for (int32_t a = 0; a < Sl; ++a) strip(a, a + 1);                           // side
    for (int32_t b = Sl + 1; b < 2 * Sl + 1; ++b) strip(b + 1, b);              // base cap
    for (int32_t b = 2 * (Sl + 1); b < 2 * (Sl + 1) + Sl; ++b) strip(b, b + 1); // top cap
    return m;
}

PlainMesh PlainBox(int32_t d, double W, double H, double D) {
    const size_t face = size_t(d + 1) * (d + 1);
    PlainMesh m(6 * face);
    // front, left, back, right, top, bottom: origin, steps along r and p, normal
    const TOrvMathVector o[6] = {{-W / 2, 0, D}, {-W / 2, 0, 0}, {-W / 2, 0, 0},
                                 {W / 2, 0, 0},  {-W / 2, H, 0}, {-W / 2, 0, 0}};
    const TOrvMathVector sr[6] = {{W / d, 0, 0}, {0, 0, D / d}, {W / d, 0, 0},
                                  {0, 0, D / d}, {W / d, 0, 0}, {W / d, 0, 0}};
    const TOrvMathVector sp[6] = {{0, H / d, 0}, {0, H / d, 0}, {0, H / d, 0},
                                  {0, H / d, 0}, {0, 0, D / d}, {0, 0, D / d}};
    const TOrvMathVector nn[6] = {{0, 0, 1}, {-1, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    const bool forward[6] = {false, false, true, true, true, false};
    size_t i = 0;
    for (int f = 0; f < 6; ++f)
        for (int32_t r = 0; r <= d; ++r)
            for (int32_t p = 0; p <= d; ++p, ++i)
                m.Put(i,
                      {o[f].X + r * sr[f].X + p * sp[f].X, o[f].Y + r * sr[f].Y + p * sp[f].Y,
                       o[f].Z + r * sr[f].Z + p * sp[f].Z},
                      nn[f], double(r) / d, double(p) / d, (r == 0 || p == 0 || r == d || p == d) ? 2 : 0);
    for (int f = 0; f < 6; ++f)
        for (int32_t s = 0; s < d; ++s) {
            std::vector<int32_t>& st = m.Prim(2 * size_t(d + 1));
            for (int32_t c = 0; c <= d; ++c) {
                const int32_t q = int32_t(f * face) + c * (d + 1) + s;
                if (forward[f])
                    st.insert(st.end(), {q, q + 1});
                else
                    st.insert(st.end(), {q + 1, q});
            }
        }
    return m;
}

// =============================================================================
// [SECTION] Building
// =============================================================================

struct BuildCase {
    const char* name;
    std::function<std::unique_ptr<TOrvPrimitiveObj>()> make;
    std::function<size_t()> plain; // builds the plain mesh, answers its point count
};

std::vector<BuildCase> BuildCases() {
    return {
        {"sphere smGlobal 512 x 256",
         [] {
             auto s = std::make_unique<TOrvSphere>(nullptr);
             s->SetSlices(512);
             s->SetStacks(256);
             return std::unique_ptr<TOrvPrimitiveObj>(std::move(s));
         },
         [] { return PlainGlobalSphere(512, 256, 1).v.size(); }},
        {"sphere smRegular 256 stacks",
         [] {
             auto s = std::make_unique<TOrvSphere>(nullptr);
             s->SetMode(smRegular);
             s->SetStacks(256);
             return std::unique_ptr<TOrvPrimitiveObj>(std::move(s));
         },
         [] { return PlainRegularSphere(256, 1).v.size(); }},
        {"closed cylinder 256 x 64",
         [] {
             auto c = std::make_unique<TOrvCylinder>(nullptr);
             c->SetSlices(256);
             c->SetStacks(64);
             c->SetClosed(true);
             return std::unique_ptr<TOrvPrimitiveObj>(std::move(c));
         },
         [] { return PlainClosedCylinder(256, 64, 1, 1, 1).v.size(); }},
        {"box detail 100",
         [] {
             auto b = std::make_unique<TOrvBox>(nullptr);
             for (int axis = 0; axis < 3; ++axis) b->SetDetail(axis, 100);
             return std::unique_ptr<TOrvPrimitiveObj>(std::move(b));
         },
         [] { return PlainBox(100, 1, 1, 1).v.size(); }},
    };
}

void BM_Build(benchmark::State& state) {
    const BuildCase c = BuildCases()[state.range(0)];
    auto obj = c.make();
    for (auto _ : state) {
        obj->Init();
        benchmark::DoNotOptimize(obj->Points()->Vertices());
    }
    state.SetLabel(c.name);
}

void BM_Plain(benchmark::State& state) {
    const BuildCase c = BuildCases()[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(c.plain());
    state.SetLabel(c.name);
}

BENCHMARK(BM_Build)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BuildRatios() {
    constexpr int kRounds = 15;
    std::printf("\nBuilding, medians of %d interleaved rounds (Init / plain generator, <= 1.5 wanted; the shape's\n"
                "own part is Init without the primitive object's texture-coordinate pass, CalcTexture):\n",
                kRounds);
    for (const BuildCase& c : BuildCases()) {
        auto obj = c.make();
        obj->Init(); // first allocation outside the timing, for both
        const size_t points = c.plain();
        std::vector<double> init, tex, plain, ratio, own;
        for (int r = 0; r < kRounds; ++r) {
            double ti = 0, tt = 0, tp = 0;
            for (int k = 0; k < 2; ++k) {
                if ((r + k) % 2 == 0) {
                    const double t0 = Seconds();
                    obj->Init();
                    const double t1 = Seconds();
                    obj->CalcTexture(); // the same pass again, timed alone
                    ti = t1 - t0;
                    tt = Seconds() - t1;
                } else {
                    const double t0 = Seconds();
                    benchmark::DoNotOptimize(c.plain());
                    tp = Seconds() - t0;
                }
            }
            init.push_back(ti);
            tex.push_back(tt);
            plain.push_back(tp);
            ratio.push_back(ti / tp);
            own.push_back((ti - tt) / tp);
        }
        std::printf("  %-27s %6zu points %4d arrays: Init %5.2f ms (texture pass %4.2f), plain %5.2f ms; "
                    "ratio %.3f (target <= 1.5: %s), own part %.3f\n",
                    c.name, points, obj->GetPrimitiveCount(), Median(init) * 1e3, Median(tex) * 1e3,
                    Median(plain) * 1e3, Median(ratio), orvbench::Met(Median(ratio), 1.5), Median(own));
        if (size_t(obj->Points()->Count()) != points)
            std::printf("  %s: the plain generator made %zu points, the shape %d\n", c.name, points,
                        obj->Points()->Count());
    }
}

// =============================================================================
// [SECTION] Drawing
// =============================================================================

constexpr int kWidth = 486, kHeight = 476;
constexpr int kCopies = 1000; // spheres per frame: a 40 x 25 grid
constexpr double kRadius = 0.02;

struct DrawScene {
    orvtest::SceneFixture view{kWidth, kHeight};
    TOrvSphere sphere{nullptr};
    TOrvSphere cached{nullptr};
    GLuint gluList = 0;

    DrawScene() {
        for (TOrvSphere* s : {&sphere, &cached}) {
            s->SetSlices(32);
            s->SetStacks(16);
            s->SetRadius(kRadius);
        }
        cached.SetCached(true);
        view.Camera()->Transformation()->Translation()->SetZ(-2.5f);
    }
    // Frees the GLU list in a last frame (the view's context is current only
    // while it renders).
    void Release() {
        if (!gluList || !view.Active()) return;
        view.View()->OnRender = [this](TOrvView*) { glDeleteLists(gluList, 1); };
        view.View()->RenderScene();
        view.View()->OnRender = nullptr;
        gluList = 0;
    }

    // Light and material as the demonstration's ball has them, the same for
    // both ways of drawing.
    static void Lighting() {
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_DEPTH_TEST);
    }
    template <class Draw>
    static void Grid(Draw draw) {
        for (int i = 0; i < kCopies; ++i) {
            glPushMatrix();
            glTranslatef(-0.78f + 1.56f * float(i % 40) / 39, -0.6f + 1.2f * float(i / 40) / 24, 0);
            draw();
            glPopMatrix();
        }
    }
    void Orvane(TOrvView* v, TOrvSphere& s) {
        Lighting();
        Grid([&] { s.Render(v); });
    }
    void Glu() {
        Lighting();
        if (!gluList) {
            gluList = glGenLists(1);
            GLUquadric* q = gluNewQuadric();
            gluQuadricNormals(q, GLU_SMOOTH);
            glNewList(gluList, GL_COMPILE);
            gluSphere(q, kRadius, 32, 16);
            glEndList();
            gluDeleteQuadric(q);
        }
        Grid([&] { glCallList(gluList); });
    }
    void Case(int k, TOrvView* v) {
        if (k == 0)
            Glu();
        else
            Orvane(v, k == 1 ? sphere : cached);
    }
};

DrawScene* g_draw = nullptr;

void RunFrames(benchmark::State& state, int k) {
    if (!g_draw || !g_draw->view.Active()) {
        state.SkipWithError("the headless view did not connect");
        return;
    }
    TOrvView* view = g_draw->view.View();
    view->OnRender = [k](TOrvView* v) { g_draw->Case(k, v); };
    view->RenderScene(); // builds, compiles
    for (auto _ : state) view->RenderScene();
    view->OnRender = nullptr;
}

void BM_DrawGluList(benchmark::State& state) { RunFrames(state, 0); }
void BM_DrawSphere(benchmark::State& state) { RunFrames(state, 1); }
void BM_DrawCachedSphere(benchmark::State& state) { RunFrames(state, 2); }

BENCHMARK(BM_DrawGluList)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawSphere)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawCachedSphere)->UseRealTime()->Unit(benchmark::kMillisecond);

void DrawRatios() {
    constexpr int kRounds = 15, kFrames = 4;
    TOrvView* view = g_draw->view.View();
    std::vector<double> t[3], plain, cached;
    for (int r = 0; r < kRounds; ++r) {
        double b[3] = {};
        for (int j = 0; j < 3; ++j) {
            const int k = (r + j) % 3;
            view->OnRender = [k](TOrvView* v) { g_draw->Case(k, v); };
            view->RenderScene(); // settles the switch outside the timing
            const double t0 = Seconds();
            for (int f = 0; f < kFrames; ++f) view->RenderScene();
            b[k] = (Seconds() - t0) / kFrames;
            t[k].push_back(b[k]);
        }
        plain.push_back(b[1] / b[0]);
        cached.push_back(b[2] / b[0]);
    }
    view->OnRender = nullptr;
    std::printf("\nDrawing %d spheres of 32 x 16 per frame, %d x %d headless view, median of %d interleaved rounds:\n",
                kCopies, kWidth, kHeight, kRounds);
    std::printf("  gluSphere in a display list %.2f ms, TOrvSphere %.2f ms, cached TOrvSphere %.2f ms per frame\n",
                Median(t[0]) * 1e3, Median(t[1]) * 1e3, Median(t[2]) * 1e3);
    std::printf("  ratio TOrvSphere / GLU list: %.3f (target <= 1.0: %s); cached TOrvSphere / GLU list: %.3f\n",
                Median(plain), orvbench::Met(Median(plain), 1.0), Median(cached));
}

} // namespace

int main(int argc, char** argv) {
    // Keep the driver's per-frame memory in the process (DESIGN.md): without
    // this the ratio measures page faults of the allocator.
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);

    DrawScene scene;
    g_draw = &scene;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    BuildRatios();
    if (scene.view.Active())
        DrawRatios();
    else
        std::printf("shapes: the headless view did not connect, no drawing figures\n");
    scene.Release();
    g_draw = nullptr;
    return 0;
}
