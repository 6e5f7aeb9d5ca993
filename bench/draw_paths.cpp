// Ways of drawing the same meshes, on one context in one process, against the
// seed's layout (double client arrays, one glDrawElements per primitive
// array), headless at 486 x 476 on llvmpipe.
//
// The seed-layout scenes are the ones a user of the library's shapes has:
// latitude/longitude spheres (smGlobal) in the library's point order and with
// its primitive arrays (one GL_TRIANGLES array of the two polar caps, then one
// GL_QUAD_STRIP per column), positions and normals as double arrays, one
// material (colour material, every sphere the same colour), no rotation:
//   S1    100 lit 32 x 16 spheres, radius 0.12, on a 10 x 10 grid 0.3 apart,
//         and S1x10, 1,000 of them (ten such grids 0.3 behind one another)
//         for the growth of the cost (10x the work)
//   S3    one 512 x 256 sphere
// The octahedral scenes follow as a second row (the demonstration's sphere,
// smRegular, 58 arrays of triangle strips, each sphere with its own colour
// and rotation):
//   S2    100 lit 32 x 16 octahedral spheres, and S2x10, 1,000 of them
// Raw variants draw the spheres' own built arrays with plain GL calls; the
// Orvane rows draw the same TOrvSphere objects through Render, on the
// per-array path and on the default path, plain and cached. Every variant's
// picture is compared with the baseline's first (largest difference of a
// channel, pixels that differ by more than one level).
// Then the switch-over of the default path: spheres of one layout with ever
// longer strips (the same number of triangles in all), every array merged
// against every array drawn on its own.
// Frames run in alternating blocks (the order rotating from round to round,
// backwards every other round; --rounds=N, 15 by default), each block ending
// with glFinish; the table gives the median frame time with the fastest and
// slowest block, and the median ratio to the baseline of the same round with
// its min and max. The
// baseline runs twice in every round: the second row's ratio is the noise of
// the method in that run. Below each table: vertices shaded, primitives and
// fragments of one frame of every variant (pipeline statistics); --count=NAME
// draws only the variant whose name starts so, for counting instructions.
#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "OrvPrimitiveObj.h"
#include "OrvShape.h"
#include "support/SceneFixture.h"

namespace {

using orvbench::Median;
using orvbench::Seconds;

constexpr int kWidth = 486;
constexpr int kHeight = 476;

// Entry points past OpenGL 1.1, from the driver.
PFNGLGENBUFFERSPROC pGenBuffers;
PFNGLBINDBUFFERPROC pBindBuffer;
PFNGLBUFFERDATAPROC pBufferData;
PFNGLDELETEBUFFERSPROC pDeleteBuffers;
PFNGLDRAWRANGEELEMENTSPROC pDrawRangeElements;
PFNGLLOCKARRAYSEXTPROC pLockArrays;
PFNGLUNLOCKARRAYSEXTPROC pUnlockArrays;
template <class F>
void Load(F& f, const char* name) {
    f = reinterpret_cast<F>(eglGetProcAddress(name));
}

// =============================================================================
// [SECTION] The meshes in the forms the raw variants draw
// =============================================================================

// One sphere's built arrays copied into every layout a variant needs.
struct Mesh {
    const TOrvPrimitiveObj* obj = nullptr;
    double x = 0, y = 0, z = 0;
    float color[4] = {1, 1, 1, 1};
    std::vector<float> fv, fn, interleaved; // float positions, normals; N3F_V3F
    std::vector<const TOrvPrimitiveArray*> arrays;
    std::vector<std::vector<uint16_t>> idx16;
    std::vector<uint32_t> lo, hi;           // index range per array
    std::vector<uint32_t> tris, trisOther;  // one triangle list: the driver's split, the other diagonal
    GLuint list = 0, vbo[2] = {0, 0};
    std::vector<GLuint> ibo;
    int32_t points = 0;

    void Make(const TOrvPrimitiveObj* o) {
        obj = o;
        const TOrvPrimitivePoints& p = *o->Points();
        points = p.Size();
        for (int32_t i = 0; i < points; ++i) {
            const TOrvMathVector v = p.Vertices()[i], n = p.Normals()[i];
            for (double c : {v.X, v.Y, v.Z}) fv.push_back(float(c));
            for (double c : {n.X, n.Y, n.Z}) fn.push_back(float(c));
            for (double c : {n.X, n.Y, n.Z, v.X, v.Y, v.Z}) interleaved.push_back(float(c));
        }
        for (int32_t i = 0; i < o->GetPrimitiveCount(); ++i) {
            const TOrvPrimitiveArray* a = o->GetPrimitive(i);
            if (!a->Enabled() || a->Count() == 0) continue;
            arrays.push_back(a);
            const int32_t* v = a->Indices();
            idx16.emplace_back(v, v + a->Count());
            lo.push_back(uint32_t(*std::min_element(v, v + a->Count())));
            hi.push_back(uint32_t(*std::max_element(v, v + a->Count())));
            Triangles(a->Type(), v, a->Count(), tris, false);
            Triangles(a->Type(), v, a->Count(), trisOther, true);
        }
    }
    // The triangles of one primitive, each ending with its flat-shading
    // vertex; Other: quads split along the other diagonal.
    static void Triangles(int32_t mode, const int32_t* v, int32_t n, std::vector<uint32_t>& out, bool other) {
        auto t = [&](int32_t a, int32_t b, int32_t c) {
            for (int32_t k : {a, b, c}) out.push_back(uint32_t(v[k]));
        };
        switch (mode) {
        case GL_TRIANGLES:
            for (int32_t b = 0; b + 2 < n; b += 3) t(b, b + 1, b + 2);
            break;
        case GL_TRIANGLE_STRIP:
            for (int32_t k = 0; k + 2 < n; ++k) k % 2 ? t(k + 1, k, k + 2) : t(k, k + 1, k + 2);
            break;
        case GL_TRIANGLE_FAN:
            for (int32_t k = 1; k + 1 < n; ++k) t(0, k, k + 1);
            break;
        case GL_QUAD_STRIP:
            for (int32_t b = 0; b + 3 < n; b += 2) {
                if (other) t(b, b + 1, b + 2), t(b + 1, b + 3, b + 2);
                else t(b, b + 1, b + 3), t(b + 2, b, b + 3);
            }
            break;
        default: // the spheres have no other modes
            break;
        }
    }
    void MakeGL() {
        // The client arrays are read while the list is compiled.
        list = glGenLists(1);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glNewList(list, GL_COMPILE);
        PointersDouble();
        DrawPerArray();
        glEndList();
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        pGenBuffers(2, vbo);
        pBindBuffer(GL_ARRAY_BUFFER, vbo[0]);
        pBufferData(GL_ARRAY_BUFFER, GLsizeiptr(fv.size() * 4), fv.data(), GL_STATIC_DRAW);
        pBindBuffer(GL_ARRAY_BUFFER, vbo[1]);
        pBufferData(GL_ARRAY_BUFFER, GLsizeiptr(fn.size() * 4), fn.data(), GL_STATIC_DRAW);
        pBindBuffer(GL_ARRAY_BUFFER, 0);
        ibo.resize(arrays.size());
        pGenBuffers(GLsizei(ibo.size()), ibo.data());
        for (size_t i = 0; i < arrays.size(); ++i) {
            pBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo[i]);
            pBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(arrays[i]->Count() * 4), arrays[i]->Indices(),
                        GL_STATIC_DRAW);
        }
        pBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    void FreeGL() {
        if (list) glDeleteLists(list, 1);
        if (vbo[0]) pDeleteBuffers(2, vbo);
        if (!ibo.empty()) pDeleteBuffers(GLsizei(ibo.size()), ibo.data());
    }
    void PointersDouble() const {
        glVertexPointer(3, GL_DOUBLE, 0, obj->Points()->Vertices());
        glNormalPointer(GL_DOUBLE, 0, obj->Points()->Normals());
    }
    void DrawPerArray() const {
        for (const TOrvPrimitiveArray* a : arrays)
            glDrawElements(GLenum(a->Type()), a->Count(), GL_UNSIGNED_INT, a->Indices());
    }
};

// =============================================================================
// [SECTION] Scenes and variants
// =============================================================================

struct Scene {
    std::string name;
    std::vector<TOrvSphere*> spheres;
    std::vector<std::unique_ptr<Mesh>> meshes;
};

// Spheres of the given layout on an n x n grid in front of the camera; Seed:
// the seed-layout grid (radius 0.12, 0.3 apart, one colour, no rotation).
Scene MakeScene(fw::Component* owner, std::string name, int n, TSphereMode mode, int32_t stacks, int32_t slices,
                bool seed = false) {
    Scene s;
    s.name = std::move(name);
    const int perSide = n;
    const double step = seed ? 0.3 : 1.5 / perSide, r = n == 1 ? 0.75 : seed ? 0.12 : 0.45 * step;
    for (int k = 0; k < n * n; ++k) {
        auto* o = new TOrvSphere(owner);
        o->SetMode(mode);
        o->SetStacks(stacks);
        if (mode == smGlobal) o->SetSlices(slices);
        o->SetRadius(r);
        const int i = k % perSide, j = (k / perSide) % perSide, layer = k / (perSide * perSide);
        const double half = step * perSide / 2;
        const double x = n == 1 ? 0 : -half + step * (i + 0.5), y = n == 1 ? 0 : -half + step * (j + 0.5);
        const double z = (seed && n > 1 ? -2.2 : 0) - 0.05 * layer;
        o->Transformation()->Translation()->SetValues(float(x), float(y), float(z));
        if (!seed) o->Transformation()->Rotation()->SetValues(float(20 + 7 * (k % 5)), float(11 * (k % 7)), 0);
        const uint32_t c = seed ? 0xC0C0C0
                                : 0x404040 + 0x3F * uint32_t(k % 3) + 0x3F00 * uint32_t(k % 4) + 0x3F0000 * uint32_t(k % 2);
        o->Color()->SetColor(c);
        o->Init();
        s.spheres.push_back(o);
        auto m = std::make_unique<Mesh>();
        m->Make(o);
        m->x = x, m->y = y, m->z = z;
        const TOrvColorParams p = o->Color()->GetParams();
        std::copy(p.begin(), p.end(), m->color);
        s.meshes.push_back(std::move(m));
    }
    return s;
}

struct Variant {
    std::string name;
    std::function<void(Scene&, TOrvView*)> draw;
    std::function<void(Scene&)> before; // set-up before the block (path, caching)
};

// The per-object frame of a raw variant: the object's matrix and colour,
// then Body; client arrays on around it.
void RawEach(Scene& s, const std::function<void(const Mesh&)>& body, bool arrays = true) {
    if (arrays) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
    }
    for (size_t k = 0; k < s.meshes.size(); ++k) {
        const Mesh& m = *s.meshes[k];
        glPushMatrix();
        s.spheres[k]->Transformation()->Execute();
        glColor4fv(m.color);
        body(m);
        glPopMatrix();
    }
    if (arrays) {
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
}

void SetPath(Scene& s, TOrvDrawPath path, bool cached) {
    for (TOrvSphere* o : s.spheres) {
        o->SetDrawPath(path);
        o->SetCached(cached);
    }
}

std::vector<Variant> Variants() {
    std::vector<Variant> v;
    auto raw = [&](std::string name, std::function<void(Scene&, TOrvView*)> f) {
        v.push_back({std::move(name), std::move(f), [](Scene& s) { SetPath(s, dpDefault, false); }});
    };
    raw("raw: double arrays, one glDrawElements per array (baseline)", [](Scene& s, TOrvView*) {
        RawEach(s, [](const Mesh& m) {
            m.PointersDouble();
            m.DrawPerArray();
        });
    });
    // The baseline once more: its ratio to the baseline is the noise of the
    // method in this run, the spread any other row has to be read against.
    raw("raw: the baseline again (the same work twice)", [](Scene& s, TOrvView*) {
        RawEach(s, [](const Mesh& m) {
            m.PointersDouble();
            m.DrawPerArray();
        });
    });
    raw("raw: one GL_TRIANGLES list per shape", [](Scene& s, TOrvView*) {
        RawEach(s, [](const Mesh& m) {
            m.PointersDouble();
            glDrawElements(GL_TRIANGLES, GLsizei(m.tris.size()), GL_UNSIGNED_INT, m.tris.data());
        });
    });
    raw("raw: one GL_TRIANGLES list, quads split on the other diagonal", [](Scene& s, TOrvView*) {
        RawEach(s, [](const Mesh& m) {
            m.PointersDouble();
            glDrawElements(GL_TRIANGLES, GLsizei(m.trisOther.size()), GL_UNSIGNED_INT, m.trisOther.data());
        });
    });
    raw("raw: display list of the baseline's draws", [](Scene& s, TOrvView*) {
        RawEach(
            s, [](const Mesh& m) { glCallList(m.list); }, false);
    });
    raw("raw: float arrays", [](Scene& s, TOrvView*) {
        RawEach(s, [](const Mesh& m) {
            glVertexPointer(3, GL_FLOAT, 0, m.fv.data());
            glNormalPointer(GL_FLOAT, 0, m.fn.data());
            m.DrawPerArray();
        });
    });
    raw("raw: buffer objects (float, static)", [](Scene& s, TOrvView*) {
        RawEach(s, [](const Mesh& m) {
            pBindBuffer(GL_ARRAY_BUFFER, m.vbo[0]);
            glVertexPointer(3, GL_FLOAT, 0, nullptr);
            pBindBuffer(GL_ARRAY_BUFFER, m.vbo[1]);
            glNormalPointer(GL_FLOAT, 0, nullptr);
            pBindBuffer(GL_ARRAY_BUFFER, 0);
            for (size_t i = 0; i < m.arrays.size(); ++i) {
                pBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo[i]);
                glDrawElements(GLenum(m.arrays[i]->Type()), m.arrays[i]->Count(), GL_UNSIGNED_INT, nullptr);
            }
            pBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        });
    });
    raw("raw: glDrawRangeElements", [](Scene& s, TOrvView*) {
        RawEach(s, [](const Mesh& m) {
            m.PointersDouble();
            for (size_t i = 0; i < m.arrays.size(); ++i)
                pDrawRangeElements(GLenum(m.arrays[i]->Type()), m.lo[i], m.hi[i], m.arrays[i]->Count(),
                                   GL_UNSIGNED_INT, m.arrays[i]->Indices());
        });
    });
    raw("raw: glLockArraysEXT", [](Scene& s, TOrvView*) {
        RawEach(s, [](const Mesh& m) {
            m.PointersDouble();
            pLockArrays(0, m.points);
            m.DrawPerArray();
            pUnlockArrays();
        });
    });
    raw("raw: interleaved arrays (GL_N3F_V3F)", [](Scene& s, TOrvView*) {
        RawEach(
            s,
            [](const Mesh& m) {
                glInterleavedArrays(GL_N3F_V3F, 0, m.interleaved.data());
                m.DrawPerArray();
            },
            false);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    });
    raw("raw: 16-bit indices (per array; none above 65,535 points)", [](Scene& s, TOrvView*) {
        RawEach(s, [](const Mesh& m) {
            if (m.points > 65536) return;
            m.PointersDouble();
            for (size_t i = 0; i < m.arrays.size(); ++i)
                glDrawElements(GLenum(m.arrays[i]->Type()), GLsizei(m.idx16[i].size()), GL_UNSIGNED_SHORT,
                               m.idx16[i].data());
        });
    });
    auto orvane = [&](std::string name, TOrvDrawPath path, bool cached) {
        v.push_back({std::move(name),
                     [](Scene& s, TOrvView* view) {
                         for (TOrvSphere* o : s.spheres) o->Render(view);
                     },
                     [path, cached](Scene& s) { SetPath(s, path, cached); }});
    };
    orvane("Orvane: per-array path", dpPerArray, false);
    orvane("Orvane: default path", dpDefault, false);
    orvane("Orvane: per-array path, Cached", dpPerArray, true);
    orvane("Orvane: default path, Cached", dpDefault, true);
    return v;
}

// =============================================================================
// [SECTION] Frames, pictures and rounds
// =============================================================================

struct Bench {
    orvtest::SceneFixture fixture{kWidth, kHeight};
    TOrvView* view() const { return fixture.View(); }

    // One frame: the same light for everything, then Draw.
    void Frame(const std::function<void(TOrvView*)>& draw, bool read) {
        auto scene = [&](TOrvView* v) {
            static const float pos[4] = {0.6f, 0.8f, 2.0f, 0.0f};
            glLightfv(GL_LIGHT0, GL_POSITION, pos);
            glEnable(GL_LIGHTING);
            glEnable(GL_LIGHT0);
            glEnable(GL_COLOR_MATERIAL);
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_CULL_FACE);
            draw(v);
        };
        if (read) {
            fixture.Render(scene);
        } else {
            view()->OnRender = scene;
            view()->RenderScene();
        }
    }
    std::vector<uint32_t> Picture(const std::function<void(TOrvView*)>& draw) {
        Frame(draw, false); // a cached object compiles here and replays below
        Frame(draw, true);
        std::vector<uint32_t> px;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) px.push_back(fixture.Pixel(x, y));
        return px;
    }
    double Block(const std::function<void(TOrvView*)>& draw, int frames) {
        const double t0 = Seconds();
        for (int i = 0; i < frames; ++i) Frame(draw, false);
        view()->SetCurrent(true);
        glFinish();
        view()->SetCurrent(false);
        return (Seconds() - t0) / frames;
    }
};

struct Diff {
    int max = 0;
    int pixels = 0; // differing by more than one level
    int lit = 0;
};
Diff Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    Diff d;
    for (size_t i = 0; i < a.size(); ++i) {
        int m = 0;
        for (int sh : {0, 8, 16}) m = std::max(m, std::abs(int((a[i] >> sh) & 255) - int((b[i] >> sh) & 255)));
        d.max = std::max(d.max, m);
        if (m > 1) ++d.pixels;
        if (a[i] & 0xE0E0E0) ++d.lit;
    }
    return d;
}

struct Stats {
    double median, lo, hi;
};
Stats Of(const std::vector<double>& v) {
    return {Median(v), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

// The rounds: every variant's block once per round, the order rotating and
// turning round every other round;
// answers the per-round frame times of each variant. Each block follows its
// variant's set-up and one untimed frame.
std::vector<std::vector<double>> Rounds(Bench& b, Scene& s, const std::vector<Variant>& vs, int rounds, int frames) {
    std::vector<std::vector<double>> t(vs.size());
    for (int r = 0; r < rounds + 1; ++r)
        for (size_t j = 0; j < vs.size(); ++j) {
            // Forwards in even rounds, backwards in odd ones: a variant follows
            // each of its two neighbours as often.
            const size_t n = vs.size(), k = (r % 2 ? n - 1 - j + size_t(r) : j + size_t(r)) % n;
            if (vs[k].before) vs[k].before(s);
            // One frame untimed: what the set-up leaves to the next frame (a
            // cached object's list compiled, a merged list made again, the
            // driver freeing what the previous variant left) is not the
            // variant's frame time.
            b.Block([&](TOrvView* v) { vs[k].draw(s, v); }, 1);
            const double dt = b.Block([&](TOrvView* v) { vs[k].draw(s, v); }, frames);
            if (r > 0) t[k].push_back(dt); // round 0 warms every variant up
        }
    return t;
}

// One frame's work in the driver, counted by pipeline statistics queries
// (GL_ARB_pipeline_statistics_query): vertices shaded, primitives clipped (a
// quad handed over counts once, the two triangles of its split twice),
// fragments shaded. Not known without the extension.
struct Work {
    bool known = false;
    GLuint64 vertices = 0, primitives = 0, fragments = 0;
};
Work CountWork(Bench& b, const std::function<void(TOrvView*)>& draw) {
    static const auto genQueries = reinterpret_cast<PFNGLGENQUERIESPROC>(eglGetProcAddress("glGenQueries"));
    static const auto deleteQueries = reinterpret_cast<PFNGLDELETEQUERIESPROC>(eglGetProcAddress("glDeleteQueries"));
    static const auto beginQuery = reinterpret_cast<PFNGLBEGINQUERYPROC>(eglGetProcAddress("glBeginQuery"));
    static const auto endQuery = reinterpret_cast<PFNGLENDQUERYPROC>(eglGetProcAddress("glEndQuery"));
    static const auto result =
        reinterpret_cast<PFNGLGETQUERYOBJECTUI64VPROC>(eglGetProcAddress("glGetQueryObjectui64v"));
    b.view()->SetCurrent(true);
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const bool have = genQueries && deleteQueries && beginQuery && endQuery && result && ext &&
                      std::strstr(ext, "GL_ARB_pipeline_statistics_query");
    b.view()->SetCurrent(false);
    Work w;
    if (!have) return w;
    b.Frame(draw, false); // what the set-up leaves (a list compiled or made again) is not the frame
    static const GLenum targets[3] = {GL_VERTEX_SHADER_INVOCATIONS_ARB, GL_CLIPPING_INPUT_PRIMITIVES_ARB,
                                      GL_FRAGMENT_SHADER_INVOCATIONS_ARB};
    GLuint q[3];
    // The queries span the drawing only, not the view's clear and swap.
    b.Frame(
        [&](TOrvView* v) {
            genQueries(3, q);
            for (int k = 0; k < 3; ++k) beginQuery(targets[k], q[k]);
            draw(v);
            for (int k = 0; k < 3; ++k) endQuery(targets[k]);
        },
        false);
    b.view()->SetCurrent(true);
    GLuint64 v[3];
    for (int k = 0; k < 3; ++k) result(q[k], GL_QUERY_RESULT, &v[k]);
    deleteQueries(3, q);
    b.view()->SetCurrent(false);
    w = {true, v[0], v[1], v[2]};
    return w;
}

// Frames of one variant only, for counting instructions:
//   LP_NUM_THREADS=0 valgrind --tool=callgrind --toggle-collect='*CountedFrames*'
//       bench_draw_paths --scene=S1 --count=VARIANT
// (VARIANT: the start of a variant's name). The first frames, outside, compile
// the driver's shaders; the counts inside are exact and repeat from run to run.
__attribute__((noinline)) void CountedFrames(Bench& b, const std::function<void(TOrvView*)>& draw, int frames) {
    for (int i = 0; i < frames; ++i) b.Frame(draw, false);
    b.view()->SetCurrent(true);
    glFinish();
    b.view()->SetCurrent(false);
}

// Prints the table; answers the ratio to the baseline of every variant.
std::vector<Stats> Table(Bench& b, Scene& s, const std::vector<Variant>& vs, int rounds, int frames) {
    std::printf("\n%s: %zu spheres, %d frames per block, %d rounds\n", s.name.c_str(), s.spheres.size(), frames,
                rounds);
    // Pictures against the baseline first.
    std::vector<uint32_t> base;
    std::vector<Diff> diffs;
    for (const Variant& v : vs) {
        if (v.before) v.before(s);
        const std::vector<uint32_t> px = b.Picture([&](TOrvView* view) { v.draw(s, view); });
        if (base.empty()) base = px;
        diffs.push_back(Compare(base, px));
    }
    // What the driver does for one frame of each variant.
    std::vector<Work> work;
    for (const Variant& v : vs) {
        if (v.before) v.before(s);
        work.push_back(CountWork(b, [&](TOrvView* view) { v.draw(s, view); }));
    }
    const auto t = Rounds(b, s, vs, rounds, frames);
    std::printf("  %-64s %22s %24s %s\n", "variant", "frame ms (min..max)", "ratio to baseline", "picture");
    std::vector<Stats> ratios;
    for (size_t k = 0; k < vs.size(); ++k) {
        std::vector<double> ratio;
        for (size_t r = 0; r < t[k].size(); ++r) ratio.push_back(t[k][r] / t[0][r]);
        const Stats f = Of(t[k]), q = Of(ratio);
        ratios.push_back(q);
        bool big = false;
        for (const auto& m : s.meshes) big = big || m->points > 65536;
        if (big && vs[k].name.find("16-bit") != std::string::npos) {
            std::printf("  %-64s n/a: more than 65,536 points\n", vs[k].name.c_str());
            continue;
        }
        std::printf("  %-64s %7.3f (%6.3f..%6.3f) %7.3f (%5.3f..%5.3f)  max %d/255, %d px > 1 (%d lit)\n",
                    vs[k].name.c_str(), f.median * 1e3, f.lo * 1e3, f.hi * 1e3, q.median, q.lo, q.hi, diffs[k].max,
                    diffs[k].pixels, diffs[k].lit);
    }
    if (work[0].known) {
        std::printf("  per frame (pipeline statistics): vertices shaded, primitives clipped, fragments shaded\n");
        for (size_t k = 0; k < vs.size(); ++k)
            std::printf("  %-64s %9llu %9llu %9llu\n", vs[k].name.c_str(), (unsigned long long)work[k].vertices,
                        (unsigned long long)work[k].primitives, (unsigned long long)work[k].fragments);
    }
    std::fflush(stdout);
    return ratios;
}

// The switch-over: the same number of triangles as spheres of stacks S and
// slices 2S (quad strips of 2(S - 1) indices along the columns), all merged
// against all drawn per array.
void SwitchOver(Bench& b, fw::Component* owner, int rounds) {
    std::printf("\nswitch-over: globe spheres, 2^17 triangles in all; merged / per array (median, min..max)\n");
    for (int stacks : {4, 8, 16, 24, 32, 40, 48, 64, 96, 128, 256}) {
        const int slices = 2 * stacks;
        const int n = std::max(1, int(std::lround(std::sqrt(65536.0 / (double(stacks) * slices)))));
        Scene s = MakeScene(owner, "switch", n, smGlobal, stacks, slices);
        std::vector<Variant> vs;
        auto draw = [](Scene& sc, TOrvView* v) {
            for (TOrvSphere* o : sc.spheres) o->Render(v);
        };
        vs.push_back({"per array", draw, [](Scene& sc) {
                          for (TOrvSphere* o : sc.spheres) o->SetDrawPath(dpPerArray);
                      }});
        vs.push_back({"merged", draw, [](Scene& sc) {
                          for (TOrvSphere* o : sc.spheres) {
                              o->SetDrawPath(dpMerged);
                              o->SetMergeLimit(INT_MAX);
                          }
                      }});
        const auto t = Rounds(b, s, vs, rounds, std::max(3, 12 / std::max(1, stacks / 32)));
        std::vector<double> ratio;
        for (size_t r = 0; r < t[0].size(); ++r) ratio.push_back(t[1][r] / t[0][r]);
        const Stats q = Of(ratio), f = Of(t[0]);
        std::printf("  strips of %4d indices, %4d spheres: per array %7.3f ms, merged/per array %.3f (%.3f..%.3f)\n",
                    2 * (stacks - 1), n * n, f.median * 1e3, q.median, q.lo, q.hi);
        std::fflush(stdout);
        for (TOrvSphere* o : s.spheres) o->Free();
    }
}

} // namespace

int main(int argc, char** argv) {
    orvbench::KeepFreedMemory();
    int rounds = 15;
    bool sweep = true;
    std::string only, counted;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--rounds=", 0) == 0) rounds = std::max(1, std::atoi(a.c_str() + 9));
        if (a == "--no-switch-over") sweep = false;
        if (a.rfind("--scene=", 0) == 0) only = a.substr(8); // S1, S1x10, S3, S2 or S2x10
        if (a.rfind("--count=", 0) == 0) counted = a.substr(8);
    }
    Bench b;
    if (!b.fixture.Active()) {
        std::printf("draw_paths: the headless view did not connect, no figures\n");
        return 1;
    }
    b.view()->SetCurrent(true);
    Load(pGenBuffers, "glGenBuffers");
    Load(pBindBuffer, "glBindBuffer");
    Load(pBufferData, "glBufferData");
    Load(pDeleteBuffers, "glDeleteBuffers");
    Load(pDrawRangeElements, "glDrawRangeElements");
    Load(pLockArrays, "glLockArraysEXT");
    Load(pUnlockArrays, "glUnlockArraysEXT");
    const bool ok = pGenBuffers && pBindBuffer && pBufferData && pDeleteBuffers && pDrawRangeElements && pLockArrays &&
                    pUnlockArrays;
    b.view()->SetCurrent(false);
    if (!ok) {
        std::printf("draw_paths: the driver lacks buffer objects, glDrawRangeElements or glLockArraysEXT\n");
        return 1;
    }
    std::printf("Draw paths at %d x %d, headless (llvmpipe); default merge limit %d indices\n", kWidth, kHeight,
                TOrvPrimitiveObj(nullptr).MergeLimit());
    fw::Component* owner = b.fixture.Form();
    const std::vector<Variant> vs = Variants();
    struct Def {
        const char* name;
        int n;
        TSphereMode mode;
        int32_t stacks, slices;
        int frames;
        int layers;
        bool seed;
        double target; // of the default path against the baseline; 0: none
    };
    struct Result {
        std::string name;
        double frame = 0;
        Stats ratio{};
        double target = 0;
    };
    std::vector<Result> results;
    for (const Def& d :
         {Def{"S1, 100 lit 32 x 16 spheres (seed layout)", 10, smGlobal, 16, 32, 12, 1, true, 0.86},
          Def{"S1x10, 1,000 lit 32 x 16 spheres (seed layout, growth)", 10, smGlobal, 16, 32, 3, 10, true, 0.82},
          Def{"S3, one 512 x 256 sphere (seed layout)", 1, smGlobal, 256, 512, 4, 1, true, 1.00},
          Def{"S2, 100 lit 32 x 16 octahedral spheres", 10, smRegular, 16, 32, 12, 1, false, 0},
          Def{"S2x10, 1,000 lit 32 x 16 octahedral spheres (growth)", 10, smRegular, 16, 32, 3, 10, false, 0}}) {
        if (!only.empty() && std::string(d.name).rfind(only + ",", 0) != 0) continue;
        Scene s;
        s.name = d.name;
        // 1,000 spheres: ten layers of the 10 x 10 grid, one behind the other.
        for (int L = 0; L < d.layers; ++L) {
            Scene one = MakeScene(owner, d.name, d.n, d.mode, d.stacks, d.slices, d.seed);
            for (size_t k = 0; k < one.spheres.size(); ++k) {
                TOrvTranslation* t = one.spheres[k]->Transformation()->Translation();
                t->SetZ(t->Z() - (d.seed ? 0.3f : 0.03f) * float(L));
                one.meshes[k]->z = t->Z();
                s.spheres.push_back(one.spheres[k]);
                s.meshes.push_back(std::move(one.meshes[k]));
            }
        }
        b.view()->SetCurrent(true);
        for (auto& m : s.meshes) m->MakeGL();
        b.view()->SetCurrent(false);
        if (!counted.empty()) {
            for (const Variant& v : vs) {
                if (v.name.rfind(counted, 0) != 0) continue;
                const auto draw = [&](TOrvView* view) { v.draw(s, view); };
                if (v.before) v.before(s);
                for (int i = 0; i < 3; ++i) b.Frame(draw, false);
                CountedFrames(b, draw, 10);
                std::printf("%s: 10 frames of %s counted\n", d.name, v.name.c_str());
                break;
            }
            return 0;
        }
        const std::vector<Stats> ratios = Table(b, s, vs, rounds, d.frames);
        for (size_t k = 0; k < vs.size(); ++k)
            if (vs[k].name == "Orvane: default path") results.push_back({d.name, 0, ratios[k], d.target});
        for (size_t k = 0; k < vs.size(); ++k)
            if (vs[k].name.find("baseline again") != std::string::npos)
                results.push_back({std::string(d.name) + ", noise (baseline again)", 0, ratios[k], 0});
            else if (vs[k].name == "raw: one GL_TRIANGLES list per shape")
                results.push_back({std::string(d.name) + ", raw triangle list", 0, ratios[k], 0});
        b.view()->SetCurrent(true);
        for (auto& m : s.meshes) m->FreeGL();
        b.view()->SetCurrent(false);
        for (TOrvSphere* o : s.spheres) o->Free();
    }
    std::printf("\nOrvane's default path against the seed-layout baseline (median ratio, min..max):\n");
    for (const Result& r : results) {
        std::printf("  %-70s %.3f (%.3f..%.3f)", r.name.c_str(), r.ratio.median, r.ratio.lo, r.ratio.hi);
        if (r.target > 0) std::printf("  (target <= %.2f: %s)", r.target, orvbench::Met(r.ratio.median, r.target));
        std::printf("\n");
    }
    std::fflush(stdout);
    if (sweep) SwitchOver(b, owner, std::max(3, rounds / 2));
    return 0;
}
