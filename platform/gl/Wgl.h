// Contexts and surfaces over EGL, under the names of the Windows calls the
// library makes (WGL, GDI and USER). Only this layer includes EGL headers.
//
// Two EGL platforms: X11 for windows of the desktop backend, and Mesa
// surfaceless when there is no display (headless windows are pbuffers of the
// window's size). Desktop OpenGL, compatibility profile.
//
// Failures are results, not crashes: without a display, EGL or a config the
// calls return null handles or false, as their Windows counterparts do.
#pragma once
#include <cstdint>

namespace fw::gfx { class Bitmap; }

namespace fw::gl {

// What a window offers to draw on. The ui layer implements it for each
// control; x11Window 0 means a headless window (drawn into a pbuffer of
// Width() x Height(), recreated when the size changes).
class WindowTarget {
public:
    virtual ~WindowTarget() = default;
    virtual void* X11Display() const = 0;         // Display*, or null when headless
    virtual unsigned long X11Window() const = 0;  // Window id, or 0 when headless
    virtual int Width() const = 0;
    virtual int Height() const = 0;
};

struct DeviceContext;   // a drawing surface: window surface, pbuffer, memory DC
struct RenderContext;   // an OpenGL context, realised lazily on its first make-current
struct Palette;
struct BitmapHandle;

using HDC = DeviceContext*;
using HGLRC = RenderContext*;
using HPALETTE = Palette*;
using HBITMAP = BitmapHandle*;
using HGDIOBJ = void*;

// PIXELFORMATDESCRIPTOR, 40 bytes, with the Windows member layout.
struct PIXELFORMATDESCRIPTOR {
    uint16_t nSize;
    uint16_t nVersion;
    uint32_t dwFlags;
    uint8_t iPixelType;
    uint8_t cColorBits;
    uint8_t cRedBits;
    uint8_t cRedShift;
    uint8_t cGreenBits;
    uint8_t cGreenShift;
    uint8_t cBlueBits;
    uint8_t cBlueShift;
    uint8_t cAlphaBits;
    uint8_t cAlphaShift;
    uint8_t cAccumBits;
    uint8_t cAccumRedBits;
    uint8_t cAccumGreenBits;
    uint8_t cAccumBlueBits;
    uint8_t cAccumAlphaBits;
    uint8_t cDepthBits;
    uint8_t cStencilBits;
    uint8_t cAuxBuffers;
    uint8_t iLayerType;
    uint8_t bReserved;
    uint32_t dwLayerMask;
    uint32_t dwVisibleMask;
    uint32_t dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);

constexpr uint32_t PFD_DOUBLEBUFFER = 0x00000001;
constexpr uint32_t PFD_STEREO = 0x00000002;
constexpr uint32_t PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr uint32_t PFD_DRAW_TO_BITMAP = 0x00000008;
constexpr uint32_t PFD_SUPPORT_GDI = 0x00000010;
constexpr uint32_t PFD_SUPPORT_OPENGL = 0x00000020;
constexpr uint32_t PFD_GENERIC_FORMAT = 0x00000040;
constexpr uint32_t PFD_NEED_PALETTE = 0x00000080;
constexpr uint32_t PFD_NEED_SYSTEM_PALETTE = 0x00000100;
constexpr uint32_t PFD_SWAP_EXCHANGE = 0x00000200;
constexpr uint32_t PFD_SWAP_COPY = 0x00000400;
constexpr uint8_t PFD_TYPE_RGBA = 0;
constexpr uint8_t PFD_TYPE_COLORINDEX = 1;
constexpr uint8_t PFD_MAIN_PLANE = 0;

// LOGPALETTE with its 256 entries.
struct PALETTEENTRY { uint8_t peRed, peGreen, peBlue, peFlags; };
struct LOGPALETTE {
    uint16_t palVersion;
    uint16_t palNumEntries;
    PALETTEENTRY palPalEntry[256];
};

constexpr uint32_t SRCCOPY = 0x00CC0020;

// USER: the window's drawing surface. Null when the window has none or EGL
// cannot provide one. A window has one DC: further GetDC calls while it is
// held return the same DC, and the last matching ReleaseDC frees it (1 when
// released, 0 for a DC that is not that window's). The window must outlive
// its DC. Releasing the current DC leaves nothing current.
HDC GetDC(WindowTarget* window);
int ReleaseDC(WindowTarget* window, HDC dc);

// GDI/WGL pixel formats. Format 1 describes a true-colour format that needs
// no palette. A synthetic description can be installed for tests (below).
// DescribePixelFormat returns the number of formats (0 for a bad DC or
// format, or a size below 40 with a descriptor to fill). ChoosePixelFormat
// weighs colour, depth and stencil bits (32 depth bits or more: the deepest
// format that still has the stencil asked for); 0 when none fits. A DC's
// format is set once: setting another one later fails; a DC whose format was
// never set draws with format 1.
int DescribePixelFormat(HDC dc, int format, unsigned size, PIXELFORMATDESCRIPTOR* pfd);
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* pfd);
bool SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* pfd);

// WGL. A failed wglMakeCurrent leaves nothing current; a null context
// releases the current one whatever the DC. Deleting the current context
// releases it first. wglShareLists fails when the second context already
// holds display lists of its own, or the two live on different displays.
HGLRC wglCreateContext(HDC dc);
bool wglDeleteContext(HGLRC rc);
bool wglMakeCurrent(HDC dc, HGLRC rc);   // (null, null) releases the current context
HGLRC wglGetCurrentContext();
HDC wglGetCurrentDC();
bool wglShareLists(HGLRC first, HGLRC second); // second joins first's list space
bool SwapBuffers(HDC dc);
bool wglSwapBuffers(HDC dc);
// Display lists 0..count-1 from `first` hold the glyphs of the DC's selected
// font (FreeType bitmaps compiled with glBitmap). The font is chosen with SelectFont.
// Each glyph starts at the raster position on the base line and moves it by
// the glyph's advance; codes 0..255 are Windows-1252 characters. Needs a
// current context (the lists are its lists); false without one, while a list
// is being compiled, for list base 0 or a range past 2^32, or when no font
// can be opened.
bool wglUseFontBitmapsA(HDC dc, uint32_t first, uint32_t count, uint32_t listBase);
// Family as fontconfig names it (null or empty: "DejaVu Sans"), em height in
// pixels (<= 0: 16).
void SelectFont(HDC dc, const char* family, int pixelHeight, bool bold, bool italic = false, bool underline = false);

// GDI memory device contexts and bitmaps (pbuffers), and BitBlt as read-back.
// A memory DC lives on its model DC's display (the surfaceless one for a
// null model) and draws into a pbuffer of the selected bitmap's size, made
// on make-current. SelectObject takes bitmaps into memory DCs only and
// returns the one selected before (a 1 x 1 stock bitmap at first), null on
// failure. DeleteObject may delete a bitmap that is still selected.
// DeleteDC deletes memory DCs only (window DCs are released).
HDC CreateCompatibleDC(HDC dc);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
bool DeleteDC(HDC dc);
bool DeleteObject(HGDIOBJ object);
// Copies a width x height area of src at (sx, sy) into the bitmap `dest` at
// (dx, dy); src must be a memory DC whose context has drawn (rows flipped so
// that row 0 of the bitmap is the top of the frame).
// Reads with the current context when src is the current DC, else with the
// context last made current on src (the current pair is restored after).
// The area is clipped to the source surface and to the bitmap; dest raises
// OnChange when pixels were copied. Only SRCCOPY; false without a context.
bool BitBlt(gfx::Bitmap& dest, int dx, int dy, int width, int height, HDC src, int sx, int sy, uint32_t rop);

// Palettes (no format here needs one; the code path stays testable).
// CreatePalette takes 1..256 entries. SelectPalette returns the palette
// selected before (null when none, or on failure); RealizePalette the number
// of entries of the selected palette (0 when none). Deleting a selected
// palette deselects it.
HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool forceBackground);
unsigned RealizePalette(HDC dc);
bool GetPaletteEntries(HPALETTE palette, LOGPALETTE& out); // test access

// For tests: replaces the description of pixel format 1 returned by
// DescribePixelFormat (for example an 8-bit palette format); null restores it.
void SetSyntheticPixelFormat(const PIXELFORMATDESCRIPTOR* pfd);

// A context current on a pbuffer without any window, for tools and tests.
// Returns false (and leaves nothing current) when EGL cannot provide one.
class OffscreenContext {
public:
    OffscreenContext(int width = 64, int height = 64);
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;
    bool Valid() const { return valid_; }
    bool MakeCurrent();
private:
    HDC dc_ = nullptr;
    HGLRC rc_ = nullptr;
    bool valid_ = false;
};

// What the EGL layer runs on: "x11" once an X11 display was initialised,
// else "surfaceless" when that display works, else "none".
const char* PlatformName();

} // namespace fw::gl
