// Helpers for GUI tests in a real X server: an own connection to the
// display, windows found by title, their place on the screen, screenshots
// with XGetImage, and real input with xdotool (started with posix_spawnp, no
// shell). The program under test runs in the same process, so every wait
// takes a `pump` that runs its message loop meanwhile.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvtest {

// A 24-bit screenshot: Width() x Height() pixels, rows top first, 0xRRGGBB.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels.at(size_t(y) * size_t(width) + size_t(x)); }
    bool Empty() const { return pixels.empty(); }
    // Pixels of exactly this colour in the rectangle (clipped to the image).
    int Count(uint32_t rgb, int x0, int y0, int w, int h) const;
    bool SavePNG(const std::string& path) const;
};

// Serialises the GUI tests of all processes on one display (ctest runs test
// processes in parallel; real input and screenshots need the screen to
// themselves): an exclusive lock on a file named after $DISPLAY, held from
// construction to destruction.
class DisplayLock {
public:
    DisplayLock();
    ~DisplayLock();
    DisplayLock(const DisplayLock&) = delete;
    DisplayLock& operator=(const DisplayLock&) = delete;

private:
    int fd_ = -1;
};

class XServer {
public:
    // Connects to $DISPLAY; Valid() is false when there is none.
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Valid() const { return display_ != nullptr; }
    void* Display() const { return display_; }   // Display*
    unsigned long Root() const;

    // The first window whose WM_NAME or _NET_WM_NAME is `title`, searched
    // through the whole tree, pumping until it is viewable; 0 on timeout.
    unsigned long WaitForWindow(const std::string& title, int timeoutMs, const std::function<void()>& pump);
    // The window's top-left corner on the root window and its size.
    bool Geometry(unsigned long window, int& rootX, int& rootY, int& width, int& height) const;
    bool Viewable(unsigned long window) const;
    // The window's WM_CLASS as "instance/class"; empty when it has none.
    std::string WindowClass(unsigned long window) const;
    // The viewable direct children of the root, in stacking order.
    std::vector<unsigned long> TopLevels() const;

    // A screenshot of a window (0: the whole root window).
    Screenshot Capture(unsigned long window = 0) const;

    static bool HaveXdotool();
    // Runs xdotool with these arguments, pumping until it ends; true when it
    // exited with 0.
    static bool Xdotool(const std::vector<std::string>& args, const std::function<void()>& pump, int timeoutMs = 10000);

    // Pumps until `done` returns true; false on timeout.
    static bool PumpUntil(const std::function<bool()>& done, const std::function<void()>& pump, int timeoutMs);

private:
    void* display_ = nullptr;
};

} // namespace orvtest
