#include "Session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "MainForm.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/Headless.h"

const char* const kDefaultScript = R"(# The ball falls and bounces for five seconds.
run 5
frame
# Grab it, drag it up and to the right, and throw it.
grab
drag 48 -36 6
frame
release
run 1
menu Options/Low detail
menu Options/Show grid
run 1
frame
)";

namespace {

class Session {
public:
    Session(TForm1& form, VirtualClock& clock, const SessionOptions& options, std::ostream& out)
        : form_(form), clock_(clock), options_(options), out_(out) {}

    // One timer tick: a thirtieth of a second and a little, so that each step
    // passes the timer's interval strictly.
    void Step() {
        clock_.Advance(VirtualClock::kFrequency / 30 + 1);
        fw::App().ProcessMessages();
        ++steps_;
        if (steps_ % 30 == 0) PrintPosition();
    }

    void Run(double seconds) {
        long n = std::lround(seconds * 30);
        for (long i = 0; i < n; ++i) Step();
    }

    void Grab() {
        WindowPointOf(form_, form_.OrvSphere1->Transformation()->Translation()->GetAsMathVector(), mouseX_, mouseY_);
        fw::headless::InjectMouseDown(*form_.OrvView1, fw::mbLeft, {}, mouseX_, mouseY_);
        Step();
        out_ << "grab at (" << mouseX_ << ", " << mouseY_ << "): " << (form_.dragging ? "holding the ball" : "missed") << "\n";
    }

    void Drag(int dx, int dy, int steps) {
        int x0 = mouseX_, y0 = mouseY_;
        for (int i = 1; i <= steps; ++i) {
            mouseX_ = x0 + dx * i / steps;
            mouseY_ = y0 + dy * i / steps;
            fw::headless::InjectMouseMove(*form_.OrvView1, fw::TShiftState{fw::ssLeft}, mouseX_, mouseY_);
            Step();
        }
    }

    void Release() {
        fw::headless::InjectMouseUp(*form_.OrvView1, fw::mbLeft, {}, mouseX_, mouseY_);
        Step();
        out_ << "release: velocity (" << Fmt(form_.velocity.X) << ", " << Fmt(form_.velocity.Y) << ", "
             << Fmt(form_.velocity.Z) << ")\n";
    }

    void Click(int x, int y) {
        fw::headless::InjectMouseDown(*form_.OrvView1, fw::mbLeft, {}, x, y);
        fw::headless::InjectMouseUp(*form_.OrvView1, fw::mbLeft, {}, x, y);
        Step();
    }

    void Menu(const std::string& path) {
        fw::MenuItem* item = form_.MainMenu1->Find(path);
        if (!item) throw fw::Exception("there is no menu item \"" + path + "\"");
        fw::headless::ClickMenuItem(*item);
        Step();
        out_ << "menu " << path << "\n";
    }

    void Frame() {
        if (options_.maxFrames >= 0 && frames_ >= options_.maxFrames) return;
        fw::gfx::Bitmap bmp(form_.OrvView1->ClientWidth(), form_.OrvView1->ClientHeight(), fw::gfx::pf24bit);
        if (!form_.OrvView1->GetImage(&bmp)) throw fw::Exception("the view could not render a frame");
        std::ostringstream name;
        name << options_.outDir << "/frame-" << std::setw(3) << std::setfill('0') << ++frames_ << ".png";
        try {
            bmp.SaveToPNG(name.str());
        } catch (const std::exception&) {
            throw fw::Exception("cannot write the frame \"" + name.str() + "\"");
        }
        out_ << "wrote " << name.str() << "\n";
    }

    int Frames() const { return frames_; }

private:
    static std::string Fmt(double v) {
        std::ostringstream s;
        s << std::fixed << std::setprecision(3) << v;
        return s.str();
    }
    void PrintPosition() {
        TOrvTranslation* p = form_.OrvSphere1->Transformation()->Translation();
        out_ << "t=" << steps_ / 30 << "s ball at (" << Fmt(p->X()) << ", " << Fmt(p->Y()) << ", " << Fmt(p->Z())
             << ")\n";
    }

    TForm1& form_;
    VirtualClock& clock_;
    const SessionOptions& options_;
    std::ostream& out_;
    long steps_ = 0;
    int frames_ = 0;
    int mouseX_ = 0, mouseY_ = 0;
};

// Makes the folder when it is missing and checks that a file can be written
// in it (by writing and removing one), so that the session does not fail at
// its first frame.
bool MakeFolder(const std::string& path, std::string& why) {
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = "it exists and is not a folder";
        return false;
    }
    std::string probe = path + "/.orvane-bounce-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        why = std::string("a file cannot be written there: ") + std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

} // namespace

void WindowPointOf(TForm1& form, const TOrvMathVector& point, int& x, int& y) {
    TOrvView* view = form.OrvView1;
    view->SetCurrent(true);
    view->InitCamera(view->ClientWidth(), view->ClientHeight());
    TOrvMathVector w = view->WinFrom3D(point);
    view->SetCurrent(false);
    x = int(std::lround(w.X));
    y = int(std::lround(w.Y));
}

VirtualClock::VirtualClock() {
    SetOrvPerformanceClock([this] { return now_; }, kFrequency);
}

VirtualClock::~VirtualClock() { SetOrvPerformanceClock(nullptr); }

int RunSession(TForm1& form, VirtualClock& clock, const SessionOptions& options, std::ostream& out, std::ostream& err) {
    std::string why;
    if (!MakeFolder(options.outDir, why)) {
        err << "orvane-bounce: cannot use the folder \"" << options.outDir << "\" for frames: " << why << "\n";
        return 1;
    }
    out << "Writing frames to " << options.outDir << "/\n";
    fw::StringList lines;
    lines.SetText(options.script.empty() ? kDefaultScript : options.script);
    Session s(form, clock, options, out);
    form.Show();
    s.Step(); // the first frame builds the sphere and starts the ball
    for (int i = 0; i < lines.Count(); ++i) {
        std::istringstream in(lines[i]);
        std::string cmd;
        if (!(in >> cmd) || cmd[0] == '#') continue;
        try {
            if (cmd == "run") {
                double seconds;
                if (!(in >> seconds) || seconds < 0) throw fw::Exception("run needs a number of seconds");
                s.Run(seconds);
            } else if (cmd == "grab") {
                s.Grab();
            } else if (cmd == "drag") {
                int dx, dy, steps;
                if (!(in >> dx >> dy >> steps) || steps < 1) throw fw::Exception("drag needs DX DY STEPS");
                s.Drag(dx, dy, steps);
            } else if (cmd == "release") {
                s.Release();
            } else if (cmd == "click") {
                int x, y;
                if (!(in >> x >> y)) throw fw::Exception("click needs X Y");
                s.Click(x, y);
            } else if (cmd == "menu") {
                std::string path;
                std::getline(in >> std::ws, path);
                s.Menu(path);
            } else if (cmd == "frame") {
                s.Frame();
            } else {
                throw fw::Exception("unknown command \"" + cmd + "\"");
            }
        } catch (const std::exception& e) {
            err << "orvane-bounce: script line " << (i + 1) << ": " << e.what() << "\n";
            return 1;
        }
    }
    out << "Session done: " << s.Frames() << " frames in " << options.outDir << "/\n";
    return 0;
}
