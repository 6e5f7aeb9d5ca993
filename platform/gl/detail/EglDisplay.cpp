// EGL displays, their format tables and the choice of a config.
#include "platform/gl/detail/EglDisplay.h"

#include <X11/Xlib.h>  // XGetWindowAttributes(), XSetErrorHandler()

#include <climits>
#include <cstdlib>  // std::abs()
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

namespace fw::gl::detail {

namespace {

bool HasExtension(const char* list, std::string_view name) {
    if (!list) return false;
    std::string_view all(list);
    size_t pos = 0;
    while ((pos = all.find(name, pos)) != std::string_view::npos) {
        const size_t end = pos + name.size();
        if ((pos == 0 || all[pos - 1] == ' ') && (end == all.size() || all[end] == ' ')) return true;
        pos = end;
    }
    return false;
}

int Attrib(EGLDisplay d, EGLConfig c, EGLint name) {
    EGLint v = 0;
    return eglGetConfigAttrib(d, c, name, &v) ? v : 0;
}

// Cost of serving `r` with `c`; negative when `c` cannot serve it at all.
// Lower is better; equal costs keep EGL's own order.
long Cost(const ConfigInfo& c, const FormatRequest& r) {
    if (r.window && !(c.surfaceType & EGL_WINDOW_BIT)) return -1;
    if (r.pbuffer && !(c.surfaceType & EGL_PBUFFER_BIT)) return -1;
    long cost = 0;
    // A window surface needs the window's visual; any other one is a last resort
    if (r.window && r.visualId != 0 && c.visualId != r.visualId) cost += 10'000'000;
    // Stencil: at least what was asked
    if (c.stencil < r.stencilBits) cost += 1'000'000;
    else cost += c.stencil - r.stencilBits;
    // Depth: 32 or more asks for the deepest; otherwise the nearest that suffices
    if (r.depthBits >= 32) cost += long(32 - c.depth) * 100;
    else if (c.depth < r.depthBits) cost += 100'000 + long(r.depthBits - c.depth) * 100;
    else cost += long(c.depth - r.depthBits) * 10;
    // Colour: 8 bits per channel, 5-6-5 for a high-colour request; palette
    // depths (8 bits and less) have no EGL counterpart and get true colour
    const int wanted = r.colorBits >= 15 && r.colorBits < 24 ? 16 : 24;
    cost += long(std::abs(c.red + c.green + c.blue - wanted)) * 1000;
    if (r.alphaBits > 0 && c.alpha == 0) cost += 5000;
    return cost;
}

// Builds the format table of an initialised display.
void ListFormats(EglDisplay& d, unsigned long defaultVisual) {
    EGLint count = 0;
    if (!eglGetConfigs(d.display, nullptr, 0, &count) || count <= 0) return;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    if (!eglGetConfigs(d.display, configs.data(), count, &count)) return;
    configs.resize(size_t(count));
    std::vector<ConfigInfo> usable;
    for (EGLConfig c : configs) {
        ConfigInfo info;
        info.config = c;
        info.red = Attrib(d.display, c, EGL_RED_SIZE);
        info.green = Attrib(d.display, c, EGL_GREEN_SIZE);
        info.blue = Attrib(d.display, c, EGL_BLUE_SIZE);
        info.alpha = Attrib(d.display, c, EGL_ALPHA_SIZE);
        info.bufferSize = Attrib(d.display, c, EGL_BUFFER_SIZE);
        info.depth = Attrib(d.display, c, EGL_DEPTH_SIZE);
        info.stencil = Attrib(d.display, c, EGL_STENCIL_SIZE);
        info.surfaceType = Attrib(d.display, c, EGL_SURFACE_TYPE);
        info.visualId = (unsigned long)Attrib(d.display, c, EGL_NATIVE_VISUAL_ID);
        info.maxPbufferWidth = Attrib(d.display, c, EGL_MAX_PBUFFER_WIDTH);
        info.maxPbufferHeight = Attrib(d.display, c, EGL_MAX_PBUFFER_HEIGHT);
        const bool gl = (Attrib(d.display, c, EGL_RENDERABLE_TYPE) & EGL_OPENGL_BIT) != 0;
        const bool rgb = Attrib(d.display, c, EGL_COLOR_BUFFER_TYPE) == EGL_RGB_BUFFER;
        const bool single = Attrib(d.display, c, EGL_SAMPLES) == 0;
        const bool eightBit = info.red > 0 && info.red <= 8 && info.green <= 8 && info.blue <= 8 && info.alpha <= 8;
        const bool surfaces = (info.surfaceType & (EGL_WINDOW_BIT | EGL_PBUFFER_BIT)) != 0;
        if (gl && rgb && single && eightBit && surfaces) usable.push_back(info);
    }
    if (usable.empty()) return;

    // Format 1: what a default request gets
    FormatRequest def;
    def.pbuffer = true;
    def.window = d.x11 != nullptr;
    def.visualId = defaultVisual;
    def.depthBits = 24;
    def.stencilBits = 8;
    size_t best = 0;
    long bestCost = -1;
    for (size_t i = 0; i < usable.size(); ++i) {
        const long c = Cost(usable[i], def);
        if (c >= 0 && (bestCost < 0 || c < bestCost)) bestCost = c, best = i;
    }
    d.formats.push_back(usable[best]);
    for (size_t i = 0; i < usable.size(); ++i)
        if (i != best) d.formats.push_back(usable[i]);
}

bool Initialise(EglDisplay& d, EGLDisplay display, unsigned long defaultVisual) {
    if (display == EGL_NO_DISPLAY) return false;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return false;
    d.display = display;
    d.surfacelessContexts = HasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
    ListFormats(d, defaultVisual);
    return !d.formats.empty();
}

using GetPlatformDisplayExt = EGLDisplay (*)(EGLenum, void*, const EGLint*);

GetPlatformDisplayExt PlatformDisplayEntry() {
    static const GetPlatformDisplayExt entry = [] {
        const char* ext = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (!HasExtension(ext, "EGL_EXT_platform_base")) return GetPlatformDisplayExt(nullptr);
        return reinterpret_cast<GetPlatformDisplayExt>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    }();
    return entry;
}

struct Displays {
    bool surfacelessTried = false;
    std::unique_ptr<EglDisplay> surfaceless;        // null when it failed
    std::map<void*, std::unique_ptr<EglDisplay>> x11;  // null entry when it failed
};

Displays& All() {
    static Displays displays;
    return displays;
}

// X errors while asking about a window that may be gone.
int gXError = 0;
int RecordXError(Display*, XErrorEvent* e) {
    gXError = e->error_code;
    return 0;
}

} // namespace

EglDisplay* SurfacelessDisplay() {
    Displays& all = All();
    if (!all.surfacelessTried) {
        all.surfacelessTried = true;
        const char* ext = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        GetPlatformDisplayExt entry = PlatformDisplayEntry();
        if (entry && HasExtension(ext, "EGL_MESA_platform_surfaceless")) {
            auto d = std::make_unique<EglDisplay>();
            if (Initialise(*d, entry(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr), 0))
                all.surfaceless = std::move(d);
        }
    }
    return all.surfaceless.get();
}

EglDisplay* X11Display(void* xDisplay) {
    if (!xDisplay) return nullptr;
    Displays& all = All();
    auto it = all.x11.find(xDisplay);
    if (it != all.x11.end()) return it->second.get();
    std::unique_ptr<EglDisplay> d;
    const char* ext = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    GetPlatformDisplayExt entry = PlatformDisplayEntry();
    if (entry && (HasExtension(ext, "EGL_KHR_platform_x11") || HasExtension(ext, "EGL_EXT_platform_x11"))) {
        auto* x = static_cast<Display*>(xDisplay);
        const unsigned long visual = XVisualIDFromVisual(DefaultVisual(x, DefaultScreen(x)));
        d = std::make_unique<EglDisplay>();
        d->x11 = xDisplay;
        if (!Initialise(*d, entry(EGL_PLATFORM_X11_KHR, xDisplay, nullptr), visual)) d.reset();
    }
    EglDisplay* result = d.get();
    all.x11[xDisplay] = std::move(d);
    return result;
}

bool AnyX11Display() {
    for (auto& [x, d] : All().x11)
        if (d) return true;
    return false;
}

unsigned long WindowVisual(void* xDisplay, unsigned long window) {
    if (!xDisplay || window == 0) return 0;
    auto* x = static_cast<Display*>(xDisplay);
    XSync(x, False);
    gXError = 0;
    XErrorHandler previous = XSetErrorHandler(&RecordXError);
    XWindowAttributes attrs;
    std::memset(&attrs, 0, sizeof attrs);
    const Status ok = XGetWindowAttributes(x, Window(window), &attrs);
    XSync(x, False);
    XSetErrorHandler(previous);
    if (!ok || gXError != 0 || !attrs.visual) return 0;
    return XVisualIDFromVisual(attrs.visual);
}

int ChooseFormat(const EglDisplay& display, const FormatRequest& request) {
    int best = 0;
    long bestCost = -1;
    for (int n = 1; n <= display.FormatCount(); ++n) {
        const long c = Cost(*display.Format(n), request);
        if (c >= 0 && (bestCost < 0 || c < bestCost)) bestCost = c, best = n;
    }
    return best;
}

PIXELFORMATDESCRIPTOR DescribeFormat(const EglDisplay& display, const ConfigInfo& f) {
    PIXELFORMATDESCRIPTOR pfd;
    std::memset(&pfd, 0, sizeof pfd);
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_SUPPORT_OPENGL;
    if (f.surfaceType & EGL_WINDOW_BIT) pfd.dwFlags |= PFD_DRAW_TO_WINDOW | PFD_DOUBLEBUFFER | PFD_SWAP_COPY;
    // Without X, windows are pbuffers too
    if ((f.surfaceType & EGL_PBUFFER_BIT) && !display.x11) pfd.dwFlags |= PFD_DRAW_TO_WINDOW;
    if (f.surfaceType & EGL_PBUFFER_BIT) pfd.dwFlags |= PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = uint8_t(f.bufferSize > 0 ? f.bufferSize : f.red + f.green + f.blue + f.alpha);
    // Channels in a little-endian pixel word, blue lowest (the DIB order)
    pfd.cBlueBits = uint8_t(f.blue);
    pfd.cBlueShift = 0;
    pfd.cGreenBits = uint8_t(f.green);
    pfd.cGreenShift = uint8_t(f.blue);
    pfd.cRedBits = uint8_t(f.red);
    pfd.cRedShift = uint8_t(f.blue + f.green);
    pfd.cAlphaBits = uint8_t(f.alpha);
    pfd.cAlphaShift = uint8_t(f.alpha > 0 ? f.blue + f.green + f.red : 0);
    pfd.cDepthBits = uint8_t(f.depth);
    pfd.cStencilBits = uint8_t(f.stencil);
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}

} // namespace fw::gl::detail
