#include "support/XServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>     // O_WRONLY
#include <sys/file.h>  // flock
#include <spawn.h>     // posix_spawnp
#include <sys/wait.h>  // waitpid
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

extern char** environ;

namespace orvtest {

namespace {
Display* D(void* d) { return static_cast<Display*>(d); }

bool Expired(std::chrono::steady_clock::time_point start, int timeoutMs) {
    return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs);
}

std::string WindowTitle(Display* d, Window w) {
    std::string title;
    Atom netName = XInternAtom(d, "_NET_WM_NAME", True);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", True);
    if (netName != None && utf8 != None) {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success && data) {
            title.assign(reinterpret_cast<char*>(data), n);
            XFree(data);
            if (!title.empty()) return title;
        }
    }
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

Window FindByTitle(Display* d, Window w, const std::string& title) {
    if (WindowTitle(d, w) == title) return w;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) found = FindByTitle(d, children[i], title);
    if (children) XFree(children);
    return found;
}

// X errors of the helper's own requests (a window gone meanwhile) are not fatal.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }
} // namespace

DisplayLock::DisplayLock() {
    std::string name = "/tmp/orvane-display";
    const char* display = std::getenv("DISPLAY");
    for (const char* c = display ? display : ""; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    name += ".lock";
    fd_ = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0)
        while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
}

DisplayLock::~DisplayLock() {
    if (fd_ >= 0) close(fd_);   // releases the lock
}

int Screenshot::Count(uint32_t rgb, int x0, int y0, int w, int h) const {
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y0 + h, height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x0 + w, width); ++x)
            if (At(x, y) == rgb) ++n;
    return n;
}

bool Screenshot::SavePNG(const std::string& path) const {
    std::vector<unsigned char> rgb(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        rgb[i * 3 + 0] = uint8_t(pixels[i] >> 16);
        rgb[i * 3 + 1] = uint8_t(pixels[i] >> 8);
        rgb[i * 3 + 2] = uint8_t(pixels[i]);
    }
    return stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

XServer::XServer() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return;
    display_ = XOpenDisplay(name);
}

XServer::~XServer() {
    if (display_) XCloseDisplay(D(display_));
}

unsigned long XServer::Root() const { return display_ ? DefaultRootWindow(D(display_)) : 0; }

std::string XServer::WindowClass(unsigned long window) const {
    XClassHint hint{};
    if (!XGetClassHint(D(display_), window, &hint)) return "";
    std::string s = std::string(hint.res_name ? hint.res_name : "") + "/" + (hint.res_class ? hint.res_class : "");
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return s;
}

bool XServer::Viewable(unsigned long window) const {
    if (!display_ || !window) return false;
    XWindowAttributes a;
    auto old = XSetErrorHandler(IgnoreErrors);
    const bool ok = XGetWindowAttributes(D(display_), window, &a) && a.map_state == IsViewable;
    XSync(D(display_), False);
    XSetErrorHandler(old);
    return ok;
}

unsigned long XServer::WaitForWindow(const std::string& title, int timeoutMs, const std::function<void()>& pump) {
    if (!display_) return 0;
    const auto start = std::chrono::steady_clock::now();
    while (!Expired(start, timeoutMs)) {
        auto old = XSetErrorHandler(IgnoreErrors);
        Window w = FindByTitle(D(display_), Root(), title);
        XSync(D(display_), False);
        XSetErrorHandler(old);
        if (w && Viewable(w)) return w;
        if (pump) pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

bool XServer::Geometry(unsigned long window, int& rootX, int& rootY, int& width, int& height) const {
    if (!display_ || !window) return false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(D(display_), window, &a)) return false;
    Window child;
    if (!XTranslateCoordinates(D(display_), window, Root(), 0, 0, &rootX, &rootY, &child)) return false;
    width = a.width;
    height = a.height;
    return true;
}

std::vector<unsigned long> XServer::TopLevels() const {
    std::vector<unsigned long> out;
    if (!display_) return out;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(D(display_), Root(), &root, &parent, &children, &n)) return out;
    for (unsigned i = 0; i < n; ++i)
        if (Viewable(children[i])) out.push_back(children[i]);
    if (children) XFree(children);
    return out;
}

Screenshot XServer::Capture(unsigned long window) const {
    Screenshot s;
    if (!display_) return s;
    if (!window) window = Root();
    XWindowAttributes a;
    if (!XGetWindowAttributes(D(display_), window, &a)) return s;
    XSync(D(display_), False);
    XImage* img = XGetImage(D(display_), window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!img) return s;
    s.width = a.width;
    s.height = a.height;
    s.pixels.resize(size_t(a.width) * size_t(a.height));
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            const uint32_t r = uint32_t((p & img->red_mask) >> __builtin_ctzl(img->red_mask)) & 0xFF;
            const uint32_t g = uint32_t((p & img->green_mask) >> __builtin_ctzl(img->green_mask)) & 0xFF;
            const uint32_t b = uint32_t((p & img->blue_mask) >> __builtin_ctzl(img->blue_mask)) & 0xFF;
            s.pixels[size_t(y) * size_t(a.width) + size_t(x)] = (r << 16) | (g << 8) | b;
        }
    XDestroyImage(img);
    return s;
}

bool XServer::HaveXdotool() {
    std::string prog = "xdotool", arg = "version";
    char* argv[] = {prog.data(), arg.data(), nullptr};
    pid_t pid = 0;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&pid, "xdotool", &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool XServer::Xdotool(const std::vector<std::string>& args, const std::function<void()>& pump, int timeoutMs) {
    std::vector<std::string> words{"xdotool"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return false;
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    while (true) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0) return false;
        if (Expired(start, timeoutMs)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        if (pump) pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool XServer::PumpUntil(const std::function<bool()>& done, const std::function<void()>& pump, int timeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (Expired(start, timeoutMs)) return false;
        if (pump) pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace orvtest
