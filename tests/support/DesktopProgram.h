// Programs under test in a real X server: a child process with the desktop
// backend whose printed lines a test waits for, and what its screenshots
// show (menu bars, menus, text ink). Used with XServer (real input through
// xdotool).
//
//     orvtest::ChildProgram p(path, {"--report"}, dir.File("out.txt"));
//     const unsigned long top = x.WaitForWindow("Title", 15000, orvtest::NoPump);
//     orvtest::ChooseMenu(x, top, 0, 2);      // first menu, third line
//     EXPECT_EQ(p.WaitExit(15000), 0);
#pragma once
#include <sys/types.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/XServer.h"

namespace orvtest {

// The program runs in its own process: waiting needs no message loop.
inline void NoPump() {}
void SleepMs(int ms);

// The program under test, started with posix_spawn; its standard output goes
// to outFile, its standard error to outFile + ".err". `extraEnv` entries
// ("NAME=value") are added to (and override) the environment, from which
// ORVANE_HEADLESS is dropped; it runs in the folder workDir when one is
// given. Killed and reaped when the object goes.
class ChildProgram {
public:
    ChildProgram(const std::string& path, const std::vector<std::string>& args, const std::string& outFile,
                 std::vector<std::string> extraEnv = {}, const std::string& workDir = {});
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool Started() const { return pid_ > 0; }
    bool Running() const;
    // Waits for the program to end by itself; its exit status, or -1 when it
    // is still running (or ended by a signal).
    int WaitExit(int timeoutMs);
    // The lines printed so far.
    std::vector<std::string> Lines() const;
    // Waits for the first line after the first `skip` that starts with
    // `prefix`; empty on timeout.
    std::string WaitLine(const std::string& prefix, size_t skip = 0, int timeoutMs = 10000) const;
    size_t LineCount() const { return Lines().size(); }
    // What it wrote to standard error so far.
    std::string Errors() const;

private:
    pid_t pid_ = -1;
    std::string out_;
};

int Red(uint32_t p);
int Green(uint32_t p);
int Blue(uint32_t p);
int Luma(uint32_t p);

struct Area {
    int x = 0, y = 0, w = 0, h = 0;
};

// The most frequent colour of an area: a bar's or a dialog's background.
uint32_t Background(const Screenshot& s, const Area& a);
// A pixel far enough in brightness from the background to be text.
bool Ink(uint32_t p, uint32_t background);
int CountInk(const Screenshot& s, const Area& a, uint32_t background);
// Runs of text along one axis: [first, last] index pairs of the columns (or
// rows) that hold ink, runs closer than `gap` joined.
std::vector<std::pair<int, int>> Runs(const std::vector<int>& ink, int gap);
// The menu bar's titles, left to right, as column ranges of the window.
std::vector<std::pair<int, int>> MenuTitles(const Screenshot& s);
// The text lines of a pulled-down menu, top to bottom, as row ranges;
// separator lines (a few rows high) are left out.
std::vector<std::pair<int, int>> MenuLines(const Screenshot& s);

// A test of programs in the X server of $DISPLAY: skipped without a display
// or without xdotool; holds the display lock from SetUp to the end.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override;

    XServer x;
    std::unique_ptr<DisplayLock> lock;
};

// A viewable top-level window that is not among `before` (taken with
// x.TopLevels() before it could open); 0 on timeout.
unsigned long WaitForNewWindow(XServer& x, const std::vector<unsigned long>& before, int timeoutMs);

// Opens a menu of the bar of window `top` by its title's index and chooses
// its line `line` (separators not counted), with real clicks; false (and a
// test failure) when the menu did not show.
bool ChooseMenu(XServer& x, unsigned long top, int title, int line);

} // namespace orvtest
