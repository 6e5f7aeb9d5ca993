// orvane-bounce: the bouncing-ball demonstration.
//
// With a display it opens the window and runs until the window is closed.
// Without one (or with --headless) it runs a scripted session and writes its
// frames as PNG files.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "Main.h"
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
  --out DIR       folder for the session's frames (default: orvane-frames)
  --script FILE   run the session from FILE instead of the built-in script
                  (commands: run SECONDS, grab, drag DX DY STEPS, release,
                  click X Y, menu PATH, frame)
  --help          show this text

Without a display the scripted session runs headless by itself.
)";

bool ParseInt(const char* text, int& value) {
    int64_t v;
    if (!fw::TryStrToInt(text, v) || v < 0 || v > 1000000) return false;
    value = int(v);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    SessionOptions options;
    bool forceHeadless = false;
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
        } else if (a == "--out") {
            options.outDir = value("a folder");
        } else if (a == "--script") {
            std::string file = value("a file");
            try {
                fw::StringList l;
                l.LoadFromFile(file);
                options.script = l.Text();
            } catch (const std::exception& e) {
                std::cerr << "orvane-bounce: cannot read the script: " << e.what() << "\n";
                return 2;
            }
            forceHeadless = true;
        } else {
            std::cerr << "orvane-bounce: unknown option \"" << a << "\" (see --help)\n";
            return 2;
        }
    }

    if (forceHeadless) setenv("ORVANE_HEADLESS", "1", 1);
    fw::Application& app = fw::App();
    app.Initialize();
    int status = 0;
    try {
        if (app.Headless()) {
            if (!forceHeadless)
                std::cout << "No display could be opened; running the scripted session headless instead.\n";
            VirtualClock clock;
            TForm1* form = app.CreateForm<TForm1>();
            form->OnShowAbout = [] { std::cout << "(the about dialog would open here)\n"; };
            status = RunSession(*form, clock, options, std::cout, std::cerr);
            app.Shutdown();
        } else {
            app.CreateForm<TForm1>();
            app.Run();
            app.Shutdown();
        }
    } catch (const std::exception& e) {
        app.ShowException(e);
        status = 1;
    }
    return status;
}
