// orvane-render: renders scene documents to PNG files, headless (no display
// needed), through the library's off-screen render call. See kUsage for the
// options and the exit codes.
//
// main runs the steps in order: the allocator policy, the command line,
// folders expanded into their documents, the output names checked and the
// output folder made, then either every document rendered here or the
// documents shared among child processes (--jobs), whose results are printed
// in the order of the documents.
#include <fcntl.h>
#include <malloc.h>   // mallopt
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>   // isatty

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "OrvCam.h"
#include "OrvComp.h"
#include "OrvObj.h"
#include "OrvOffscreen.h"
#include "common/Messages.h"
#include "common/SceneTool.h"
#include "platform/core/Text.h"
#include "platform/gfx/Bitmap.h"

extern "C" char** environ;

namespace {

namespace fs = std::filesystem;

const char* const kUsage = R"(Usage: orvane-render SCENE.xml|MODEL|FOLDER... [-o OUT] [options]

Renders each scene document to a PNG file, without a display. Model files
(OBJ, STL, PLY, glTF/GLB, Collada, 3DS, FBX and the rest --formats lists)
render the same way, and a folder stands for the documents and models in it
(in the order of their names).

The camera is a perspective camera (45 degrees) that looks at the scene from
the front (down -z) and is placed so that the whole scene fits the image with
a small margin. Documents carry no camera of their own; a document's lights
light the scene, and a document without lights gets one light at the eye
shining along the view.

Options:
  -o OUT              the PNG file to write; with several documents (or
                      when OUT ends in "/" or is a folder) the folder to
                      write SCENE.png files into (made when missing; a
                      name ending in ".png" must be an existing folder).
                      Default: SCENE.png in the current folder
  --size WxH          image size in pixels (default 640x480)
  --background RRGGBB background colour in hexadecimal (default 000000)
  --transparent       a PNG with alpha: the background is transparent
  --samples N         antialiasing with N samples a pixel: 0 (default), 2,
                      4 or 8
  --view NAME         look from front (default), back, left, right, top,
                      bottom or iso (from the front, right and above)
  --azimuth A         then turn the camera A degrees around the vertical
                      axis through the middle of the scene (positive: to
                      the right of the scene)
  --elevation E       and E degrees up (negative: down), -90 to 90
  --turntable N       N images around the vertical axis, 360/N degrees
                      apart: OUT-0001.png, OUT-0002.png, ... (the distance
                      fits the scene in every one)
  --camera x,y,z      put the eye there, looking at the middle of the scene
                      (or at --look-at), instead of fitting the view
  --look-at x,y,z     the point the camera looks at (default: the middle of
                      the scene's bounds)
  --fit               with --camera: keep the viewing direction (towards
                      --look-at or the middle) but move the camera so that
                      the scene fits, centred
  --headlight         add a light at the eye also to documents that bring
                      lights of their own
  --no-light          add neither lighting nor a light: the document renders
                      with the state its own components set
  --jobs N            render N documents at a time, in N processes (the
                      images are the same as one at a time)
  --strict            a document that loads with warnings (or an image that
                      holds nothing but the background) exits with status 7
  --quiet             print no warnings and no "wrote" lines
  --formats           list the formats read and written, then stop
  --version           print the version
  --help              show this text

Each image written is told on standard output ("wrote FILE"); warnings of
the document reader, a warning for an image that holds nothing but the
background, and errors go to standard error. While a document loads
and standard error is a terminal, a progress bar shows there.

Exit status:
  0  every image was written
  1  a job of --jobs ended without finishing its documents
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
the first failure, in the order of the documents.
)";

constexpr int kJobFailed = 1, kUsageError = 2, kMissing = 3, kMalformed = 4, kUnwritable = 5, kNoGL = 6, kWarned = 7;

// [SECTION] The command line

struct Options {
    std::vector<std::string> inputs;      // as named: documents and folders
    std::vector<std::string> documents;   // the folders expanded
    std::string out;
    int width = 640, height = 480;
    uint32_t background = 0;   // colour value: red in the low byte
    bool transparent = false;
    int samples = 0;
    std::string view = "front";
    double azimuth = 0, elevation = 0;
    int turntable = 0;   // 0: one image
    bool haveCamera = false, haveLookAt = false, fit = false, light = true, headlight = false, quiet = false;
    bool strict = false;   // any warning exits with kWarned
    TOrvMathVector camera{0, 0, 0}, lookAt{0, 0, 0};
    int jobs = 1;
    int job = -1;   // in a child of --jobs: the documents with index % jobs == job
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

bool ParseWhole(const std::string& s, int lo, int hi, int& value) {
    int64_t v = 0;
    if (!fw::TryStrToInt(s, v) || v < lo || v > hi) return false;
    value = int(v);
    return true;
}

bool ParseAngle(const std::string& s, double lo, double hi, double& value) {
    double v = 0;
    if (!fw::TryStrToFloat(s, v) || !std::isfinite(v) || v < lo || v > hi) return false;
    value = v;
    return true;
}

// "K/N" of a child of --jobs.
bool ParseJob(const std::string& s, int& job, int& jobs) {
    const size_t slash = s.find('/');
    return slash != std::string::npos && ParseWhole(s.substr(slash + 1), 1, 256, jobs) &&
           ParseWhole(s.substr(0, slash), 0, jobs - 1, job);
}

std::string VersionLine() {
    return "orvane-render " + orvtool::VersionText() + "\n";
}

// Parses the command line; returns -1 to go on, or the exit status.
int ParseCommandLine(int argc, char** argv, Options& o) {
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
        } else if (a == "--version") {
            std::cout << VersionLine();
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
        } else if (a == "--transparent") {
            o.transparent = true;
        } else if (a == "--samples") {
            if (!value() || !ParseWhole(v, 0, 8, o.samples) || (o.samples != 0 && o.samples != 2 && o.samples != 4 && o.samples != 8))
                return UsageError("--samples needs 0, 2, 4 or 8");
        } else if (a == "--view") {
            TOrvMathVector unused;
            if (!value() || !orvtool::ViewPreset(v, unused))
                return UsageError("--view needs front, back, left, right, top, bottom or iso");
            o.view = v;
        } else if (a == "--azimuth") {
            if (!value() || !ParseAngle(v, -36000, 36000, o.azimuth))
                return UsageError("--azimuth needs an angle in degrees, like 30");
        } else if (a == "--elevation") {
            if (!value() || !ParseAngle(v, -90, 90, o.elevation))
                return UsageError("--elevation needs an angle in degrees from -90 to 90, like 20");
        } else if (a == "--turntable") {
            if (!value() || !ParseWhole(v, 1, 3600, o.turntable))
                return UsageError("--turntable needs a number of images from 1 to 3600");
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
        } else if (a == "--headlight") {
            o.headlight = true;
        } else if (a == "--no-light") {
            o.light = false;
        } else if (a == "--jobs") {
            if (!value() || !ParseWhole(v, 1, 256, o.jobs)) return UsageError("--jobs needs a number from 1 to 256");
        } else if (a == "--job") {   // internal: a child of --jobs
            if (!value() || !ParseJob(v, o.job, o.jobs)) return UsageError("--job needs K/N");
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--strict") {
            o.strict = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return UsageError("unknown option \"" + a + "\"");
        } else {
            o.inputs.push_back(a);
        }
    }
    if (o.inputs.empty()) return UsageError("no scene document named");
    return -1;
}

// [SECTION] Inputs and outputs

// Folders named on the command line stand for the documents and models in
// them, in the order of their names (a folder without any stays as named,
// and its load says so).
int ExpandFolders(Options& o) {
    o.documents = orvtool::ExpandFolders(o.inputs);
    return -1;
}

bool FolderOutput(const Options& o) {
    std::error_code ec;   // a name the system refuses is no folder; CheckOutputNames says why
    return o.documents.size() > 1 || (!o.out.empty() && (o.out.back() == '/' || fs::is_directory(o.out, ec)));
}

// Where image Frame (1-based; 0 without --turntable) of Document goes.
std::string OutputFor(const Options& o, const std::string& document, int frame = 0) {
    std::string file;
    const std::string stem = fs::path(document).stem().string() + ".png";
    if (o.out.empty()) file = stem;
    else file = FolderOutput(o) ? (fs::path(o.out) / stem).string() : o.out;
    if (frame > 0) {
        char number[16];
        std::snprintf(number, sizeof number, "-%04d", frame);
        fs::path p(file);
        const std::string ext = p.has_extension() ? p.extension().string() : ".png";
        file = (p.parent_path() / (p.stem().string() + number + ext)).string();
    }
    return file;
}

// Two documents of the same name in different folders would write one image
// over the other: refused before anything is rendered.
int CheckOutputs(const Options& o) {
    // A PNG name for several images is a mistake, not a folder to make
    std::error_code ec;
    const bool pngName = o.out.size() > 4 && fw::SameText(o.out.substr(o.out.size() - 4), ".png");
    if (o.documents.size() > 1 && pngName && !fs::is_directory(o.out, ec))
        return UsageError("-o \"" + o.out + "\" names one file, but " + std::to_string(o.documents.size()) +
                          " documents are given: name a folder for their images");
    std::map<std::string, std::string> seen;   // output -> document
    for (const std::string& doc : o.documents) {
        const std::string out = OutputFor(o, doc);
        fs::path absolute = fs::absolute(out, ec);
        if (ec) absolute = out;
        const auto [it, fresh] = seen.emplace(absolute.lexically_normal().string(), doc);
        if (!fresh)
            return UsageError("\"" + it->second + "\" and \"" + doc + "\" would both be written to \"" + out +
                              "\"; render them in two runs");
    }
    return -1;
}

int PrepareOutputFolder(const Options& o) {
    if (o.out.empty() || !(o.documents.size() > 1 || o.out.back() == '/')) return -1;
    std::error_code ec;
    fs::create_directories(o.out, ec);
    if (ec || !fs::is_directory(o.out, ec)) {
        std::cerr << "orvane-render: the output folder \"" << o.out << "\" cannot be made: " << ec.message() << "\n";
        return kUnwritable;
    }
    return -1;
}

// Every output name the system would refuse (too long, a folder missing) is
// refused before anything is rendered.
int CheckOutputNames(const Options& o) {
    for (const std::string& doc : o.documents) {
        const std::string out = OutputFor(o, doc, o.turntable > 0 ? o.turntable : 0);
        std::string why;
        if (!orvtool::CheckOutputFile(out, why)) {
            std::cerr << "orvane-render: \"" << out << "\" cannot be written: " << why << "\n";
            return kUnwritable;
        }
    }
    return -1;
}

// [SECTION] Camera

// Where the camera goes for one image (Turn: degrees of the turntable).
// Without --camera: fitted from the --view direction, then turned around
// the middle of the bounds by the azimuth and elevation at the fitted
// distance (for a turntable, the largest distance that fits any of its
// images). With --camera: at that eye, looking at --look-at or the middle;
// --fit keeps the direction and moves the camera so that the bounds fit,
// centred; azimuth, elevation and turntable then turn it around the middle.
class CameraPlan {
public:
    CameraPlan(const Options& o, TOrvPerspectiveCamera& camera, TOrvNode& root)
        : o_(o), camera_(camera), root_(root) {
        bounded_ = orvtool::SceneExtent(root, centre_, diagonal_);
        aspect_ = double(o.width) / o.height;
        orvtool::ViewPreset(o.view, preset_);
        if (!bounded_) return;
        if (o.haveCamera) {
            camera_.LookAt(o.camera, o.haveLookAt ? o.lookAt : centre_);
            if (o.fit) orvtool::FitAll(camera_, root_, aspect_);
            baseEye_ = Eye();
            distance_ = Distance(baseEye_);
            return;
        }
        distance_ = FittedDistance(preset_.X, preset_.Y);
        // A turntable keeps one distance: the largest that fits each image.
        for (int k = 1; k < o.turntable; ++k)
            distance_ = std::max(distance_, FittedDistance(preset_.X + o.azimuth + 360.0 * k / o.turntable,
                                                           std::clamp(preset_.Y + o.elevation, -90.0, 90.0)));
    }

    void Place(double turn) {
        if (!bounded_) {
            camera_.LookAt(o_.haveCamera ? o_.camera : TOrvMathVector{0, 0, 2},
                           o_.haveLookAt ? o_.lookAt : TOrvMathVector{0, 0, 0});
            return;
        }
        const bool turned = o_.azimuth != 0 || o_.elevation != 0 || turn != 0;
        if (o_.haveCamera) {
            if (!turned) {
                // As set up: looking from the eye asked for (fitted or not).
                camera_.LookAt(o_.camera, o_.haveLookAt ? o_.lookAt : centre_);
                if (o_.fit) orvtool::FitAll(camera_, root_, aspect_);
                else orvtool::SetClipPlanes(camera_, o_.camera, root_);
                return;
            }
            // Turned around the middle, from where the eye was.
            const TOrvMathVector d{baseEye_.X - centre_.X, baseEye_.Y - centre_.Y, baseEye_.Z - centre_.Z};
            const double az = std::atan2(d.X, d.Z) * 180 / M_PI, el = std::atan2(d.Y, std::hypot(d.X, d.Z)) * 180 / M_PI;
            Orbit(az + o_.azimuth + turn, el + o_.elevation);
            return;
        }
        Orbit(preset_.X + o_.azimuth + turn, preset_.Y + o_.elevation);
        if (o_.haveLookAt && !o_.fit) {
            // The fitted distance, aimed at the point asked for.
            TOrvTranslation* t = camera_.Transformation()->Translation();
            t->SetAsMathVector({t->X() - (o_.lookAt.X - centre_.X), t->Y() - (o_.lookAt.Y - centre_.Y),
                                t->Z() - (o_.lookAt.Z - centre_.Z)});
            orvtool::SetClipPlanes(camera_, Eye(), root_);
        }
    }

private:
    // The eye of the camera's transformation (rotation, then translation -eye).
    TOrvMathVector Eye() const {
        const TOrvTranslation* t = camera_.Transformation()->Translation();
        return {-t->X(), -t->Y(), -t->Z()};
    }
    double Distance(const TOrvMathVector& eye) const {
        return std::sqrt((eye.X - centre_.X) * (eye.X - centre_.X) + (eye.Y - centre_.Y) * (eye.Y - centre_.Y) +
                         (eye.Z - centre_.Z) * (eye.Z - centre_.Z));
    }
    // Looking at the middle from azimuth Az and elevation El, fitted.
    double FittedDistance(double az, double el) {
        camera_.LookAt(orvtool::DirectionPoint(centre_, az, el, 1), centre_);
        orvtool::FitAll(camera_, root_, aspect_);
        return Distance(Eye());
    }
    // At the distance, looking at the middle from azimuth Az, elevation El.
    void Orbit(double az, double el) {
        el = std::clamp(el, -90.0, 90.0);
        const TOrvMathVector eye = orvtool::DirectionPoint(centre_, az, el, distance_);
        camera_.LookAt(eye, centre_);
        orvtool::SetClipPlanes(camera_, eye, root_);
    }

    const Options& o_;
    TOrvPerspectiveCamera& camera_;
    TOrvNode& root_;
    bool bounded_ = false;
    TOrvMathVector centre_{0, 0, 0}, preset_{0, 0, 0}, baseEye_{0, 0, 0};
    double diagonal_ = 0, aspect_ = 1, distance_ = 1;
};

// [SECTION] Rendering

// A bar on standard error while a document loads, only on a terminal.
class ProgressBar {
public:
    ProgressBar(const std::string& name, bool on) : name_(name), on_(on && isatty(2) == 1) {}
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

// What rendering one document printed, and its exit status (0 when every
// image was written).
struct Result {
    int status = 0;
    std::string out, err;
};

// The scene as the off-screen call renders it: the tool's render state
// (lighting, the eye light) around the document's root.
class RiggedScene : public TOrvRender {
public:
    RiggedScene(fw::Component* Owner, orvtool::Rig& Rig, TOrvNode& Root) : TOrvRender(Owner), rig_(Rig), root_(Root) {}

protected:
    void DoRender(TOrvCustomView* View) override { rig_.Render(View, &root_); }

private:
    orvtool::Rig& rig_;
    TOrvNode& root_;
};

// Loads and renders documents one after the other, with one scene, camera
// and render state.
class Renderer {
public:
    explicit Renderer(const Options& o)
        : o_(o), owner_(new fw::Component(nullptr)), root_(new TOrvNode(owner_)), camera_(new TOrvPerspectiveCamera(owner_)),
          rig_(owner_), scene_(new RiggedScene(owner_, rig_, *root_)) {
        rig_.Lighting = o.light;
        if (o.headlight) rig_.EyeLight()->SetID(idLight7);   // beside the document's own lights
    }
    ~Renderer() {
        orvtool::ClearNode(*root_);
        owner_->Free();
        OrvReleaseOffscreen();
    }

    Result Render(const std::string& file, bool progress) {
        Result r;
        std::ostringstream out, err;
        r.status = Load(file, progress, err);
        if (r.status == 0) r.status = Draw(file, out, err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }

private:
    int Load(const std::string& file, bool progress, std::ostream& err) {
        bool loaded;
        {
            ProgressBar bar(file, progress);
            loaded = doc_.Load(*root_, file, [&](double f) { bar.Show(f); });
            if (loaded) bar.Done();
        }
        warned_ = TellWarnings(file, doc_.Warnings(), err);
        if (!loaded) {
            err << "orvane-render: " << doc_.Error() << "\n";
            return doc_.Failure() == orvtool::LoadFailure::Missing ? kMissing : kMalformed;
        }
        rig_.Lit = o_.light && (o_.headlight || !orvtool::HasLight(*root_));
        return 0;
    }

    // Prints the warnings about File unless quiet; their number.
    size_t TellWarnings(const std::string& file, const std::vector<std::string>& warnings, std::ostream& err) const {
        if (!o_.quiet)
            for (const std::string& w : warnings) err << "orvane-render: warning: " << file << ": " << w << "\n";
        return warnings.size();
    }

    int Draw(const std::string& file, std::ostream& out, std::ostream& err) {
        CameraPlan plan(o_, *camera_, *root_);
        TOrvRenderOptions ro;
        ro.Width = o_.width;
        ro.Height = o_.height;
        ro.Samples = o_.samples;
        ro.Transparent = o_.transparent;
        ro.BackgroundColor = o_.background;
        const int frames = std::max(o_.turntable, 1);
        for (int k = 0; k < frames; ++k) {
            plan.Place(o_.turntable > 0 ? 360.0 * k / o_.turntable : 0.0);
            fw::gfx::Bitmap image;
            try {
                OrvRenderToBitmap(scene_, camera_, {}, ro, image);
            } catch (const std::exception& e) {
                err << "orvane-render: " << file << ": the image could not be rendered: " << e.what() << "\n";
                return kNoGL;
            }
            if (orvtool::OnlyBackground(image, o_.background))
                warned_ += TellWarnings(file, {"the image holds nothing but the background (nothing of the scene is in view)"}, err);
            const std::string target = OutputFor(o_, file, o_.turntable > 0 ? k + 1 : 0);
            try {
                image.SaveToPNG(target);
            } catch (const std::exception& e) {
                err << "orvane-render: \"" << target << "\" cannot be written: "
                    << orvtool::WriteFailureReason(e.what(), target) << "\n";
                return kUnwritable;
            }
            if (!o_.quiet) out << "wrote " << target << "\n";
        }
        return o_.strict && warned_ > 0 ? kWarned : 0;
    }

    const Options& o_;
    fw::Component* owner_;
    TOrvNode* root_;
    TOrvPerspectiveCamera* camera_;
    orvtool::Rig rig_;
    RiggedScene* scene_;
    orvtool::Document doc_;
    size_t warned_ = 0;   // warnings about the document being rendered
};

// Renders the documents here, printing as each is done; the first failure's
// status.
int RenderAll(const Options& o) {
    Renderer renderer(o);
    int status = 0;
    for (const std::string& file : o.documents) {
        const Result r = renderer.Render(file, true);
        std::cout << r.out << std::flush;
        std::cerr << r.err << std::flush;
        if (status == 0) status = r.status;
    }
    return status;
}

// [SECTION] Jobs
//
// A child of --jobs renders the documents whose index % N is its own and
// reports each on standard output as one record:
//   "orvane-render-result INDEX STATUS OUTBYTES ERRBYTES\n" OUT ERR
// The parent prints the records in the order of the documents.

int RenderJob(const Options& o) {
    Renderer renderer(o);
    for (size_t i = size_t(o.job); i < o.documents.size(); i += size_t(o.jobs)) {
        const Result r = renderer.Render(o.documents[i], false);
        std::cout << "orvane-render-result " << i << " " << r.status << " " << r.out.size() << " " << r.err.size() << "\n"
                  << r.out << r.err << std::flush;
    }
    return 0;
}

struct Child {
    pid_t pid = -1;
    int fd = -1;
    std::string data;
};

// Reads the records of one child's output.
void ParseRecords(const std::string& data, std::vector<Result>& results, std::vector<bool>& reported) {
    size_t pos = 0;
    while (pos < data.size()) {
        const size_t eol = data.find('\n', pos);
        if (eol == std::string::npos) return;
        std::istringstream head(data.substr(pos, eol - pos));
        std::string tag;
        size_t index = 0, outBytes = 0, errBytes = 0;
        int status = 0;
        if (!(head >> tag >> index >> status >> outBytes >> errBytes) || tag != "orvane-render-result" ||
            index >= results.size() || eol + 1 + outBytes + errBytes > data.size())
            return;
        results[index].status = status;
        results[index].out = data.substr(eol + 1, outBytes);
        results[index].err = data.substr(eol + 1 + outBytes, errBytes);
        reported[index] = true;
        pos = eol + 1 + outBytes + errBytes;
    }
}

int RunJobs(const Options& o, int argc, char** argv) {
    const int n = std::min<int>(o.jobs, int(o.documents.size()));
    std::vector<Child> children(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        int pipefd[2];
        if (pipe2(pipefd, O_CLOEXEC) != 0) break;
        std::vector<std::string> words(argv, argv + argc);
        words.push_back("--job");
        words.push_back(std::to_string(k) + "/" + std::to_string(n));
        std::vector<char*> args;
        for (std::string& w : words) args.push_back(w.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, "/proc/self/exe", &fa, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(pipefd[1]);
        if (rc != 0) {
            close(pipefd[0]);
            continue;
        }
        children[size_t(k)].pid = pid;
        children[size_t(k)].fd = pipefd[0];
    }

    /* Every child's output read as it comes, so that none blocks on a full pipe */
    for (;;) {
        std::vector<pollfd> fds;
        for (const Child& c : children)
            if (c.fd >= 0) fds.push_back({c.fd, POLLIN, 0});
        if (fds.empty()) break;
        if (poll(fds.data(), fds.size(), -1) < 0) break;
        for (const pollfd& p : fds) {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Child& c = *std::find_if(children.begin(), children.end(), [&](const Child& x) { return x.fd == p.fd; });
            char buf[65536];
            const ssize_t got = read(c.fd, buf, sizeof buf);
            if (got > 0) {
                c.data.append(buf, size_t(got));
            } else {
                close(c.fd);
                c.fd = -1;
            }
        }
    }
    std::vector<Result> results(o.documents.size());
    std::vector<bool> reported(o.documents.size(), false);
    for (Child& c : children) {
        if (c.pid > 0) {
            int ws = 0;
            waitpid(c.pid, &ws, 0);
        }
        ParseRecords(c.data, results, reported);
    }

    int status = 0;
    for (size_t i = 0; i < o.documents.size(); ++i) {
        if (!reported[i]) {
            results[i].status = kJobFailed;
            results[i].err = "orvane-render: " + o.documents[i] + ": the job that rendered it ended without a result\n";
        }
        std::cout << results[i].out << std::flush;
        std::cerr << results[i].err << std::flush;
        if (status == 0) status = results[i].status;
    }
    return status;
}

// The allocator policy of docs/performance.md, as the demonstration sets it:
// the driver's frame buffers and the scene's memory stay in the process
// instead of going back to the kernel and faulting in again.
void SetAllocatorPolicy() {
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
}

} // namespace

int main(int argc, char** argv) {
    SetAllocatorPolicy();
    setenv("ORVANE_HEADLESS", "1", 1);   // nothing here may open a window
    Options o;
    if (const int status = ParseCommandLine(argc, argv, o); status >= 0) return status;
    if (const int status = ExpandFolders(o); status >= 0) return status;
    if (o.job >= 0) return RenderJob(o);
    if (const int status = CheckOutputs(o); status >= 0) return status;
    if (const int status = PrepareOutputFolder(o); status >= 0) return status;
    if (const int status = CheckOutputNames(o); status >= 0) return status;
    if (o.jobs > 1 && o.documents.size() > 1) return RunJobs(o, argc, argv);
    return RenderAll(o);
}
