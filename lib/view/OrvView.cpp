#include "OrvView.h"
#include "OrvExchange.h"

#include <GL/gl.h>
#include <GL/glu.h>   // gluPickMatrix()

#include <algorithm>
#include <cmath>
#include <memory>

#include "OrvCam.h"
#include "OrvCntrlBase.h"
#include "detail/Frame.h"
#include "detail/ScopeExit.h"
#include "platform/core/Exception.h"
#include "platform/gfx/Bitmap.h"
#include "scene/detail/FrameHooks.h"
#include "scene/detail/SharedContext.h"

namespace gl = fw::gl;

namespace {

using orv_detail::ScopeExit;

GLbitfield BufferBits(TOrvBufferType Buffers) {
    GLbitfield bits = 0;
    if (Buffers.Contains(btColor)) bits |= GL_COLOR_BUFFER_BIT;
    if (Buffers.Contains(btDepth)) bits |= GL_DEPTH_BUFFER_BIT;
    return bits;
}

/* Write masks: colour channels and depth */
orv_detail::WriteMasks MasksOf(TOrvDrawValues Value) {
    return {Value.Contains(dvRed), Value.Contains(dvGreen), Value.Contains(dvBlue), Value.Contains(dvAlpha),
            Value.Contains(dvDepth)};
}

} // namespace

// =============================================================================
// [SECTION] Coordinates
// =============================================================================

// Documents: Visible, Length, then the three colours in hex against red,
// green and blue.
FW_DEFINE_CLASS(TOrvCoordinates, [](fw::ClassBuilder<TOrvCoordinates>& b) {
    using T = TOrvCoordinates;
    b.Boolean("Visible", &T::Visible, &T::SetVisible).Field(&T::FVisible).Default(false).Doc();
    b.Single("Length", &T::Length, &T::SetLength).Field(&T::FLength).Default(1.0).ZeroEntry().Doc();
    b.Color("ColorX", &T::ColorX, &T::SetColorX).FieldAt([](T& c) -> uint32_t& { return c.FColor[0]; })
        .Default(0x0000FF).Doc();
    b.Color("ColorY", &T::ColorY, &T::SetColorY).FieldAt([](T& c) -> uint32_t& { return c.FColor[1]; })
        .Default(0x008000).Doc();
    b.Color("ColorZ", &T::ColorZ, &T::SetColorZ).FieldAt([](T& c) -> uint32_t& { return c.FColor[2]; })
        .Default(0xFF0000).Doc();
})

TOrvCoordinates::TOrvCoordinates() { fw::InitFields(*this, StaticClass()); }

void TOrvCoordinates::SetVisible(bool Value) {
    if (Value == FVisible) return;
    FVisible = Value;
    Changed();
}

void TOrvCoordinates::SetLength(float Value) {
    if (Value == FLength) return;
    FLength = Value;
    Changed();
}

void TOrvCoordinates::SetColor(int Index, uint32_t Value) {
    if (Index < 0 || Index > 2 || FColor[Index] == Value) return;
    FColor[Index] = Value;
    Changed();
}

void TOrvCoordinates::Render() {
    inherited::Render();
    if (!FVisible) return;

    float rgb[3][3];
    for (int axis = 0; axis < 3; ++axis)
        for (int c = 0; c < 3; ++c) rgb[axis][c] = float((FColor[axis] >> (8 * c)) & 0xFF) / 255.0f;

    // One-pixel lines; stipple only on the negative half-axes; all undone by the pop.
    glPushAttrib(0xFFFFF);
    glLineWidth(1.0f);

    auto axes = [&](float L) {
        glBegin(GL_LINES);
        glColor3f(rgb[0][0], rgb[0][1], rgb[0][2]);
        glVertex3f(0, 0, 0);
        glVertex3f(L, 0, 0);
        glColor3f(rgb[1][0], rgb[1][1], rgb[1][2]);
        glVertex3f(0, 0, 0);
        glVertex3f(0, L, 0);
        glColor3f(rgb[2][0], rgb[2][1], rgb[2][2]);
        glVertex3f(0, 0, 0);
        glVertex3f(0, 0, L);
        glEnd();
    };

    /* Solid positive half-axes */
    glDisable(GL_LINE_STIPPLE);
    axes(FLength);

    /* Dotted negative half-axes */
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(10, 0x5555);
    axes(-FLength);

    glPopAttrib();
}

// =============================================================================
// [SECTION] View
// =============================================================================

FW_DEFINE_CLASS(TOrvView, [](fw::ClassBuilder<TOrvView>& b) {
    b.Color("BackgroundColor", &TOrvView::BackgroundColor, &TOrvView::SetBackgroundColor, 0);
    b.Object("Coordinates", &TOrvView::Coordinates);
    b.Reference<TOrvCamera>("Camera", &TOrvView::Camera, &TOrvView::SetCamera);
    b.Boolean("DoubleBuffer", &TOrvView::DoubleBuffer, &TOrvView::SetDoubleBuffer, true);
    b.Integer("SelectWidth", &TOrvView::SelectWidth, &TOrvView::SetSelectWidth, 5);
    b.Integer("SelectHeight", &TOrvView::SelectHeight, &TOrvView::SetSelectHeight, 5);
    b.Event("OnRender", &TOrvView::OnRender);
    b.Reference<TOrvCustomController>("Controller", &TOrvView::Controller, &TOrvView::SetController);
})
namespace {
bool RunInFirstConnectedView(const std::function<void()>& Body);
} // namespace

// Start-up: the streaming registry, and the views' walk for WithSharedContext.
FW_REGISTRATION(RegisterOrvView) {
    fw::RegisterClass(TOrvCoordinates::StaticClass());
    fw::RegisterClass(TOrvView::StaticClass());
    RegisterViewContextRunner(&RunInFirstConnectedView);
}

TOrvView::TOrvView(fw::Component* AOwner) : TOrvCanvasView(AOwner) {
    SetBounds(Left(), Top(), 400, 250);
    FCoordinates = std::make_unique<TOrvCoordinates>();
    FCoordinates->OnChange = [this](fw::Persistent* Sender) { SubChange(Sender); };
}

void TOrvView::Destroying() {
    NotifyRemoval();
    TOrvCustomView::Destroying();
}

TOrvView::~TOrvView() {
    RemoveViewfromList(this);
    // Deleted without Free(): the window outlives this part, so release the
    // context here while the view is whole.
    if (FPalette) {
        gl::DeleteObject(FPalette);
        FPalette = nullptr;
    }
    if (GetActive()) OpenGLDisconnect();
    FCoordinates.reset();
}

// --- Connection ---------------------------------------------------------------

bool TOrvView::OpenGLConnect() {
    if (IsDesigning()) return false;
    bool result = false;
    try {
        // Keep the parent from painting over the GL surface.
        if (fw::WinControl* parent = Parent()) {
            const int32_t style = fw::GetWindowLongA(parent, fw::GWL_STYLE);
            fw::SetWindowLongA(parent, fw::GWL_STYLE, int32_t(uint32_t(style) | fw::WS_CLIPCHILDREN));
        }
        FDC = gl::GetDC(this);
        if (!FDC) throw fw::Exception("Call to OpenGL function GetDC() failed.");
        SetPixelFormat(FDC, FPalette);
        FRC = gl::wglCreateContext(FDC);
        if (!FRC) throw fw::Exception("Call to OpenGL function wglCreateContext() failed.");
        result = true;

        // A view reconnecting after its window was recreated is listed
        // already; its new context joins the shared list space again.
        const auto& list = ViewList();
        const bool listed = std::find(list.begin(), list.end(), this) != list.end();
        AddViewtoList(this);
        if (listed) {
            for (TOrvView* other : list)
                if (other != this && other->FRC) {
                    gl::wglShareLists(other->FRC, FRC);
                    break;
                }
        }

        SetCurrent(true);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SetDrawValues(FDrawValues);
        SetCurrent(false);
    } catch (...) {
        OpenGLDisconnect();
        result = false;
    }
    return result;
}

void TOrvView::OpenGLDisconnect() {
    if (IsDesigning()) return;
    gl::wglMakeCurrent(nullptr, nullptr);
    if (FRC) {
        gl::wglDeleteContext(FRC);
        FRC = nullptr;
    }
    if (FDC) {
        gl::ReleaseDC(this, FDC);
        FDC = nullptr;
    }
}

bool TOrvView::ContextNeeded() {
    if (!GetActive() && !IsDesigning() && !IsDestroying()) HandleNeeded();
    return GetActive();
}

void TOrvView::WMCreate() {
    inherited::WMCreate();
    OpenGLConnect();
}

void TOrvView::WMDestroy() {
    if (FPalette) {
        gl::DeleteObject(FPalette);
        FPalette = nullptr;
    }
    if (GetActive()) OpenGLDisconnect();
    inherited::WMDestroy();
}

void TOrvView::CreateParams(fw::TCreateParams& Params) {
    inherited::CreateParams(Params);
    Params.Style |= fw::WS_CLIPCHILDREN | fw::WS_CLIPSIBLINGS;
    Params.WindowClass.style |= fw::CS_OWNDC;
}

// --- Pixel format and palette -------------------------------------------------

void TOrvView::SetPixelFormat(gl::HDC DC, gl::HPALETTE& Palette) {
    uint32_t flags = 0;
    if (FDrawMode == dmWindow) {
        flags = gl::PFD_DRAW_TO_WINDOW | gl::PFD_SUPPORT_OPENGL;
        if (FDoubleBuffer) flags |= gl::PFD_DOUBLEBUFFER | gl::PFD_SWAP_COPY;
    } else if (FDrawMode == dmBitmap) {
        flags = gl::PFD_DRAW_TO_BITMAP | gl::PFD_SUPPORT_GDI | gl::PFD_SUPPORT_OPENGL;
    } else {
        return;   // picking passes reuse the window's format
    }
    // With a palette, format 1 as it is, flagged as needing the palette.
    // Without one: depth 32 and stencil 1 on the main plane, with 24 colour
    // bits for a window; a bitmap keeps the colour bits and the other members
    // of format 1.
    gl::PIXELFORMATDESCRIPTOR pfd{};
    if (FDrawMode == dmBitmap) gl::DescribePixelFormat(DC, 1, sizeof(pfd), &pfd);
    if (CreateRGBPalette(DC, Palette)) {
        gl::DescribePixelFormat(DC, 1, sizeof(pfd), &pfd);
        pfd.dwFlags = flags | gl::PFD_NEED_PALETTE;
    } else {
        pfd.nSize = sizeof(pfd);
        pfd.nVersion = 1;
        pfd.dwFlags = flags;
        if (FDrawMode == dmWindow) pfd.cColorBits = 24;
        pfd.cDepthBits = 32;
        pfd.cStencilBits = 1;
        pfd.iLayerType = gl::PFD_MAIN_PLANE;
    }
    pfd.iPixelType = gl::PFD_TYPE_RGBA;   // the library draws in RGBA only
    const int index = gl::ChoosePixelFormat(DC, &pfd);
    gl::SetPixelFormat(DC, index, &pfd);
}

namespace {

// round(((i >> shift) & mask) * 255 / mask), halves to even; 0 without bits.
uint8_t PaletteComponent(int i, int bits, int shift) {
    if (bits <= 0 || shift >= 16) return 0;
    const int mask = (1 << std::min(bits, 16)) - 1;
    const double v = std::nearbyint(double((i >> shift) & mask) * 255.0 / double(mask));
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

struct SystemColor {
    int index;
    uint8_t r, g, b;
};
// The system colours of an RGB 3-3-2 palette.
constexpr SystemColor systemColors[12] = {
    {3, 128, 0, 0},       {24, 0, 128, 0},      {27, 128, 128, 0},    {64, 0, 0, 128},
    {67, 128, 0, 128},    {88, 0, 128, 128},    {173, 192, 192, 192}, {181, 192, 220, 192},
    {236, 166, 202, 240}, {247, 255, 246, 240}, {164, 160, 160, 164}, {91, 128, 128, 128},
};

} // namespace

bool TOrvView::CreateRGBPalette(gl::HDC DC, gl::HPALETTE& Palette) {
    if (Palette) {
        gl::DeleteObject(Palette);
        Palette = nullptr;
    }
    gl::PIXELFORMATDESCRIPTOR pfd{};
    gl::DescribePixelFormat(DC, 1, sizeof(pfd), &pfd);
    if ((pfd.dwFlags & gl::PFD_NEED_PALETTE) == 0) return false;

    auto lp = std::make_unique<gl::LOGPALETTE>();
    *lp = {};
    lp->palVersion = 0x300;
    lp->palNumEntries = 256;
    if (pfd.cColorBits == 8) {
        for (int i = 0; i < 256; ++i) {
            gl::PALETTEENTRY& e = lp->palPalEntry[i];
            e.peRed = PaletteComponent(i, pfd.cRedBits, pfd.cRedShift);
            e.peGreen = PaletteComponent(i, pfd.cGreenBits, pfd.cGreenShift);
            e.peBlue = PaletteComponent(i, pfd.cBlueBits, pfd.cBlueShift);
            e.peFlags = 0;
        }
        if (pfd.cRedBits == 3 && pfd.cRedShift == 0 && pfd.cGreenBits == 3 && pfd.cGreenShift == 3 &&
            pfd.cBlueBits == 2 && pfd.cBlueShift == 6) {
            for (const SystemColor& c : systemColors) {
                gl::PALETTEENTRY& e = lp->palPalEntry[c.index];
                e.peRed = c.r;
                e.peGreen = c.g;
                e.peBlue = c.b;
                e.peFlags = 0;
            }
        }
    }
    Palette = gl::CreatePalette(lp.get());
    return true;
}

bool TOrvView::PaletteChanged(bool Foreground) {
    const bool result = inherited::PaletteChanged(Foreground);
    InvalidateGL();
    return result;
}

// --- Current context ----------------------------------------------------------

bool TOrvView::GetCurrent() const {
    return GetActive() && (FDrawMode == dmBitmap || gl::wglGetCurrentContext() == FRC);
}

void TOrvView::SetCurrent(bool Value) {
    if (Value) {
        if (FPalette) {
            gl::SelectPalette(FDC, FPalette, true);
            gl::RealizePalette(FDC);
        }
        gl::wglMakeCurrent(FDC, FRC);
    } else {
        gl::wglMakeCurrent(nullptr, nullptr);
    }
}

// --- Frame ----------------------------------------------------------------------

void TOrvView::Paint() {
    if (GetActive()) RenderScene();
}

void TOrvView::RenderScene() {
    if (!GetActive()) return;
    SetCurrent(true);
    // Released whether or not the context became current (also on an exception).
    ScopeExit release([this] { SetCurrent(false); });
    if (!GetCurrent()) return;
    if (FCamera) InitCamera(ClientWidth(), ClientHeight());
    LastID = 0;
    RunWindowFrameHooks();
    RenderSceneGL();
    if (FDrawMode != dmSelection) gl::wglSwapBuffers(FDC);
}

void TOrvView::InitCamera(int32_t Width, int32_t Height) {
    if (!FCamera) return;
    /* Projection: identity, pick region in the picking passes, the camera's */
    glViewport(0, 0, Width, Height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (FDrawMode == dmSelection || FDrawMode == dmPick) {
        GLint v[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, v);
        gluPickMatrix(PickX, v[3] - PickY, FSelectWidth, FSelectHeight, v);
    }
    FCamera->Adjust(Width, Height);

    /* Model-view: the camera's transformation alone, captured in its Matrix */
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    FCamera->Transformation()->Execute();
    if (TOrvMatrix* m = FCamera->Matrix()) m->PickGLModelviewMatrix();
}

void TOrvView::RenderSceneGL() {
    /* The background opaque, the depth test and write masks as set, AutoClearBuffers (also none) */
    orv_detail::FrameStart start;
    start.Color = FBackgroundColor;
    start.DepthFunc = FDepthTestEnabled ? GL_LESS : GL_ALWAYS;
    start.Masks = MasksOf(FDrawValues);
    start.Clear = BufferBits(AutoClearBuffers);
    orv_detail::RunFrame(start, [this] {
        FCoordinates->Render();
        if (OnRender) OnRender(this);
    });
}

void TOrvView::ClearBuffers(TOrvBufferType Buffers) {
    if (!GetCurrent()) SetCurrent(true);
    glClear(BufferBits(Buffers));
}

void TOrvView::SetDrawValues(TOrvDrawValues Value) {
    if (!GetCurrent()) SetCurrent(true);
    orv_detail::ApplyWriteMasks(MasksOf(Value));
    FDrawValues = Value;
}

void TOrvView::SetDepthTestEnabled(bool Value) {
    glDepthFunc(Value ? GL_LESS : GL_ALWAYS);
    FDepthTestEnabled = Value;
}

void TOrvView::InvalidateGL() {
    if (GetActive()) fw::InvalidateRect(this, nullptr, false);
}

void TOrvView::SubChange(fw::Persistent* /*Sender*/) { InvalidateGL(); }

// --- Bitmap rendering ---------------------------------------------------------

bool TOrvView::GetImage(fw::gfx::Bitmap* Bitmap) {
    if (!Bitmap || Bitmap->Width() <= 0 || Bitmap->Height() <= 0) return false;
    const int w = Bitmap->Width();
    const int h = Bitmap->Height();
    // The view's list space, which the bitmap's context joins.
    ContextNeeded();

    const TOrvDrawMode saved = FDrawMode;
    FDrawMode = dmBitmap;
    gl::HPALETTE palette = nullptr;
    RunBitmapFrameHooks();

    /* Memory DC with a bitmap of the bitmap's size, and a context sharing our lists */
    gl::HDC memDC = gl::CreateCompatibleDC(FDC);
    gl::HBITMAP handle = gl::CreateCompatibleBitmap(FDC, w, h);
    gl::SelectObject(memDC, handle);
    gl::HGLRC context = nullptr;
    bool result = false;
    {
        // Everything made here goes, also when the render event raises.
        ScopeExit cleanup([&] {
            if (context) {
                if (gl::wglGetCurrentContext() == context) gl::wglMakeCurrent(nullptr, nullptr);
                gl::wglDeleteContext(context);
            }
            if (palette) gl::DeleteObject(palette);
            if (handle) gl::DeleteObject(handle);
            if (memDC) gl::DeleteDC(memDC);
            FDrawMode = saved;
        });
        SetPixelFormat(memDC, palette);
        context = gl::wglCreateContext(memDC);
        if (context) {
            gl::wglShareLists(FRC, context);
            if (palette) {
                gl::SelectPalette(memDC, palette, false);
                gl::RealizePalette(memDC);
            }
            if (gl::wglMakeCurrent(memDC, context)) {
                if (FCamera) InitCamera(w, h);
                RenderSceneGL();
                gl::BitBlt(*Bitmap, 0, 0, w, h, memDC, 0, 0, gl::SRCCOPY);
                result = true;
            }
        }
    }
    return result;
}

// --- Properties -------------------------------------------------------------

void TOrvView::SetBackgroundColor(uint32_t Value) {
    if (Value == FBackgroundColor) return;
    FBackgroundColor = Value;
    InvalidateGL();
}

void TOrvView::SetCoordinates(TOrvCoordinates* Value) { FCoordinates->Assign(Value); }

void TOrvView::SetCamera(TOrvCamera* Value) {
    if (FCamera) {
        FCamera->OnChange = nullptr;
        if (FCamera != Value) RemoveFreeNotification(FCamera);
    }
    FCamera = Value;
    if (FCamera) {
        FCamera->OnChange = [this](fw::Persistent* Sender) { SubChange(Sender); };
        FreeNotification(FCamera);
    }
    SubChange(this);
}

TOrvMatrix* TOrvView::CameraMatrix() const { return FCamera ? FCamera->Matrix() : nullptr; }

void TOrvView::SetDoubleBuffer(bool Value) {
    if (Value == FDoubleBuffer) return;
    FDoubleBuffer = Value;
    if (GetActive()) RecreateWnd();
}

void TOrvView::SetController(TOrvCustomController* Value) {
    if (FController && FController != Value) RemoveFreeNotification(FController);
    FController = Value;
    if (FController) FreeNotification(FController);
}

void TOrvView::Notification(fw::Component* AComponent, fw::Operation Operation) {
    inherited::Notification(AComponent, Operation);
    if (Operation != fw::Operation::opRemove || !AComponent) return;
    if (AComponent == FCamera) {
        FCamera = nullptr;
        if (!IsDestroying()) InvalidateGL();
    }
    if (AComponent == FController) FController = nullptr;
}

// --- Input ------------------------------------------------------------------

void TOrvView::MouseDown(fw::TMouseButton Button, fw::TShiftState Shift, int32_t X, int32_t Y) {
    inherited::MouseDown(Button, Shift, X, Y);
    if (FController && FController->HandleMouseDown(Button, Shift, X, Y)) InvalidateGL();
}

void TOrvView::MouseUp(fw::TMouseButton Button, fw::TShiftState Shift, int32_t X, int32_t Y) {
    inherited::MouseUp(Button, Shift, X, Y);
    if (FController && FController->HandleMouseUp(Button, Shift, X, Y)) InvalidateGL();
}

void TOrvView::MouseMove(fw::TShiftState Shift, int32_t X, int32_t Y) {
    inherited::MouseMove(Shift, X, Y);
    if (FController && FController->HandleMouseMove(Shift, X, Y)) InvalidateGL();
}

void TOrvView::KeyDown(uint16_t& Key, fw::TShiftState Shift) {
    inherited::KeyDown(Key, Shift);
    if (FController && FController->HandleKey(Key, Shift)) InvalidateGL();
}

// --- Picking ids and window mapping -------------------------------------------

int32_t TOrvView::GetNextID(fw::Persistent* Obj, int32_t num) {
    ++LastID;
    if (OnNextID) OnNextID(Obj, num);
    return LastID;
}

// WinTo3D, WinFrom3D and the picking passes: OrvViewPick.cpp.

// =============================================================================
// [SECTION] View list
// =============================================================================

namespace {
std::vector<TOrvView*>& Views() {
    static std::vector<TOrvView*> views;
    return views;
}
} // namespace

const std::vector<TOrvView*>& ViewList() { return Views(); }

void AddViewtoList(TOrvView* View) {
    if (!View) return;
    auto& views = Views();
    if (std::find(views.begin(), views.end(), View) != views.end()) return;
    views.push_back(View);
    if (views.size() > 1) {
        // The list space of the first listed view that holds a context.
        for (TOrvView* first : views)
            if (first != View && first->FRC) {
                gl::wglShareLists(first->FRC, View->FRC);
                break;
            }
    }
}

void RemoveViewfromList(TOrvView* View) {
    auto& views = Views();
    views.erase(std::remove(views.begin(), views.end(), View), views.end());
}

namespace {
// WithSharedContext when no context is current: the first connected view
// whose context can be made current.
bool RunInFirstConnectedView(const std::function<void()>& Body) {
    for (TOrvView* view : Views()) {
        if (!view->Active()) continue;
        view->SetCurrent(true);
        if (!view->Current()) continue;
        Body();
        view->SetCurrent(false);
        return true;
    }
    return false;
}
} // namespace
