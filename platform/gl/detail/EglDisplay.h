// EGL displays and their pixel formats, for the WGL layer (private).
//
// One display record per EGL display: the Mesa surfaceless display (made
// once, for everything without an X window) and one X11 display per X
// Display*. Each is initialised on first use, once; a display that failed
// stays failed and is reported as null.
//
// Pixel formats are numbered from 1 per display: the usable EGL configs
// (desktop OpenGL, RGB, single-sample, at most 8 bits per channel), format 1
// being the config chosen for a default request (8-8-8 colour, depth 24,
// stencil 8, pbuffer and, on X11, window surfaces of the default visual).
#pragma once
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstddef>
#include <vector>

#include "platform/gl/Wgl.h"

namespace fw::gl::detail {

struct ConfigInfo {
    EGLConfig config = nullptr;
    int red = 0, green = 0, blue = 0, alpha = 0;
    int bufferSize = 0;
    int depth = 0, stencil = 0;
    int surfaceType = 0;         // EGL_WINDOW_BIT, EGL_PBUFFER_BIT ...
    unsigned long visualId = 0;  // X visual of window surfaces (0 when none)
    int maxPbufferWidth = 0, maxPbufferHeight = 0;
};

struct EglDisplay {
    EGLDisplay display = EGL_NO_DISPLAY;
    void* x11 = nullptr;               // the X Display*, null for surfaceless
    bool surfacelessContexts = false;  // EGL_KHR_surfaceless_context
    std::vector<ConfigInfo> formats;   // format n is formats[n - 1]

    int FormatCount() const { return int(formats.size()); }
    const ConfigInfo* Format(int n) const {
        return n >= 1 && n <= FormatCount() ? &formats[size_t(n - 1)] : nullptr;
    }
};

// The Mesa surfaceless display; null when EGL cannot provide it.
EglDisplay* SurfacelessDisplay();
// The EGL display of an X connection; null when EGL cannot provide it.
EglDisplay* X11Display(void* xDisplay);
// True when some X11 display was initialised.
bool AnyX11Display();

// The visual of an X window, 0 when it cannot be asked (bad window).
unsigned long WindowVisual(void* xDisplay, unsigned long window);

// What a ChoosePixelFormat call asks for.
struct FormatRequest {
    bool window = false;         // an X window surface
    unsigned long visualId = 0;  // preferred visual of the window, 0 any
    bool pbuffer = false;
    int colorBits = 24;
    int alphaBits = 0;
    int depthBits = 24;          // 32 or more: the deepest available
    int stencilBits = 0;
};

// The format (1-based) that fits the request best; 0 when none can serve it.
int ChooseFormat(const EglDisplay& display, const FormatRequest& request);

// The description of a format, as DescribePixelFormat gives it.
PIXELFORMATDESCRIPTOR DescribeFormat(const EglDisplay& display, const ConfigInfo& format);

} // namespace fw::gl::detail
