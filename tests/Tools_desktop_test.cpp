// orvane-view in a real X server: the program started as a child process
// with the desktop backend, driven with real input through xdotool, watched
// through screenshots and the lines it prints with --report. Skipped without
// a display (./test.sh starts Xvfb when none is set).
#include <gtest/gtest.h>

#include <stb_image.h>   // reads the exported PNG back (the implementation is in the library)

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/ui/Forms.h"
#include "support/DesktopProgram.h"
#include "support/TempDir.h"
#include "support/XServer.h"

namespace {

using orvtest::Area;
using orvtest::ChildProgram;
using orvtest::ChooseMenu;
using orvtest::Luma;
using orvtest::NoPump;
using orvtest::Screenshot;
using orvtest::XServer;

std::string Str(int v) { return std::to_string(v); }

void Keep(const Screenshot& s, const char* name) {
    const char* dir = std::getenv("ORVANE_TEST_SHOTS");
    if (dir && *dir) s.SavePNG(std::string(dir) + "/view-" + name + ".png");
}

// A ball on the left and a crate on the right, unlit by the document: the
// viewer brings its own light.
const char* const kScene =
    "<ORVGL version=\"Version 3.0, Build 164\" program=\"test\" description=\"ball and crate\">\r\n"
    "  <Objects name=\"Root\">\r\n"
    "    <TORVSPHERE name=\"Ball\" Radius=\"0.3\" slices=\"24\" stacks=\"12\">\r\n"
    "      <Transformation>\r\n"
    "        <Translation P=\"-0.45,0,0\"/>\r\n"
    "      </Transformation>\r\n"
    "    </TORVSPHERE>\r\n"
    "    <TORVBOX name=\"Crate\" Width=\"0.5\" Height=\"0.5\" Depth=\"0.5\" Faces=\"bfFront,bfLeft,bfRight,bfBack,bfTop,bfBottom\">\r\n"
    "      <Transformation>\r\n"
    "        <Translation P=\"0.45,-0.25,-0.25\"/>\r\n"
    "      </Transformation>\r\n"
    "    </TORVBOX>\r\n"
    "  </Objects>\r\n"
    "</ORVGL>\r\n";

// The lit pixels of the view area: not the black background, and not the
// overlay text in the top left corner.
struct Lit {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1, n = 0;
};
Lit FindLit(const Screenshot& s, const Area& a, int fromX = 0, int toX = 1 << 20) {
    Lit l;
    for (int y = a.y; y < a.y + a.h; ++y)
        for (int x = std::max(a.x, fromX); x < std::min(a.x + a.w, toX); ++x) {
            if (x < a.x + 340 && y < a.y + 80) continue;   // the overlay's corner
            if (Luma(s.At(x, y)) > 24) {
                l.x0 = std::min(l.x0, x), l.x1 = std::max(l.x1, x), l.y0 = std::min(l.y0, y), l.y1 = std::max(l.y1, y);
                ++l.n;
            }
        }
    return l;
}

// Pixels of the overlay's text colour (yellow) in a band of rows.
int CountText(const Screenshot& s, int x, int y, int w, int h) {
    int n = 0;
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx) {
            const uint32_t p = s.At(xx, yy);
            n += orvtest::Red(p) > 160 && orvtest::Green(p) > 160 && orvtest::Blue(p) < 90;
        }
    return n;
}

class ToolsDesktop : public orvtest::DesktopTest {
protected:
    // Waits for the frame drawn after `skip` lines, then for the screen to show it.
    Screenshot FrameShot(ChildProgram& p, size_t skip, unsigned long top) {
        EXPECT_NE(p.WaitLine("frame ", skip, 5000), "") << "no frame was drawn";
        orvtest::SleepMs(250);
        return x.Capture(top);
    }
};

TEST_F(ToolsDesktop, ViewerOpensFitsPicksExportsAndExitsWithRealInput) {
    orvtest::TempDir dir;
    const std::string scene = dir.File("scene.xml");
    std::ofstream(scene, std::ios::binary) << kScene;
    constexpr int kW = 480, kH = 360;
    ChildProgram program(std::string(ORVANE_BINARY_DIR) + "/tools/orvane-view",
                         {scene, "--report", "--size", Str(kW) + "x" + Str(kH)}, dir.File("report.txt"),
                         {"XDG_CONFIG_HOME=" + dir.File("config")});
    ASSERT_TRUE(program.Started());

    const unsigned long top = x.WaitForWindow("Orvane viewer - scene.xml", 15000, NoPump);
    ASSERT_NE(top, 0u) << "no window titled \"Orvane viewer - scene.xml\"";
    EXPECT_EQ(program.WaitLine("loaded "), "loaded " + scene + " 2");
    int wx, wy, ww, wh;
    ASSERT_TRUE(x.Geometry(top, wx, wy, ww, wh));
    EXPECT_EQ(ww, kW);
    EXPECT_EQ(wh, fw::MenuBarHeight + kH + 20);   // menu bar, view, status line
    const Area view{0, fw::MenuBarHeight, kW, kH};
    ASSERT_NE(program.WaitLine("frame "), "") << "no first frame";
    orvtest::SleepMs(300);

    // View > Fit all: the scene fills the view, inside a margin on every side.
    size_t skip = program.LineCount();
    ASSERT_TRUE(ChooseMenu(x, top, 1, 0));
    Screenshot fitted = FrameShot(program, skip, top);
    Keep(fitted, "fitted");
    const Lit all = FindLit(fitted, view);
    ASSERT_GT(all.n, 1000) << "nothing lit in the view";
    EXPECT_GT(all.x1 - all.x0, kW * 3 / 4) << "the scene does not fill the view's width";
    EXPECT_GT(all.x0, view.x) << "the scene touches the left edge";
    EXPECT_LT(all.x1, view.x + view.w - 1) << "the scene touches the right edge";

    // Walking: Up steps towards the scene, which grows in the view; a drag
    // with the left button turns the view around the scene, which changes
    // its outline; View > Reset brings the starting view back.
    skip = program.LineCount();
    ASSERT_TRUE(XServer::Xdotool({"mousemove", Str(wx + kW / 2), Str(wy + view.y + kH - 30), "click", "3", "key", "--delay", "30",
                                  "Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up"},
                                 NoPump));
    const Screenshot walked = FrameShot(program, skip, top);
    Keep(walked, "walked");
    const Lit nearer = FindLit(walked, view);
    EXPECT_GT(nearer.n, all.n * 11 / 10) << "the scene did not grow with Up";
    skip = program.LineCount();
    ASSERT_TRUE(XServer::Xdotool({"mousemove", Str(wx + kW / 2), Str(wy + view.y + kH / 2), "mousedown", "1", "mousemove_relative",
                                  "--", "15", "0", "sleep", "0.05", "mousemove_relative", "--", "15", "0", "sleep", "0.05",
                                  "mouseup", "1"},
                                 NoPump));
    const Lit turned = FindLit(FrameShot(program, skip, top), view);
    EXPECT_GT(std::abs(turned.n - nearer.n) + std::abs((turned.x1 - turned.x0) - (nearer.x1 - nearer.x0)), 20)
        << "the drag did not turn the view";
    skip = program.LineCount();
    ASSERT_TRUE(ChooseMenu(x, top, 1, 1));
    const Lit reset = FindLit(FrameShot(program, skip, top), view);
    EXPECT_NEAR(reset.x0, all.x0, 2);
    EXPECT_NEAR(reset.x1, all.x1, 2);
    EXPECT_NEAR(reset.y0, all.y0, 2);
    EXPECT_NEAR(reset.y1, all.y1, 2);

    // Nothing is picked yet: the corner shows the frame time and the scene's
    // counts only (third and fourth lines).
    EXPECT_LT(CountText(fitted, 0, view.y + 2, 260, 18), 5);
    EXPECT_GT(CountText(fitted, 0, view.y + 38, 260, 18), 20) << "no frame time in the corner";
    EXPECT_GT(CountText(fitted, 0, view.y + 56, 260, 18), 20) << "no object and triangle counts in the corner";

    // A click on the ball: its class and name show on the canvas.
    const Lit ball = FindLit(fitted, view, 0, kW / 2);
    ASSERT_GT(ball.n, 200) << "no ball in the left half";
    skip = program.LineCount();
    ASSERT_TRUE(XServer::Xdotool({"mousemove", Str(wx + (ball.x0 + ball.x1) / 2), Str(wy + (ball.y0 + ball.y1) / 2),
                                  "sleep", "0.1", "click", "1"},
                                 NoPump));
    EXPECT_EQ(program.WaitLine("picked", skip, 5000), "picked TOrvSphere Ball");
    Screenshot picked = FrameShot(program, skip, top);
    Keep(picked, "picked");
    EXPECT_GT(CountText(picked, 0, view.y + 2, 260, 18), 20) << "no name in the corner after the pick";

    // File > Export PNG: the dialog offers scene.png beside the document; Return takes it.
    const std::string png = dir.File("scene.png");
    skip = program.LineCount();
    ASSERT_TRUE(ChooseMenu(x, top, 0, 3));
    const unsigned long chooser = x.WaitForWindow("Export PNG", 5000, NoPump);
    ASSERT_NE(chooser, 0u) << "no dialog titled \"Export PNG\"";
    orvtest::SleepMs(300);
    Keep(x.Capture(chooser), "export-dialog");
    ASSERT_TRUE(XServer::Xdotool({"key", "--clearmodifiers", "Return"}, NoPump));
    EXPECT_EQ(program.WaitLine("exported", skip, 5000), "exported " + png);
    EXPECT_TRUE(XServer::PumpUntil([&] { return !x.Viewable(chooser); }, NoPump, 3000)) << "the dialog is still open";
    orvtest::SleepMs(300);
    int w = 0, h = 0, comps = 0;
    stbi_uc* pixels = stbi_load(png.c_str(), &w, &h, &comps, 3);
    ASSERT_NE(pixels, nullptr) << "no PNG at " << png;
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    stbi_image_free(pixels);

    // File > Exit (after the one file opened, in the recent files) ends
    // the program with status 0.
    ASSERT_TRUE(program.Running());
    ASSERT_TRUE(ChooseMenu(x, top, 0, 5));
    EXPECT_EQ(program.WaitExit(15000), 0) << program.Errors();
}

TEST_F(ToolsDesktop, ADocumentThatDoesNotLoadIsToldInAMessageBoxAndWarningsInTheStatusLine) {
    orvtest::TempDir dir;
    const std::string bad = dir.File("bad.xml");
    std::ofstream(bad, std::ios::binary)
        << "<ORVGL version=\"x\">\r\n  <Objects name=\"N\">\r\n    <TORVSPHERE name=\"S\" Radius=\"1,5\"/>\r\n  </Objects>\r\n</ORVGL>\r\n";
    const std::string warned = dir.File("warned.xml");
    std::ofstream(warned, std::ios::binary)
        << "<ORVGL version=\"x\">\r\n  <Objects name=\"N\">\r\n    <TORVTEXTURE name=\"T\" Bitmap=\"broken.bmp\"/>\r\n"
           "    <TORVSPHERE name=\"S\"/>\r\n  </Objects>\r\n</ORVGL>\r\n";
    std::ofstream(dir.File("broken.bmp")) << "not a bitmap";
    // In the documents' folder: the dialog starts there.
    ChildProgram program(std::string(ORVANE_BINARY_DIR) + "/tools/orvane-view", {"--report", "--size", "400x300"},
                         dir.File("report.txt"), {"XDG_CONFIG_HOME=" + dir.File("config")}, dir.Path());
    ASSERT_TRUE(program.Started());
    const unsigned long top = x.WaitForWindow("Orvane viewer", 15000, NoPump);
    ASSERT_NE(top, 0u);
    ASSERT_NE(program.WaitLine("frame "), "");
    orvtest::SleepMs(300);

    // File > Open, the name typed into the dialog: a message box says why it does not load.
    // File > Open, the name typed into the dialog (which starts in the
    // current folder with an empty name field).
    auto open = [&](const std::string& name) {
        ASSERT_TRUE(ChooseMenu(x, top, 0, 0));
        const unsigned long chooser = x.WaitForWindow("Open scene document", 5000, NoPump);
        ASSERT_NE(chooser, 0u) << "no dialog titled \"Open scene document\"";
        orvtest::SleepMs(300);
        ASSERT_TRUE(XServer::Xdotool({"type", "--delay", "5", name}, NoPump));
        orvtest::SleepMs(200);
        Keep(x.Capture(chooser), "open-typed");
        ASSERT_TRUE(XServer::Xdotool({"key", "Return"}, NoPump));
        EXPECT_TRUE(XServer::PumpUntil([&] { return !x.Viewable(chooser); }, NoPump, 3000)) << "the dialog is still open";
        orvtest::SleepMs(300);
    };
    size_t skip = program.LineCount();
    const std::vector<unsigned long> before = x.TopLevels();
    open("bad.xml");
    EXPECT_NE(program.WaitLine("load-failed", skip, 5000).find("bad.xml"), std::string::npos);
    const unsigned long box = orvtest::WaitForNewWindow(x, before, 5000);
    ASSERT_NE(box, 0u) << "no message box";
    orvtest::SleepMs(300);
    // From the whole screen: the box may stand partly outside it.
    const Screenshot screen = x.Capture();
    Keep(screen, "message-box");
    int bx, by, bw, bh;
    ASSERT_TRUE(x.Geometry(box, bx, by, bw, bh));
    Area inside{std::max(bx, 0), std::max(by, 0), 0, 0};
    inside.w = std::min(bx + bw, screen.width) - inside.x;
    inside.h = std::min(by + bh, screen.height) - inside.y;
    ASSERT_GT(inside.w * inside.h, 0);
    EXPECT_GT(orvtest::CountInk(screen, inside, orvtest::Background(screen, inside)), 200) << "the message box shows no text";
    ASSERT_TRUE(XServer::Xdotool({"key", "Return"}, NoPump));
    EXPECT_TRUE(XServer::PumpUntil([&] { return !x.Viewable(box); }, NoPump, 3000)) << "the message box is still open";
    // The status line keeps the reason.
    EXPECT_NE(program.WaitLine("status ", skip, 2000).find("line 3, element TORVSPHERE, key \"Radius\""), std::string::npos);

    // A document with a warning loads; the status line tells the warning.
    skip = program.LineCount();
    open("warned.xml");
    const std::string loaded = program.WaitLine("loaded", skip, 5000);
    EXPECT_NE(loaded.find("warned.xml 2"), std::string::npos) << loaded;
    const std::string status = program.WaitLine("status ", skip, 2000);
    EXPECT_NE(status.find("1 warning: line 3, element TORVTEXTURE, key \"Bitmap\""), std::string::npos) << status;
    orvtest::SleepMs(300);
    const Screenshot shot = x.Capture(top);
    Keep(shot, "status");
    const Area line{0, shot.height - 20, shot.width, 20};
    EXPECT_GT(orvtest::CountInk(shot, line, orvtest::Background(shot, line)), 300) << "no text in the status line";

    // File > Save as offers the document's own name; saving over it asks
    // first, and Return takes "Replace": the scene is written back.
    skip = program.LineCount();
    ASSERT_TRUE(ChooseMenu(x, top, 0, 2));
    const unsigned long saveDialog = x.WaitForWindow("Save scene document as", 5000, NoPump);
    ASSERT_NE(saveDialog, 0u) << "no dialog titled \"Save scene document as\"";
    orvtest::SleepMs(300);
    const std::vector<unsigned long> beforeAsk = x.TopLevels();
    ASSERT_TRUE(XServer::Xdotool({"key", "Return"}, NoPump));
    const unsigned long ask = orvtest::WaitForNewWindow(x, beforeAsk, 5000);
    ASSERT_NE(ask, 0u) << "no question before replacing the file";
    orvtest::SleepMs(300);
    ASSERT_TRUE(XServer::Xdotool({"key", "Return"}, NoPump));
    EXPECT_EQ(program.WaitLine("saved", skip, 5000), "saved " + warned);
    std::ifstream savedIn(warned);
    const std::string saved((std::istreambuf_iterator<char>(savedIn)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("<TORVSPHERE "), std::string::npos) << saved;
    EXPECT_NE(saved.find(" name=\"S\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("program=\""), std::string::npos) << "the document was not written again:\n" << saved;
    EXPECT_TRUE(XServer::PumpUntil([&] { return !x.Viewable(ask); }, NoPump, 3000));
    orvtest::SleepMs(300);

    ASSERT_TRUE(ChooseMenu(x, top, 0, 5));   // Exit, after the one recent file
    EXPECT_EQ(program.WaitExit(15000), 0) << program.Errors();
}

// A ball in the middle of the bounds between two small crates, one on
// each side: turning around the middle keeps the ball where it is and
// swings the crates round it.
const char* const kBalanced =
    "<ORVGL version=\"x\">\r\n  <Objects name=\"Root\">\r\n"
    "    <TORVSPHERE name=\"Ball\" Radius=\"0.4\" slices=\"32\" stacks=\"16\"/>\r\n"
    "    <TORVBOX name=\"Left\" Width=\"0.3\" Height=\"0.3\" Depth=\"0.3\" Faces=\"bfFront,bfLeft,bfRight,bfBack,bfTop,bfBottom\">\r\n"
    "      <Transformation>\r\n        <Translation P=\"-0.85,-0.15,-0.15\"/>\r\n      </Transformation>\r\n    </TORVBOX>\r\n"
    "    <TORVBOX name=\"Right\" Width=\"0.3\" Height=\"0.3\" Depth=\"0.3\" Faces=\"bfFront,bfLeft,bfRight,bfBack,bfTop,bfBottom\">\r\n"
    "      <Transformation>\r\n        <Translation P=\"0.85,-0.15,-0.15\"/>\r\n      </Transformation>\r\n    </TORVBOX>\r\n"
    "  </Objects>\r\n</ORVGL>\r\n";

// Pixels of the mark's yellow (255, 255, 0) or the bounds' cyan.
int CountColour(const Screenshot& s, const Area& a, bool yellow) {
    int n = 0;
    for (int y = a.y; y < a.y + a.h; ++y)
        for (int x = a.x; x < a.x + a.w; ++x) {
            if (x < a.x + 340 && y < a.y + 80) continue;   // the overlay's corner
            const uint32_t p = s.At(x, y);
            n += yellow ? orvtest::Red(p) > 220 && orvtest::Green(p) > 220 && orvtest::Blue(p) < 60
                        : orvtest::Red(p) < 60 && orvtest::Green(p) > 220 && orvtest::Blue(p) > 220;
        }
    return n;
}

TEST_F(ToolsDesktop, ExaminerTurnsAroundTheMiddleMarksThePickAndTakesItsKeys) {
    orvtest::TempDir dir;
    const std::string scene = dir.File("balanced.xml");
    std::ofstream(scene, std::ios::binary) << kBalanced;
    constexpr int kW = 480, kH = 360;
    const std::vector<std::string> env{"XDG_CONFIG_HOME=" + dir.File("config")};
    ChildProgram program(std::string(ORVANE_BINARY_DIR) + "/tools/orvane-view",
                         {scene, "--report", "--size", Str(kW) + "x" + Str(kH)}, dir.File("report.txt"), env);
    ASSERT_TRUE(program.Started());
    const unsigned long top = x.WaitForWindow("Orvane viewer - balanced.xml", 15000, NoPump);
    ASSERT_NE(top, 0u);
    int wx, wy, ww, wh;
    ASSERT_TRUE(x.Geometry(top, wx, wy, ww, wh));
    const Area view{0, fw::MenuBarHeight, kW, kH};
    const int cx = wx + kW / 2, cy = wy + view.y + kH / 2;
    ASSERT_NE(program.WaitLine("frame "), "");
    orvtest::SleepMs(300);
    const Screenshot start = x.Capture(top);
    Keep(start, "examiner-start");
    const Lit before = FindLit(start, view);
    ASSERT_GT(before.n, 1000);

    // A left drag of 180 pixels turns the view a quarter round the middle:
    // the ball stays where it was (within 2 pixels), the crates swing in
    // front of and behind it, so the scene gets narrower.
    size_t skip = program.LineCount();
    std::vector<std::string> drag{"mousemove", Str(cx), Str(cy + 60), "mousedown", "1"};
    for (int i = 0; i < 12; ++i) drag.insert(drag.end(), {"mousemove_relative", "--", "15", "0", "sleep", "0.03"});
    drag.insert(drag.end(), {"mouseup", "1"});
    ASSERT_TRUE(XServer::Xdotool(drag, NoPump));
    orvtest::SleepMs(400);
    const Screenshot turned = x.Capture(top);
    Keep(turned, "examiner-turned");
    const Lit after = FindLit(turned, view);
    EXPECT_NEAR((after.y0 + after.y1) / 2.0, (before.y0 + before.y1) / 2.0, 2) << "the middle moved up or down";
    EXPECT_NEAR((after.x0 + after.x1) / 2.0, (before.x0 + before.x1) / 2.0, 2) << "the middle moved sideways";
    EXPECT_LT(after.x1 - after.x0, (before.x1 - before.x0) * 3 / 4) << "the view did not turn";
    EXPECT_EQ(program.WaitLine("picked", skip, 300), "") << "a drag is not a pick";

    // R: the starting view again.
    skip = program.LineCount();
    ASSERT_TRUE(XServer::Xdotool({"key", "r"}, NoPump));
    EXPECT_EQ(program.WaitLine("key ", skip, 3000), "key R");
    orvtest::SleepMs(300);
    const Lit reset = FindLit(x.Capture(top), view);
    EXPECT_NEAR(reset.x0, before.x0, 2);
    EXPECT_NEAR(reset.x1, before.x1, 2);

    // A click on the ball picks it (through the ray pick) and draws its box.
    EXPECT_EQ(CountColour(start, view, true), 0);
    skip = program.LineCount();
    ASSERT_TRUE(XServer::Xdotool({"mousemove", Str(cx), Str(cy), "sleep", "0.1", "click", "1"}, NoPump));
    EXPECT_EQ(program.WaitLine("picked", skip, 5000), "picked TOrvSphere Ball");
    orvtest::SleepMs(400);
    const Screenshot marked = x.Capture(top);
    Keep(marked, "examiner-marked");
    EXPECT_GT(CountColour(marked, view, true), 200) << "no box drawn around the picked ball";
    EXPECT_GT(CountText(marked, 0, view.y + 20, 330, 18), 20) << "no point and triangles in the corner";
    // The box lies around the ball: its yellow is inside the ball's part of the view.
    int outside = 0;
    for (int y = view.y + 80; y < view.y + kH; ++y)
        for (int xx = 0; xx < kW; ++xx) {
            const uint32_t p = marked.At(xx, y);
            const bool yellow = orvtest::Red(p) > 220 && orvtest::Green(p) > 220 && orvtest::Blue(p) < 60;
            if (yellow && std::abs(xx - kW / 2) > kH / 3) ++outside;
        }
    EXPECT_LT(outside, 20);

    // B draws the bounds of everything in cyan; W draws lines only; H
    // shows the list of keys in the middle; each toggles back.
    const auto toggled = [&](const char* key, const char* reported) {
        const size_t k = program.LineCount();
        EXPECT_TRUE(XServer::Xdotool({"key", key}, NoPump));
        EXPECT_EQ(program.WaitLine("key ", k, 3000), std::string("key ") + reported);
        orvtest::SleepMs(350);
        return x.Capture(top);
    };
    const Screenshot withBounds = toggled("b", "B");
    EXPECT_GT(CountColour(withBounds, view, false), 200) << "no bounds drawn";
    EXPECT_EQ(CountColour(toggled("b", "B"), view, false), 0);
    const Lit wire = FindLit(toggled("w", "W"), view);
    EXPECT_LT(wire.n, FindLit(marked, view).n * 2 / 3) << "the wire frame fills as much as the faces";
    toggled("w", "W");
    // (The yellow of the text, less that of the ball's box.)
    const auto middleText = [&](const Screenshot& s) { return CountText(s, kW / 2 - 160, view.y + kH / 2 - 80, 320, 160); };
    const int plain = middleText(marked);
    const Screenshot help = toggled("h", "H");
    Keep(help, "examiner-help");
    EXPECT_GT(middleText(help), plain + 300) << "no list of keys in the middle";
    EXPECT_LT(middleText(toggled("h", "H")), plain + 50);
    EXPECT_GT(middleText(toggled("F1", "1")), plain + 300);
    EXPECT_LT(middleText(toggled("F1", "1")), plain + 50);
    // A: the axes.
    const Screenshot axes = toggled("a", "A");
    Keep(axes, "examiner-axes");
    // Ctrl+E opens the export dialog, offering the base name only.
    ASSERT_TRUE(XServer::Xdotool({"key", "ctrl+e"}, NoPump));
    const unsigned long chooser = x.WaitForWindow("Export PNG", 5000, NoPump);
    ASSERT_NE(chooser, 0u) << "Ctrl+E opened no dialog";
    orvtest::SleepMs(300);
    ASSERT_TRUE(XServer::Xdotool({"key", "--clearmodifiers", "Return"}, NoPump));
    EXPECT_EQ(program.WaitLine("exported", skip, 5000), "exported " + dir.File("balanced.png"));

    // A double click on the ball: the view turns around that point now.
    skip = program.LineCount();
    ASSERT_TRUE(XServer::Xdotool({"mousemove", Str(cx + 10), Str(cy - 10), "sleep", "0.1", "click", "--repeat", "2",
                                  "--delay", "80", "1"},
                                 NoPump));
    EXPECT_NE(program.WaitLine("turn-point ", skip, 3000), "") << "no turning point taken from the double click";

    // The wheel zooms in towards the mouse: the scene grows.
    ASSERT_TRUE(XServer::Xdotool({"key", "r", "mousemove", Str(cx + 100), Str(cy), "click", "4", "click", "4"}, NoPump));
    orvtest::SleepMs(400);
    EXPECT_GT(FindLit(x.Capture(top), view).n, reset.n * 11 / 10) << "the wheel did not zoom in";

    ASSERT_TRUE(ChooseMenu(x, top, 0, 5));   // Exit, after the one recent file
    EXPECT_EQ(program.WaitExit(15000), 0) << program.Errors();

    // The next run lists the file in the File menu; choosing it opens it.
    std::ifstream recent(dir.File("config/orvane/recent-files"));
    std::string first;
    std::getline(recent, first);
    EXPECT_EQ(first, scene);
    ChildProgram again(std::string(ORVANE_BINARY_DIR) + "/tools/orvane-view", {"--report", "--size", "400x300"},
                       dir.File("report2.txt"), env);
    const unsigned long top2 = x.WaitForWindow("Orvane viewer", 15000, NoPump);
    ASSERT_NE(top2, 0u);
    ASSERT_NE(again.WaitLine("frame "), "");
    orvtest::SleepMs(300);
    ASSERT_TRUE(ChooseMenu(x, top2, 0, 4));
    EXPECT_EQ(again.WaitLine("loaded "), "loaded " + scene + " 3");
    ASSERT_TRUE(ChooseMenu(x, top2, 0, 5));
    EXPECT_EQ(again.WaitExit(15000), 0) << again.Errors();
}

// Drops Uri on the window Target at root point (X, Y) the way a file
// manager does: the XDND protocol from a window of this process as the
// source, its selection answered here. True once the target finished.
bool DropUri(orvtest::XServer& x, unsigned long target, int X, int Y, const std::string& uri) {
    Display* d = static_cast<Display*>(x.Display());
    const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const auto atom = [&](const char* name) { return XInternAtom(d, name, False); };
    const Atom aware = atom("XdndAware"), enter = atom("XdndEnter"), position = atom("XdndPosition"),
               status = atom("XdndStatus"), drop = atom("XdndDrop"), finished = atom("XdndFinished"),
               selection = atom("XdndSelection"), copy = atom("XdndActionCopy"), uriList = atom("text/uri-list");
    // The XDND-aware window at the point: the top-level holds XdndAware.
    Window w = target;
    (void)aware;
    XSetSelectionOwner(d, selection, source, CurrentTime);
    const auto send = [&](Atom type, long l1, long l2, long l3, long l4) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = d;
        e.xclient.window = w;
        e.xclient.message_type = type;
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(source);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(d, w, False, NoEventMask, &e);
        XFlush(d);
    };
    send(enter, 5L << 24, long(uriList), 0, 0);
    send(position, 0, (long(X) << 16) | long(Y), CurrentTime, long(copy));
    bool accepted = false, done = false, dropped = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == ClientMessage && e.xclient.message_type == status) {
                accepted = (e.xclient.data.l[1] & 1) != 0;
                if (accepted && !dropped) {
                    send(drop, 0, CurrentTime, 0, 0);
                    dropped = true;
                }
            } else if (e.type == ClientMessage && e.xclient.message_type == finished) {
                done = true;
            } else if (e.type == SelectionRequest) {
                const XSelectionRequestEvent& r = e.xselectionrequest;
                XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(uri.data()), int(uri.size()));
                XEvent n{};
                n.xselection.type = SelectionNotify;
                n.xselection.requestor = r.requestor;
                n.xselection.selection = r.selection;
                n.xselection.target = r.target;
                n.xselection.property = r.property;
                n.xselection.time = r.time;
                XSendEvent(d, r.requestor, False, NoEventMask, &n);
                XFlush(d);
            }
        }
        orvtest::SleepMs(10);
    }
    XDestroyWindow(d, source);
    XFlush(d);
    return done || dropped;
}

TEST_F(ToolsDesktop, AFileDroppedOnTheViewerOpens) {
    orvtest::TempDir dir;
    const std::string scene = dir.File("dropped doc.xml");
    std::ofstream(scene, std::ios::binary) << kBalanced;
    ChildProgram program(std::string(ORVANE_BINARY_DIR) + "/tools/orvane-view", {"--report", "--size", "400x300"},
                         dir.File("report.txt"), {"XDG_CONFIG_HOME=" + dir.File("config")});
    const unsigned long top = x.WaitForWindow("Orvane viewer", 15000, NoPump);
    ASSERT_NE(top, 0u);
    ASSERT_NE(program.WaitLine("frame "), "");
    orvtest::SleepMs(300);
    int wx, wy, ww, wh;
    ASSERT_TRUE(x.Geometry(top, wx, wy, ww, wh));
    EXPECT_TRUE(DropUri(x, top, wx + ww / 2, wy + wh / 2, "file://" + dir.File("dropped%20doc.xml") + "\r\n"));
    EXPECT_EQ(program.WaitLine("dropped ", 0, 5000), "dropped " + scene) << program.Errors();
    EXPECT_EQ(program.WaitLine("loaded ", 0, 5000), "loaded " + scene + " 3");
    ASSERT_TRUE(ChooseMenu(x, top, 0, 5));   // Exit, after the dropped file in the recent files
    EXPECT_EQ(program.WaitExit(15000), 0) << program.Errors();
}

} // namespace
