// The desktop backend in a real X server: real windows, real input through
// xdotool. Fails without a display (./test.sh starts Xvfb when none is set).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <FL/Fl.H>   // the toolkit's drop events, sent to the windows as XDND would
#include <FL/Fl_Window.H>
#include <FL/x.H>    // fl_find()

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Screen.h"
#include "support/XServer.h"

// Xlib's KeyPress macro would hide the control operation of that name.
#undef KeyPress

namespace {

using namespace fw;

// A custom control that fills its window with one colour through Xlib and
// records the input that reaches it.
class Swatch : public CustomControl {
    FW_CLASS(Swatch, CustomControl)
public:
    explicit Swatch(Component* owner) : CustomControl(owner) {}
    ~Swatch() override {
        if (gc_) XFreeGC(display_, gc_);
    }
    unsigned long rgb = 0x3366CC;
    int paints = 0;
    struct Event {
        std::string what;
        TMouseButton button;
        TShiftState shift;
        int x, y;
        uint16_t key;
    };
    std::vector<Event> events;

protected:
    void Paint() override {
        ++paints;
        display_ = static_cast<Display*>(X11Display());
        if (!display_ || !X11Window()) return;
        if (!gc_) gc_ = XCreateGC(display_, X11Window(), 0, nullptr);
        XSetForeground(display_, gc_, rgb);
        XFillRectangle(display_, X11Window(), gc_, 0, 0, unsigned(Width()), unsigned(Height()));
        XFlush(display_);
    }
    void WMDestroy() override {
        if (gc_) XFreeGC(display_, gc_);
        gc_ = nullptr;
    }
    void MouseDown(TMouseButton b, TShiftState s, int32_t x, int32_t y) override {
        CustomControl::MouseDown(b, s, x, y);
        events.push_back({"down", b, s, x, y, 0});
    }
    void MouseUp(TMouseButton b, TShiftState s, int32_t x, int32_t y) override {
        CustomControl::MouseUp(b, s, x, y);
        events.push_back({"up", b, s, x, y, 0});
    }
    void KeyDown(uint16_t& key, TShiftState s) override {
        CustomControl::KeyDown(key, s);
        events.push_back({"key", mbLeft, s, 0, 0, key});
    }

private:
    Display* display_ = nullptr;
    GC gc_ = nullptr;
};
FW_DEFINE_CLASS_NOPROPS(Swatch)

void Pump() { App().ProcessMessages(); }

class UiDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_FAIL() << "DISPLAY is not set";
        if (!x.Valid()) GTEST_FAIL() << "the X display " << display << " cannot be opened";
        unsetenv("ORVANE_HEADLESS");
        App().Initialize();
        if (App().Backend() != BackendKind::Desktop) GTEST_FAIL() << "the application did not choose the desktop backend";
        if (!orvtest::XServer::HaveXdotool()) GTEST_FAIL() << "xdotool is not installed";
        lock = std::make_unique<orvtest::DisplayLock>();

        form = new Form(nullptr);
        form->SetCaption(std::string("ui desktop test ") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        form->SetBounds(40, 50, 320, 240);
        menu = new MainMenu(form);
        options = new MenuItem(form);
        options->SetCaption("Options");
        menu->Add(options);
        grid = new MenuItem(form);
        grid->SetCaption("Show grid");
        grid->OnClick = [this](Persistent*) { grid->SetChecked(!grid->Checked()); };
        options->Add(grid);
        form->SetMenu(menu);
        swatch = new Swatch(form);
        swatch->SetAlign(alClient);
        swatch->SetParent(form);
        form->Show();
        top = x.WaitForWindow(form->Caption(), 5000, Pump);
        ASSERT_NE(top, 0u) << "no window titled " << form->Caption();
        ASSERT_TRUE(orvtest::XServer::PumpUntil([&] { return swatch->paints > 0; }, Pump, 5000));
    }
    void TearDown() override {
        if (form) form->Free();
        if (lock) Pump();
        lock.reset();
    }
    // Root coordinates of a client point of the swatch.
    void SwatchToRoot(int cx, int cy, int& rx, int& ry) {
        int w = 0, h = 0;
        ASSERT_TRUE(x.Geometry(swatch->X11Window(), rx, ry, w, h));
        rx += cx;
        ry += cy;
    }
    orvtest::XServer x;
    std::unique_ptr<orvtest::DisplayLock> lock;
    Form* form = nullptr;
    MainMenu* menu = nullptr;
    MenuItem* options = nullptr;
    MenuItem* grid = nullptr;
    Swatch* swatch = nullptr;
    unsigned long top = 0;
};

TEST_F(UiDesktopTest, ACustomControlIsANativeChildWindowOnTheScreen) {
    ASSERT_NE(swatch->X11Window(), 0u);
    EXPECT_NE(swatch->X11Display(), nullptr);
    EXPECT_TRUE(x.Viewable(swatch->X11Window()));
    int rx, ry, w, h, fx, fy, fw, fh;
    ASSERT_TRUE(x.Geometry(swatch->X11Window(), rx, ry, w, h));
    ASSERT_TRUE(x.Geometry(form->X11Window(), fx, fy, fw, fh));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240 - MenuBarHeight);
    EXPECT_EQ(fw, 320);
    EXPECT_EQ(fh, 240);
    EXPECT_EQ(rx - fx, 0);
    EXPECT_EQ(ry - fy, MenuBarHeight) << "the control lies under the menu bar";

    // What Paint drew is on the screen, over the whole control and nowhere on the bar.
    orvtest::Screenshot shot = x.Capture();
    ASSERT_FALSE(shot.Empty());
    EXPECT_EQ(shot.Count(0x3366CC, rx, ry, w, h), w * h);
    EXPECT_EQ(shot.Count(0x3366CC, fx, fy, fw, MenuBarHeight), 0);

    // Two invalidations paint once more.
    const int before = swatch->paints;
    swatch->rgb = 0xCC6633;
    swatch->Invalidate();
    swatch->Invalidate();
    EXPECT_TRUE(swatch->PaintPending());
    ASSERT_TRUE(orvtest::XServer::PumpUntil([&] { return swatch->paints > before; }, Pump, 5000));
    for (int i = 0; i < 20; ++i) Pump();
    EXPECT_EQ(swatch->paints, before + 1);
    EXPECT_FALSE(swatch->PaintPending());
    EXPECT_EQ(x.Capture().Count(0xCC6633, rx, ry, w, h), w * h);

    // Resizing the form resizes the aligned control's window.
    form->SetBounds(form->Left(), form->Top(), 400, 300);
    Pump();
    ASSERT_TRUE(x.Geometry(swatch->X11Window(), rx, ry, w, h));
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300 - MenuBarHeight);
}

TEST_F(UiDesktopTest, RealClicksArriveWithClientCoordinatesAndButtons) {
    struct Case {
        const char* button;
        TMouseButton expected;
        int x, y;
    };
    const Case cases[] = {{"1", mbLeft, 30, 40}, {"3", mbRight, 100, 7}, {"2", mbMiddle, 319, 214}};
    for (const Case& c : cases) {
        swatch->events.clear();
        int rx = 0, ry = 0;
        SwatchToRoot(c.x, c.y, rx, ry);
        ASSERT_TRUE(orvtest::XServer::Xdotool({"mousemove", std::to_string(rx), std::to_string(ry), "click", c.button}, Pump));
        ASSERT_TRUE(orvtest::XServer::PumpUntil([&] { return swatch->events.size() >= 2; }, Pump, 5000)) << c.button;
        const auto& down = swatch->events[0];
        EXPECT_EQ(down.what, "down");
        EXPECT_EQ(down.button, c.expected) << c.button;
        EXPECT_EQ(down.x, c.x) << c.button;
        EXPECT_EQ(down.y, c.y) << c.button;
        EXPECT_EQ(swatch->events[1].what, "up");
        EXPECT_EQ(swatch->events[1].button, c.expected);
    }
    EXPECT_TRUE(swatch->Focused()) << "a click focuses the control";
    EXPECT_TRUE(App().Active()) << "the window under the pointer has the input focus";
}

TEST_F(UiDesktopTest, AHandlerMayFreeTheFormItsEventCameFrom) {
    bool destroyed = false;
    form->OnDestroy = [&](Persistent*) { destroyed = true; };
    form->OnClose = [](Persistent*, TCloseAction& action) { action = caFree; };
    swatch->OnMouseDown = [&](Persistent*, TMouseButton, TShiftState, int32_t, int32_t) { form->Close(); };
    int rx = 0, ry = 0;
    SwatchToRoot(20, 20, rx, ry);
    ASSERT_TRUE(orvtest::XServer::Xdotool({"mousemove", std::to_string(rx), std::to_string(ry), "click", "1"}, Pump));
    ASSERT_TRUE(orvtest::XServer::PumpUntil([&] { return destroyed; }, Pump, 5000));
    form = nullptr;
    for (int i = 0; i < 10; ++i) Pump();
    EXPECT_FALSE(x.Viewable(top));
}

TEST_F(UiDesktopTest, RealKeysArriveAsVirtualKeyCodes) {
    int rx = 0, ry = 0;
    SwatchToRoot(10, 10, rx, ry);
    ASSERT_TRUE(orvtest::XServer::Xdotool({"mousemove", std::to_string(rx), std::to_string(ry), "click", "1"}, Pump));
    struct Case {
        const char* key;
        uint16_t vk;
        bool shift;
    };
    const Case cases[] = {{"Prior", VK_PRIOR, false}, {"Next", VK_NEXT, false}, {"End", VK_END, false},
                          {"Home", VK_HOME, false},   {"Left", VK_LEFT, false}, {"Up", VK_UP, false},
                          {"Right", VK_RIGHT, false}, {"Down", VK_DOWN, false}, {"a", 'A', false},
                          {"shift+a", 'A', true},     {"7", '7', false},        {"F5", VK_F5, false},
                          {"KP_Add", VK_ADD, false},  {"space", VK_SPACE, false}};
    for (const Case& c : cases) {
        swatch->events.clear();
        ASSERT_TRUE(orvtest::XServer::Xdotool({"key", c.key}, Pump));
        auto isKey = [&](const Swatch::Event& e) { return e.what == "key" && e.key == c.vk; };
        ASSERT_TRUE(orvtest::XServer::PumpUntil([&] { return std::any_of(swatch->events.begin(), swatch->events.end(), isKey); }, Pump, 5000))
            << c.key;
        auto it = std::find_if(swatch->events.begin(), swatch->events.end(), isKey);
        EXPECT_EQ(it->shift.Contains(ssShift), c.shift) << c.key;
    }
}

TEST_F(UiDesktopTest, ClickingAMenuItemTogglesItsCheckMark) {
    // The bar's first title is at its left end; its one item drops below it.
    int fx, fy, fw, fh;
    ASSERT_TRUE(x.Geometry(form->X11Window(), fx, fy, fw, fh));
    const std::string titleX = std::to_string(fx + 15), titleY = std::to_string(fy + MenuBarHeight / 2);
    const std::string itemX = std::to_string(fx + 30), itemY = std::to_string(fy + MenuBarHeight + 12);
    int clicks = 0;
    grid->OnClick = [&](Persistent*) {
        ++clicks;
        grid->SetChecked(!grid->Checked());
    };
    for (bool expected : {true, false}) {
        const int before = clicks;
        // One xdotool run for both clicks: the open menu runs its own loop inside Pump.
        ASSERT_TRUE(orvtest::XServer::Xdotool({"mousemove", titleX, titleY, "click", "1", "sleep", "0.4", "mousemove", itemX,
                                               itemY, "sleep", "0.2", "click", "1"},
                                              Pump));
        ASSERT_TRUE(orvtest::XServer::PumpUntil([&] { return clicks > before; }, Pump, 5000));
        EXPECT_EQ(grid->Checked(), expected);
    }
    EXPECT_EQ(clicks, 2);
}

// A drop cannot be driven through the X server here (xdotool speaks no
// XDND), so the toolkit's own drop events go to the form's window and to
// the control's child window, as its XDND code sends them.
TEST_F(UiDesktopTest, FilesDroppedOnTheFormOrAControlReachOnDropFiles) {
    Fl_Window* formWindow = fl_find(form->X11Window());
    Fl_Window* swatchWindow = fl_find(swatch->X11Window());
    ASSERT_NE(formWindow, nullptr);
    ASSERT_NE(swatchWindow, nullptr);
    const auto paste = [](Fl_Window* w, const std::string& text) {
        Fl::e_text = const_cast<char*>(text.c_str());
        Fl::e_length = int(text.size());
        const int taken = w->handle(FL_PASTE);
        Fl::e_text = nullptr;
        Fl::e_length = 0;
        return taken;
    };
    // Without a handler no window takes a drop.
    EXPECT_EQ(formWindow->handle(FL_DND_ENTER), 0);
    EXPECT_EQ(swatchWindow->handle(FL_DND_RELEASE), 0);
    EXPECT_EQ(paste(swatchWindow, "file:///tmp/x.xml\r\n"), 0);

    std::vector<std::vector<std::string>> drops;
    form->OnDropFiles = [&](Persistent* sender, const std::vector<std::string>& files) {
        EXPECT_EQ(sender, form);
        drops.push_back(files);
    };
    for (Fl_Window* w : {formWindow, swatchWindow}) {
        EXPECT_EQ(w->handle(FL_DND_ENTER), 1);
        EXPECT_EQ(w->handle(FL_DND_DRAG), 1);
        EXPECT_EQ(w->handle(FL_DND_RELEASE), 1);
    }
    // A URI list with a comment, a host, an escaped blank and a plain path.
    EXPECT_EQ(paste(swatchWindow, "# dropped\r\nfile:///tmp/a%20b.xml\r\nfile://localhost/tmp/c.obj\r\n/tmp/plain.xml\n"), 1);
    EXPECT_EQ(paste(formWindow, "file:///tmp/one.xml"), 1);
    EXPECT_EQ(paste(formWindow, "\r\n"), 1);   // nothing in it: no event
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops[0], (std::vector<std::string>{"/tmp/a b.xml", "/tmp/c.obj", "/tmp/plain.xml"}));
    EXPECT_EQ(drops[1], (std::vector<std::string>{"/tmp/one.xml"}));
}

} // namespace
