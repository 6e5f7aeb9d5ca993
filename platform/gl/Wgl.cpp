// WGL, GDI and USER calls over EGL.
//
// [SECTION] Objects and registries
// [SECTION] Surfaces
// [SECTION] Contexts and making current
// [SECTION] Device contexts (USER)
// [SECTION] Pixel formats
// [SECTION] WGL
// [SECTION] Memory device contexts, bitmaps and BitBlt
// [SECTION] Palettes
// [SECTION] Glyph lists
// [SECTION] Off-screen context
//
// Every handle is checked against the registry of live objects before use,
// so stale or foreign handles give null / false instead of undefined
// behaviour. The current DC and context are per thread, as in WGL.
#include "platform/gl/Wgl.h"

#include <GL/gl.h>
#include <X11/Xlib.h>  // Window

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Font.h"
#include "platform/gl/detail/EglDisplay.h"
#include "platform/gl/detail/ReadBack.h"

namespace fw::gl {

// [SECTION] Objects and registries

struct BitmapHandle {
    int width = 1;
    int height = 1;
    DeviceContext* selectedIn = nullptr;  // memory DC holding it (not for the stock bitmap)
};

struct Palette {
    std::vector<PALETTEENTRY> entries;
};

struct DeviceContext {
    enum class Kind { Window, Headless, Memory, Pbuffer };
    Kind kind = Kind::Memory;
    detail::EglDisplay* display = nullptr;
    WindowTarget* target = nullptr;    // Window, Headless
    unsigned long xWindow = 0;         // Window
    int refs = 1;                      // GetDC calls not yet released (Window, Headless)
    int format = 0;                    // pixel format set, 0 none
    bool doubleBuffer = true;
    EGLSurface surface = EGL_NO_SURFACE;
    int surfaceWidth = 0, surfaceHeight = 0;
    int fixedWidth = 1, fixedHeight = 1;  // Pbuffer
    BitmapHandle* bitmap = nullptr;    // Memory: the selected bitmap
    Palette* palette = nullptr;
    RenderContext* lastContext = nullptr;  // context last made current on this DC
    std::string fontFamily;
    int fontPixelHeight = 0;
    bool fontBold = false;
    bool fontItalic = false;
    bool fontUnderline = false;
};

struct RenderContext {
    detail::EglDisplay* display = nullptr;
    EGLConfig config = nullptr;
    EGLContext context = EGL_NO_CONTEXT;
    uint64_t shareGroup = 0;   // contexts with the same group share one list space
};

namespace {

struct Registry {
    std::unordered_set<DeviceContext*> dcs;
    std::unordered_set<RenderContext*> rcs;
    std::unordered_set<BitmapHandle*> bitmaps;
    std::unordered_set<Palette*> palettes;
    uint64_t nextGroup = 1;
    std::unique_ptr<PIXELFORMATDESCRIPTOR> synthetic;
    BitmapHandle stockBitmap;   // what a memory DC holds before SelectObject: 1 x 1

    // Frees what the program left behind (EGL objects are left to the driver)
    ~Registry() {
        for (auto* p : dcs) delete p;
        for (auto* p : rcs) delete p;
        for (auto* p : bitmaps) delete p;
        for (auto* p : palettes) delete p;
    }
};

Registry& Reg() {
    static Registry registry;
    return registry;
}

template <class T>
bool Live(const std::unordered_set<T*>& set, const void* p) {
    return p && set.count(static_cast<T*>(const_cast<void*>(p))) != 0;
}
bool LiveDC(HDC dc) { return Live(Reg().dcs, dc); }
bool LiveRC(HGLRC rc) { return Live(Reg().rcs, rc); }

thread_local HDC tCurrentDC = nullptr;
thread_local HGLRC tCurrentRC = nullptr;

// [SECTION] Surfaces

// Size the DC's pbuffer must have now.
void WantedSize(const DeviceContext& dc, int& w, int& h) {
    w = h = 0;
    switch (dc.kind) {
    case DeviceContext::Kind::Headless:
        w = dc.target->Width();
        h = dc.target->Height();
        break;
    case DeviceContext::Kind::Memory: {
        const BitmapHandle* b = dc.bitmap ? dc.bitmap : &Reg().stockBitmap;
        w = b->width;
        h = b->height;
        break;
    }
    case DeviceContext::Kind::Pbuffer:
        w = dc.fixedWidth;
        h = dc.fixedHeight;
        break;
    case DeviceContext::Kind::Window:
        w = h = 0;
        break;
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
}

// The pixel format a DC draws with: the one set, else format 1.
const detail::ConfigInfo* DCFormat(const DeviceContext& dc) {
    return dc.display->Format(dc.format > 0 ? dc.format : 1);
}

void DestroySurface(DeviceContext& dc) {
    if (dc.surface != EGL_NO_SURFACE) eglDestroySurface(dc.display->display, dc.surface);
    dc.surface = EGL_NO_SURFACE;
    dc.surfaceWidth = dc.surfaceHeight = 0;
}

// A surface for the DC as it is now. When a pbuffer of another size is
// needed, a new one is made and the old one is handed back in `stale`, to be
// destroyed after the switch (it may be current).
bool PrepareSurface(DeviceContext& dc, EGLSurface& stale) {
    stale = EGL_NO_SURFACE;
    const detail::ConfigInfo* f = DCFormat(dc);
    if (!f) return false;
    EGLDisplay d = dc.display->display;
    if (dc.kind == DeviceContext::Kind::Window) {
        if (dc.surface != EGL_NO_SURFACE) return true;
        Window window = dc.xWindow;
        const EGLAttrib attribs[] = {EGL_RENDER_BUFFER, dc.doubleBuffer ? EGL_BACK_BUFFER : EGL_SINGLE_BUFFER,
                                     EGL_NONE};
        EGLSurface s = eglCreatePlatformWindowSurface(d, f->config, &window, attribs);
        if (s == EGL_NO_SURFACE) s = eglCreatePlatformWindowSurface(d, f->config, &window, nullptr);
        if (s == EGL_NO_SURFACE) return false;
        dc.surface = s;
        return true;
    }
    int w = 1, h = 1;
    WantedSize(dc, w, h);
    if (dc.surface != EGL_NO_SURFACE && w == dc.surfaceWidth && h == dc.surfaceHeight) return true;
    const EGLint attribs[] = {EGL_WIDTH, w, EGL_HEIGHT, h, EGL_NONE};
    EGLSurface s = eglCreatePbufferSurface(d, f->config, attribs);
    if (s == EGL_NO_SURFACE) return false;
    stale = dc.surface;
    dc.surface = s;
    dc.surfaceWidth = w;
    dc.surfaceHeight = h;
    return true;
}

// [SECTION] Contexts and making current

void ReleaseCurrent() {
    if (tCurrentRC) {
        // The context may be gone already; the display stays
        eglMakeCurrent(tCurrentRC->display->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    } else if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
        eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    tCurrentDC = nullptr;
    tCurrentRC = nullptr;
}

EGLContext CreateEglContext(const RenderContext& rc, EGLContext share) {
    eglBindAPI(EGL_OPENGL_API);
    const EGLint compat[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                             EGL_NONE};
    EGLContext c = eglCreateContext(rc.display->display, rc.config, share, compat);
    if (c == EGL_NO_CONTEXT) c = eglCreateContext(rc.display->display, rc.config, share, nullptr);
    return c;
}

// Creates the EGL context of a handle on its first use.
bool Realise(RenderContext& rc) {
    if (rc.context != EGL_NO_CONTEXT) return true;
    rc.context = CreateEglContext(rc, EGL_NO_CONTEXT);
    if (rc.context == EGL_NO_CONTEXT) return false;
    rc.shareGroup = Reg().nextGroup++;
    return true;
}

// Makes the pair current on this thread; on failure nothing is current.
bool MakeCurrent(DeviceContext& dc, RenderContext& rc) {
    EGLSurface stale = EGL_NO_SURFACE;
    if (dc.display != rc.display || !Realise(rc) || !PrepareSurface(dc, stale)) {
        ReleaseCurrent();
        return false;
    }
    eglBindAPI(EGL_OPENGL_API);
    const bool ok = eglMakeCurrent(dc.display->display, dc.surface, dc.surface, rc.context) == EGL_TRUE;
    if (stale != EGL_NO_SURFACE) eglDestroySurface(dc.display->display, stale);
    if (!ok) {
        ReleaseCurrent();
        return false;
    }
    tCurrentDC = &dc;
    tCurrentRC = &rc;
    dc.lastContext = &rc;
    return true;
}

// Puts back the pair that was current (or nothing).
void RestoreCurrent(HDC dc, HGLRC rc) {
    if (dc && rc && LiveDC(dc) && LiveRC(rc)) {
        if (tCurrentDC != dc || tCurrentRC != rc) MakeCurrent(*dc, *rc);
    } else {
        ReleaseCurrent();
    }
}

// Whether a realised context has display lists: a list space that never
// held one hands out name 1 first. Lists made and deleted again count as
// held (the driver does not hand their names out first again).
bool HoldsLists(RenderContext& rc) {
    if (!rc.display->surfacelessContexts) return true;
    const HDC oldDC = tCurrentDC;
    const HGLRC oldRC = tCurrentRC;
    eglBindAPI(EGL_OPENGL_API);
    if (!eglMakeCurrent(rc.display->display, EGL_NO_SURFACE, EGL_NO_SURFACE, rc.context)) {
        RestoreCurrent(oldDC, oldRC);
        return true;
    }
    tCurrentDC = nullptr;
    tCurrentRC = &rc;
    const GLuint name = glGenLists(1);
    if (name != 0) glDeleteLists(name, 1);
    tCurrentRC = nullptr;
    ReleaseCurrent();
    RestoreCurrent(oldDC, oldRC);
    return name != 1;
}

// Which display a window's DC lives on.
detail::EglDisplay* DisplayFor(WindowTarget* window) {
    if (window->X11Window() != 0) return detail::X11Display(window->X11Display());
    return detail::SurfacelessDisplay();
}

void DestroyDC(DeviceContext* dc) {
    if (tCurrentDC == dc) ReleaseCurrent();
    DestroySurface(*dc);
    if (dc->bitmap) dc->bitmap->selectedIn = nullptr;
    Reg().dcs.erase(dc);
    delete dc;
}

} // namespace

// [SECTION] Device contexts (USER)

HDC GetDC(WindowTarget* window) {
    if (!window) return nullptr;
    const unsigned long xWindow = window->X11Window();
    if (xWindow != 0 && !window->X11Display()) return nullptr;
    // One DC per window, counted (a window surface may exist only once)
    for (DeviceContext* dc : Reg().dcs) {
        const bool same = dc->kind == DeviceContext::Kind::Window
                              ? xWindow != 0 && dc->xWindow == xWindow && dc->display->x11 == window->X11Display()
                              : dc->kind == DeviceContext::Kind::Headless && dc->target == window && xWindow == 0;
        if (same) {
            dc->target = window;
            ++dc->refs;
            return dc;
        }
    }
    detail::EglDisplay* display = DisplayFor(window);
    if (!display) return nullptr;
    auto* dc = new DeviceContext;
    dc->kind = xWindow != 0 ? DeviceContext::Kind::Window : DeviceContext::Kind::Headless;
    dc->display = display;
    dc->target = window;
    dc->xWindow = xWindow;
    Reg().dcs.insert(dc);
    return dc;
}

int ReleaseDC(WindowTarget* window, HDC dc) {
    if (!LiveDC(dc) || !window || dc->target != window) return 0;
    if (dc->kind != DeviceContext::Kind::Window && dc->kind != DeviceContext::Kind::Headless) return 0;
    if (--dc->refs <= 0) DestroyDC(dc);
    return 1;
}

// [SECTION] Pixel formats

int DescribePixelFormat(HDC dc, int format, unsigned size, PIXELFORMATDESCRIPTOR* pfd) {
    if (!LiveDC(dc)) return 0;
    const detail::ConfigInfo* f = dc->display->Format(format);
    if (!f) return 0;
    if (pfd) {
        if (size < sizeof(PIXELFORMATDESCRIPTOR)) return 0;
        *pfd = format == 1 && Reg().synthetic ? *Reg().synthetic : detail::DescribeFormat(*dc->display, *f);
    }
    return dc->display->FormatCount();
}

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* pfd) {
    if (!LiveDC(dc) || !pfd) return 0;
    detail::FormatRequest r;
    if (dc->kind == DeviceContext::Kind::Window) {
        r.window = true;
        r.visualId = detail::WindowVisual(dc->display->x11, dc->xWindow);
    } else {
        r.pbuffer = true;
    }
    if (pfd->dwFlags & PFD_DRAW_TO_BITMAP) r.pbuffer = true;
    r.colorBits = pfd->cColorBits;
    r.alphaBits = pfd->cAlphaBits;
    r.depthBits = pfd->cDepthBits;
    r.stencilBits = pfd->cStencilBits;
    return detail::ChooseFormat(*dc->display, r);
}

bool SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* pfd) {
    if (!LiveDC(dc) || !dc->display->Format(format)) return false;
    // A DC's format is set once, as for a window
    if (dc->format != 0) return dc->format == format;
    dc->format = format;
    dc->doubleBuffer = pfd ? (pfd->dwFlags & PFD_DOUBLEBUFFER) != 0 : true;
    return true;
}

void SetSyntheticPixelFormat(const PIXELFORMATDESCRIPTOR* pfd) {
    if (pfd) Reg().synthetic = std::make_unique<PIXELFORMATDESCRIPTOR>(*pfd);
    else Reg().synthetic.reset();
}

// [SECTION] WGL

HGLRC wglCreateContext(HDC dc) {
    if (!LiveDC(dc)) return nullptr;
    const detail::ConfigInfo* f = DCFormat(*dc);
    if (!f) return nullptr;
    auto* rc = new RenderContext;
    rc->display = dc->display;
    rc->config = f->config;
    Reg().rcs.insert(rc);
    return rc;
}

bool wglDeleteContext(HGLRC rc) {
    if (!LiveRC(rc)) return false;
    if (tCurrentRC == rc) ReleaseCurrent();
    if (rc->context != EGL_NO_CONTEXT) eglDestroyContext(rc->display->display, rc->context);
    for (DeviceContext* dc : Reg().dcs)
        if (dc->lastContext == rc) dc->lastContext = nullptr;
    Reg().rcs.erase(rc);
    delete rc;
    return true;
}

bool wglMakeCurrent(HDC dc, HGLRC rc) {
    if (!rc) {   // releases; the DC does not matter, as in WGL
        ReleaseCurrent();
        return true;
    }
    if (!LiveDC(dc) || !LiveRC(rc)) {
        ReleaseCurrent();
        return false;
    }
    return MakeCurrent(*dc, *rc);
}

HGLRC wglGetCurrentContext() { return tCurrentRC; }
HDC wglGetCurrentDC() { return tCurrentDC; }

bool wglShareLists(HGLRC first, HGLRC second) {
    if (!LiveRC(first) || !LiveRC(second) || first == second) return false;
    if (first->display != second->display) return false;
    if (!Realise(*first)) return false;
    if (second->context != EGL_NO_CONTEXT) {
        if (second->shareGroup == first->shareGroup) return true;
        if (HoldsLists(*second)) return false;
    }
    // (Re)create the second context in the first one's list space
    EGLContext shared = CreateEglContext(*second, first->context);
    if (shared == EGL_NO_CONTEXT) return false;
    const bool wasCurrent = tCurrentRC == second;
    HDC currentDC = tCurrentDC;
    if (wasCurrent) ReleaseCurrent();
    if (second->context != EGL_NO_CONTEXT) eglDestroyContext(second->display->display, second->context);
    second->context = shared;
    second->shareGroup = first->shareGroup;
    if (wasCurrent && currentDC) MakeCurrent(*currentDC, *second);
    return true;
}

bool SwapBuffers(HDC dc) {
    if (!LiveDC(dc)) return false;
    if (dc->kind != DeviceContext::Kind::Window) return true;   // pbuffers have nothing to present
    if (dc->surface == EGL_NO_SURFACE) return false;
    return eglSwapBuffers(dc->display->display, dc->surface) == EGL_TRUE;
}

bool wglSwapBuffers(HDC dc) { return SwapBuffers(dc); }

// [SECTION] Memory device contexts, bitmaps and BitBlt

HDC CreateCompatibleDC(HDC dc) {
    if (dc && !LiveDC(dc)) return nullptr;
    detail::EglDisplay* display = dc ? dc->display : detail::SurfacelessDisplay();
    if (!display) return nullptr;
    auto* mem = new DeviceContext;
    mem->kind = DeviceContext::Kind::Memory;
    mem->display = display;
    if (dc) {
        mem->fontFamily = dc->fontFamily;
        mem->fontPixelHeight = dc->fontPixelHeight;
        mem->fontBold = dc->fontBold;
        mem->fontItalic = dc->fontItalic;
        mem->fontUnderline = dc->fontUnderline;
    }
    Reg().dcs.insert(mem);
    return mem;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    if (dc && !LiveDC(dc)) return nullptr;
    if (width <= 0 || height <= 0 || int64_t(width) * height > (int64_t(1) << 28)) return nullptr;
    auto* b = new BitmapHandle;
    b->width = width;
    b->height = height;
    Reg().bitmaps.insert(b);
    return b;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!LiveDC(dc) || dc->kind != DeviceContext::Kind::Memory) return nullptr;
    Registry& reg = Reg();
    BitmapHandle* b = nullptr;
    if (object == &reg.stockBitmap) b = nullptr;
    else if (Live(reg.bitmaps, object)) b = static_cast<BitmapHandle*>(object);
    else return nullptr;
    // A bitmap can be selected into one DC at a time
    if (b && b->selectedIn && b->selectedIn != dc) return nullptr;
    BitmapHandle* previous = dc->bitmap;
    if (previous) previous->selectedIn = nullptr;
    dc->bitmap = b;
    if (b) b->selectedIn = dc;
    return previous ? static_cast<HGDIOBJ>(previous) : static_cast<HGDIOBJ>(&reg.stockBitmap);
}

bool DeleteDC(HDC dc) {
    if (!LiveDC(dc)) return false;
    if (dc->kind != DeviceContext::Kind::Memory && dc->kind != DeviceContext::Kind::Pbuffer) return false;
    DestroyDC(dc);
    return true;
}

bool DeleteObject(HGDIOBJ object) {
    Registry& reg = Reg();
    if (Live(reg.bitmaps, object)) {
        auto* b = static_cast<BitmapHandle*>(object);
        // Still selected: the DC goes back to its stock bitmap (its surface
        // stays until the next make-current)
        if (b->selectedIn) b->selectedIn->bitmap = nullptr;
        reg.bitmaps.erase(b);
        delete b;
        return true;
    }
    if (Live(reg.palettes, object)) {
        auto* p = static_cast<Palette*>(object);
        for (DeviceContext* dc : reg.dcs)
            if (dc->palette == p) dc->palette = nullptr;
        reg.palettes.erase(p);
        delete p;
        return true;
    }
    return false;
}

bool BitBlt(gfx::Bitmap& dest, int dx, int dy, int width, int height, HDC src, int sx, int sy, uint32_t rop) {
    if (rop != SRCCOPY || !LiveDC(src) || width < 0 || height < 0) return false;
    // The source's context: the current one, else the one last used on it
    const HDC oldDC = tCurrentDC;
    const HGLRC oldRC = tCurrentRC;
    if (tCurrentDC != src) {
        if (!src->lastContext || !MakeCurrent(*src, *src->lastContext)) {
            RestoreCurrent(oldDC, oldRC);
            return false;
        }
    }
    int surfaceW = src->surfaceWidth, surfaceH = src->surfaceHeight;
    if (src->kind == DeviceContext::Kind::Window) {
        EGLint w = 0, h = 0;
        eglQuerySurface(src->display->display, src->surface, EGL_WIDTH, &w);
        eglQuerySurface(src->display->display, src->surface, EGL_HEIGHT, &h);
        surfaceW = w;
        surfaceH = h;
    }

    // Clip to both rectangles (source y downwards, as GDI counts)
    int x0 = 0, y0 = 0, x1 = width, y1 = height;   // offsets within the copied area
    x0 = std::max({x0, -sx, -dx});
    y0 = std::max({y0, -sy, -dy});
    x1 = std::min({x1, surfaceW - sx, dest.Width() - dx});
    y1 = std::min({y1, surfaceH - sy, dest.Height() - dy});
    if (x1 > x0 && y1 > y0) {
        const int w = x1 - x0, h = y1 - y0;
        std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
        detail::ReadBgraRows(sx + x0, surfaceH - (sy + y1), w, h, pixels.data());
        // GL rows run bottom-up: read row h-1-i is copied row i
        const int bpp = dest.BytesPerPixel();
        for (int i = 0; i < h; ++i) {
            const uint8_t* s = pixels.data() + size_t(h - 1 - i) * size_t(w) * 4;
            uint8_t* d = dest.ScanLine(dy + y0 + i) + size_t(dx + x0) * size_t(bpp);
            for (int x = 0; x < w; ++x, s += 4, d += bpp) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                if (bpp == 4) d[3] = s[3];
            }
        }
        dest.Changed();
    }
    RestoreCurrent(oldDC, oldRC);
    return true;
}

// [SECTION] Palettes

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette || palette->palNumEntries == 0 || palette->palNumEntries > 256) return nullptr;
    auto* p = new Palette;
    p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    Reg().palettes.insert(p);
    return p;
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool /*forceBackground*/) {
    if (!LiveDC(dc) || !Live(Reg().palettes, palette)) return nullptr;
    Palette* previous = dc->palette;
    dc->palette = palette;
    return previous;
}

unsigned RealizePalette(HDC dc) {
    if (!LiveDC(dc) || !dc->palette) return 0;
    return unsigned(dc->palette->entries.size());
}

bool GetPaletteEntries(HPALETTE palette, LOGPALETTE& out) {
    if (!Live(Reg().palettes, palette)) return false;
    std::memset(&out, 0, sizeof out);
    out.palVersion = 0x300;
    out.palNumEntries = uint16_t(palette->entries.size());
    std::copy(palette->entries.begin(), palette->entries.end(), out.palPalEntry);
    return true;
}

// [SECTION] Glyph lists

void SelectFont(HDC dc, const char* family, int pixelHeight, bool bold, bool italic, bool underline) {
    if (!LiveDC(dc)) return;
    dc->fontFamily = family ? family : "";
    dc->fontPixelHeight = pixelHeight;
    dc->fontBold = bold;
    dc->fontItalic = italic;
    dc->fontUnderline = underline;
}

bool wglUseFontBitmapsA(HDC dc, uint32_t first, uint32_t count, uint32_t listBase) {
    if (!LiveDC(dc) || !tCurrentRC) return false;
    if (count == 0) return true;
    if (listBase == 0 || uint64_t(listBase) + count - 1 > UINT32_MAX || uint64_t(first) + count - 1 > UINT32_MAX)
        return false;
    GLint compiling = 0;
    glGetIntegerv(GL_LIST_INDEX, &compiling);
    if (compiling != 0) return false;   // lists do not nest
    auto font = gfx::GlyphFont::Open(dc->fontFamily, dc->fontPixelHeight, dc->fontBold, dc->fontItalic);
    if (!font) return false;
    int underlineTop = 0, underlineThickness = 0;
    if (dc->fontUnderline) font->UnderlineRows(underlineTop, underlineThickness);

    // Unpacking: tight rows, most significant bit first
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    bool ok = true;
    gfx::GlyphBitmap glyph;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t code = first + i;
        const uint32_t codePoint = code < 256 ? gfx::CharToUnicode(uint8_t(code)) : code;
        if (!font->Render(codePoint, glyph)) {
            glyph = gfx::GlyphBitmap{};
            ok = false;
        }
        // The underline is part of every glyph's bitmap, so it has the
        // text's colour and runs under the whole advance.
        if (dc->fontUnderline) gfx::AddUnderline(glyph, underlineTop, underlineThickness);
        static const GLubyte kNoBits = 0;
        glNewList(listBase + i, GL_COMPILE);
        glBitmap(glyph.width, glyph.height, GLfloat(-glyph.left), GLfloat(glyph.height - glyph.top),
                 GLfloat(glyph.advance), 0.0f, glyph.bits.empty() ? &kNoBits : glyph.bits.data());
        glEndList();
    }
    glPopClientAttrib();
    return ok;
}

// [SECTION] Off-screen context

OffscreenContext::OffscreenContext(int width, int height) {
    detail::EglDisplay* display = detail::SurfacelessDisplay();
    if (!display) return;
    auto* dc = new DeviceContext;
    dc->kind = DeviceContext::Kind::Pbuffer;
    dc->display = display;
    dc->fixedWidth = std::max(width, 1);
    dc->fixedHeight = std::max(height, 1);
    Reg().dcs.insert(dc);
    dc_ = dc;
    rc_ = wglCreateContext(dc_);
    valid_ = rc_ && wglMakeCurrent(dc_, rc_);
    if (!valid_) {
        if (rc_) wglDeleteContext(rc_);
        DeleteDC(dc_);
        rc_ = nullptr;
        dc_ = nullptr;
    }
}

OffscreenContext::~OffscreenContext() {
    if (rc_) wglDeleteContext(rc_);   // releases it first when current
    if (dc_) DeleteDC(dc_);
}

bool OffscreenContext::MakeCurrent() { return valid_ && wglMakeCurrent(dc_, rc_); }

const char* PlatformName() {
    if (detail::AnyX11Display()) return "x11";
    if (detail::SurfacelessDisplay()) return "surfaceless";
    return "none";
}

} // namespace fw::gl
