// The bouncing-ball program in a real X server: the real program started as
// a child process with the desktop backend, driven with real input through
// xdotool and watched through screenshots and the lines it prints with
// --report. Skipped without a display (./test.sh starts Xvfb when none is set).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "MainForm.h"
#include "OrvDefs.h"
#include "OrvTimer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"
#include "support/DesktopProgram.h"
#include "support/TempDir.h"
#include "support/XServer.h"

namespace {

using orvtest::Area;
using orvtest::Background;
using orvtest::Blue;
using orvtest::ChooseMenu;
using orvtest::CountInk;
using orvtest::Luma;
using orvtest::Red;
using orvtest::Runs;
using orvtest::Screenshot;
using orvtest::XServer;

void Sleep(int ms) { orvtest::SleepMs(ms); }
constexpr auto Idle = orvtest::NoPump;

// The ball in a screenshot: the only object with more red than blue (the
// walls and the floor are lit in white and in a bluish white; the ball's
// material glows red). The centre of the box around those pixels.
bool FindBall(const Screenshot& s, const Area& a, int& cx, int& cy, int* count = nullptr) {
    int x0 = a.x + a.w, y0 = a.y + a.h, x1 = -1, y1 = -1, n = 0;
    for (int y = a.y; y < a.y + a.h; ++y)
        for (int x = a.x; x < a.x + a.w; ++x) {
            const uint32_t p = s.At(x, y);
            if (Red(p) - Blue(p) > 40) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                ++n;
            }
        }
    if (count) *count = n;
    if (n < 50) return false;
    cx = (x0 + x1) / 2;
    cy = (y0 + y1) / 2;
    return true;
}

int CountBlack(const Screenshot& s, const Area& a) {
    int n = 0;
    for (int y = a.y; y < a.y + a.h; ++y)
        for (int x = a.x; x < a.x + a.w; ++x) n += s.At(x, y) == 0;
    return n;
}

std::string Str(int v) { return std::to_string(v); }

// With ORVANE_TEST_SHOTS set to a folder, the screenshots the test judges
// are kept there, to look at.
void Keep(const Screenshot& s, const char* name) {
    const char* dir = std::getenv("ORVANE_TEST_SHOTS");
    if (dir && *dir) s.SavePNG(std::string(dir) + "/demo-" + name + ".png");
}

using DemoDesktop = orvtest::DesktopTest;

TEST_F(DemoDesktop, GrabThrowGridAboutAndExitWithRealInput) {
    orvtest::TempDir dir;
    orvtest::ChildProgram program(std::string(ORVANE_BINARY_DIR) + "/demo/orvane-bounce", {"--report"}, dir.File("report.txt"));
    ASSERT_TRUE(program.Started());

    // The window and its first frame.
    const unsigned long top = x.WaitForWindow("Orvane: Bouncing ball", 15000, Idle);
    ASSERT_NE(top, 0u) << "no window titled \"Orvane: Bouncing ball\"";
    ASSERT_NE(program.WaitLine("first-frame"), "");
    int wx, wy, ww, wh;
    ASSERT_TRUE(x.Geometry(top, wx, wy, ww, wh));
    EXPECT_EQ(ww, 486);
    EXPECT_EQ(wh, 476 + fw::MenuBarHeight);
    const Area view{0, fw::MenuBarHeight, ww, wh - fw::MenuBarHeight};
    Sleep(300);

    // Grab the ball where a screenshot shows it (it moves on meanwhile, so
    // a press can miss; then release and try again).
    int bx = 0, by = 0;
    bool held = false;
    for (int attempt = 0; attempt < 8 && !held; ++attempt) {
        const Screenshot shot = x.Capture(top);
        Keep(shot, "before");
        ASSERT_TRUE(FindBall(shot, view, bx, by)) << "no ball in the window";
        const size_t skip = program.LineCount();
        ASSERT_TRUE(XServer::Xdotool({"mousemove", Str(wx + bx), Str(wy + by), "mousedown", "1"}, Idle));
        const std::string grab = program.WaitLine("grab ", skip, 5000);
        ASSERT_NE(grab, "") << "the press did not reach the view";
        held = grab.find(" held") != std::string::npos;
        if (!held) {
            ASSERT_TRUE(XServer::Xdotool({"mouseup", "1"}, Idle));
        }
    }
    ASSERT_TRUE(held) << "the ball was never under the mouse at a press";

    // Drag it to the other side of the box's middle: it follows the mouse.
    const int cx = view.x + view.w / 2, cy = view.y + view.h / 2;
    const int tx = bx < cx ? cx + 60 : cx - 60, ty = by < cy ? cy + 45 : cy - 45;
    std::vector<std::string> drag;
    for (int i = 1; i <= 8; ++i)
        drag.insert(drag.end(), {"mousemove", Str(wx + bx + (tx - bx) * i / 8), Str(wy + by + (ty - by) * i / 8), "sleep", "0.03"});
    ASSERT_TRUE(XServer::Xdotool(drag, Idle));
    // Held, the ball also drifts in depth for some frames; wait until it settles.
    int hx = -100, hy = -100;
    Screenshot heldShot;
    XServer::PumpUntil(
        [&] {
            Sleep(100);
            int px = hx, py = hy;
            heldShot = x.Capture(top);
            return FindBall(heldShot, view, hx, hy) && std::abs(hx - px) + std::abs(hy - py) <= 2;
        },
        Idle, 5000);
    Keep(heldShot, "held");
    ASSERT_TRUE(FindBall(heldShot, view, hx, hy));
    EXPECT_NEAR(hx, tx, 12);
    EXPECT_NEAR(hy, ty, 12);
    EXPECT_GT(std::abs(hx - bx) + std::abs(hy - by), 60) << "the ball did not move with the mouse";

    // Release: the ball is thrown and flies on.
    const size_t beforeThrow = program.LineCount();
    ASSERT_TRUE(XServer::Xdotool({"mouseup", "1"}, Idle));
    const std::string thrown = program.WaitLine("throw ", beforeThrow, 5000);
    ASSERT_NE(thrown, "");
    std::istringstream t(thrown.substr(6));
    double vx = 0, vy = 0, vz = 0;
    t >> vx >> vy >> vz;
    EXPECT_DOUBLE_EQ(vz, -0.05) << thrown;
    Sleep(300);
    int fx, fy;
    ASSERT_TRUE(FindBall(x.Capture(top), view, fx, fy));
    EXPECT_GT(std::abs(fx - hx) + std::abs(fy - hy), 3) << "the ball stayed where it was released";

    // Options > Show grid: the walls and the floor become lines on black.
    const int blackBefore = CountBlack(x.Capture(top), view);
    ASSERT_TRUE(ChooseMenu(x, top, 1, 1));
    int blackAfter = 0;
    XServer::PumpUntil([&] { return (blackAfter = CountBlack(x.Capture(top), view)) > view.w * view.h / 2; }, Idle, 3000);
    EXPECT_LT(blackBefore, view.w * view.h / 20);
    EXPECT_GT(blackAfter, view.w * view.h / 2) << "no wire frame";
    {
        // Lines: many rows through the walls cross several separate bright runs.
        Screenshot grid = x.Capture(top);
        Keep(grid, "grid");
        int rowsWithLines = 0;
        for (int y = view.y + 10; y < view.y + view.h - 10; y += 10) {
            std::vector<int> cols(size_t(view.w), 0);
            for (int xx = 0; xx < view.w; ++xx) cols[size_t(xx)] = Luma(grid.At(xx, y)) > 60;
            rowsWithLines += Runs(cols, 1).size() >= 4;
        }
        EXPECT_GT(rowsWithLines, 20);
    }

    // Help > About: the dialog with the product's name and version; OK closes it.
    const size_t beforeAbout = program.LineCount();
    ASSERT_TRUE(ChooseMenu(x, top, 2, 0));
    const std::string name = ProductInfo().GetName();
    const unsigned long about = x.WaitForWindow(name, 5000, Idle);
    ASSERT_NE(about, 0u) << "no dialog titled \"" << name << "\"";
    ASSERT_NE(program.WaitLine("about-shown", beforeAbout), "");
    Sleep(300);
    Screenshot dlg = x.Capture(about);
    Keep(dlg, "about");
    EXPECT_EQ(dlg.width, 366);
    EXPECT_EQ(dlg.height, 280);
    const uint32_t face = Background(dlg, {0, 0, dlg.width, dlg.height});
    struct Expected { const char* prefix; std::string text; };
    const Expected labels[] = {{"label LProduct ", "\"" + name + "\""}, {"label LVersion ", "\"Version 3.0, Build 164\""},
                               {"label LCopyright ", "\"" + ProductInfo().GetCopyright() + "\""}};
    for (const Expected& e : labels) {
        const std::string line = program.WaitLine(e.prefix, beforeAbout, 1000);
        ASSERT_NE(line, "") << e.prefix;
        std::istringstream in(line.substr(std::strlen(e.prefix)));
        Area a;
        in >> a.x >> a.y >> a.w >> a.h;
        std::string text;
        std::getline(in >> std::ws, text);
        EXPECT_EQ(text, e.text) << line;
        // The text is drawn where the label lies, inside the dialog.
        EXPECT_GT(CountInk(dlg, a, face), 20) << line;
        EXPECT_LE(a.x + a.w, dlg.width) << line;
    }
    const std::string ok = program.WaitLine("button BtnOk ", beforeAbout, 1000);
    ASSERT_NE(ok, "");
    std::istringstream okIn(ok.substr(13));
    Area b;
    okIn >> b.x >> b.y >> b.w >> b.h;
    int dx, dy, dw, dh;
    ASSERT_TRUE(x.Geometry(about, dx, dy, dw, dh));
    ASSERT_TRUE(XServer::Xdotool({"mousemove", Str(dx + b.x + b.w / 2), Str(dy + b.y + b.h / 2), "sleep", "0.1", "click", "1"}, Idle));
    EXPECT_EQ(program.WaitLine("about-closed", beforeAbout, 5000), "about-closed " + std::to_string(fw::mrOk));
    EXPECT_TRUE(XServer::PumpUntil([&] { return !x.Viewable(about); }, Idle, 3000)) << "the dialog is still open";

    // File > Exit ends the program, cleanly.
    ASSERT_TRUE(program.Running());
    ASSERT_TRUE(ChooseMenu(x, top, 0, 0));
    EXPECT_EQ(program.WaitExit(15000), 0);
}

// The demonstration idling in a window, in this process: between its
// timer's ticks the loop rests, so over 3 s the process (llvmpipe's threads
// included) uses well under one core, while the ticks still come 30 a
// second on their grid (lag counts of 1, a measured rate of 30).
TEST(DemoDesktopIdle, RestsBetweenTicksInAWindow) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_FAIL() << "DISPLAY is not set";
    fw::App().Initialize();
    if (fw::App().Backend() != fw::BackendKind::Desktop) GTEST_FAIL() << "the application did not choose the desktop backend";
    orvtest::DisplayLock lock;
    TForm1* form = fw::App().CreateForm<TForm1>();
    TOrvTimer* timer = form->OrvTimer1;
    ASSERT_EQ(timer->Rate(), 30);
    auto cpu = [] {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    };
    auto wall = [] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    };
    // Measured from the 15th tick on (the first frames build the shapes).
    int ticks = 0, lagSum = 0;
    double wall0 = 0, cpu0 = 0, wall1 = 0, cpu1 = 0;
    const TonTimer tick = timer->OnTimer;
    timer->OnTimer = [&](fw::Persistent* sender, int32_t lag) {
        tick(sender, lag);
        if (ticks == 0 && wall0 == 0 && timer->MeasuredRate() > 0) {
            static int warm = 0;
            if (++warm < 15) return;
            wall0 = wall(), cpu0 = cpu();
            return;
        }
        if (wall0 == 0) return;
        ++ticks;
        lagSum += lag;
        if (wall() - wall0 >= 3.0) {
            wall1 = wall(), cpu1 = cpu();
            fw::App().Terminate();
        }
    };
    fw::App().Run();
    fw::App().ResetTerminated();
    const int rate = timer->MeasuredRate();
    form->Free();
    ASSERT_GT(wall1, wall0);
    const double cores = (cpu1 - cpu0) / (wall1 - wall0);
    EXPECT_LT(cores, 0.5) << "CPU time " << cpu1 - cpu0 << " s over " << wall1 - wall0 << " s";
    EXPECT_NEAR(ticks / (wall1 - wall0), 30.0, 1.5);
    EXPECT_LE(lagSum - ticks, 3) << "intervals missed";
    EXPECT_NEAR(rate, 30, 1);
}

TEST_F(DemoDesktop, GermanAboutDialogFitsEscapeClosesItAndWindowsCarryTheProgramsClass) {
    orvtest::TempDir dir;
    // --out and --frames belong to the scripted session: with a window the
    // program says that it ignores them.
    orvtest::ChildProgram program(std::string(ORVANE_BINARY_DIR) + "/demo/orvane-bounce",
                                  {"--report", "--out", "frames", "--frames", "3"}, dir.File("report.txt"),
                                  {"LC_ALL=de_DE.UTF-8"});
    ASSERT_TRUE(program.Started());
    const unsigned long top = x.WaitForWindow("Orvane: Bouncing ball", 15000, Idle);
    ASSERT_NE(top, 0u);
    ASSERT_NE(program.WaitLine("first-frame"), "");
    EXPECT_NE(program.Errors().find("orvane-bounce: the window ignores --out and --frames (they apply to the scripted "
                                    "session only"),
              std::string::npos)
        << program.Errors();
    EXPECT_EQ(x.WindowClass(top).rfind("orvane-bounce/", 0), 0u) << x.WindowClass(top);
    EXPECT_EQ(x.WindowClass(top).find("FLTK"), std::string::npos) << x.WindowClass(top);
    Sleep(200);

    const size_t beforeAbout = program.LineCount();
    ASSERT_TRUE(ChooseMenu(x, top, 2, 0));
    const unsigned long about = x.WaitForWindow(ProductInfo().GetName(), 5000, Idle);
    ASSERT_NE(about, 0u);
    ASSERT_NE(program.WaitLine("about-shown", beforeAbout), "");
    EXPECT_EQ(x.WindowClass(about).rfind("orvane-bounce/", 0), 0u) << x.WindowClass(about);
    Sleep(300);
    const Screenshot dlg = x.Capture(about);
    Keep(dlg, "about-de");
    const uint32_t face = Background(dlg, {0, 0, dlg.width, dlg.height});

    // The German address, laid out inside the dialog and drawn there whole:
    // the label ends inside, and no ink touches the dialog's right edge.
    const std::string web = program.WaitLine("label LWeb ", beforeAbout, 1000);
    ASSERT_NE(web.find("/de/"), std::string::npos) << web;
    std::istringstream in(web.substr(std::strlen("label LWeb ")));
    Area a;
    in >> a.x >> a.y >> a.w >> a.h;
    EXPECT_LE(a.x + a.w, dlg.width - 4) << web;
    EXPECT_GT(CountInk(dlg, a, face), 50) << web;
    EXPECT_EQ(CountInk(dlg, {a.x + a.w, a.y, dlg.width - (a.x + a.w), a.h}, face), 0) << web;

    // Escape, with the pointer over the dialog (keys go where the pointer is
    // without a window manager), closes it.
    int dx, dy, dw, dh;
    ASSERT_TRUE(x.Geometry(about, dx, dy, dw, dh));
    ASSERT_TRUE(XServer::Xdotool({"mousemove", Str(dx + dw / 2), Str(dy + 20), "sleep", "0.1", "key", "Escape"}, Idle));
    EXPECT_EQ(program.WaitLine("about-closed", beforeAbout, 5000), "about-closed " + std::to_string(fw::mrOk));
    EXPECT_TRUE(XServer::PumpUntil([&] { return !x.Viewable(about); }, Idle, 3000)) << "the dialog is still open";
    EXPECT_TRUE(program.Running());
}

} // namespace
