// The off-screen render call: one frame of a root into a frame buffer object
// of the module's own context, read back into a bitmap.
//
// [SECTION] The module's view and context
// [SECTION] Samples and sizes
// [SECTION] The frame
// [SECTION] Read-back
#include "OrvOffscreen.h"

#include <GL/gl.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

#include "OrvCam.h"
#include "OrvComp.h"
#include "OrvCustomView.h"
#include "OrvView.h"
#include "detail/Frame.h"
#include "detail/ScopeExit.h"
#include "platform/core/Exception.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gl/Framebuffer.h"
#include "platform/gl/Wgl.h"
#include "scene/detail/FrameHooks.h"

namespace gl = fw::gl;

namespace {

constexpr const char* kCall = "OrvRenderToBitmap";
constexpr int32_t kMaxSide = 16384;
// Samples of the buffer drawn into (width x height x samples) at most: its
// colour and depth take 8 bytes a sample.
constexpr int64_t kMaxSamplesDrawn = int64_t(1) << 28;

using orv_detail::ScopeExit;

// =============================================================================
// [SECTION] The module's view and context
// =============================================================================

// What components render through here: a view without a window whose
// context is the off-screen one. It runs no picking pass and hands out no
// picking ids; it answers the camera's Matrix while a frame renders.
class TOrvOffscreenView : public TOrvCustomView {
public:
    TOrvOffscreenView(gl::HDC DC, gl::HGLRC RC) : TOrvCustomView(nullptr), FDC(DC), FRC(RC) {}

    bool GetCurrent() const override { return FRC && gl::wglGetCurrentContext() == FRC; }
    void SetCurrent(bool Value) override {
        if (Value) gl::wglMakeCurrent(FDC, FRC);
        else gl::wglMakeCurrent(nullptr, nullptr);
    }
    TOrvMatrix* CameraMatrix() const override { return FCamera ? FCamera->Matrix() : nullptr; }
    void SetFrameCamera(TOrvCamera* Camera) { FCamera = Camera; }

protected:
    // Components cached through this view delete their lists while the
    // context still exists.
    void Destroying() override {
        NotifyRemoval();
        TOrvCustomView::Destroying();
    }

private:
    gl::HDC FDC;
    gl::HGLRC FRC;
    TOrvCamera* FCamera = nullptr;
};

// The context lives on a memory DC with a 1 x 1 bitmap: frames are drawn
// into frame buffer objects, never into its surface.
struct Offscreen {
    gl::HDC dc = nullptr;
    gl::HBITMAP bitmap = nullptr;
    gl::HGLRC rc = nullptr;
    TOrvOffscreenView* view = nullptr;
    // The context joined the list space of a connected view.
    bool sharedWithViews = false;
};

std::mutex gLock;
Offscreen* gState = nullptr;             // reachable until OrvReleaseOffscreen
thread_local bool tInCall = false;

// The first connected view that holds a context.
TOrvView* FirstConnectedView() {
    for (TOrvView* v : ViewList())
        if (v->Active()) return v;
    return nullptr;
}

void Destroy(Offscreen* s) {
    if (!s) return;
    const gl::HDC oldDC = gl::wglGetCurrentDC();
    const gl::HGLRC oldRC = gl::wglGetCurrentContext();
    if (s->view) {
        // Lists of components bound to the view go while the context exists.
        gl::wglMakeCurrent(s->dc, s->rc);
        s->view->Free();
    }
    if (s->rc) gl::wglDeleteContext(s->rc);
    if (s->bitmap) gl::DeleteObject(s->bitmap);
    if (s->dc) gl::DeleteDC(s->dc);
    if (oldRC && oldRC != s->rc) gl::wglMakeCurrent(oldDC, oldRC);
    else gl::wglMakeCurrent(nullptr, nullptr);
    delete s;
}

// The off-screen context, made on first use; current on return.
Offscreen& Context() {
    if (gState) {
        if (!gl::wglMakeCurrent(gState->dc, gState->rc))
            throw fw::Exception(std::string(kCall) + ": the off-screen OpenGL context cannot be made current");
        return *gState;
    }
    auto* s = new Offscreen;
    ScopeExit undo([&s] {
        if (s) Destroy(s);
    });
    TOrvView* first = FirstConnectedView();
    s->dc = gl::CreateCompatibleDC(first ? first->GetHDC() : nullptr);
    s->bitmap = s->dc ? gl::CreateCompatibleBitmap(s->dc, 1, 1) : nullptr;
    if (s->bitmap) gl::SelectObject(s->dc, s->bitmap);
    s->rc = s->bitmap ? gl::wglCreateContext(s->dc) : nullptr;
    if (s->rc && first) s->sharedWithViews = gl::wglShareLists(first->GetHGLRC(), s->rc);
    if (!s->rc || !gl::wglMakeCurrent(s->dc, s->rc))
        throw fw::Exception(std::string(kCall) +
                            ": no OpenGL context can be made (EGL offers no display with a desktop OpenGL "
                            "config; are Mesa's EGL and DRI drivers installed?)");
    s->view = new TOrvOffscreenView(s->dc, s->rc);
    gState = std::exchange(s, nullptr);
    return *gState;
}

// =============================================================================
// [SECTION] Samples and sizes
// =============================================================================

// How a sample count is served: a buffer Scale times the image's width and
// height, multisampled with Multisample samples (0 single), every Scale x
// Scale block averaged into one pixel.
struct SamplePlan {
    int Scale = 1;
    int Multisample = 0;
};

SamplePlan PlanSamples(int Samples, int DriverMax) {
    SamplePlan p;
    if (Samples <= 0) return p;
    if (Samples <= DriverMax) {
        p.Multisample = Samples;
        return p;
    }
    p.Multisample = DriverMax;
    const int perPixel = std::max(DriverMax, 1);
    while (p.Scale * p.Scale * perPixel < Samples) ++p.Scale;
    return p;
}

void CheckOptions(TOrvRender* Root, TOrvCamera* Camera, const TOrvRenderOptions& Options) {
    const std::string call = kCall;
    if (!Root) throw fw::Exception(call + ": expected a root to render, found null");
    if (!Camera) throw fw::Exception(call + ": expected a camera, found null");
    if (Options.Width < 1 || Options.Height < 1 || Options.Width > kMaxSide || Options.Height > kMaxSide)
        throw fw::Exception(call + ": expected a size of 1.." + std::to_string(kMaxSide) + " x 1.." +
                            std::to_string(kMaxSide) + " pixels, found " + std::to_string(Options.Width) + " x " +
                            std::to_string(Options.Height));
    const int s = Options.Samples;
    if (s != 0 && s != 2 && s != 4 && s != 8)
        throw fw::Exception(call + ": expected 0, 2, 4 or 8 samples, found " + std::to_string(s));
}

// =============================================================================
// [SECTION] The frame
// =============================================================================

// What TOrvView::InitCamera and RenderSceneGL do for a frame of Width x
// Height, without the coordinate axes and with Lights and Root in place of
// OnRender.
void DrawFrame(TOrvRender* Root, TOrvCamera* Camera, const std::vector<TOrvRender*>& Lights,
               const TOrvRenderOptions& Options, int Width, int Height, TOrvCustomView* View) {
    /* Camera: viewport, projection, the camera's transformation captured */
    glViewport(0, 0, Width, Height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    Camera->Adjust(Width, Height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Camera->Transformation()->Execute();
    if (TOrvMatrix* m = Camera->Matrix()) m->PickGLModelviewMatrix();

    /* The view's frame, cleared to the background (alpha 0 when transparent), all masks */
    orv_detail::FrameStart start;
    start.Color = Options.Transparent ? 0 : Options.BackgroundColor;
    start.Alpha = Options.Transparent ? 0.0f : 1.0f;
    orv_detail::RunFrame(start, [&] {
        for (TOrvRender* light : Lights)
            if (light) light->Render(View);
        Root->Render(View);
    });
}

// =============================================================================
// [SECTION] Read-back
// =============================================================================

// The drawn pixels (BGRA, top-down, Scale times the size) into Image: every
// Scale x Scale block averaged; transparent images un-premultiplied (the
// frame was cleared to 0, so an edge pixel holds colour x coverage).
void Compose(const std::vector<uint8_t>& Bgra, int Scale, const TOrvRenderOptions& Options, fw::gfx::Bitmap& Image) {
    const int w = Options.Width, h = Options.Height;
    const size_t drawnRow = size_t(w) * size_t(Scale) * 4;
    fw::gfx::Bitmap out(w, h, Options.Transparent ? fw::gfx::pf32bit : fw::gfx::pf24bit);
    const int bpp = out.BytesPerPixel();
    const uint32_t n = uint32_t(Scale * Scale);
    const uint8_t bgB = uint8_t(Options.BackgroundColor >> 16), bgG = uint8_t(Options.BackgroundColor >> 8),
                  bgR = uint8_t(Options.BackgroundColor);
    if (Scale == 1 && !Options.Transparent) {
        /* The common case: BGRA rows to BGR rows */
        for (int y = 0; y < h; ++y) {
            const uint8_t* s = Bgra.data() + size_t(y) * drawnRow;
            uint8_t* d = out.ScanLine(y);
            for (int x = 0; x < w; ++x, s += 4, d += 3) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
        }
        Image.Assign(out);
        return;
    }
    for (int y = 0; y < h; ++y) {
        uint8_t* d = out.ScanLine(y);
        for (int x = 0; x < w; ++x, d += bpp) {
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int dy = 0; dy < Scale; ++dy) {
                const uint8_t* s = Bgra.data() + size_t(y * Scale + dy) * drawnRow + size_t(x) * size_t(Scale) * 4;
                for (int dx = 0; dx < Scale; ++dx, s += 4)
                    for (int c = 0; c < 4; ++c) sum[c] += s[c];
            }
            uint32_t px[4];
            for (int c = 0; c < 4; ++c) px[c] = (sum[c] + n / 2) / n;
            if (!Options.Transparent) {
                d[0] = uint8_t(px[0]);
                d[1] = uint8_t(px[1]);
                d[2] = uint8_t(px[2]);
            } else if (px[3] == 0) {
                d[0] = bgB;
                d[1] = bgG;
                d[2] = bgR;
                d[3] = 0;
            } else {
                const uint32_t a = px[3];
                for (int c = 0; c < 3; ++c) d[c] = uint8_t(std::min<uint32_t>(255, (px[c] * 255 + a / 2) / a));
                d[3] = uint8_t(a);
            }
        }
    }
    Image.Assign(out);
}

} // namespace

void OrvRenderToBitmap(TOrvRender* Root, TOrvCamera* Camera, const std::vector<TOrvRender*>& Lights,
                       const TOrvRenderOptions& Options, fw::gfx::Bitmap& Image) {
    CheckOptions(Root, Camera, Options);
    if (tInCall) throw fw::Exception(std::string(kCall) + ": called again from inside a frame it is rendering");
    std::lock_guard<std::mutex> lock(gLock);
    tInCall = true;

    /* Whatever was current before comes back, also on an exception */
    const gl::HDC oldDC = gl::wglGetCurrentDC();
    const gl::HGLRC oldRC = gl::wglGetCurrentContext();
    ScopeExit restore([&] {
        if (oldRC) gl::wglMakeCurrent(oldDC, oldRC);
        else gl::wglMakeCurrent(nullptr, nullptr);
        tInCall = false;
    });
    Offscreen& s = Context();

    const SamplePlan plan = PlanSamples(Options.Samples, gl::Framebuffer::MaxSamples());
    const int64_t drawnW = int64_t(Options.Width) * plan.Scale, drawnH = int64_t(Options.Height) * plan.Scale;
    const int maxSize = gl::Framebuffer::MaxSize();
    if (drawnW > maxSize || drawnH > maxSize || drawnW * drawnH * std::max(plan.Multisample, 1) > kMaxSamplesDrawn)
        throw fw::Exception(std::string(kCall) + ": expected an image the driver can render, found " +
                            std::to_string(Options.Width) + " x " + std::to_string(Options.Height) + " pixels at " +
                            std::to_string(Options.Samples) + " samples (a buffer of " + std::to_string(drawnW) +
                            " x " + std::to_string(drawnH) + " with " + std::to_string(plan.Multisample) +
                            " samples; at most " + std::to_string(maxSize) + " on a side and " +
                            std::to_string(kMaxSamplesDrawn) + " samples in all)");

    std::vector<uint8_t> pixels;
    {
        gl::Framebuffer fb(int(drawnW), int(drawnH), plan.Multisample);
        if (!fb.Valid())
            throw fw::Exception(std::string(kCall) + ": no frame buffer of " + std::to_string(drawnW) + " x " +
                                std::to_string(drawnH) + " pixels with " + std::to_string(plan.Multisample) +
                                " samples can be made (the driver has no frame buffer objects, or too little memory)");
        fb.Bind();
        ScopeExit unbind([&] {
            gl::Framebuffer::Unbind();
            s.view->SetFrameCamera(nullptr);
        });
        // Textures uploaded in another list space are uploaded again here,
        // as for TOrvView::GetImage's second context.
        if (s.sharedWithViews) RunWindowFrameHooks();
        else RunBitmapFrameHooks();
        s.view->SetFrameCamera(Camera);
        DrawFrame(Root, Camera, Lights, Options, int(drawnW), int(drawnH), s.view);
        fb.ReadPixels(pixels);
        // Views of another list space upload their textures again.
        if (!s.sharedWithViews && !ViewList().empty()) RunBitmapFrameHooks();
    }
    Compose(pixels, plan.Scale, Options, Image);
}

void OrvReleaseOffscreen() {
    std::lock_guard<std::mutex> lock(gLock);
    Destroy(std::exchange(gState, nullptr));
}
