// The canvas of a headless 200 x 100 view: window mapping, the figures the
// operations hand to OpenGL (the call recorder), the state each operation
// leaves, the pixels of lines, outlines, blending, text and textures, the
// font's glyph lists, and the bounds of degenerate figures.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "OrvCanvasView.h"
#include "OrvObj.h"
#include "OrvTex.h"
#include "platform/core/FormStream.h"
#include "platform/gfx/Bitmap.h"
#include "support/GLRecorder.h"
#include "support/SceneFixture.h"

using orvtest::GLCall;
using orvtest::GLRecorder;

namespace {

constexpr int kW = 200, kH = 100;
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One glBegin .. glEnd of a recording: its mode, its vertices mapped back to
// window pixels, and the colour current at its glBegin.
struct Prim {
    std::string mode;
    std::vector<TPointDouble> pts;
    std::vector<double> color;
};

std::vector<Prim> Prims() {
    std::vector<Prim> out;
    std::vector<double> color;
    for (const GLCall& c : GLRecorder::Calls()) {
        if (c.name == "glColor4f") color = c.args;
        else if (c.name == "glBegin") out.push_back({c.text.substr(8, c.text.size() - 9), {}, color});
        else if (c.name == "glVertex3d" && !out.empty())
            out.back().pts.push_back({(c.args[0] + 1) * kW / 2, (1 - c.args[1]) * kH / 2});
    }
    return out;
}

uint32_t ColorOf(const orvtest::RGBA& c) { return uint32_t(c.r) | (uint32_t(c.g) << 8) | (uint32_t(c.b) << 16); }

class Canvas : public testing::Test {
protected:
    Canvas() : scene(kW, kH) {}
    void SetUp() override {
        ASSERT_TRUE(scene.Active()) << "no OpenGL context for a headless view";
        c = scene.View()->Canvas();
    }
    // The GL calls of Draw, made in one frame.
    void Record(const std::function<void(TOrvCanvas*)>& Draw) {
        scene.RecordFrame([&](TOrvView* v) { Draw(v->Canvas()); });
    }
    // One frame drawn by Draw, read back.
    orvtest::Pixels Frame(const std::function<void(TOrvCanvas*)>& Draw) {
        scene.OnScene = [&](TOrvView* v) { Draw(v->Canvas()); };
        orvtest::Pixels p = scene.Snapshot();
        scene.OnScene = nullptr;
        return p;
    }
    // Colour value at window pixel (X, Y), (0, 0) the top left.
    static uint32_t At(const orvtest::Pixels& P, int X, int Y) { return ColorOf(P.At(X, P.height - 1 - Y)); }

    orvtest::SceneFixture scene;
    TOrvCanvas* c = nullptr;
};

// --- Mapping and figures ------------------------------------------------------

TEST_F(Canvas, WindowPixelsMapToDeviceCoordinates) {
    struct Case { double x, y, ex, ey; };
    for (const Case& k : {Case{0, 0, -1, 1}, Case{200, 100, 1, -1}, Case{100, 50, 0, 0}, Case{50, 75, -0.5, -0.5}}) {
        const TOrvMathVector v = scene.View()->GDITo3D(k.x, k.y, 0.25);
        EXPECT_DOUBLE_EQ(v.X, k.ex) << k.x;
        EXPECT_DOUBLE_EQ(v.Y, k.ey) << k.y;
        EXPECT_DOUBLE_EQ(v.Z, 0.25);
    }
}

TEST_F(Canvas, LineToDrawsOneSegmentFromThePenPosition) {
    Record([](TOrvCanvas* c) {
        c->MoveTo(10, 10);
        c->LineTo(50, 10);
    });
    const auto prims = Prims();
    ASSERT_EQ(prims.size(), 1u);
    EXPECT_EQ(prims[0].mode, "GL_LINES");
    ASSERT_EQ(prims[0].pts.size(), 2u);
    EXPECT_DOUBLE_EQ(prims[0].pts[0].X, 10);
    EXPECT_DOUBLE_EQ(prims[0].pts[0].Y, 10);
    EXPECT_DOUBLE_EQ(prims[0].pts[1].X, 50);
    EXPECT_DOUBLE_EQ(prims[0].pts[1].Y, 10);
    EXPECT_EQ(c->PenPos().X, 50);
    EXPECT_EQ(c->PenPos().Y, 10);
}

TEST_F(Canvas, EllipsePointsStepsPiesAndEndPoints) {
    const fw::TRect r{0, 0, 20, 20};
    struct Case { double start, sweep; int segments; std::vector<double> angles; bool centre; };
    std::vector<double> whole;
    for (int a = 0; a < 360; a += 20) whole.push_back(a); // step 400 / 20 = 20 degrees
    const Case cases[] = {
        {0, 360, 0, whole, false},            // 18 points, neither centre nor closing point
        {0, 90, 3, {0, 30, 60, 90}, true},    // quarter pie: centre, three steps, the end
        {90, 180, 2, {90, 180, 270}, true},   // half pie
        {0, 720, 4, {0, 180, 360, 540}, true} // a whole multiple of 360: no end point
    };
    for (const Case& k : cases) {
        Record([&](TOrvCanvas* c) { c->Ellipse(r, k.start, k.sweep, k.segments); });
        const auto prims = Prims();
        ASSERT_GE(prims.size(), 1u);
        EXPECT_EQ(prims[0].mode, "GL_POLYGON");
        std::vector<TPointDouble> expected;
        if (k.centre) expected.push_back({10, 10});
        for (double a : k.angles) {
            const double rad = a * M_PI / 180;
            expected.push_back({(std::sin(rad) + 1) * 10, (std::cos(rad) + 1) * 10});
        }
        ASSERT_EQ(prims[0].pts.size(), expected.size()) << k.sweep;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(prims[0].pts[i].X, expected[i].X, 1e-9) << k.sweep << " point " << i;
            EXPECT_NEAR(prims[0].pts[i].Y, expected[i].Y, 1e-9) << k.sweep << " point " << i;
        }
    }
    // The overloads draw the whole ellipse.
    Record([](TOrvCanvas* c) {
        c->Ellipse(0, 0, 20, 20);
        c->Ellipse(fw::TRect{0, 0, 20, 20});
    });
    const auto prims = Prims();
    ASSERT_EQ(prims.size(), 4u); // polygon and outline each
    EXPECT_EQ(prims[0].pts.size(), 18u);
    EXPECT_EQ(prims[2].pts.size(), 18u);
}

TEST_F(Canvas, DegenerateFiguresStayBoundedAndNonFiniteOnesDrawNothing) {
    const size_t cap = TOrvCanvas::kMaxEllipsePoints;
    struct Case { const char* what; std::function<void(TOrvCanvas*)> draw; size_t minPts, maxPts; };
    const TPointDouble two[] = {{10, 10}, {30, 40}};
    const TPointDouble one[] = {{10, 10}};
    const TPointDouble nan[] = {{10, 10}, {kNaN, 40}, {50, 50}};
    const TPointDouble inf[] = {{10, 10}, {30, kInf}, {50, 50}};
    const Case cases[] = {
        {"many segments", [](TOrvCanvas* c) { c->Ellipse({0, 0, 20, 20}, 0, 360, 2000000000); }, cap / 2, cap},
        {"huge rectangle", [](TOrvCanvas* c) { c->Ellipse({-2000000000, -2000000000, 2000000000, 2000000000}); },
         cap / 2, cap},
        {"huge start angle", [](TOrvCanvas* c) { c->Ellipse({0, 0, 20, 20}, 1e20, 1e5, 0); }, 1, cap}, // a + step == a
        {"reversed rectangle", [](TOrvCanvas* c) { c->Ellipse({20, 0, 0, 20}); }, 18, 18},
        {"empty rectangle", [](TOrvCanvas* c) { c->Ellipse({5, 5, 5, 5}); }, 2, 2}, // step 180
        {"NaN start", [](TOrvCanvas* c) { c->Ellipse({0, 0, 20, 20}, kNaN, 90, 3); }, 0, 0},
        {"infinite sweep", [](TOrvCanvas* c) { c->Ellipse({0, 0, 20, 20}, 0, kInf, 3); }, 0, 0},
        {"zero sweep", [](TOrvCanvas* c) { c->Ellipse({0, 0, 20, 20}, 0, 0, 3); }, 0, 0},
        {"negative segments", [](TOrvCanvas* c) { c->Ellipse({0, 0, 20, 20}, 0, 90, -1); }, 0, 0},
        {"NaN point", [&](TOrvCanvas* c) { c->Polygon(nan); }, 0, 0},
        {"infinite point", [&](TOrvCanvas* c) { c->Polygon(inf); }, 0, 0},
    };
    for (const Case& k : cases) {
        Record(k.draw);
        const auto prims = Prims();
        if (k.maxPts == 0) {
            EXPECT_EQ(GLRecorder::Calls().size(), 0u) << k.what;
            continue;
        }
        ASSERT_FALSE(prims.empty()) << k.what;
        EXPECT_GE(prims[0].pts.size(), k.minPts) << k.what;
        EXPECT_LE(prims[0].pts.size(), k.maxPts + 2) << k.what; // with centre and end point
    }

    // Fewer than three points: what the points are, in both outline paths
    // (the sanitizer run checks that nothing past them is read).
    for (float width : {1.0f, 4.0f}) {
        c->Pen()->SetWidth(width);
        for (std::span<const TPointDouble> pts : {std::span<const TPointDouble>(two), std::span<const TPointDouble>(one),
                                                  std::span<const TPointDouble>()}) {
            Record([&](TOrvCanvas* c) { c->Polygon(pts); });
            const auto prims = Prims();
            ASSERT_FALSE(prims.empty());
            EXPECT_EQ(prims[0].mode, "GL_POLYGON");
            EXPECT_EQ(prims[0].pts.size(), pts.size()) << width;
        }
    }
}

// --- Attribute steps and state ------------------------------------------------

TEST_F(Canvas, EachOperationDrawsInItsColourWidthStippleAndSmoothing) {
    c->Pen()->SetColor(0x000080); // RGB(128, 0, 0)
    c->Pen()->SetWidth(3);
    c->Pen()->SetAlpha(0.75f);
    c->Pen()->SetStipple(lsDash);
    c->Pen()->SetStippleShift(4);
    c->Pen()->SetStippleFactor(2);
    c->Brush()->SetColor(kGreen);
    c->Brush()->SetAlpha(0.5f);
    c->Font()->SetColor(kBlue);
    c->Color()->SetColor(kYellow);
    c->SetAntialiasing(true);
    const std::vector<double> pen{128 / 255.0f, 0, 0, 0.75f}, brush{0, 1, 0, 0.5f}, canvas{1, 1, 0, 1},
        silver{192 / 255.0f, 192 / 255.0f, 192 / 255.0f, 0.5f};
    struct Case {
        const char* what;
        std::function<void(TOrvCanvas*)> draw;
        std::vector<double> color; // at the first glBegin
        double width;              // the last line width set
        const char* stipple;       // the last glLineStipple, or "" for none
        bool smooth;               // GL_LINE_SMOOTH enabled
    };
    const Case cases[] = {
        {"LineTo", [](TOrvCanvas* c) { c->LineTo(50, 10); }, pen, 3, "glLineStipple(2, 0x0F0F)", true},
        {"FillRect", [](TOrvCanvas* c) { c->FillRect({1, 1, 9, 9}); }, brush, 1, "", false},
        {"FrameRect", [](TOrvCanvas* c) { c->FrameRect({1, 1, 9, 9}); }, brush, 1, "", true},
        {"DrawFocusRect", [](TOrvCanvas* c) { c->DrawFocusRect({1, 1, 9, 9}); }, silver, 1,
         "glLineStipple(2, 0x0F0F)", false},
        {"Rectangle", [](TOrvCanvas* c) { c->Rectangle(1, 1, 9, 9); }, brush, 3, "glLineStipple(2, 0x0F0F)", false},
    };
    for (const Case& k : cases) {
        Record(k.draw);
        const auto prims = Prims();
        ASSERT_FALSE(prims.empty()) << k.what;
        ASSERT_EQ(prims[0].color.size(), 4u) << k.what;
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(float(prims[0].color[i]), float(k.color[i])) << k.what << " " << i;
        const auto widths = GLRecorder::Filter({"glLineWidth"});
        ASSERT_FALSE(widths.empty()) << k.what;
        EXPECT_EQ(widths.back().args[0], k.width) << k.what;
        const auto stipples = GLRecorder::Texts({"glLineStipple"});
        EXPECT_EQ(stipples.empty() ? "" : stipples.back(), k.stipple) << k.what;
        const auto enables = GLRecorder::Texts({"glEnable"});
        EXPECT_EQ(std::count(enables.begin(), enables.end(), "glEnable(GL_LINE_SMOOTH)"), k.smooth ? 1 : 0) << k.what;
    }
    // The focus rectangle's dash does not stay with the pen; the polygon's
    // outline is drawn with the pen after the brush's fill.
    EXPECT_EQ(c->Pen()->Stipple(), lsDash);
    c->Pen()->SetStipple(lsDot);
    Record([](TOrvCanvas* c) { c->DrawFocusRect({1, 1, 9, 9}); });
    EXPECT_EQ(c->Pen()->Stipple(), lsDot);
    EXPECT_EQ(GLRecorder::Texts({"glLineStipple"}).back(), "glLineStipple(2, 0x0F0F)");
    c->Pen()->SetWidth(1);
    Record([](TOrvCanvas* c) { c->Rectangle(1, 1, 9, 9); });
    const auto prims = Prims();
    ASSERT_EQ(prims.size(), 2u);
    EXPECT_EQ(prims[1].mode, "GL_LINE_LOOP");
    EXPECT_FLOAT_EQ(float(prims[1].color[0]), 128 / 255.0f);
}

TEST_F(Canvas, StipplePatternsRotateByTheShift) {
    struct Case { TOrvLineStipple stipple; int shift; uint16_t pattern; };
    const Case cases[] = {{lsDash, 4, 0x0F0F}, {lsDash, 0, 0xF0F0}, {lsDash, 20, 0x0F0F}, {lsDot, 1, 0xAAAA},
                          {lsDashDot, -4, 0x2727}, {lsDashDotDot, 8, 0xEAEA}, {lsClear, 3, 0x0000}};
    for (const Case& k : cases) {
        c->Pen()->SetStipple(k.stipple);
        c->Pen()->SetStippleShift(k.shift);
        EXPECT_EQ(c->Pen()->Pattern(), k.pattern) << k.stipple << " " << k.shift;
    }
}

TEST_F(Canvas, EveryOperationLeavesTheStacksAsFoundWithTheDepthTestOn) {
    auto* texture = new TOrvTexture(scene.Owner());
    fw::gfx::Bitmap bmp(4, 4);
    bmp.Fill(kRed);
    texture->SetBitmap(&bmp);
    auto* node = new TOrvNode(scene.Owner());
    const TPointDouble tri[] = {{10, 10}, {50, 10}, {30, 40}};
    struct Case { const char* what; std::function<void(TOrvCanvas*)> draw; bool draws; };
    const Case cases[] = {
        {"LineTo", [](TOrvCanvas* c) { c->LineTo(5, 5); }, true},
        {"Polygon", [&](TOrvCanvas* c) { c->Polygon(tri); }, true},
        {"thick Polygon", [&](TOrvCanvas* c) { c->Pen()->SetWidth(4); c->Polygon(tri); c->Pen()->SetWidth(1); }, true},
        {"Rectangle", [](TOrvCanvas* c) { c->Rectangle(1, 1, 9, 9); }, true},
        {"FillRect", [](TOrvCanvas* c) { c->FillRect({1, 1, 9, 9}); }, true},
        {"FrameRect", [](TOrvCanvas* c) { c->FrameRect({1, 1, 9, 9}); }, true},
        {"DrawFocusRect", [](TOrvCanvas* c) { c->DrawFocusRect({1, 1, 9, 9}); }, true},
        {"Ellipse", [](TOrvCanvas* c) { c->Ellipse(1, 1, 30, 20); }, true},
        {"TextOut", [](TOrvCanvas* c) { c->TextOut(10, 30, "Text"); }, true},
        {"DrawTexture", [&](TOrvCanvas* c) { c->DrawTexture(3, 3, texture); }, true},
        {"DrawTexture of a node", [&](TOrvCanvas* c) { c->DrawTexture(3, 3, node); }, false},
        {"Ellipse without sweep", [](TOrvCanvas* c) { c->Ellipse({1, 1, 9, 9}, 0, -5, 0); }, false},
    };
    c->Transformation()->Rotation()->SetZ(30);
    c->Transformation()->Scale()->SetValues(2, 2, 1);
    c->Transformation()->Translation()->SetValues(7, 3, 0);
    for (const Case& k : cases) {
        struct State { GLint attrib, modelview, projection, mode; GLdouble mv[16], pr[16]; };
        auto read = [](State& s) {
            glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &s.attrib);
            glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelview);
            glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.projection);
            glGetIntegerv(GL_MATRIX_MODE, &s.mode);
            glGetDoublev(GL_MODELVIEW_MATRIX, s.mv);
            glGetDoublev(GL_PROJECTION_MATRIX, s.pr);
        };
        State before{}, after{};
        bool depth = false;
        scene.OnScene = [&](TOrvView* v) {
            glDisable(GL_DEPTH_TEST);
            read(before);
            k.draw(v->Canvas());
            read(after);
            depth = glIsEnabled(GL_DEPTH_TEST);
        };
        scene.Frame();
        EXPECT_EQ(depth, k.draws) << k.what;
        EXPECT_EQ(after.attrib, before.attrib) << k.what;
        EXPECT_EQ(after.modelview, before.modelview) << k.what;
        EXPECT_EQ(after.projection, before.projection) << k.what;
        EXPECT_EQ(after.mode, before.mode) << k.what;
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(after.mv[i], before.mv[i]) << k.what;
            EXPECT_EQ(after.pr[i], before.pr[i]) << k.what;
        }
    }
    scene.OnScene = nullptr;
    // The transformation's translation is back after each figure.
    EXPECT_EQ(c->Transformation()->Translation()->X(), 7);
    EXPECT_EQ(c->Transformation()->Translation()->Y(), 3);
}

// --- Pixels ----------------------------------------------------------------------

TEST_F(Canvas, OnePixelLineLandsOnItsRowAndColumns) {
    const auto px = Frame([](TOrvCanvas* c) {
        c->Pen()->SetColor(0x000080);
        c->MoveTo(10, 20);
        c->LineTo(60, 20);
    });
    // Window y 20 is the boundary between rows 19 and 20; the rasteriser
    // fills the row below it, columns 10 to 59.
    int lit = 0, expected = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool on = y == 20 && x >= 10 && x < 60;
            expected += At(px, x, y) == (on ? 0x000080u : 0u);
            lit += At(px, x, y) != 0;
        }
    EXPECT_EQ(expected, kW * kH);
    EXPECT_EQ(lit, 50);
}

TEST_F(Canvas, ThickOutlineBandAroundTheBrushFill) {
    const auto px = Frame([](TOrvCanvas* c) {
        c->Pen()->SetColor(kRed);
        c->Pen()->SetWidth(4);
        c->Brush()->SetColor(kBlue);
        c->Rectangle(50, 30, 150, 70);
    });
    // Corners move 3 pixels (4 * sin 45, rounded) along their bisectors.
    struct Case { int x, y; uint32_t color; };
    const Case cases[] = {
        {100, 50, kBlue}, {100, 35, kBlue}, {55, 50, kBlue},                       // inside
        {100, 28, kRed}, {100, 31, kRed}, {48, 50, kRed}, {51, 50, kRed}, {148, 50, kRed}, {100, 68, kRed},
        {100, 25, 0}, {44, 50, 0}, {155, 50, 0}, {100, 75, 0},                    // outside
    };
    for (const Case& k : cases) EXPECT_EQ(At(px, k.x, k.y), k.color) << k.x << "," << k.y;
}

TEST_F(Canvas, FillRectBlendsWithTheSceneByTransparency) {
    scene.View()->SetBackgroundColor(kGreen);
    struct Case { TOrvTransparencyMode mode; int r, g, b; };
    const Case cases[] = {{tmNone, 255, 0, 0}, {tmAlpha, 128, 128, 0}, {tmAddAlpha, 128, 255, 0},
                          {tmAddColor, 0, 0, 0}, {tmSubColor, 255, 255, 0}};
    for (const Case& k : cases) {
        const auto px = Frame([&](TOrvCanvas* c) {
            c->SetTransparency(k.mode);
            c->Brush()->SetColor(kRed);
            c->Brush()->SetAlpha(0.5f);
            c->FillRect({20, 20, 60, 60});
        });
        const orvtest::RGBA in = px.At(40, kH - 1 - 40);
        EXPECT_NEAR(in.r, k.r, 1) << k.mode;
        EXPECT_NEAR(in.g, k.g, 1) << k.mode;
        EXPECT_NEAR(in.b, k.b, 1) << k.mode;
        EXPECT_EQ(At(px, 10, 10), kGreen) << k.mode;
    }
}

TEST_F(Canvas, TransformationTurnsScalesAndShiftsAboutTheFirstPoint) {
    struct Case { float tx, ty, scale; int inX, inY, outX, outY; };
    const Case cases[] = {
        {0, 0, 1, 25, 25, 35, 35},    // as given: 20..30
        {30, 10, 1, 55, 35, 25, 25},  // shifted by (30, 10) pixels
        {0, 0, 2, 35, 35, 45, 45},    // doubled about (20, 20): 20..40
    };
    for (const Case& k : cases) {
        c->Transformation()->Translation()->SetValues(k.tx, k.ty, 0);
        c->Transformation()->Scale()->SetValues(k.scale, k.scale, 1);
        const auto px = Frame([](TOrvCanvas* c) {
            c->Brush()->SetColor(kRed);
            c->FillRect({20, 20, 30, 30});
        });
        EXPECT_EQ(At(px, k.inX, k.inY), kRed) << k.tx << " " << k.scale;
        EXPECT_EQ(At(px, k.outX, k.outY), 0u) << k.tx << " " << k.scale;
    }
    // A rotation is applied between the shifts to and from the first point.
    c->Transformation()->Translation()->SetValues(0, 0, 0);
    c->Transformation()->Scale()->SetValues(1, 1, 1);
    c->Transformation()->Rotation()->SetZ(90);
    Record([](TOrvCanvas* c) { c->FillRect({20, 20, 30, 30}); });
    EXPECT_EQ(GLRecorder::Texts({"glTranslated", "glRotatef"}),
              (std::vector<std::string>{"glTranslated(-0.8, 0.6, 0)", "glTranslated(0, 0, 0)", "glRotatef(0, 1, 0, 0)",
                                        "glRotatef(0, 0, 1, 0)", "glRotatef(90, 0, 0, 1)",
                                        "glTranslated(0.8, -0.6, 0)"}));
}

TEST_F(Canvas, TextStartsAtTheBaseLineInTheFontColourAndFollowsFontChanges) {
    c->Font()->SetName("DejaVu Sans");
    c->Font()->SetSize(16);
    c->Font()->SetColor(kYellow);
    struct Box { int left = kW, right = -1, top = kH, bottom = -1, lit = 0, inColour = 0; };
    auto box = [](const orvtest::Pixels& px) {
        Box b;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint32_t v = At(px, x, y);
                if (v == 0) continue;
                ++b.lit;
                if (v == kYellow) ++b.inColour;
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
        return b;
    };
    const Box small = box(Frame([](TOrvCanvas* c) { c->TextOut(20, 60, "HIH"); }));
    ASSERT_GT(small.lit, 0);
    EXPECT_EQ(small.inColour, small.lit);
    EXPECT_GE(small.left, 20);
    EXPECT_LE(small.left, 23);   // the left bearing of H
    EXPECT_EQ(small.bottom, 59); // capitals sit on the base line
    EXPECT_GE(small.top, 60 - 16);
    const int32_t oldBase = c->Font()->ListBase();
    ASSERT_GE(oldBase, 1);

    // A new size deletes the old lists; the next text is built anew, larger.
    Record([](TOrvCanvas* c) {
        c->Font()->SetSize(32);
        c->TextOut(20, 60, "HIH");
    });
    EXPECT_EQ(GLRecorder::Texts({"glDeleteLists"}),
              std::vector<std::string>{"glDeleteLists(" + std::to_string(oldBase) + ", 256)"});
    EXPECT_EQ(GLRecorder::Count("glGenLists"), 1u);
    const Box big = box(Frame([](TOrvCanvas* c) { c->TextOut(20, 60, "HIH"); }));
    EXPECT_EQ(big.bottom, 59);
    EXPECT_GT(60 - big.top, 3 * (60 - small.top) / 2);
    EXPECT_GT(big.right - big.left, 3 * (small.right - small.left) / 2);
    // The order: colour, raster position, then the lists under their own list base.
    Record([](TOrvCanvas* c) { c->TextOut(20, 75, "Hi"); });
    EXPECT_EQ(GLRecorder::Texts({"glRasterPos3d", "glListBase", "glCallLists", "glPushAttrib"}),
              (std::vector<std::string>{"glPushAttrib(GL_ALL_ATTRIB_BITS)", "glRasterPos3d(-0.8, -0.5, 0)",
                                        "glPushAttrib(GL_LIST_BIT)",
                                        "glListBase(" + std::to_string(c->Font()->ListBase()) + ")",
                                        "glCallLists(2, GL_UNSIGNED_BYTE, ptr)"}));
}

TEST_F(Canvas, ItalicSlantsTheTextAndUnderlineRunsUnderItInTheFontColour) {
    c->Font()->SetName("DejaVu Sans");
    c->Font()->SetSize(24);
    c->Font()->SetColor(kYellow);
    // Lit pixels of one row, and the leftmost lit column of a range of rows.
    auto row = [](const orvtest::Pixels& px, int y, int& first, int& last) {
        int n = 0;
        first = kW, last = -1;
        for (int x = 0; x < kW; ++x)
            if (At(px, x, y) != 0) {
                ++n;
                first = std::min(first, x);
                last = std::max(last, x);
            }
        return n;
    };
    auto leftmost = [](const orvtest::Pixels& px, int y0, int y1) {
        int left = kW;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < kW; ++x)
                if (At(px, x, y) != 0) left = std::min(left, x);
        return left;
    };
    const auto draw = [](TOrvCanvas* c) { c->TextOut(20, 60, "IIII"); };
    const orvtest::Pixels plain = Frame(draw);
    // Upright capitals: the same left edge at the top and at the bottom.
    EXPECT_EQ(leftmost(plain, 42, 48), leftmost(plain, 54, 60));

    c->Font()->SetStyle(fw::TFontStyles{fw::fsItalic});
    const orvtest::Pixels italic = Frame(draw);
    // Slanted to the right: the top of the strokes lies right of their foot.
    EXPECT_GE(leftmost(italic, 42, 48) - leftmost(italic, 54, 60), 2);
    int first = 0, last = 0;
    for (int y = 60; y < 66; ++y) EXPECT_EQ(row(italic, y, first, last), 0) << "nothing under the base line";

    c->Font()->SetStyle(fw::TFontStyles{fw::fsUnderline});
    const orvtest::Pixels under = Frame(draw);
    // A line of the font's colour below the base line, from the pen position
    // to the end of the text, wider than the strokes above it.
    int lineRow = -1;
    for (int y = 60; y < 66 && lineRow < 0; ++y)
        if (row(under, y, first, last) > 20) lineRow = y;
    ASSERT_GE(lineRow, 60);
    row(under, lineRow, first, last);
    EXPECT_EQ(first, 20);
    EXPECT_GT(last, leftmost(under, 42, 60) + 20);
    for (int x = first; x <= last; ++x) EXPECT_EQ(At(under, x, lineRow), kYellow) << x;
    // The letters above it stay as they were.
    for (int y = 40; y < 60; ++y)
        for (int x = 0; x < kW; ++x) EXPECT_EQ(At(under, x, y), At(plain, x, y)) << x << "," << y;
}

TEST_F(Canvas, FontListsAreDeletedWhenTheFontGoes) {
    // A font freed outside a frame, while its view lives: its lists go in the
    // view's context.
    auto* font = new TOrvFont;
    int32_t base = -1;
    scene.OnScene = [&](TOrvView* v) { base = font->GetListBase(v->GetHDC()); };
    scene.Frame();
    scene.OnScene = nullptr;
    ASSERT_GE(base, 1);
    {
        orvtest::ScopedGLRecording rec;
        delete font;
        EXPECT_EQ(rec.Texts({"glDeleteLists"}), std::vector<std::string>{"glDeleteLists(" + std::to_string(base) + ", 256)"});
    }
    // The canvas font of a view that is freed, before its context goes.
    orvtest::SceneFixture other(50, 50);
    other.OnScene = [](TOrvView* v) { v->Canvas()->TextOut(1, 20, "x"); };
    other.Frame();
    const int32_t canvasBase = other.View()->Canvas()->Font()->ListBase();
    ASSERT_GE(canvasBase, 1);
    orvtest::ScopedGLRecording rec;
    other.View()->Free();
    EXPECT_EQ(rec.Texts({"glDeleteLists"}),
              std::vector<std::string>{"glDeleteLists(" + std::to_string(canvasBase) + ", 256)"});
}

TEST_F(Canvas, FrameRectEdgesLandWhereTheMappingPutsThem) {
    // Integer coordinates are pixel edges: the horizontal edges land on rows
    // Top and Bottom - 1, the vertical ones, on the edge between two
    // columns, in the column to the left: Left - 1 and Right - 2.
    c->Brush()->SetColor(kYellow);
    const auto px = Frame([](TOrvCanvas* c) { c->FrameRect({10, 10, 30, 20}); });
    int lit = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) lit += At(px, x, y) != 0;
    for (int x = 10; x <= 28; ++x) {
        EXPECT_EQ(At(px, x, 10), kYellow) << x;
        EXPECT_EQ(At(px, x, 19), kYellow) << x;
    }
    for (int y = 11; y <= 18; ++y) {
        EXPECT_EQ(At(px, 9, y), kYellow) << y;
        EXPECT_EQ(At(px, 28, y), kYellow) << y;
    }
    EXPECT_EQ(lit, 2 * 19 + 2 * 8);
}

TEST_F(Canvas, TexturesShowTheirBitmapInTheDestination) {
    // 4 x 4: top half red on the left, green on the right; bottom half blue, yellow.
    fw::gfx::Bitmap bmp(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) bmp.SetPixel(x, y, y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kYellow));
    auto* texture = new TOrvTexture(scene.Owner());
    texture->SetBitmap(&bmp);
    auto* node = new TOrvNode(scene.Owner());
    const auto px = Frame([&](TOrvCanvas* c) {
        c->DrawTexture({20, 20, 60, 60}, texture, {0, 0, 4, 4}); // stretched ten times
        c->DrawTexture(100, 40, texture);                        // its own size, again in the frame
        c->DrawTexture({20, 70, 36, 86}, texture, {2, 2, 4, 4}); // the bottom right quarter
        c->DrawTexture(150, 40, node);
    });
    struct Case { int x, y; uint32_t color; };
    const Case cases[] = {{25, 25, kRed},  {55, 25, kGreen}, {25, 55, kBlue},   {55, 55, kYellow},
                          {100, 40, kRed}, {103, 40, kGreen}, {100, 43, kBlue}, {103, 43, kYellow},
                          {21, 71, kYellow}, {34, 84, kYellow}, {104, 44, 0},   {65, 40, 0}};
    for (const Case& k : cases) EXPECT_EQ(At(px, k.x, k.y), k.color) << k.x << "," << k.y;
    Record([&](TOrvCanvas* c) { c->DrawTexture(150, 40, node); });
    EXPECT_EQ(GLRecorder::Calls().size(), 0u);

    // Extreme rectangles and positions draw (off the view) without any
    // arithmetic overflowing (the sanitizer build checks).
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
    const auto far = Frame([&](TOrvCanvas* c) {
        c->DrawTexture(kMax, kMax, texture);
        c->DrawTexture(kMin, kMin, texture);
        c->DrawTexture({kMin, kMin, kMax, kMax}, texture, {kMin, kMin, kMax, kMax});
        c->DrawTexture({20, 20, 60, 60}, texture, {0, kMin, 4, kMax});
        c->FrameRect({kMin, kMin, kMax, kMax});
        c->FillRect({kMax, kMax, kMin, kMin});
        c->Rectangle(kMin, kMax, kMax, kMin);
        c->Ellipse(kMin, kMin, kMax, kMax);
        c->Ellipse({kMin, kMin, kMax, kMax}, -1e300, 1e300, kMax);
        c->MoveTo(kMin, kMin);
        c->LineTo(kMax, kMax);
        c->TextOut(kMin, kMax, "far");
        c->Pen()->SetStippleShift(kMin);
        c->Pen()->SetStippleFactor(kMax);
        c->Pen()->SetStipple(lsDash);
        c->LineTo(kMin, kMax);
    });
    EXPECT_EQ(far.width, kW);
}

// --- Values ----------------------------------------------------------------------------

TEST(CanvasValues, AlphaTakesOnlyZeroToOneAndIsStreamedWhenZero) {
    TOrvPen pen;
    TOrvBrush brush;
    TOrvFont font;
    EXPECT_EQ(font.Color(), 0xFFFFFFu);
    std::vector<std::pair<std::function<void(float)>, std::function<float()>>> alphas = {
        {[&](float v) { pen.SetAlpha(v); }, [&] { return pen.Alpha(); }},
        {[&](float v) { brush.SetAlpha(v); }, [&] { return brush.Alpha(); }},
        {[&](float v) { font.SetAlpha(v); }, [&] { return font.Alpha(); }},
    };
    for (auto& [set, get] : alphas) {
        EXPECT_EQ(get(), 1.0f);
        for (float bad : {-0.01f, 1.01f, float(kNaN)}) {
            set(bad);
            EXPECT_EQ(get(), 1.0f);
        }
        set(0.25f);
        EXPECT_EQ(get(), 0.25f);
        set(0);
        EXPECT_EQ(get(), 0.0f);
    }
    EXPECT_EQ(fw::WriteObjectText(pen), "Alpha = 0\n");
    EXPECT_EQ(fw::WriteObjectText(brush), "Alpha = 0\n");
    const std::string text = fw::WriteObjectText(font);
    EXPECT_NE(text.find("Alpha = 0\n"), std::string::npos) << text;
    font.SetAlpha(0.5f);
    EXPECT_NE(fw::WriteObjectText(font).find("Alpha = 0.5\n"), std::string::npos);
    TOrvPen back;
    fw::ReadObjectText("Alpha = 0\n", back);
    EXPECT_EQ(back.Alpha(), 0.0f);
}

TEST(CanvasValues, PenAndBrushAssignTheirValuesQuietlyTheFontAlsoItsAlpha) {
    TOrvPen pen, penCopy;
    EXPECT_EQ(pen.Color(), 0xFFFFFFu);
    EXPECT_EQ(pen.Stipple(), lsSolid);
    EXPECT_EQ(pen.Width(), 1.0f);
    pen.SetColor(0x102030);
    pen.SetAlpha(0.5f);
    pen.SetStipple(lsDash);
    pen.SetWidth(3);
    pen.SetStippleShift(4);
    pen.SetStippleFactor(2);
    int changes = 0;
    penCopy.OnChange = [&](fw::Persistent*) { ++changes; };
    penCopy.Assign(&pen);
    EXPECT_EQ(penCopy.Color(), 0x102030u);
    EXPECT_EQ(penCopy.Alpha(), 0.5f);
    EXPECT_EQ(penCopy.Stipple(), lsDash);
    EXPECT_EQ(penCopy.Width(), 3.0f);
    EXPECT_EQ(penCopy.StippleShift(), 4);
    EXPECT_EQ(penCopy.StippleFactor(), 2);
    TOrvBrush brush, brushCopy;
    brush.SetColor(0x405060);
    brush.SetAlpha(0.25f);
    brushCopy.OnChange = penCopy.OnChange;
    brushCopy.Assign(&brush);
    penCopy.Assign(&brush);   // another class: nothing
    EXPECT_EQ(brushCopy.Color(), 0x405060u);
    EXPECT_EQ(brushCopy.Alpha(), 0.25f);
    EXPECT_EQ(penCopy.Color(), 0x102030u);
    EXPECT_EQ(changes, 0);

    TOrvFont font, fontCopy;
    font.SetAlpha(0.75f);
    font.SetSize(20);
    fontCopy.Assign(&font);
    EXPECT_EQ(fontCopy.Alpha(), 0.75f);
    EXPECT_EQ(fontCopy.Size(), 20);
}

} // namespace
