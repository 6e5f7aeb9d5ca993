// Figures of the canvas, in one run, on a headless 486 x 476 view:
//  1. TextOut of 12-character strings, N per frame, against raw GL making the
//     same calls (the attribute and matrix bracket, the colour, glRasterPos3d,
//     glListBase and glCallLists over the same glyph lists), and against the
//     bare glRasterPos3d + glCallLists alone.
//  2. FillRect, N per frame, against raw GL quads with the same state changes.
// Both sides draw inside the same view's frame (its OnRender; the view has a
// camera, which the canvas does not use), which ends with glFinish so that the rasteriser's threads have done the frame's work. The
// ratio comes from interleaved rounds (a block of frames of each side, the
// order alternating); medians with min and max over the rounds. Growth: the
// same at 10 N, as time(10 N) / time(N) per side.
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "OrvCanvasView.h"
#include "OrvView.h"
#include "support/SceneFixture.h"

namespace {

using orvbench::Median;
using orvbench::Seconds;

constexpr int kWidth = 486;
constexpr int kHeight = 476;

orvtest::SceneFixture* g_scene = nullptr;

// The positions of call i: a grid over the view.
int X(int i) { return (i * 37) % (kWidth - 100); }
int Y(int i) { return 20 + (i * 13) % (kHeight - 40); }

const std::string kText = "Orvane 12345"; // 12 characters

// [SECTION] Raw GL doing what the canvas does

void RawBracketBegin() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    for (GLenum p = GL_CLIP_PLANE0; p <= GL_CLIP_PLANE5; ++p) glDisable(p);
    glDisable(GL_CULL_FACE);
    glDisable(GL_POLYGON_SMOOTH);
    glDisable(GL_DITHER);
    glDisable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glShadeModel(GL_FLAT);
}

void RawBracketEnd() {
    glPopAttrib();
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

double Ndcx(double x) { return x * 2.0 / kWidth - 1.0; }
double Ndcy(double y) { return 1.0 - y * 2.0 / kHeight; }

void RawText(int n, GLuint base) {
    for (int i = 0; i < n; ++i) {
        RawBracketBegin();
        glDisable(GL_BLEND);
        glColor4f(1, 1, 1, 1);
        glRasterPos3d(Ndcx(X(i)), Ndcy(Y(i)), 0);
        glPushAttrib(GL_LIST_BIT);
        glListBase(base);
        glCallLists(GLsizei(kText.size()), GL_UNSIGNED_BYTE, kText.data());
        glPopAttrib();
        RawBracketEnd();
    }
}

// Only the raster positions and the lists, under identity matrices and with
// the depth test off set once for the frame.
void BareText(int n, GLuint base) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glListBase(base);
    glColor4f(1, 1, 1, 1);
    for (int i = 0; i < n; ++i) {
        glRasterPos3d(Ndcx(X(i)), Ndcy(Y(i)), 0);
        glCallLists(GLsizei(kText.size()), GL_UNSIGNED_BYTE, kText.data());
    }
    glListBase(0);
    RawBracketEnd();
}

void RawFill(int n) {
    for (int i = 0; i < n; ++i) {
        RawBracketBegin();
        glDisable(GL_BLEND);
        for (GLenum s : {GL_POINT_SMOOTH, GL_LINE_SMOOTH, GL_POLYGON_SMOOTH}) glDisable(s);
        glDisable(GL_LINE_STIPPLE);
        glColor4f(1, 1, 1, 1);
        glLineWidth(1);
        glColor4f(0, 0, 1, 1);
        const double l = Ndcx(X(i)), r = Ndcx(X(i) + 40), t = Ndcy(Y(i)), b = Ndcy(Y(i) + 20);
        glTranslated(l, t, 0);
        glTranslated(0, 0, 0);
        glTranslated(-l, -t, 0);
        glBegin(GL_QUADS);
        glTexCoord2d(0, 0);
        glVertex3d(l, t, 0);
        glTexCoord2d(0, 0);
        glVertex3d(r, t, 0);
        glTexCoord2d(0, 0);
        glVertex3d(r, b, 0);
        glTexCoord2d(0, 0);
        glVertex3d(l, b, 0);
        glEnd();
        RawBracketEnd();
    }
}

void CanvasText(TOrvCanvas* c, int n) {
    for (int i = 0; i < n; ++i) c->TextOut(X(i), Y(i), kText);
}

void CanvasFill(TOrvCanvas* c, int n) {
    for (int i = 0; i < n; ++i) c->FillRect({X(i), Y(i), X(i) + 40, Y(i) + 20});
}

// [SECTION] Rounds

struct Time {
    double wall = 0, cpu = 0; // seconds per frame
};

// Wall-clock and calling-thread CPU time per frame of Frames frames drawing Work.
Time Block(int Frames, const std::function<void(TOrvView*)>& Work) {
    g_scene->OnScene = [&Work](TOrvView* v) {
        Work(v);
        glFinish();
    };
    const double w0 = Seconds(CLOCK_MONOTONIC), c0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
    for (int f = 0; f < Frames; ++f) g_scene->Frame();
    return {(Seconds(CLOCK_MONOTONIC) - w0) / Frames, (Seconds(CLOCK_THREAD_CPUTIME_ID) - c0) / Frames};
}

struct Figures {
    // Medians of the ratio a / b with its min and max, and of each side
    // (wall clock); the median ratio of the calling thread's CPU time.
    double ratio, ratioMin, ratioMax, a, b, cpuRatio;
};

Figures Interleaved(int Rounds, int Frames, const std::function<void(TOrvView*)>& A,
                    const std::function<void(TOrvView*)>& B) {
    std::vector<double> ratios, as, bs, cpu;
    for (int r = 0; r < Rounds; ++r) {
        Time a, b;
        if (r % 2 == 0) {
            a = Block(Frames, A);
            b = Block(Frames, B);
        } else {
            b = Block(Frames, B);
            a = Block(Frames, A);
        }
        ratios.push_back(a.wall / b.wall);
        cpu.push_back(a.cpu / b.cpu);
        as.push_back(a.wall);
        bs.push_back(b.wall);
    }
    return {Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
            *std::max_element(ratios.begin(), ratios.end()), Median(as), Median(bs), Median(cpu)};
}

// Target: the ratio's largest wanted value, 0 for a row without one.
void Print(const char* what, int n, const Figures& f, const char* a, const char* b, double target = 0) {
    std::printf("%-34s N=%-6d %s %8.3f ms  %s %8.3f ms  ratio %.3f (min %.3f, max %.3f), thread CPU %.3f", what,
                n, a, f.a * 1e3, b, f.b * 1e3, f.ratio, f.ratioMin, f.ratioMax, f.cpuRatio);
    if (target > 0) std::printf("  (target <= %g: %s)", target, orvbench::Met(f.ratio, target));
    std::printf("\n");
}

} // namespace

int main() {
    orvbench::KeepFreedMemory();
    orvtest::SceneFixture scene(kWidth, kHeight);
    g_scene = &scene;
    if (!scene.Active()) {
        std::printf("canvas: the view did not connect, no figures\n");
        return 0;
    }

    TOrvCanvas* canvas = scene.View()->Canvas();
    canvas->Brush()->SetColor(0xFF0000);
    // Build the glyph lists once; the raw sides draw the same lists.
    GLuint base = 0;
    Block(1, [&](TOrvView* v) {
        v->Canvas()->TextOut(0, 20, kText);
        base = GLuint(v->Canvas()->Font()->ListBase());
    });
    if (canvas->Font()->ListBase() < 0) {
        std::printf("canvas: no glyph lists (no font), no text figures\n");
        return 0;
    }

    std::printf("canvas %dx%d, medians over interleaved rounds (wall clock per frame, frame ends with glFinish)\n",
                kWidth, kHeight);
    std::vector<std::pair<int, Figures>> text, bare, fill;
    for (int n : {1000, 10000}) {
        const int rounds = n == 1000 ? 31 : 11;
        const int frames = n == 1000 ? 3 : 1;
        const Figures t = Interleaved(rounds, frames, [n](TOrvView* v) { CanvasText(v->Canvas(), n); },
                                      [n, base](TOrvView*) { RawText(n, base); });
        Print("TextOut vs raw, same calls", n, t, "canvas", "raw", 1.2);
        const Figures tb = Interleaved(rounds, frames, [n](TOrvView* v) { CanvasText(v->Canvas(), n); },
                                       [n, base](TOrvView*) { BareText(n, base); });
        Print("TextOut vs bare raster + lists", n, tb, "canvas", "bare");
        const Figures f = Interleaved(rounds, frames, [n](TOrvView* v) { CanvasFill(v->Canvas(), n); },
                                      [n](TOrvView*) { RawFill(n); });
        Print("FillRect vs raw quads, same state", n, f, "canvas", "raw", 1.2);
        text.push_back({n, t});
        bare.push_back({n, tb});
        fill.push_back({n, f});
    }
    auto growth = [](const char* what, const std::vector<std::pair<int, Figures>>& v, const char* b) {
        const double g = v[1].second.a / v[0].second.a;
        std::printf("growth x10 %-30s canvas %.2f  %s %.2f  (target <= 11: %s)\n", what, g, b,
                    v[1].second.b / v[0].second.b, orvbench::Met(g, 11));
    };
    growth("TextOut (same calls)", text, "raw");
    growth("TextOut (bare)", bare, "bare");
    growth("FillRect", fill, "raw");

    scene.OnScene = nullptr;
    return 0;
}
