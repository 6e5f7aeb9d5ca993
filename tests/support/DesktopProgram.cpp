#include "support/DesktopProgram.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/ui/Forms.h"   // MenuBarHeight

extern char** environ;

namespace orvtest {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// [SECTION] ChildProgram

ChildProgram::ChildProgram(const std::string& path, const std::vector<std::string>& args, const std::string& outFile,
                           std::vector<std::string> extraEnv, const std::string& workDir)
    : out_(outFile) {
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // The same environment with the extra entries, except that nothing asks
    // for the headless backend.
    std::vector<char*> env;
    for (std::string& e : extraEnv) env.push_back(e.data());
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        const std::string name(*e, eq ? size_t(eq - *e) : std::strlen(*e));
        bool overridden = name == "ORVANE_HEADLESS";
        for (const std::string& x : extraEnv) overridden = overridden || x.rfind(name + "=", 0) == 0;
        if (!overridden) env.push_back(*e);
    }
    env.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, (outFile + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, workDir.c_str());
    if (posix_spawn(&pid_, path.c_str(), &fa, nullptr, argv.data(), env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
}

ChildProgram::~ChildProgram() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 200 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) SleepMs(10);
    if (waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool ChildProgram::Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

int ChildProgram::WaitExit(int timeoutMs) {
    int status = 0;
    pid_t r = 0;
    XServer::PumpUntil([&] { return (r = waitpid(pid_, &status, WNOHANG)) != 0; }, NoPump, timeoutMs);
    if (r != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> ChildProgram::Lines() const {
    std::ifstream in(out_);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::string ChildProgram::Errors() const {
    std::ifstream in(out_ + ".err");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ChildProgram::WaitLine(const std::string& prefix, size_t skip, int timeoutMs) const {
    std::string found;
    XServer::PumpUntil(
        [&] {
            std::vector<std::string> lines = Lines();
            for (size_t i = skip; i < lines.size(); ++i)
                if (lines[i].rfind(prefix, 0) == 0) {
                    found = lines[i];
                    return true;
                }
            return false;
        },
        NoPump, timeoutMs);
    return found;
}

// [SECTION] Screenshots

int Red(uint32_t p) { return int(p >> 16 & 0xFF); }
int Green(uint32_t p) { return int(p >> 8 & 0xFF); }
int Blue(uint32_t p) { return int(p & 0xFF); }
int Luma(uint32_t p) { return (Red(p) * 3 + Green(p) * 6 + Blue(p)) / 10; }

// The most frequent colour of an area: a bar's or a dialog's background.
uint32_t Background(const Screenshot& s, const Area& a) {
    std::vector<uint32_t> px;
    for (int y = a.y; y < a.y + a.h; ++y)
        for (int x = a.x; x < a.x + a.w; ++x) px.push_back(s.At(x, y));
    std::sort(px.begin(), px.end());
    uint32_t best = 0;
    size_t bestRun = 0;
    for (size_t i = 0; i < px.size();) {
        size_t j = i;
        while (j < px.size() && px[j] == px[i]) ++j;
        if (j - i > bestRun) bestRun = j - i, best = px[i];
        i = j;
    }
    return best;
}

bool Ink(uint32_t p, uint32_t background) { return std::abs(Luma(p) - Luma(background)) > 80; }

int CountInk(const Screenshot& s, const Area& a, uint32_t background) {
    int n = 0;
    for (int y = std::max(a.y, 0); y < std::min(a.y + a.h, s.height); ++y)
        for (int x = std::max(a.x, 0); x < std::min(a.x + a.w, s.width); ++x) n += Ink(s.At(x, y), background);
    return n;
}

// Runs of text along one axis: [first, last] index pairs of the columns (or
// rows) that hold ink, runs closer than `gap` joined.
std::vector<std::pair<int, int>> Runs(const std::vector<int>& ink, int gap) {
    std::vector<std::pair<int, int>> runs;
    for (int i = 0; i < int(ink.size()); ++i) {
        if (!ink[size_t(i)]) continue;
        if (!runs.empty() && i - runs.back().second <= gap) runs.back().second = i;
        else runs.push_back({i, i});
    }
    return runs;
}

// The menu bar's titles, left to right, as column ranges of the window.
std::vector<std::pair<int, int>> MenuTitles(const Screenshot& s) {
    const Area bar{0, 0, s.width, fw::MenuBarHeight};
    const uint32_t bg = Background(s, bar);
    std::vector<int> cols(size_t(s.width), 0);
    for (int x = 0; x < s.width; ++x)
        for (int y = 3; y < fw::MenuBarHeight - 3; ++y) cols[size_t(x)] |= Ink(s.At(x, y), bg);
    return Runs(cols, 8);
}

// The text lines of a pulled-down menu, top to bottom, as row ranges;
// separator lines (a few rows high) are left out.
std::vector<std::pair<int, int>> MenuLines(const Screenshot& s) {
    const uint32_t bg = Background(s, {0, 0, s.width, s.height});
    std::vector<int> rows(size_t(s.height), 0);
    for (int y = 0; y < s.height; ++y) {
        int n = 0;
        for (int x = 4; x < s.width - 4; ++x) n += Ink(s.At(x, y), bg);
        rows[size_t(y)] = n > 0 && n < (s.width - 8) * 2 / 3;   // a separator fills the row
    }
    std::vector<std::pair<int, int>> lines;
    for (auto r : Runs(rows, 1))
        if (r.second - r.first >= 4) lines.push_back(r);
    return lines;
}

void DesktopTest::SetUp() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "DISPLAY is not set";
    if (!x.Valid()) GTEST_SKIP() << "the X display " << display << " cannot be opened";
    if (!XServer::HaveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    lock = std::make_unique<DisplayLock>();
}

// [SECTION] Menus

unsigned long WaitForNewWindow(XServer& x, const std::vector<unsigned long>& before, int timeoutMs) {
    unsigned long found = 0;
    XServer::PumpUntil(
        [&] {
            for (unsigned long w : x.TopLevels())
                if (std::find(before.begin(), before.end(), w) == before.end()) found = w;
            return found != 0;
        },
        NoPump, timeoutMs);
    return found;
}

bool ChooseMenu(XServer& x, unsigned long top, int title, int line) {
    int wx, wy, ww, wh;
    if (!x.Geometry(top, wx, wy, ww, wh)) return false;
    auto titles = MenuTitles(x.Capture(top));
    if (int(titles.size()) <= title) {
        ADD_FAILURE() << "the menu bar shows " << titles.size() << " titles";
        return false;
    }
    const std::vector<unsigned long> before = x.TopLevels();
    const int tx = wx + (titles[size_t(title)].first + titles[size_t(title)].second) / 2;
    if (!XServer::Xdotool({"mousemove", std::to_string(tx), std::to_string(wy + fw::MenuBarHeight / 2), "click", "1"}, NoPump)) return false;
    const unsigned long menu = WaitForNewWindow(x, before, 3000);
    if (!menu) {
        ADD_FAILURE() << "no menu window opened";
        return false;
    }
    SleepMs(200);   // drawn
    int mx, my, mw, mh;
    x.Geometry(menu, mx, my, mw, mh);
    auto lines = MenuLines(x.Capture(menu));
    if (int(lines.size()) <= line) {
        ADD_FAILURE() << "the menu shows " << lines.size() << " lines";
        return false;
    }
    const int ly = my + (lines[size_t(line)].first + lines[size_t(line)].second) / 2;
    return XServer::Xdotool({"mousemove", std::to_string(mx + mw / 3), std::to_string(ly), "sleep", "0.1", "click", "1"}, NoPump);
}

} // namespace orvtest
