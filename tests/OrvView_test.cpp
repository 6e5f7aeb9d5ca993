// The view headless: connection, the frame and its GL call order, clearing and
// write masks, bitmap rendering, list sharing, window recreation, the palette
// branch, input routing, streaming, and the coordinate axes in pixels.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "OrvCam.h"
#include "OrvCntrlBase.h"
#include "OrvShape.h"
#include "OrvView.h"
#include "platform/core/FormStream.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gl/Wgl.h"
#include "platform/ui/Application.h"
#include "platform/ui/Headless.h"
#include "support/FormRoundTrip.h"
#include "support/GLRecorder.h"

using orvtest::ScopedGLRecording;

namespace {

// A view that counts its window creations and lets tests pick the pass kind.
class ProbeView : public TOrvView {
public:
    using TOrvView::TOrvView;
    int creates = 0;
    void WMCreate() override {
        ++creates;
        TOrvView::WMCreate();
    }
    void ForceDrawMode(TOrvDrawMode m) { SetDrawMode(m); }
};

// Counts the calls it receives and answers `redraw`.
class ProbeController : public TOrvCustomController {
public:
    using TOrvCustomController::TOrvCustomController;
    bool redraw = false;
    std::vector<std::string> log;
    bool HandleKey(uint16_t Key, fw::TShiftState) override {
        log.push_back("key " + std::to_string(Key));
        return redraw;
    }
    bool HandleMouseDown(fw::TMouseButton, fw::TShiftState, int32_t X, int32_t Y) override {
        log.push_back("down " + std::to_string(X) + "," + std::to_string(Y));
        return redraw;
    }
    bool HandleMouseUp(fw::TMouseButton, fw::TShiftState, int32_t X, int32_t Y) override {
        log.push_back("up " + std::to_string(X) + "," + std::to_string(Y));
        return redraw;
    }
    bool HandleMouseMove(fw::TShiftState, int32_t X, int32_t Y) override {
        log.push_back("move " + std::to_string(X) + "," + std::to_string(Y));
        return redraw;
    }
};

constexpr int kW = 64;
constexpr int kH = 48;

class ViewTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("ORVANE_HEADLESS", "1", 1);
        fw::App().Initialize();
    }
    void SetUp() override {
        ASSERT_TRUE(fw::App().Headless());
        form = fw::MakeForm<fw::Form>(&fw::App());
        form->SetBounds(0, 0, 200, 160);
        view = AddView(0, 0);
    }
    void TearDown() override {
        fw::headless::ClearInput();
        fw::Free(form);
        fw::gl::SetSyntheticPixelFormat(nullptr);
    }
    ProbeView* AddView(int left, int top) {
        auto* v = new ProbeView(form);
        v->SetParent(form);
        v->SetBounds(left, top, kW, kH);
        v->OnRender = [this](TOrvView* aView) {
            ++renders;
            if (onRender) onRender(aView);
        };
        return v;
    }
    void Show() {
        form->Show();
        fw::App().ProcessMessages();
    }
    // One frame through the window system: invalidate, then let it paint.
    void Frame(TOrvView* v = nullptr) {
        (v ? v : view)->InvalidateGL();
        fw::App().ProcessMessages();
    }
    // The colour value of a pixel of v's surface (y downwards).
    static uint32_t Pixel(TOrvView* v, int x, int y) {
        v->SetCurrent(true);
        uint8_t p[4] = {0, 0, 0, 0};
        glReadPixels(x, v->ClientHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        v->SetCurrent(false);
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }

    fw::Form* form = nullptr;
    ProbeView* view = nullptr;
    int renders = 0;
    std::function<void(TOrvView*)> onRender;
};

// A display list that fills the whole viewport with one colour.
GLuint CompileFill(float r, float g, float b) {
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glColor3f(r, g, b);
    glRectf(-1, -1, 1, 1);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glEndList();
    return list;
}

// =============================================================================
// Connection and the frame
// =============================================================================

TEST_F(ViewTest, ConnectsWhenItsWindowIsCreatedAndNotBefore) {
    EXPECT_FALSE(view->Active());
    EXPECT_EQ(view->creates, 0);
    view->RenderScene();   // inactive: nothing at all
    EXPECT_EQ(renders, 0);

    Show();
    EXPECT_EQ(view->creates, 1);
    EXPECT_TRUE(view->Active());
    EXPECT_NE(view->GetHDC(), nullptr);
    EXPECT_FALSE(view->Current()) << "the connection releases the context";
    const auto& list = ViewList();
    EXPECT_NE(std::find(list.begin(), list.end(), view), list.end());
    // The view and its parent clip each other.
    EXPECT_NE(view->WindowStyle() & fw::WS_CLIPSIBLINGS, 0u);
    EXPECT_NE(view->WindowStyle() & fw::WS_CLIPCHILDREN, 0u);
    EXPECT_NE(view->WindowClassStyle() & fw::CS_OWNDC, 0u);
    EXPECT_NE(uint32_t(fw::GetWindowLongA(form, fw::GWL_STYLE)) & fw::WS_CLIPCHILDREN, 0u);
}

TEST_F(ViewTest, DefaultsOfANewView) {
    TOrvView v(nullptr);
    EXPECT_EQ(v.Width(), 400);
    EXPECT_EQ(v.Height(), 250);
    EXPECT_EQ(v.BackgroundColor(), 0u);
    EXPECT_TRUE(v.DoubleBuffer());
    EXPECT_EQ(v.SelectWidth(), 5);
    EXPECT_EQ(v.SelectHeight(), 5);
    EXPECT_EQ(v.DrawMode(), dmWindow);
    EXPECT_EQ(v.DrawValues().Mask(), 31u);
    EXPECT_TRUE(v.DepthTestEnabled());
    EXPECT_EQ(v.AutoClearBuffers, (TOrvBufferType{btColor, btDepth}));
    EXPECT_EQ(v.Camera(), nullptr);
    EXPECT_EQ(v.Controller(), nullptr);
    EXPECT_FALSE(v.Active());
    EXPECT_FALSE(v.Current());
    ASSERT_NE(v.Coordinates(), nullptr);
    EXPECT_FALSE(v.Coordinates()->Visible());
    // The set types' bit order: blue before green.
    EXPECT_EQ(TOrvDrawValues{dvGreen}.Mask(), 4u);
    EXPECT_EQ(TOrvDrawValues{dvBlue}.Mask(), 2u);
    EXPECT_EQ(TOrvBufferType{btDepth}.Mask(), 2u);
}

TEST_F(ViewTest, RaisesOnRenderOnceAPaintWithTheViewCurrent) {
    Show();
    const int before = renders;
    bool currentInside = false;
    TOrvView* seen = nullptr;
    onRender = [&](TOrvView* v) {
        seen = v;
        currentInside = v->Current();
    };
    view->InvalidateGL();
    view->InvalidateGL();   // several invalidations, one frame
    fw::App().ProcessMessages();
    EXPECT_EQ(renders, before + 1);
    EXPECT_EQ(seen, view);
    EXPECT_TRUE(currentInside);
    EXPECT_FALSE(view->Current()) << "the frame releases the context";
    fw::App().ProcessMessages();
    EXPECT_EQ(renders, before + 1) << "no invalidation, no frame";
}

struct ClearCase {
    const char* name;
    uint32_t background;
    uint32_t pixel;
};
class ViewClearColour : public ViewTest, public testing::WithParamInterface<ClearCase> {};

TEST_P(ViewClearColour, ClearsToTheLowThreeBytesOfBackgroundColor) {
    Show();
    view->SetBackgroundColor(GetParam().background);
    Frame();
    EXPECT_EQ(Pixel(view, 0, 0), GetParam().pixel);
    EXPECT_EQ(Pixel(view, kW - 1, kH - 1), GetParam().pixel);
}

INSTANTIATE_TEST_SUITE_P(Colours, ViewClearColour,
                         testing::Values(ClearCase{"red", 0x0000FF, 0x0000FF}, ClearCase{"green", 0x00FF00, 0x00FF00},
                                         ClearCase{"blue", 0xFF0000, 0xFF0000},
                                         ClearCase{"grey", 0x808080, 0x808080},
                                         // a system-colour code is not translated
                                         ClearCase{"systemcode", 0xFF00000F, 0x00000F}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewTest, WriteMasksFollowDrawValuesBitOrder) {
    Show();
    view->SetBackgroundColor(0xFFFFFF);
    Frame();
    ASSERT_EQ(Pixel(view, 5, 5), 0xFFFFFFu);

    // Without dvGreen (bit 2) the clear to black keeps green.
    view->SetDrawValues(TOrvDrawValues(int64_t(31)).Exclude(dvGreen));
    EXPECT_TRUE(view->Current()) << "SetDrawValues makes the view current and leaves it so";
    view->SetBackgroundColor(0x000000);
    Frame();
    EXPECT_EQ(Pixel(view, 5, 5), 0x00FF00u);

    // Without dvBlue (bit 1) blue stays.
    view->SetBackgroundColor(0xFFFFFF);
    view->SetDrawValues(dvAll);
    Frame();
    view->SetDrawValues(TOrvDrawValues(int64_t(31 - 2)));
    view->SetBackgroundColor(0x000000);
    Frame();
    EXPECT_EQ(Pixel(view, 5, 5), 0xFF0000u);
}

TEST_F(ViewTest, EmptyAutoClearBuffersKeepsTheLastFrame) {
    Show();
    view->SetBackgroundColor(0x0000FF);
    Frame();
    view->AutoClearBuffers = {};
    view->SetBackgroundColor(0xFF0000);
    {
        ScopedGLRecording rec;
        Frame();
        EXPECT_EQ(rec.Texts({"glClear"}), (std::vector<std::string>{"glClear(0)"}));
    }
    EXPECT_EQ(Pixel(view, 3, 3), 0x0000FFu);
    view->ClearBuffers({btColor});
    EXPECT_TRUE(view->Current()) << "ClearBuffers leaves the view current";
    view->SetCurrent(false);
    EXPECT_EQ(Pixel(view, 3, 3), 0xFF0000u);
}

TEST_F(ViewTest, FrameCallOrderWithACamera) {
    auto* camera = new TOrvPerspectiveCamera(form);
    view->SetCamera(camera);
    Show();
    view->SetBackgroundColor(0x0000FF);
    view->SetDepthTestEnabled(false);
    onRender = [](TOrvView*) { glPushMatrix(); glPopMatrix(); };   // marks the event
    ScopedGLRecording rec;
    Frame();
    const std::vector<std::string> expected = {
        "glViewport(0, 0, 64, 48)",
        "glMatrixMode(GL_PROJECTION)",
        "glLoadIdentity()",
        "gluPerspective(45, 1.3333333333333333, 0.10000000149011612, 10)", // the near plane is a float
        "glMatrixMode(GL_MODELVIEW)",
        "glLoadIdentity()",
        "glTranslatef(0, 0, -2)",
        "glGetDoublev(GL_MODELVIEW_MATRIX, ptr)",
        "glClearColor(1, 0, 0, 1)",
        "glDepthFunc(GL_ALWAYS)",
        "glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE)",
        "glDepthMask(GL_TRUE)",
        "glClear(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT)",
        "glMatrixMode(GL_MODELVIEW)",
        "glEnable(GL_DEPTH_TEST)",
        "glPushAttrib(0xFFFFF)",
        "glPushMatrix()",
        "glPopMatrix()",
        "glFlush()",
        "glPopAttrib()",
    };
    // The attribute push names every group; compare its mask as a number.
    std::vector<std::string> texts;
    for (const orvtest::GLCall& call : rec.Calls())
        texts.push_back(call.name == "glPushAttrib" && call.args.size() == 1 && call.args[0] == 0xFFFFF
                            ? "glPushAttrib(0xFFFFF)"
                            : call.text);
    EXPECT_EQ(texts, expected);
    // The camera's matrix holds its view transformation.
    EXPECT_DOUBLE_EQ(camera->Matrix()->GetValue(2, 3), -2.0);
}

TEST_F(ViewTest, WithoutACameraNoViewportNorMatricesAreSet) {
    Show();
    ScopedGLRecording rec;
    Frame();
    EXPECT_EQ(rec.Count("glViewport"), 0u);
    EXPECT_EQ(rec.Count("glLoadIdentity"), 0u);
    EXPECT_EQ(rec.Texts({"glMatrixMode"}), (std::vector<std::string>{"glMatrixMode(GL_MODELVIEW)"}));
}

TEST_F(ViewTest, PickingPassesPutThePickRegionBeforeTheProjection) {
    auto* camera = new TOrvOrthographicCamera(form);
    view->SetCamera(camera);
    view->SetSelectWidth(4);
    view->SetSelectHeight(2);
    Show();
    auto projectionAfterInit = [&](TOrvDrawMode mode) {
        view->ForceDrawMode(mode);
        view->PickX = 10;
        view->PickY = 8;
        view->SetCurrent(true);
        view->InitCamera(kW, kH);
        double m[16];
        glGetDoublev(GL_PROJECTION_MATRIX, m);
        view->SetCurrent(false);
        view->ForceDrawMode(dmWindow);
        return std::vector<double>(m, m + 16);
    };
    const std::vector<double> plain = projectionAfterInit(dmWindow);
    // The ortho projection of a 64 x 48 area: x scale 2 / (aspect * 2).
    EXPECT_NEAR(plain[0], 1.0 / (64.0 / 48.0), 1e-9);
    for (TOrvDrawMode mode : {dmSelection, dmPick}) {
        const std::vector<double> picked = projectionAfterInit(mode);
        // gluPickMatrix(10, 48 - 8, 4, 2, viewport) scales by 64/4 and 48/2 and
        // moves the region's centre to the origin.
        EXPECT_NEAR(picked[0], plain[0] * 16.0, 1e-9) << TOrvDrawModeStr[mode];
        EXPECT_NEAR(picked[5], plain[5] * 24.0, 1e-9);
        EXPECT_NEAR(picked[12], (64.0 - 2.0 * 10.0) / 4.0, 1e-9);
        EXPECT_NEAR(picked[13], (48.0 - 2.0 * 40.0) / 2.0, 1e-9);
    }
    EXPECT_EQ(projectionAfterInit(dmNothing), plain);
}

TEST_F(ViewTest, GetNextIDCountsFromTheStartOfEachFrame) {
    Show();
    std::vector<std::pair<fw::Persistent*, int32_t>> told;
    view->OnNextID = [&](fw::Persistent* o, int32_t n) { told.emplace_back(o, n); };
    std::vector<int32_t> ids;
    onRender = [&](TOrvView* v) {
        ids.push_back(v->GetNextID(form, -1));
        ids.push_back(v->GetNextID(v, 3));
    };
    Frame();
    Frame();
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 1, 2}));
    ASSERT_EQ(told.size(), 4u);
    EXPECT_EQ(told[0], std::make_pair(static_cast<fw::Persistent*>(form), -1));
    EXPECT_EQ(told[1], std::make_pair(static_cast<fw::Persistent*>(view), 3));
}

TEST_F(ViewTest, CameraChangesRepaintAndAFreedCameraIsForgotten) {
    auto* camera = new TOrvPerspectiveCamera(form);
    Show();
    view->SetCamera(camera);
    fw::App().ProcessMessages();
    const int before = renders;
    camera->SetViewFar(20);
    EXPECT_TRUE(view->PaintPending());
    fw::App().ProcessMessages();
    EXPECT_EQ(renders, before + 1);

    // Another camera: the first one no longer reaches the view.
    auto* other = new TOrvPerspectiveCamera(form);
    view->SetCamera(other);
    fw::App().ProcessMessages();
    camera->SetViewFar(30);
    EXPECT_FALSE(view->PaintPending());

    other->Free();
    EXPECT_EQ(view->Camera(), nullptr);
    Frame();   // renders without a camera
    EXPECT_EQ(renders, before + 3);
}

// =============================================================================
// Bitmaps, list sharing, recreation
// =============================================================================

TEST_F(ViewTest, GetImageOfAnEmptyBitmapDoesNothing) {
    Show();
    const int before = renders;
    for (auto [w, h] : {std::pair{0, 32}, std::pair{32, 0}}) {
        fw::gfx::Bitmap bmp(w, h);
        EXPECT_FALSE(view->GetImage(&bmp));
    }
    EXPECT_FALSE(view->GetImage(nullptr));
    EXPECT_EQ(renders, before);
}

TEST_F(ViewTest, GetImageRendersAFrameAtTheBitmapsSizeWithTheViewsLists) {
    auto* camera = new TOrvPerspectiveCamera(form);
    view->SetCamera(camera);
    Show();
    view->SetBackgroundColor(0x0000FF);
    view->SetCurrent(true);
    const GLuint green = CompileFill(0, 1, 0);
    view->SetCurrent(false);

    TOrvDrawMode modeInside = dmWindow;
    bool currentInside = false;
    onRender = [&](TOrvView* v) {
        modeInside = v->DrawMode();
        currentInside = v->Current();
        // the left half from the view's list, the right half cleared to the background
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 32, 32);
        glCallList(green);
        glDisable(GL_SCISSOR_TEST);
    };
    fw::gfx::Bitmap bmp(64, 32);
    const int before = renders;
    {
        ScopedGLRecording rec;
        ASSERT_TRUE(view->GetImage(&bmp));
        EXPECT_EQ(rec.Texts({"glViewport"}), (std::vector<std::string>{"glViewport(0, 0, 64, 32)"}))
            << "the camera is adjusted to the bitmap, not the control";
    }
    EXPECT_EQ(renders, before + 1);
    EXPECT_EQ(modeInside, dmBitmap);
    EXPECT_TRUE(currentInside);
    EXPECT_EQ(view->DrawMode(), dmWindow);
    EXPECT_EQ(fw::gl::wglGetCurrentContext(), nullptr);
    EXPECT_EQ(bmp.Width(), 64);
    EXPECT_EQ(bmp.Height(), 32);
    EXPECT_EQ(bmp.Pixel(0, 0), 0x00FF00u);
    EXPECT_EQ(bmp.Pixel(31, 31), 0x00FF00u);
    EXPECT_EQ(bmp.Pixel(32, 0), 0x0000FFu);
    EXPECT_EQ(bmp.Pixel(63, 31), 0x0000FFu);
}

TEST_F(ViewTest, GetImageFreesWhatItMadeWhenTheRenderEventRaises) {
    Show();
    onRender = [](TOrvView*) { throw fw::Exception("render failed"); };
    fw::gfx::Bitmap bmp(16, 16);
    EXPECT_THROW(view->GetImage(&bmp), fw::Exception);
    EXPECT_EQ(view->DrawMode(), dmWindow);
    EXPECT_EQ(fw::gl::wglGetCurrentContext(), nullptr);
    onRender = nullptr;
    view->SetBackgroundColor(0x00FF00);
    EXPECT_TRUE(view->GetImage(&bmp));
    EXPECT_EQ(bmp.Pixel(8, 8), 0x00FF00u);
}

TEST_F(ViewTest, TwoViewsShareListsAndTheSecondOutlivesTheFirst) {
    ProbeView* second = AddView(80, 0);
    Show();
    ASSERT_TRUE(second->Active());
    view->SetCurrent(true);
    const GLuint red = CompileFill(1, 0, 0);
    view->SetCurrent(false);

    second->SetCurrent(true);
    EXPECT_TRUE(glIsList(red));
    second->SetCurrent(false);

    view->Free();
    view = nullptr;
    const auto& list = ViewList();
    EXPECT_EQ(std::find(list.begin(), list.end(), static_cast<TOrvView*>(nullptr)), list.end());
    second->OnRender = [&](TOrvView*) { glCallList(red); };
    Frame(second);
    EXPECT_EQ(Pixel(second, 10, 10), 0x0000FFu);
}

TEST_F(ViewTest, AViewFreedWithItsFormDeletesTheListsOfComponentsOwnedElsewhere) {
    // The form frees its windows before its components: the view must tell
    // a cached box (owned by another owner) while its context still exists.
    // A view on a second form keeps the shared list space and looks into it.
    fw::Form* other = fw::MakeForm<fw::Form>(&fw::App());
    auto* watcher = new TOrvView(other);
    watcher->SetParent(other);
    watcher->SetBounds(0, 0, kW, kH);
    other->Show();
    auto* owner = new fw::Component(nullptr);
    auto* box = new TOrvBox(owner);
    box->SetCached(true);
    onRender = [box](TOrvView* v) { box->Render(v); };
    Show();
    Frame();
    ASSERT_TRUE(watcher->Active());
    ASSERT_EQ(box->View(), view);
    const GLuint list = box->CacheList();
    ASSERT_NE(list, 0u);
    watcher->SetCurrent(true);
    ASSERT_TRUE(glIsList(list));
    watcher->SetCurrent(false);

    fw::Free(form);
    form = nullptr;
    view = nullptr;
    EXPECT_EQ(box->View(), nullptr);
    EXPECT_EQ(box->CacheList(), 0u);
    watcher->SetCurrent(true);
    EXPECT_FALSE(glIsList(list)) << "the list is left in the shared space";
    watcher->SetCurrent(false);
    owner->Free();
    other->Free();
}

TEST_F(ViewTest, DoubleBufferRecreatesTheWindowOnlyWhenActive) {
    view->SetDoubleBuffer(false);   // inactive: only stored
    EXPECT_FALSE(view->DoubleBuffer());
    EXPECT_EQ(view->creates, 0);
    view->SetDoubleBuffer(true);

    ProbeView* second = AddView(80, 0);
    Show();
    ASSERT_EQ(view->creates, 1);
    second->SetCurrent(true);
    const GLuint blue = CompileFill(0, 0, 1);
    second->SetCurrent(false);

    view->SetDoubleBuffer(false);
    EXPECT_EQ(view->creates, 2) << "the window was recreated";
    EXPECT_TRUE(view->Active());
    view->SetDoubleBuffer(false);   // no change, no recreation
    EXPECT_EQ(view->creates, 2);

    // The reconnected view draws, and still shares the lists of the others.
    view->SetBackgroundColor(0x00FF00);
    Frame();
    EXPECT_EQ(Pixel(view, 1, 1), 0x00FF00u);
    view->SetCurrent(true);
    EXPECT_TRUE(glIsList(blue));
    view->SetCurrent(false);
    view->OnRender = [&](TOrvView*) { glCallList(blue); };
    Frame();
    EXPECT_EQ(Pixel(view, 1, 1), 0xFF0000u);
}

// =============================================================================
// Palette branch
// =============================================================================

fw::gl::PIXELFORMATDESCRIPTOR PaletteFormat(uint8_t colorBits, uint8_t rb, uint8_t rs, uint8_t gb, uint8_t gs,
                                            uint8_t bb, uint8_t bs) {
    fw::gl::PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof(pfd);
    pfd.nVersion = 1;
    pfd.dwFlags = fw::gl::PFD_DRAW_TO_WINDOW | fw::gl::PFD_SUPPORT_OPENGL | fw::gl::PFD_NEED_PALETTE;
    pfd.iPixelType = fw::gl::PFD_TYPE_COLORINDEX;
    pfd.cColorBits = colorBits;
    pfd.cRedBits = rb;
    pfd.cRedShift = rs;
    pfd.cGreenBits = gb;
    pfd.cGreenShift = gs;
    pfd.cBlueBits = bb;
    pfd.cBlueShift = bs;
    pfd.cDepthBits = 16;
    return pfd;
}

TEST_F(ViewTest, NoPaletteOnATrueColourFormat) {
    Show();
    EXPECT_EQ(view->GetPalette(), nullptr);
}

TEST_F(ViewTest, An8BitFormatGetsTheRGBPaletteWithTheTwelveSystemColours) {
    const auto pfd = PaletteFormat(8, 3, 0, 3, 3, 2, 6);
    fw::gl::SetSyntheticPixelFormat(&pfd);
    Show();
    ASSERT_NE(view->GetPalette(), nullptr);
    fw::gl::LOGPALETTE lp{};
    ASSERT_TRUE(fw::gl::GetPaletteEntries(view->GetPalette(), lp));
    EXPECT_EQ(lp.palVersion, 0x300);
    EXPECT_EQ(lp.palNumEntries, 256);
    auto rgb = [&](int i) {
        const auto& e = lp.palPalEntry[i];
        return std::vector<int>{e.peRed, e.peGreen, e.peBlue, e.peFlags};
    };
    // Computed entries: 3-3-2 components scaled to 0..255, halves to even.
    EXPECT_EQ(rgb(0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(rgb(255), (std::vector<int>{255, 255, 255, 0}));
    EXPECT_EQ(rgb(0x55), (std::vector<int>{182, 73, 85, 0}));   // r 5, g 2, b 1
    EXPECT_EQ(rgb(7), (std::vector<int>{255, 0, 0, 0}));
    struct Sys {
        int i, r, g, b;
    };
    for (const Sys& s : {Sys{3, 128, 0, 0}, Sys{24, 0, 128, 0}, Sys{27, 128, 128, 0}, Sys{64, 0, 0, 128},
                         Sys{67, 128, 0, 128}, Sys{88, 0, 128, 128}, Sys{173, 192, 192, 192},
                         Sys{181, 192, 220, 192}, Sys{236, 166, 202, 240}, Sys{247, 255, 246, 240},
                         Sys{164, 160, 160, 164}, Sys{91, 128, 128, 128}})
        EXPECT_EQ(rgb(s.i), (std::vector<int>{s.r, s.g, s.b, 0})) << "entry " << s.i;

    // The palette view still draws in RGBA.
    view->SetBackgroundColor(0x0000FF);
    Frame();
    EXPECT_EQ(Pixel(view, 2, 2), 0x0000FFu);
}

TEST_F(ViewTest, OtherPaletteLayoutsKeepTheComputedEntriesOrNone) {
    Show();
    fw::gl::HDC dc = view->GetHDC();
    // 8 bits in another layout: computed, no system colours.
    auto pfd = PaletteFormat(8, 2, 0, 3, 2, 3, 5);
    fw::gl::SetSyntheticPixelFormat(&pfd);
    fw::gl::HPALETTE palette = nullptr;
    ASSERT_TRUE(view->CreateRGBPalette(dc, palette));
    fw::gl::LOGPALETTE lp{};
    ASSERT_TRUE(fw::gl::GetPaletteEntries(palette, lp));
    EXPECT_EQ(lp.palPalEntry[3].peRed, 255);   // r = 3 of 3
    EXPECT_EQ(lp.palPalEntry[3].peGreen, 0);
    EXPECT_EQ(lp.palPalEntry[24].peGreen, 219); // g = (24 >> 2) & 7 = 6: round(6 * 255 / 7)

    // 16 bits: 256 entries, none computed. The old palette is replaced.
    pfd = PaletteFormat(16, 5, 0, 6, 5, 5, 11);
    fw::gl::SetSyntheticPixelFormat(&pfd);
    ASSERT_TRUE(view->CreateRGBPalette(dc, palette));
    ASSERT_TRUE(fw::gl::GetPaletteEntries(palette, lp));
    EXPECT_EQ(lp.palNumEntries, 256);
    for (int i : {0, 3, 100, 255}) EXPECT_EQ(lp.palPalEntry[i].peRed + lp.palPalEntry[i].peBlue, 0);

    // Zero bits for a component give 0, not a division by zero.
    pfd = PaletteFormat(8, 0, 0, 4, 0, 4, 4);
    fw::gl::SetSyntheticPixelFormat(&pfd);
    ASSERT_TRUE(view->CreateRGBPalette(dc, palette));
    ASSERT_TRUE(fw::gl::GetPaletteEntries(palette, lp));
    EXPECT_EQ(lp.palPalEntry[255].peRed, 0);
    EXPECT_EQ(lp.palPalEntry[255].peGreen, 255);

    fw::gl::SetSyntheticPixelFormat(nullptr);
    EXPECT_FALSE(view->CreateRGBPalette(dc, palette));
    EXPECT_EQ(palette, nullptr) << "the old palette is deleted first";
}

// =============================================================================
// Input routing
// =============================================================================

TEST_F(ViewTest, InputReachesTheEventsThenTheController) {
    auto* controller = new ProbeController(form);
    view->SetController(controller);
    Show();
    std::vector<std::string> order;
    view->OnMouseDown = [&](fw::Persistent*, fw::TMouseButton, fw::TShiftState, int32_t, int32_t) {
        order.push_back("event");
        order.push_back(controller->log.empty() ? "controller not yet" : "controller first");
    };
    fw::App().ProcessMessages();

    fw::headless::InjectMouseDown(*view, fw::mbLeft, {}, 10, 20);
    fw::headless::InjectMouseMove(*view, fw::TShiftState{fw::ssLeft}, 11, 21);
    fw::headless::InjectMouseUp(*view, fw::mbLeft, {}, 12, 22);
    fw::headless::InjectKeyDown(*view, fw::VK_LEFT);
    const int before = renders;
    fw::App().ProcessMessages();
    EXPECT_EQ(controller->log, (std::vector<std::string>{"down 10,20", "move 11,21", "up 12,22", "key 37"}));
    EXPECT_EQ(order, (std::vector<std::string>{"event", "controller not yet"}));
    EXPECT_EQ(renders, before) << "answers of false do not repaint";

    controller->redraw = true;
    fw::headless::InjectMouseMove(*view, {}, 1, 1);
    fw::App().ProcessMessages();   // the input, then the paint it asked for
    EXPECT_EQ(renders, before + 1);

    controller->Free();
    EXPECT_EQ(view->Controller(), nullptr);
    fw::headless::InjectMouseMove(*view, {}, 2, 2);
    fw::App().ProcessMessages();   // no controller: no crash, no call
}

// =============================================================================
// Streaming
// =============================================================================

TEST_F(ViewTest, PublishedValuesStreamWithCoordinatesInPlace) {
    form->SetName("Form1");
    auto* camera = new TOrvPerspectiveCamera(form);
    camera->SetName("Camera1");
    view->SetName("View1");
    view->SetCamera(camera);
    view->SetBackgroundColor(0x123456);
    view->SetDoubleBuffer(false);
    view->SetSelectWidth(1);
    view->SetSelectHeight(2);
    view->Coordinates()->SetVisible(true);
    view->Coordinates()->SetLength(0);
    view->Coordinates()->SetColorY(0x00FFFF);
    orvtest::FormCopy<fw::Form> copy(*form, fw::MakeForm<fw::Form>(nullptr));   // no owner: the name may repeat
    const std::string& text = copy.text;
    EXPECT_NE(text.find("Coordinates {"), std::string::npos) << text;
    EXPECT_NE(text.find("Length = 0"), std::string::npos) << "a zero length is still written\n" << text;
    EXPECT_NE(text.find("ColorX"), std::string::npos) << "colours have no stream default\n" << text;

    auto* v = copy.Find<TOrvView>("View1");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Camera(), copy.Find<fw::Component>("Camera1"));
    EXPECT_EQ(v->BackgroundColor(), 0x123456u);
    EXPECT_FALSE(v->DoubleBuffer());
    EXPECT_EQ(v->SelectWidth(), 1);
    EXPECT_EQ(v->SelectHeight(), 2);
    EXPECT_TRUE(v->Coordinates()->Visible());
    EXPECT_EQ(v->Coordinates()->Length(), 0.0f);
    EXPECT_EQ(v->Coordinates()->ColorX(), 0x0000FFu);
    EXPECT_EQ(v->Coordinates()->ColorY(), 0x00FFFFu);
    EXPECT_EQ(v->Coordinates()->ColorZ(), 0xFF0000u);
}

// =============================================================================
// Coordinate axes
// =============================================================================

TEST_F(ViewTest, AxesDrawSolidPositiveAndDottedNegativeHalvesInTheirColours) {
    Show();
    TOrvCoordinates* c = view->Coordinates();
    c->SetLength(0.75f);
    c->SetColorX(0x0000FF);
    c->SetVisible(true);
    Frame();
    // No camera: identity matrices, the origin at the centre of 64 x 48.
    const int cx = kW / 2, cy = kH / 2;
    // Positive x: every pixel from the origin to 0.75 of the half width.
    int solid = 0;
    for (int x = cx + 1; x < cx + 22; ++x) solid += Pixel(view, x, cy) == 0x0000FFu ? 1 : 0;
    EXPECT_EQ(solid, 21);
    // Negative x: dotted, 10 pixels on and 10 off.
    int on = 0, off = 0;
    for (int x = cx - 22; x < cx - 1; ++x) (Pixel(view, x, cy) == 0x0000FFu ? on : off) += 1;
    EXPECT_GT(on, 5);
    EXPECT_GT(off, 5);
    // Positive y upwards in half-intensity green (the line lies on the column
    // boundary at the centre: either neighbour).
    const uint32_t y0 = Pixel(view, cx - 1, cy - 10), y1 = Pixel(view, cx, cy - 10);
    EXPECT_TRUE(y0 == 0x008000u || y1 == 0x008000u) << std::hex << y0 << " " << y1;
    EXPECT_EQ(Pixel(view, kW - 2, 2), 0u) << "nothing away from the axes";
}

TEST_F(ViewTest, AxesDrawBeforeOnRenderAndNothingWhenNotVisible) {
    Show();
    onRender = [](TOrvView*) { glPushMatrix(); glPopMatrix(); };
    {
        ScopedGLRecording rec;
        Frame();
        EXPECT_EQ(rec.Count("glBegin"), 0u);
        EXPECT_EQ(rec.Count("glLineStipple"), 0u);
    }
    view->Coordinates()->SetVisible(true);
    ScopedGLRecording rec;
    Frame();
    std::vector<std::string> t = rec.Texts({"glBegin", "glLineStipple", "glPushMatrix"});
    EXPECT_EQ(t, (std::vector<std::string>{"glBegin(GL_LINES)", "glLineStipple(10, 0x5555)", "glBegin(GL_LINES)",
                                           "glPushMatrix()"}));
    // The axes' line state ends with them.
    EXPECT_EQ(rec.Count("glPushAttrib"), 2u);
    EXPECT_EQ(rec.Count("glPopAttrib"), 2u);
}

TEST_F(ViewTest, CoordinatesNotifyRealChangesAndAssignRepaintsOnlyTheReceiver) {
    ProbeView* second = AddView(80, 0);
    Show();
    int changes = 0;
    TOrvCoordinates free;
    free.OnChange = [&](fw::Persistent*) { ++changes; };
    free.SetColorX(0x0000FF);   // unchanged
    free.SetColor(3, 0x123456); // no such axis
    free.SetLength(1.0f);
    EXPECT_EQ(changes, 0);
    free.SetColorY(0x112233);
    free.SetLength(2.0f);
    free.SetVisible(true);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(free.ColorY(), 0x112233u);

    fw::App().ProcessMessages();
    second->SetCoordinates(&free);
    EXPECT_EQ(changes, 3) << "the source is not notified";
    EXPECT_TRUE(second->PaintPending());
    EXPECT_FALSE(view->PaintPending());
    EXPECT_TRUE(second->Coordinates()->Visible());
    EXPECT_EQ(second->Coordinates()->Length(), 2.0f);
    EXPECT_EQ(second->Coordinates()->ColorY(), 0x112233u);

    // Assign from another class does nothing.
    TOrvColor colour;
    second->Coordinates()->Assign(&colour);
    EXPECT_TRUE(second->Coordinates()->Visible());
}

} // namespace
