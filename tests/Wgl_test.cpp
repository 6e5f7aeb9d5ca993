// Contexts, surfaces, pixel formats, list sharing, memory DCs, palettes and
// glyph lists of the WGL layer, on real Mesa (surfaceless, and X11 when a
// display is available).
#include <gtest/gtest.h>

#include <GL/gl.h>
// After gtest: Xlib's macros (None, Bool) would break its templates
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gl/Wgl.h"

using namespace fw::gl;
using fw::gfx::Bitmap;
using fw::gfx::RGB;

namespace {

// A window without X: its DC is a pbuffer of the window's size.
class HeadlessWindow : public WindowTarget {
public:
    HeadlessWindow(int w, int h) : w_(w), h_(h) {}
    void* X11Display() const override { return nullptr; }
    unsigned long X11Window() const override { return 0; }
    int Width() const override { return w_; }
    int Height() const override { return h_; }
    void Resize(int w, int h) { w_ = w, h_ = h; }
private:
    int w_, h_;
};

// An X window as the desktop backend hands it over.
class XWindowTarget : public WindowTarget {
public:
    XWindowTarget(::Display* d, ::Window w, int width, int height) : d_(d), w_(w), width_(width), height_(height) {}
    void* X11Display() const override { return d_; }
    unsigned long X11Window() const override { return w_; }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
private:
    ::Display* d_;
    ::Window w_;
    int width_, height_;
};

// The descriptor the view asks for in window mode.
PIXELFORMATDESCRIPTOR WindowDescriptor(uint8_t depth = 32, uint8_t stencil = 1) {
    PIXELFORMATDESCRIPTOR pfd;
    std::memset(&pfd, 0, sizeof pfd);
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER | PFD_SWAP_COPY;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cDepthBits = depth;
    pfd.cStencilBits = stencil;
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}

// A connected view: DC with its pixel format and a context, as the view makes them.
struct View {
    HDC dc = nullptr;
    HGLRC rc = nullptr;
    WindowTarget* window = nullptr;
    explicit View(WindowTarget* w) : window(w) {
        dc = GetDC(w);
        if (!dc) return;
        PIXELFORMATDESCRIPTOR pfd = WindowDescriptor();
        SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd);
        rc = wglCreateContext(dc);
    }
    ~View() {
        wglMakeCurrent(nullptr, nullptr);
        if (rc) wglDeleteContext(rc);
        if (dc) ReleaseDC(window, dc);
    }
    bool Current() { return wglMakeCurrent(dc, rc); }
};

uint32_t ReadPixel(int x, int y) {
    unsigned char p[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return RGB(p[0], p[1], p[2]);
}

void Clear(float r, float g, float b) {
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// A quad over the whole viewport in the current colour, with identity matrices.
void FullQuad() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
}

// Compiles a list drawing a full green quad in the current context.
GLuint CompileGreenQuad() {
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glColor3f(0, 1, 0);
    FullQuad();
    glEndList();
    return list;
}

class GlTest : public ::testing::Test {
protected:
    void SetUp() override {
        OffscreenContext probe;
        ASSERT_TRUE(probe.Valid()) << "no EGL surfaceless context on this machine";
    }
    void TearDown() override {
        wglMakeCurrent(nullptr, nullptr);
        SetSyntheticPixelFormat(nullptr);
    }
};

// ---------------------------------------------------------------------------
// Contexts on headless windows

TEST_F(GlTest, HeadlessWindowContextClearsAndReadsBack) {
    HeadlessWindow window(48, 40);
    View view(&window);
    ASSERT_NE(view.dc, nullptr);
    ASSERT_NE(view.rc, nullptr);
    ASSERT_TRUE(view.Current());
    EXPECT_EQ(wglGetCurrentContext(), view.rc);
    EXPECT_EQ(wglGetCurrentDC(), view.dc);
    EXPECT_STRNE(PlatformName(), "none");

    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    EXPECT_NE(version.find("Compatibility Profile"), std::string::npos) << version;
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 48);
    EXPECT_EQ(viewport[3], 40);

    Clear(1.0f, 0.5f, 0.0f);
    EXPECT_EQ(ReadPixel(0, 0), RGB(255, 128, 0));
    EXPECT_EQ(ReadPixel(47, 39), RGB(255, 128, 0));
    EXPECT_TRUE(wglSwapBuffers(view.dc));   // a pbuffer has nothing to present

    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(wglGetCurrentDC(), nullptr);
}

TEST_F(GlTest, OneDcPerWindowUntilEveryGetDcIsReleased) {
    HeadlessWindow window(8, 8), other(8, 8);
    HDC a = GetDC(&window);
    HDC b = GetDC(&window);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ReleaseDC(&other, a), 0);   // not that window's DC
    EXPECT_EQ(ReleaseDC(&window, a), 1);
    EXPECT_GT(DescribePixelFormat(a, 1, 0, nullptr), 0);   // still alive
    EXPECT_EQ(ReleaseDC(&window, a), 1);
    EXPECT_EQ(DescribePixelFormat(a, 1, 0, nullptr), 0);          // gone
    EXPECT_EQ(ReleaseDC(&window, a), 0);
}

TEST_F(GlTest, PbufferFollowsTheWindowSize) {
    HeadlessWindow window(40, 30);
    View view(&window);
    ASSERT_TRUE(view.Current());
    Clear(1, 0, 0);

    // The copy is clipped to the surface: 40 x 30 of the 80 x 60 area
    Bitmap frame(80, 60);
    frame.Fill(RGB(0, 0, 255));
    ASSERT_TRUE(BitBlt(frame, 0, 0, 80, 60, view.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(frame.Pixel(39, 29), RGB(255, 0, 0));
    EXPECT_EQ(frame.Pixel(40, 29), RGB(0, 0, 255));
    EXPECT_EQ(frame.Pixel(79, 59), RGB(0, 0, 255));

    // Bigger window: the next make-current brings a pbuffer of the new size
    window.Resize(80, 60);
    ASSERT_TRUE(view.Current());
    Clear(0, 1, 0);
    frame.Fill(RGB(0, 0, 255));
    ASSERT_TRUE(BitBlt(frame, 0, 0, 80, 60, view.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(frame.Pixel(79, 59), RGB(0, 255, 0));
    EXPECT_EQ(frame.Pixel(0, 0), RGB(0, 255, 0));

    // An empty window still gets a surface (1 x 1)
    window.Resize(0, 0);
    EXPECT_TRUE(view.Current());
}

// ---------------------------------------------------------------------------
// List sharing

TEST_F(GlTest, ContextsShareListsWhenJoinedRightAfterCreation) {
    HeadlessWindow w1(16, 16), w2(16, 16), w3(16, 16);
    View first(&w1), second(&w2), alone(&w3);
    ASSERT_TRUE(wglShareLists(first.rc, second.rc));

    ASSERT_TRUE(first.Current());
    const GLuint list = CompileGreenQuad();
    ASSERT_NE(list, 0u);

    ASSERT_TRUE(second.Current());
    EXPECT_TRUE(glIsList(list));
    Clear(0, 0, 0);
    glCallList(list);
    EXPECT_EQ(ReadPixel(8, 8), RGB(0, 255, 0));

    // A context outside the list space does not see it
    ASSERT_TRUE(alone.Current());
    EXPECT_FALSE(glIsList(list));

    // Deleting the first context leaves the second one working with the lists
    wglMakeCurrent(nullptr, nullptr);
    ASSERT_TRUE(wglDeleteContext(first.rc));
    first.rc = nullptr;
    ASSERT_TRUE(second.Current());
    Clear(0, 0, 0);
    glCallList(list);
    EXPECT_EQ(ReadPixel(8, 8), RGB(0, 255, 0));
}

TEST_F(GlTest, ShareListsWithARealisedContext) {
    HeadlessWindow w1(16, 16), w2(16, 16), w3(16, 16);
    View first(&w1), empty(&w2), busy(&w3);

    // Already used, but holding no lists: it is recreated in the shared space
    ASSERT_TRUE(empty.Current());
    Clear(0, 0, 0);
    ASSERT_TRUE(busy.Current());
    const GLuint own = CompileGreenQuad();
    ASSERT_TRUE(first.Current());
    const GLuint shared = CompileGreenQuad();

    EXPECT_TRUE(wglShareLists(first.rc, empty.rc));
    EXPECT_EQ(wglGetCurrentContext(), first.rc);   // what was current stays current
    EXPECT_TRUE(wglShareLists(first.rc, empty.rc)); // joined already
    ASSERT_TRUE(empty.Current());
    EXPECT_TRUE(glIsList(shared));

    // Holding lists of its own: refused, and its lists stay
    EXPECT_FALSE(wglShareLists(first.rc, busy.rc));
    ASSERT_TRUE(busy.Current());
    EXPECT_TRUE(glIsList(own));
}

TEST_F(GlTest, ShareListsRecreatesTheCurrentContextAndKeepsItCurrent) {
    HeadlessWindow w1(16, 16), w2(16, 16);
    View first(&w1), second(&w2);
    ASSERT_TRUE(first.Current());
    const GLuint list = CompileGreenQuad();
    ASSERT_TRUE(second.Current());
    ASSERT_TRUE(wglShareLists(first.rc, second.rc));
    EXPECT_EQ(wglGetCurrentContext(), second.rc);
    Clear(0, 0, 0);
    glCallList(list);
    EXPECT_EQ(ReadPixel(8, 8), RGB(0, 255, 0));
}

// ---------------------------------------------------------------------------
// Pixel formats

TEST_F(GlTest, FormatOneIsTrueColourWithoutPalette) {
    HeadlessWindow window(8, 8);
    HDC dc = GetDC(&window);
    ASSERT_NE(dc, nullptr);
    PIXELFORMATDESCRIPTOR pfd;
    const int count = DescribePixelFormat(dc, 1, sizeof pfd, &pfd);
    EXPECT_GE(count, 1);
    EXPECT_EQ(pfd.nSize, sizeof pfd);
    EXPECT_EQ(pfd.iPixelType, PFD_TYPE_RGBA);
    EXPECT_EQ(pfd.dwFlags & PFD_NEED_PALETTE, 0u);
    EXPECT_NE(pfd.dwFlags & PFD_SUPPORT_OPENGL, 0u);
    EXPECT_NE(pfd.dwFlags & PFD_DRAW_TO_BITMAP, 0u);
    EXPECT_TRUE(pfd.cColorBits == 24 || pfd.cColorBits == 32) << int(pfd.cColorBits);
    EXPECT_EQ(pfd.cRedBits, 8);
    EXPECT_EQ(pfd.cGreenBits, 8);
    EXPECT_EQ(pfd.cBlueBits, 8);
    EXPECT_EQ(pfd.cRedShift, 16);
    EXPECT_EQ(pfd.cGreenShift, 8);
    EXPECT_EQ(pfd.cBlueShift, 0);
    EXPECT_EQ(pfd.cDepthBits, 24);
    EXPECT_EQ(pfd.cStencilBits, 8);

    // Out of range, too small a buffer, no buffer
    EXPECT_EQ(DescribePixelFormat(dc, 0, sizeof pfd, &pfd), 0);
    EXPECT_EQ(DescribePixelFormat(dc, count + 1, sizeof pfd, &pfd), 0);
    EXPECT_EQ(DescribePixelFormat(dc, 1, sizeof pfd - 1, &pfd), 0);
    EXPECT_EQ(DescribePixelFormat(dc, 1, 0, nullptr), count);
    EXPECT_EQ(DescribePixelFormat(nullptr, 1, sizeof pfd, &pfd), 0);
    ReleaseDC(&window, dc);
}

TEST_F(GlTest, SyntheticPaletteFormatIsDescribedAsFormatOne) {
    HeadlessWindow window(8, 8);
    HDC dc = GetDC(&window);
    PIXELFORMATDESCRIPTOR real;
    const int count = DescribePixelFormat(dc, 1, sizeof real, &real);

    PIXELFORMATDESCRIPTOR p8;
    std::memset(&p8, 0, sizeof p8);
    p8.nSize = sizeof p8;
    p8.nVersion = 1;
    p8.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_NEED_PALETTE;
    p8.iPixelType = PFD_TYPE_RGBA;
    p8.cColorBits = 8;
    p8.cRedBits = 3, p8.cRedShift = 0;
    p8.cGreenBits = 3, p8.cGreenShift = 3;
    p8.cBlueBits = 2, p8.cBlueShift = 6;
    SetSyntheticPixelFormat(&p8);

    PIXELFORMATDESCRIPTOR got;
    EXPECT_EQ(DescribePixelFormat(dc, 1, sizeof got, &got), count);
    EXPECT_EQ(std::memcmp(&got, &p8, sizeof got), 0);
    if (count > 1) {   // other formats stay real
        DescribePixelFormat(dc, 2, sizeof got, &got);
        EXPECT_EQ(got.dwFlags & PFD_NEED_PALETTE, 0u);
    }

    SetSyntheticPixelFormat(nullptr);
    DescribePixelFormat(dc, 1, sizeof got, &got);
    EXPECT_EQ(std::memcmp(&got, &real, sizeof got), 0);
    ReleaseDC(&window, dc);
}

struct FormatCase {
    const char* name;
    uint8_t depth, stencil;   // asked for
    int gotDepth, gotStencil; // described by the chosen format
    uint8_t colorBits = 24;
    int gotRed = 8;
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class ChooseFormatTest : public GlTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ChooseFormatTest, DepthAndStencilOfTheChosenFormat) {
    const FormatCase& c = GetParam();
    HeadlessWindow window(8, 8);
    HDC dc = GetDC(&window);
    PIXELFORMATDESCRIPTOR ask = WindowDescriptor(c.depth, c.stencil);
    ask.cColorBits = c.colorBits;
    const int format = ChoosePixelFormat(dc, &ask);
    ASSERT_GT(format, 0);
    PIXELFORMATDESCRIPTOR got;
    ASSERT_GT(DescribePixelFormat(dc, format, sizeof got, &got), 0);
    EXPECT_EQ(got.cDepthBits, c.gotDepth);
    EXPECT_EQ(got.cStencilBits, c.gotStencil);
    EXPECT_EQ(got.cRedBits, c.gotRed);

    // The context drawn with it has those buffers
    ASSERT_TRUE(SetPixelFormat(dc, format, &ask));
    HGLRC rc = wglCreateContext(dc);
    ASSERT_TRUE(wglMakeCurrent(dc, rc));
    GLint depth = 0, stencil = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    EXPECT_EQ(depth, c.gotDepth);
    EXPECT_EQ(stencil, c.gotStencil);
    wglDeleteContext(rc);
    ReleaseDC(&window, dc);
}

INSTANTIATE_TEST_SUITE_P(Requests, ChooseFormatTest,
                         ::testing::Values(FormatCase{"Deepest_WithStencil", 32, 1, 24, 8},
                                           FormatCase{"Deepest_NoStencil", 32, 0, 32, 0},
                                           FormatCase{"Depth16", 16, 0, 16, 0},
                                           FormatCase{"Depth24_Stencil8", 24, 8, 24, 8},
                                           FormatCase{"NoDepth", 0, 0, 0, 0},
                                           FormatCase{"PaletteDepthGetsTrueColour", 24, 8, 24, 8, 8, 8},
                                           FormatCase{"HighColour", 24, 8, 24, 8, 16, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GlTest, PixelFormatIsSetOnce) {
    HeadlessWindow window(8, 8);
    HDC dc = GetDC(&window);
    PIXELFORMATDESCRIPTOR ask = WindowDescriptor();
    const int format = ChoosePixelFormat(dc, &ask);
    const int count = DescribePixelFormat(dc, 1, 0, nullptr);
    EXPECT_FALSE(SetPixelFormat(dc, 0, &ask));
    EXPECT_FALSE(SetPixelFormat(dc, count + 1, &ask));
    EXPECT_TRUE(SetPixelFormat(dc, format, &ask));
    EXPECT_TRUE(SetPixelFormat(dc, format, &ask));
    if (count > 1) {
        EXPECT_FALSE(SetPixelFormat(dc, format == 1 ? 2 : 1, &ask));
    }
    EXPECT_EQ(ChoosePixelFormat(dc, nullptr), 0);
    EXPECT_EQ(ChoosePixelFormat(nullptr, &ask), 0);
    ReleaseDC(&window, dc);
}

// ---------------------------------------------------------------------------
// Rendering into a bitmap (memory DC, as the view's GetImage does it)

class BitmapRenderTest : public GlTest, public ::testing::WithParamInterface<fw::gfx::PixelFormat> {};

TEST_P(BitmapRenderTest, MemoryDcFrameReachesTheBitmapTopRowFirst) {
    HeadlessWindow window(100, 100);
    View view(&window);
    ASSERT_TRUE(view.Current());
    const GLuint list = CompileGreenQuad();   // cached by the view
    wglMakeCurrent(nullptr, nullptr);

    Bitmap image(64, 32, GetParam());
    HDC mem = CreateCompatibleDC(view.dc);
    HBITMAP bm = CreateCompatibleBitmap(view.dc, image.Width(), image.Height());
    ASSERT_NE(mem, nullptr);
    ASSERT_NE(bm, nullptr);
    EXPECT_NE(SelectObject(mem, bm), nullptr);   // the stock bitmap comes back
    PIXELFORMATDESCRIPTOR pfd;
    ASSERT_GT(DescribePixelFormat(mem, 1, sizeof pfd, &pfd), 0);
    pfd.dwFlags = PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL;
    pfd.cDepthBits = 32;
    pfd.cStencilBits = 1;
    SetPixelFormat(mem, ChoosePixelFormat(mem, &pfd), &pfd);
    HGLRC rc = wglCreateContext(mem);
    ASSERT_NE(rc, nullptr);
    ASSERT_TRUE(wglShareLists(view.rc, rc));
    ASSERT_TRUE(wglMakeCurrent(mem, rc));

    // The frame: the view's list in green, the top half red, a blue pixel at the top left
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 64);
    EXPECT_EQ(viewport[3], 32);
    Clear(0, 0, 0);
    glCallList(list);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 16, 64, 16);
    Clear(1, 0, 0);
    glScissor(0, 31, 1, 1);
    Clear(0, 0, 1);
    glDisable(GL_SCISSOR_TEST);

    int changes = 0;
    image.OnChange = [&](Bitmap&) { ++changes; };
    ASSERT_TRUE(BitBlt(image, 0, 0, 64, 32, mem, 0, 0, SRCCOPY));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(image.Pixel(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(image.Pixel(1, 0), RGB(255, 0, 0));
    EXPECT_EQ(image.Pixel(63, 15), RGB(255, 0, 0));
    EXPECT_EQ(image.Pixel(0, 16), RGB(0, 255, 0));
    EXPECT_EQ(image.Pixel(63, 31), RGB(0, 255, 0));

    // An offset copy is clipped to the bitmap
    Bitmap shifted(64, 32, GetParam());
    ASSERT_TRUE(BitBlt(shifted, 10, 5, 64, 32, mem, 0, 0, SRCCOPY));
    EXPECT_EQ(shifted.Pixel(10, 5), RGB(0, 0, 255));
    EXPECT_EQ(shifted.Pixel(9, 5), RGB(0, 0, 0));
    EXPECT_EQ(shifted.Pixel(63, 20), RGB(255, 0, 0));
    EXPECT_EQ(shifted.Pixel(63, 21), RGB(0, 255, 0));

    // Clean-up in GetImage's order: the bitmap goes while still selected
    EXPECT_TRUE(wglDeleteContext(rc));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_TRUE(DeleteObject(bm));
    EXPECT_TRUE(DeleteDC(mem));
    EXPECT_FALSE(DeleteDC(mem));
    EXPECT_FALSE(DeleteObject(bm));

    // The view still draws its list
    ASSERT_TRUE(view.Current());
    Clear(0, 0, 0);
    glCallList(list);
    EXPECT_EQ(ReadPixel(50, 50), RGB(0, 255, 0));
}

INSTANTIATE_TEST_SUITE_P(Formats, BitmapRenderTest, ::testing::Values(fw::gfx::pf24bit, fw::gfx::pf32bit),
                         [](const auto& info) { return info.param == fw::gfx::pf24bit ? "pf24bit" : "pf32bit"; });

TEST_F(GlTest, BitBltUsesTheContextLastCurrentOnTheSource) {
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(mem, 8, 8);
    SelectObject(mem, bm);
    HGLRC rc = wglCreateContext(mem);
    Bitmap image(8, 8);
    EXPECT_FALSE(BitBlt(image, 0, 0, 8, 8, mem, 0, 0, SRCCOPY));   // nothing ever drew here
    ASSERT_TRUE(wglMakeCurrent(mem, rc));
    Clear(0, 1, 1);
    OffscreenContext other;                                         // now another one is current
    ASSERT_TRUE(other.Valid());
    const HGLRC otherRC = wglGetCurrentContext();
    EXPECT_TRUE(BitBlt(image, 0, 0, 8, 8, mem, 0, 0, SRCCOPY));
    EXPECT_EQ(image.Pixel(7, 7), RGB(0, 255, 255));
    EXPECT_EQ(wglGetCurrentContext(), otherRC);                     // and stays current
    EXPECT_FALSE(BitBlt(image, 0, 0, 8, 8, mem, 0, 0, 0x00EE0086)); // only SRCCOPY
    wglDeleteContext(rc);
    DeleteObject(bm);
    DeleteDC(mem);
}

// ---------------------------------------------------------------------------
// Calls in any order, bad handles

TEST_F(GlTest, FailuresAreResultsNotCrashes) {
    HeadlessWindow window(8, 8);
    View view(&window);
    ASSERT_TRUE(view.Current());

    EXPECT_EQ(GetDC(nullptr), nullptr);
    XWindowTarget noDisplay(nullptr, 1234, 8, 8);
    EXPECT_EQ(GetDC(&noDisplay), nullptr);
    EXPECT_EQ(wglCreateContext(nullptr), nullptr);
    EXPECT_FALSE(wglDeleteContext(nullptr));
    EXPECT_FALSE(SwapBuffers(nullptr));
    EXPECT_EQ(ReleaseDC(&window, nullptr), 0);
    EXPECT_FALSE(DeleteDC(view.dc));            // a window's DC is released, not deleted
    EXPECT_FALSE(DeleteObject(nullptr));
    EXPECT_FALSE(DeleteObject(view.dc));
    EXPECT_FALSE(wglShareLists(view.rc, view.rc));
    EXPECT_FALSE(wglShareLists(nullptr, view.rc));
    EXPECT_FALSE(wglShareLists(view.rc, nullptr));
    EXPECT_EQ(CreateCompatibleBitmap(view.dc, 0, 5), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(view.dc, 5, -1), nullptr);
    HBITMAP bm = CreateCompatibleBitmap(view.dc, 4, 4);
    EXPECT_EQ(SelectObject(view.dc, bm), nullptr);   // not a memory DC
    EXPECT_TRUE(DeleteObject(bm));

    // A make-current that fails leaves nothing current
    EXPECT_FALSE(wglMakeCurrent(nullptr, view.rc));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    ASSERT_TRUE(view.Current());
    HGLRC gone = wglCreateContext(view.dc);
    ASSERT_TRUE(wglDeleteContext(gone));
    EXPECT_FALSE(wglDeleteContext(gone));
    EXPECT_FALSE(wglMakeCurrent(view.dc, gone));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(wglGetCurrentDC(), nullptr);
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_TRUE(wglMakeCurrent(view.dc, nullptr));   // a null context releases

    // No source, no context
    Bitmap image(4, 4);
    EXPECT_FALSE(BitBlt(image, 0, 0, 4, 4, nullptr, 0, 0, SRCCOPY));
    EXPECT_FALSE(wglUseFontBitmapsA(view.dc, 0, 10, 1000));   // no context current
}

TEST_F(GlTest, DeletingOrReleasingWhatIsCurrent) {
    HeadlessWindow window(8, 8);
    HDC dc = GetDC(&window);
    HGLRC rc = wglCreateContext(dc);
    ASSERT_TRUE(wglMakeCurrent(dc, rc));
    EXPECT_TRUE(wglDeleteContext(rc));   // released first
    EXPECT_EQ(wglGetCurrentContext(), nullptr);

    rc = wglCreateContext(dc);
    ASSERT_TRUE(wglMakeCurrent(dc, rc));
    EXPECT_EQ(ReleaseDC(&window, dc), 1);   // the DC goes, the context is no longer current
    EXPECT_EQ(wglGetCurrentDC(), nullptr);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_FALSE(wglMakeCurrent(dc, rc));

    // The context lives on and works on a new DC of the same window
    HDC again = GetDC(&window);
    ASSERT_TRUE(wglMakeCurrent(again, rc));
    Clear(0, 0, 1);
    EXPECT_EQ(ReadPixel(1, 1), RGB(0, 0, 255));
    EXPECT_TRUE(wglDeleteContext(rc));
    EXPECT_EQ(ReleaseDC(&window, again), 1);
}

TEST_F(GlTest, OffscreenContextIsCurrentAndLeavesNothingBehind) {
    {
        OffscreenContext context(20, 10);
        ASSERT_TRUE(context.Valid());
        ASSERT_NE(wglGetCurrentContext(), nullptr);
        Clear(0.2f, 0.4f, 0.6f);
        EXPECT_EQ(ReadPixel(19, 9), RGB(51, 102, 153));
    }
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
}

// ---------------------------------------------------------------------------
// Palettes

TEST_F(GlTest, PalettesAreKeptSelectedAndDeleted) {
    HeadlessWindow window(8, 8);
    HDC dc = GetDC(&window);
    LOGPALETTE lp;
    std::memset(&lp, 0, sizeof lp);
    lp.palVersion = 0x300;
    lp.palNumEntries = 256;
    for (int i = 0; i < 256; ++i) lp.palPalEntry[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    HPALETTE a = CreatePalette(&lp);
    lp.palNumEntries = 2;
    HPALETTE b = CreatePalette(&lp);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    LOGPALETTE out;
    ASSERT_TRUE(GetPaletteEntries(a, out));
    EXPECT_EQ(out.palVersion, 0x300);
    EXPECT_EQ(out.palNumEntries, 256);
    EXPECT_EQ(out.palPalEntry[200].peRed, 200);
    EXPECT_EQ(out.palPalEntry[200].peGreen, 55);
    EXPECT_EQ(out.palPalEntry[200].peBlue, 100);

    EXPECT_EQ(RealizePalette(dc), 0u);
    EXPECT_EQ(SelectPalette(dc, a, true), nullptr);
    EXPECT_EQ(RealizePalette(dc), 256u);
    EXPECT_EQ(SelectPalette(dc, b, true), a);
    EXPECT_EQ(RealizePalette(dc), 2u);

    EXPECT_TRUE(DeleteObject(b));   // while selected
    EXPECT_EQ(RealizePalette(dc), 0u);
    EXPECT_FALSE(GetPaletteEntries(b, out));
    EXPECT_FALSE(DeleteObject(b));
    EXPECT_EQ(SelectPalette(dc, b, false), nullptr);
    EXPECT_TRUE(DeleteObject(a));

    lp.palNumEntries = 0;
    EXPECT_EQ(CreatePalette(&lp), nullptr);
    lp.palNumEntries = 257;
    EXPECT_EQ(CreatePalette(&lp), nullptr);
    EXPECT_EQ(CreatePalette(nullptr), nullptr);
    ReleaseDC(&window, dc);
}

// ---------------------------------------------------------------------------
// Glyph lists

class GlyphTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (HasFatalFailure()) return;
        context_ = std::make_unique<OffscreenContext>(128, 64);
        ASSERT_TRUE(context_->Valid());
        dc_ = wglGetCurrentDC();
        base_ = glGenLists(256);
        // Window pixels: origin at the bottom left
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 128, 0, 64, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void TearDown() override {
        if (base_) glDeleteLists(base_, 256);
        context_.reset();
        GlTest::TearDown();
    }
    // Draws the text at (x, y) in white on black and returns the lit pixels
    // (x, y of each, origin at the bottom left).
    std::vector<std::pair<int, int>> Draw(const std::string& text, int x = 10, int y = 20) {
        Clear(0, 0, 0);
        glColor3f(1, 1, 1);
        glRasterPos2i(x, y);
        glListBase(base_);
        glCallLists(GLsizei(text.size()), GL_UNSIGNED_BYTE, text.data());
        std::vector<unsigned char> p(128 * 64 * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 128, 64, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        std::vector<std::pair<int, int>> lit;
        for (int j = 0; j < 64; ++j)
            for (int i = 0; i < 128; ++i)
                if (p[size_t(j * 128 + i) * 4] > 128) lit.emplace_back(i, j);
        return lit;
    }
    std::unique_ptr<OffscreenContext> context_;
    HDC dc_ = nullptr;
    GLuint base_ = 0;
};

TEST_F(GlyphTest, GlyphsDrawFromTheBaseLineAndAdvance) {
    ASSERT_TRUE(wglUseFontBitmapsA(dc_, 0, 256, base_));
    const auto a = Draw("A");
    ASSERT_FALSE(a.empty());
    int minY = 64, maxY = 0, minX = 128;
    for (auto [x, y] : a) minY = std::min(minY, y), maxY = std::max(maxY, y), minX = std::min(minX, x);
    EXPECT_GE(minY, 20);        // nothing below the base line
    EXPECT_LE(maxY, 20 + 16);   // within the em height
    EXPECT_GE(minX, 10);

    // A descender goes below the base line
    const auto p = Draw("p");
    int pMin = 64;
    for (auto [x, y] : p) pMin = std::min(pMin, y);
    EXPECT_LT(pMin, 20);

    // A space draws nothing but moves the raster position
    EXPECT_TRUE(Draw(" ").empty());
    GLfloat pos[4] = {};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, pos);
    EXPECT_GT(pos[0], 10.0f);

    // Two letters side by side
    const auto aa = Draw("AA");
    EXPECT_EQ(aa.size(), 2 * a.size());
}

TEST_F(GlyphTest, SelectedFontChoosesSizeAndWeight) {
    ASSERT_TRUE(wglUseFontBitmapsA(dc_, 0, 256, base_));
    const size_t regular = Draw("H").size();
    SelectFont(dc_, "DejaVu Sans", 16, true);
    ASSERT_TRUE(wglUseFontBitmapsA(dc_, 0, 256, base_));
    const size_t bold = Draw("H").size();
    SelectFont(dc_, "DejaVu Sans", 32, false);
    ASSERT_TRUE(wglUseFontBitmapsA(dc_, 0, 256, base_));
    const size_t big = Draw("H").size();
    EXPECT_GT(bold, regular);
    EXPECT_GT(big, 3 * regular);
    // An unknown family falls back to an installed font
    SelectFont(dc_, "No Such Font Family", 16, false);
    EXPECT_TRUE(wglUseFontBitmapsA(dc_, 'H', 1, base_ + 'H'));
    EXPECT_FALSE(Draw("H").empty());
}

TEST_F(GlyphTest, BadListRangesAreRefused) {
    EXPECT_TRUE(wglUseFontBitmapsA(dc_, 0, 0, base_));
    EXPECT_FALSE(wglUseFontBitmapsA(dc_, 0, 10, 0));
    EXPECT_FALSE(wglUseFontBitmapsA(dc_, 0, 10, 0xFFFFFFFAu));
    EXPECT_FALSE(wglUseFontBitmapsA(nullptr, 0, 10, base_));
    glNewList(base_, GL_COMPILE);   // lists do not nest
    EXPECT_FALSE(wglUseFontBitmapsA(dc_, 'A', 1, base_ + 'A'));
    glEndList();
}

// ---------------------------------------------------------------------------
// X11 windows (needs an X server: DISPLAY)

TEST_F(GlTest, X11WindowDrawsThroughItsDc) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) GTEST_FAIL() << "no DISPLAY";
    // The connection stays open for the process: the EGL display made for it lives on
    static ::Display* x = XOpenDisplay(nullptr);
    if (!x) GTEST_FAIL() << "cannot open display " << name;
    const int screen = DefaultScreen(x);
    ::Window win = XCreateSimpleWindow(x, RootWindow(x, screen), 0, 0, 64, 48, 0, 0, 0);
    XSelectInput(x, win, StructureNotifyMask);
    XMapWindow(x, win);
    for (XEvent e;;) {
        XNextEvent(x, &e);
        if (e.type == MapNotify) break;
    }

    XWindowTarget target(x, win, 64, 48);
    {
        View view(&target);
        ASSERT_NE(view.dc, nullptr);
        ASSERT_NE(view.rc, nullptr);
        ASSERT_TRUE(view.Current());
        EXPECT_STREQ(PlatformName(), "x11");
        Clear(0, 1, 0);
        EXPECT_EQ(ReadPixel(10, 10), RGB(0, 255, 0));
        EXPECT_TRUE(wglSwapBuffers(view.dc));
        glFinish();
        XSync(x, False);
        XImage* img = XGetImage(x, win, 32, 24, 1, 1, AllPlanes, ZPixmap);
        ASSERT_NE(img, nullptr);
        const unsigned long pixel = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        EXPECT_EQ(pixel & 0xFFFFFF, 0x00FF00u);   // the window shows the frame

        // A memory DC compatible with the window's shares the window's lists
        const GLuint list = CompileGreenQuad();
        HDC mem = CreateCompatibleDC(view.dc);
        HBITMAP bm = CreateCompatibleBitmap(view.dc, 16, 8);
        SelectObject(mem, bm);
        HGLRC rc = wglCreateContext(mem);
        ASSERT_TRUE(wglShareLists(view.rc, rc));
        ASSERT_TRUE(wglMakeCurrent(mem, rc));
        Clear(0, 0, 0);
        glCallList(list);
        Bitmap image(16, 8);
        ASSERT_TRUE(BitBlt(image, 0, 0, 16, 8, mem, 0, 0, SRCCOPY));
        EXPECT_EQ(image.Pixel(15, 7), RGB(0, 255, 0));
        wglDeleteContext(rc);
        DeleteObject(bm);
        DeleteDC(mem);
    }
    XDestroyWindow(x, win);
    XSync(x, False);
}

} // namespace
