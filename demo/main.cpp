// orvane-bounce: the bouncing-ball demonstration.
//
// With a display it opens the window and runs until the window is closed.
// Without one (or with --headless) it runs a scripted session and writes its
// frames as PNG files.
#include <GL/gl.h>
#include <malloc.h>   // mallopt
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>   // sysconf

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>

#include "MainForm.h"
#include "OrvAbout.h"
#include "Session.h"
#include "platform/core/Text.h"
#include "platform/ui/Application.h"

namespace {

const char* const kUsage = R"(Usage: orvane-bounce [options]

A ball bounces inside an open box. Grab it with the mouse and throw it;
the Options menu switches transparency, a wire-frame grid and the detail.

Options:
  --headless      run the scripted session without a window, even when a
                  display is available
  --frames N      write at most N frames in the scripted session
  --out DIR       folder for the session's frames (default: orvane-frames);
                  relative to the current folder
  --script FILE   run the session from FILE, a text file, instead of the
                  built-in script (commands: run SECONDS, grab, drag DX DY
                  STEPS, release, click X Y, menu PATH, frame; '#' starts a
                  comment); implies --headless
  --first-frame-exit
                  draw the first frame (in the window, or headless with
                  --headless or without a display), print the time from the
                  process's start to the end of that frame, and exit:
                    first-frame <ms> ms after start, monotonic <ns> ns
                  <ms> is measured from the start time the system records
                  for the process (10 ms steps); <ns> is the CLOCK_MONOTONIC
                  time of the frame's end, for a caller that noted the clock
                  when it started the program
  --report        print what the program shows, one line per event, on
                  standard output (for tests that drive the window):
                    first-frame ... (as above)
                    grab <x> <y> held|missed      mouse press on the view
                    throw <vx> <vy> <vz>          release of a held ball
                    about-shown "<caption>"
                    label <name> <left> <top> <width> <height> "<text>"
                    button <name> <left> <top> <width> <height> "<text>"
                    about-closed <modal result>   (1 is OK)
                  dialog positions are client coordinates of the dialog
  --help          show this text

Without a display the scripted session runs headless by itself. --frames
and --out apply to the scripted session only; with a window they are
ignored (the program says so).
)";

// Reads a script file into `text`; false with the reason in plain words.
bool ReadScript(const std::string& path, std::string& text, std::string& why) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        why = "it is a folder, not a file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = std::strerror(errno);
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) {
        why = "reading it failed";
        return false;
    }
    text = s.str();
    return true;
}

// Why `text` is not a script a user wrote, or empty when it may be one: a
// script is text, and bytes a text editor does not write (NUL and the other
// control characters but tab, line and page ends) mean a binary file, such as
// a frame or the program itself given by mistake.
std::string NotText(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != 0x7F) continue;
        if (c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') continue;
        std::ostringstream why;
        why << "it is not a text file (byte " << i << " is 0x" << std::hex << std::setw(2) << std::setfill('0')
            << unsigned(c) << ")";
        return why.str();
    }
    return "";
}

// A line that is neither blank nor a comment.
bool HasCommand(const std::string& text) {
    fw::StringList lines;
    lines.SetText(text);
    for (int i = 0; i < lines.Count(); ++i) {
        std::istringstream in(lines[i]);
        std::string word;
        if (in >> word && word[0] != '#') return true;
    }
    return false;
}

bool ParseInt(const char* text, int& value) {
    int64_t v;
    if (!fw::TryStrToInt(text, v) || v < 0 || v > 1000000) return false;
    value = int(v);
    return true;
}

int64_t ClockNs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Milliseconds since the system started this process, from the start time in
// /proc/self/stat (clock ticks since boot); -1 when it cannot be read.
double MsSinceProcessStart() {
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name is in parentheses and may hold blanks: fields are
    // counted after the last ')'. starttime is field 22; state (field 3)
    // follows the name.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        if (!(fields >> field)) return -1;
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0) return -1;
    const double start = double(std::strtoull(field.c_str(), nullptr, 10)) / double(ticksPerSecond);
    return (double(ClockNs(CLOCK_BOOTTIME)) / 1e9 - start) * 1000.0;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

void Line(const std::string& text) {
    std::cout << text << std::endl;   // flushed: a test reads it while the program runs
}

void ReportControl(const char* kind, const char* name, const fw::Control& c, const std::string& text) {
    std::ostringstream s;
    s << kind << ' ' << name << ' ' << c.Left() << ' ' << c.Top() << ' ' << c.Width() << ' ' << c.Height() << ' '
      << Quoted(text);
    Line(s.str());
}

// The about dialog as ShowAboutDlg shows it, with its labels and the way it
// closed reported.
void ShowReportedAboutDlg() {
    TAboutDialog* dlg = fw::MakeForm<TAboutDialog>(&fw::App());
    dlg->OnShow = [dlg](fw::Persistent*) {
        Line("about-shown " + Quoted(dlg->Caption()));
        const std::pair<const char*, fw::Label*> labels[] = {
            {"LProduct", dlg->LProduct}, {"LVersion", dlg->LVersion}, {"LCopyright", dlg->LCopyright},
            {"LAddress", dlg->LAddress}, {"LPhone", dlg->LPhone},         {"LFax", dlg->LFax},
            {"LInternet", dlg->LInternet}, {"LWeb", dlg->LWeb}};
        for (const auto& [name, label] : labels) ReportControl("label", name, *label, label->Caption());
        ReportControl("button", "BtnOk", *dlg->BtnOk, dlg->BtnOk->Caption());
    };
    fw::TModalResult result = fw::mrNone;
    try {
        result = dlg->ShowModal();
    } catch (...) {
        dlg->Free();
        throw;
    }
    dlg->Free();
    Line("about-closed " + std::to_string(result));
}

struct Probe {
    bool report = false;
    bool firstFrameExit = false;
    bool firstFrameDone = false;

    // Hooks the form's view and dialog so that the events above are printed.
    void Install(TForm1& form) {
        if (!report && !firstFrameExit) return;
        TOrvView* view = form.OrvView1;
        TOrvViewRenderEvent render = view->OnRender;
        view->OnRender = [this, render](TOrvView* v) {
            if (render) render(v);
            if (firstFrameDone || v->DrawMode() != dmWindow) return;
            glFinish();   // the frame is drawn, not only issued
            firstFrameDone = true;
            const int64_t now = ClockNs(CLOCK_MONOTONIC);
            std::ostringstream s;
            s << "first-frame " << std::fixed << std::setprecision(1) << MsSinceProcessStart() << " ms after start, monotonic "
              << now << " ns";
            Line(s.str());
            if (firstFrameExit) fw::App().Terminate();
        };
        if (!report) return;
        fw::TMouseEvent down = view->OnMouseDown, up = view->OnMouseUp;
        view->OnMouseDown = [&form, down](fw::Persistent* s, fw::TMouseButton b, fw::TShiftState sh, int32_t x, int32_t y) {
            if (down) down(s, b, sh, x, y);
            Line("grab " + std::to_string(x) + " " + std::to_string(y) + (form.dragging ? " held" : " missed"));
        };
        view->OnMouseUp = [&form, up](fw::Persistent* s, fw::TMouseButton b, fw::TShiftState sh, int32_t x, int32_t y) {
            const bool held = form.dragging;
            if (up) up(s, b, sh, x, y);
            if (!held) return;
            std::ostringstream t;
            t << "throw " << form.velocity.X << ' ' << form.velocity.Y << ' ' << form.velocity.Z;
            Line(t.str());
        };
        form.OnShowAbout = ShowReportedAboutDlg;
    }
};

} // namespace

int main(int argc, char** argv) {
    // The GL driver frees and reallocates large buffers every frame; without
    // these, glibc hands the memory back to the kernel each time and the
    // page faults cost a good share of a frame.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);

    SessionOptions options;
    Probe probe;
    bool forceHeadless = false;
    std::string sessionOption;   // --out / --frames given: they only apply headless
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                std::cerr << "orvane-bounce: " << a << " needs " << what << " (see --help)\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--headless") {
            forceHeadless = true;
        } else if (a == "--frames") {
            const char* v = value("a number");
            if (!ParseInt(v, options.maxFrames)) {
                std::cerr << "orvane-bounce: --frames needs a whole number from 0 up, not \"" << v << "\"\n";
                return 2;
            }
            sessionOption = sessionOption.empty() ? "--frames" : "--out and --frames";
        } else if (a == "--out") {
            options.outDir = value("a folder");
            if (options.outDir.empty()) {
                std::cerr << "orvane-bounce: --out needs a folder name, not an empty text\n";
                return 2;
            }
            sessionOption = "--out";
        } else if (a == "--script") {
            const std::string file = value("a file");
            std::string why;
            if (!ReadScript(file, options.script, why)) {
                std::cerr << "orvane-bounce: cannot read the script \"" << file << "\": " << why << "\n";
                return 2;
            }
            if (const std::string notText = NotText(options.script); !notText.empty()) {
                std::cerr << "orvane-bounce: the script \"" << file << "\" cannot be run: " << notText << "\n";
                return 2;
            }
            if (!HasCommand(options.script)) {
                std::cerr << "orvane-bounce: the script \"" << file
                          << "\" holds no commands (see --help for the commands)\n";
                return 2;
            }
            forceHeadless = true;
        } else if (a == "--first-frame-exit") {
            probe.firstFrameExit = true;
        } else if (a == "--report") {
            probe.report = true;
        } else {
            std::cerr << "orvane-bounce: unknown option \"" << a << "\" (see --help)\n";
            return 2;
        }
    }

    const char* asked = std::getenv("ORVANE_HEADLESS");
    const bool headlessAsked = forceHeadless || (asked && std::strcmp(asked, "1") == 0);
    if (forceHeadless) setenv("ORVANE_HEADLESS", "1", 1);
    fw::Application& app = fw::App();
    app.Initialize();
    int status = 0;
    try {
        if (app.Headless()) {
            if (!headlessAsked)
                std::cout << "No display could be opened; running the scripted session headless instead.\n";
            VirtualClock clock;
            TForm1* form = app.CreateForm<TForm1>();
            probe.Install(*form);
            if (!probe.report) form->OnShowAbout = [] { std::cout << "(the about dialog would open here)\n"; };
            if (probe.firstFrameExit) {
                form->Show();
                for (int i = 0; i < 100 && !probe.firstFrameDone; ++i) app.ProcessMessages();
                if (!probe.firstFrameDone) {
                    std::cerr << "orvane-bounce: the view drew no frame\n";
                    status = 1;
                }
            } else {
                status = RunSession(*form, clock, options, std::cout, std::cerr);
            }
            app.Shutdown();
        } else {
            if (!sessionOption.empty())
                std::cerr << "orvane-bounce: the window ignores " << sessionOption << " ("
                          << (sessionOption.find(" and ") == std::string::npos ? "it applies" : "they apply")
                          << " to the scripted session only; add --headless to run the session)\n";
            TForm1* form = app.CreateForm<TForm1>();
            probe.Install(*form);
            app.Run();
            app.Shutdown();
        }
    } catch (const std::exception& e) {
        app.ShowException(e);
        app.Shutdown();
        status = 1;
    }
    return status;
}
