// orvane-render: renders scene documents to PNG files, headless (no display
// needed). See kUsage for the options and the exit codes.
#include <malloc.h>   // mallopt
#include <unistd.h>   // isatty

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "OrvCam.h"
#include "OrvObj.h"
#include "OrvView.h"
#include "common/Messages.h"
#include "common/SceneTool.h"
#include "platform/core/Text.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gl/Wgl.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"

namespace {

const char* const kUsage = R"(Usage: orvane-render SCENE.xml... [-o OUT] [options]

Renders each scene document to a PNG file, without a display. Model files
(OBJ, STL, PLY, glTF/GLB, Collada, 3DS, FBX and the rest --formats lists)
render the same way, and a folder stands for the documents and models in it.

The camera is a perspective camera (45 degrees) looking down -z and placed so
that the whole scene fits the image with a small margin. Documents carry no
camera of their own; a document's lights light the scene, and a document
without lights gets one light at the eye shining along the view.

Options:
  -o OUT              the PNG file to write; with several documents OUT
                      must name a folder: an existing one, or one ending in
                      "/" (made when missing), to write SCENE.png files
                      into. Default: SCENE.png in the current folder
  --size WxH          image size in pixels (default 640x480)
  --background RRGGBB background colour in hexadecimal (default 000000)
  --camera x,y,z      put the eye there, looking at the middle of the scene
                      (or at --look-at), instead of fitting the view
  --look-at x,y,z     the point the camera looks at (default: the middle of
                      the scene's bounds)
  --fit               with --camera: keep its viewing direction but move it
                      so that the scene fits
  --no-light          add neither lighting nor a light: the document renders
                      with the state its own components set
  --strict            a document that loads with warnings (or an image that
                      holds nothing but the background) exits with status 7
  --quiet             print no warnings and no "wrote FILE" lines
  --formats           list the formats read and written, then stop
  --help              show this text

Warnings of the document reader are printed on standard error, and so is a
warning for an image that holds nothing but the background. Each image
written is told on standard output as "wrote FILE". While a document loads
and standard error is a terminal, a progress bar shows there.

Exit status:
  0  every image was written
  2  the command line is wrong (unknown option, bad value, no document, two
     documents that would write the same image, one -o file for several
     documents)
  3  a document is missing, is no regular file or cannot be read
  4  a document does not load (malformed; the message names the line)
  5  an output file cannot be written (its name too long, its folder
     missing, the disk full)
  6  no OpenGL rendering is available
  7  with --strict: a document loaded with warnings, or an image holds
     nothing but the background (the image is still written)
With several documents the others are still rendered; the status is that of
the first failure.
)";

constexpr int kUsageError = 2, kMissing = 3, kMalformed = 4, kUnwritable = 5, kNoGL = 6, kWarned = 7;

struct Options {
    std::vector<std::string> documents;
    std::string out;
    int width = 640, height = 480;
    uint32_t background = 0;   // colour value: red in the low byte
    bool haveCamera = false, haveLookAt = false, fit = false, light = true, quiet = false, strict = false;
    TOrvMathVector camera{0, 0, 0}, lookAt{0, 0, 0};
};

int UsageError(const std::string& text) {
    std::cerr << "orvane-render: " << text << " (see --help)\n";
    return kUsageError;
}

bool ParseSize(const std::string& s, int& w, int& h) {
    const size_t x = s.find_first_of("xX");
    if (x == std::string::npos) return false;
    int64_t a = 0, b = 0;
    if (!fw::TryStrToInt(s.substr(0, x), a) || !fw::TryStrToInt(s.substr(x + 1), b)) return false;
    if (a < 1 || b < 1 || a > 16384 || b > 16384) return false;
    w = int(a);
    h = int(b);
    return true;
}

bool ParseColor(const std::string& s, uint32_t& value) {
    std::string t = s;
    if (!t.empty() && t[0] == '#') t.erase(0, 1);
    if (t.size() != 6 || t.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    const uint32_t rgb = uint32_t(std::stoul(t, nullptr, 16));
    value = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
    return true;
}

// Parses the command line; returns -1 to go on, or the exit status.
int Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        std::string v;
        auto value = [&] {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--formats") {
            std::cout << orvtool::FormatsText();
            return 0;
        } else if (a == "-o" || a == "--output") {
            if (!value()) return UsageError(a + " needs a file or folder");
            o.out = v;
        } else if (a == "--size") {
            if (!value() || !ParseSize(v, o.width, o.height))
                return UsageError("--size needs WIDTHxHEIGHT, two whole numbers from 1 to 16384, like 640x480");
        } else if (a == "--background") {
            if (!value() || !ParseColor(v, o.background))
                return UsageError("--background needs a colour as six hexadecimal digits RRGGBB, like 202040");
        } else if (a == "--camera") {
            if (!value() || !orvtool::ParseVector(v, o.camera))
                return UsageError("--camera needs a point x,y,z of three numbers, like 0,1,5");
            o.haveCamera = true;
        } else if (a == "--look-at") {
            if (!value() || !orvtool::ParseVector(v, o.lookAt))
                return UsageError("--look-at needs a point x,y,z of three numbers, like 0,0,0");
            o.haveLookAt = true;
        } else if (a == "--fit") {
            o.fit = true;
        } else if (a == "--no-light") {
            o.light = false;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--strict") {
            o.strict = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return UsageError("unknown option \"" + a + "\"");
        } else {
            o.documents.push_back(a);
        }
    }
    if (o.documents.empty()) return UsageError("no scene document named");
    o.documents = orvtool::ExpandFolders(o.documents);
    return -1;
}



// A bar on standard error while a document loads, only on a terminal.
class ProgressBar {
public:
    explicit ProgressBar(const std::string& name) : name_(name), on_(isatty(2) == 1) {}
    ~ProgressBar() {
        if (shown_) std::cerr << "\r" << std::string(name_.size() + 60, ' ') << "\r" << std::flush;
    }
    void Show(double fraction) {
        if (!on_) return;
        fraction = std::clamp(fraction, 0.0, 1.0);
        const int steps = int(fraction * 40 + 0.5);
        const int percent = int(fraction * 100 + 0.5);
        if (shown_ && percent == last_) return;
        last_ = percent;
        shown_ = true;
        std::cerr << "\rloading " << name_ << " [" << std::string(size_t(steps), '#') << std::string(size_t(40 - steps), ' ')
                  << "] " << percent << "%" << std::flush;
    }

    // A load that ended: 100 % once the bar is showing.
    void Done() {
        if (shown_) Show(1.0);
    }

private:
    std::string name_;
    bool on_;
    bool shown_ = false;
    int last_ = -1;
};

// Where the image of `document` goes.
std::string OutputFor(const Options& o, const std::string& document) {
    namespace fs = std::filesystem;
    const std::string stem = fs::path(document).stem().string() + ".png";
    if (o.out.empty()) return stem;
    std::error_code ec;   // a name the system refuses is no folder; CheckOutputNames says why
    const bool folder = o.documents.size() > 1 || o.out.back() == '/' || fs::is_directory(o.out, ec);
    return folder ? (fs::path(o.out) / stem).string() : o.out;
}

// Two documents of the same name in different folders would write one image
// over the other: refused before anything is rendered.
int CheckOutputs(const Options& o) {
    // One file for several images would be overwritten by each
    std::error_code ec;
    if (o.documents.size() > 1 && !o.out.empty() && o.out.back() != '/' && !std::filesystem::is_directory(o.out, ec))
        return UsageError("-o \"" + o.out + "\" names one file, but " + std::to_string(o.documents.size()) +
                          " documents are given: name a folder (ending in \"/\" to make it)");
    std::map<std::string, std::string> seen;   // output -> document
    for (const std::string& doc : o.documents) {
        const std::string out = OutputFor(o, doc);
        std::filesystem::path absolute = std::filesystem::absolute(out, ec);
        if (ec) absolute = out;
        const auto [it, fresh] = seen.emplace(absolute.lexically_normal().string(), doc);
        if (!fresh)
            return UsageError("\"" + it->second + "\" and \"" + doc + "\" would both be written to \"" + out +
                              "\"; render them in two runs");
    }
    return -1;
}

// Every output name the system would refuse (too long, a folder missing) is
// refused before anything is rendered.
int CheckOutputNames(const Options& o) {
    for (const std::string& doc : o.documents) {
        const std::string out = OutputFor(o, doc);
        std::string why;
        if (!orvtool::CheckOutputFile(out, why)) {
            std::cerr << "orvane-render: \"" << out << "\" cannot be written: " << why << "\n";
            return kUnwritable;
        }
    }
    return -1;
}

// The warnings about one document: the reader's, and the rendered image's
// own; printed unless quiet. The number of them.
size_t TellWarnings(const Options& o, const std::string& file, const std::vector<std::string>& warnings) {
    if (!o.quiet)
        for (const std::string& w : warnings) std::cerr << "orvane-render: warning: " << file << ": " << w << "\n";
    return warnings.size();
}

// Places the camera for the scene below Root by the options' rules.
void PlaceCamera(const Options& o, TOrvPerspectiveCamera& camera, TOrvNode& root) {
    TOrvMathVector centre{0, 0, 0};
    double diagonal = 0;
    const bool bounded = orvtool::SceneExtent(root, centre, diagonal);
    const TOrvMathVector target = o.haveLookAt ? o.lookAt : centre;
    if (o.haveCamera) orvtool::LookAt(camera, o.camera, target);
    else orvtool::LookAt(camera, {0, 0, 2}, {0, 0, 0});
    if (!bounded) return;
    if (!o.haveCamera || o.fit) {
        orvtool::FitAll(camera, root, double(o.width) / o.height);
        if (o.haveLookAt) {
            // The fitted distance, aimed at the point asked for.
            TOrvTranslation* t = camera.Transformation()->Translation();
            t->SetAsMathVector({t->X() - (target.X - centre.X), t->Y() - (target.Y - centre.Y), t->Z() - (target.Z - centre.Z)});
        }
    } else {
        orvtool::SetClipPlanes(camera, o.camera, root);
    }
}

} // namespace

int main(int argc, char** argv) {
    // The allocator policy of docs/performance.md, as the demonstration sets
    // it: the driver's frame buffers and the scene's memory stay in the
    // process instead of going back to the kernel and faulting in again.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    Options o;
    if (const int status = Parse(argc, argv, o); status >= 0) return status;
    if (const int status = CheckOutputs(o); status >= 0) return status;
    namespace fs = std::filesystem;
    if (!o.out.empty() && (o.documents.size() > 1 || o.out.back() == '/')) {
        std::error_code ec;
        fs::create_directories(o.out, ec);
        if (ec || !fs::is_directory(o.out, ec)) {
            std::cerr << "orvane-render: the output folder \"" << o.out << "\" cannot be made: " << ec.message() << "\n";
            return kUnwritable;
        }
    }
    if (const int status = CheckOutputNames(o); status >= 0) return status;

    setenv("ORVANE_HEADLESS", "1", 1);
    fw::Application& app = fw::App();
    app.Initialize();
    int status = 0;
    {
        fw::Form* form = fw::MakeForm<fw::Form>(&app);
        form->SetBounds(0, 0, o.width, o.height);
        auto* camera = new TOrvPerspectiveCamera(form);
        auto* view = new TOrvView(form);
        view->SetParent(form);
        view->SetBounds(0, 0, o.width, o.height);
        view->SetCamera(camera);
        view->SetBackgroundColor(o.background);
        form->Show();
        view->HandleNeeded();
        if (!view->Active()) {
            std::cerr << "orvane-render: no OpenGL context is available: EGL could not give a surfaceless context "
                         "(is Mesa's EGL installed? packages libegl-mesa0 and libgl1-mesa-dri)\n";
            app.Shutdown();
            return kNoGL;
        }
        auto* root = new TOrvNode(form);
        orvtool::Rig rig(form);
        rig.Lighting = o.light;
        // The frame is drawn in the view's own context, whose surface has the
        // image's size, and read back before the buffers swap (a second
        // context for GetImage would cost its set-up and a second surface).
        fw::gfx::Bitmap* target = nullptr;
        bool copied = false;
        view->OnRender = [&](TOrvView* v) {
            rig.Render(v, root);
            if (target)
                copied = fw::gl::BitBlt(*target, 0, 0, o.width, o.height, fw::gl::wglGetCurrentDC(), 0, 0, fw::gl::SRCCOPY);
        };
        orvtool::Document doc;
        auto fail = [&](int code) {
            if (status == 0) status = code;
        };
        for (const std::string& file : o.documents) {
            bool loaded;
            {
                ProgressBar bar(file);
                loaded = doc.Load(*root, file, [&](double f) { bar.Show(f); });
                if (loaded) bar.Done();
            }
            size_t warned = TellWarnings(o, file, doc.Warnings());
            if (!loaded) {
                std::cerr << "orvane-render: " << doc.Error() << "\n";
                fail(doc.Failure() == orvtool::LoadFailure::Missing ? kMissing : kMalformed);
                continue;
            }
            rig.Lit = o.light && !orvtool::HasLight(*root);
            PlaceCamera(o, *camera, *root);
            fw::gfx::Bitmap image(o.width, o.height);
            target = &image;
            copied = false;
            view->RenderScene();
            target = nullptr;
            if (!copied) {
                std::cerr << "orvane-render: " << file << ": the image could not be rendered (no OpenGL context for "
                          << o.width << " x " << o.height << " pixels)\n";
                fail(kNoGL);
                continue;
            }
            if (orvtool::OnlyBackground(image, o.background))
                warned += TellWarnings(o, file, {"the image holds nothing but the background (nothing of the scene is in view)"});
            const std::string out = OutputFor(o, file);
            try {
                image.SaveToPNG(out);
                if (!o.quiet) std::cout << "wrote " << out << "\n";
            } catch (const std::exception& e) {
                std::cerr << "orvane-render: \"" << out << "\" cannot be written: "
                          << orvtool::WriteFailureReason(e.what(), out) << "\n";
                fail(kUnwritable);
                continue;
            }
            if (o.strict && warned > 0) fail(kWarned);
        }
        orvtool::ClearNode(*root);
    }
    app.Shutdown();
    return status;
}
