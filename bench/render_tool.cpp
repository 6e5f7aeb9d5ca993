// Figures of orvane-render, the program run as a child process (posix_spawn
// to exit, the PNG on disk):
//  1. The demonstration's scene (tests/data/scenes/demo.xml) at 640 x 480:
//     the program's whole run, median of 7 runs with min/max, against the
//     same work in this process (load through TOrvExchange + one frame read
//     back), measured in alternation.
//  2. Documents of 10 000 and 100 000 named spheres (written here first): the
//     program's run against load + one frame in this process, in
//     alternation; the ratio for 100 000 should be <= 1.3. The growth from
//     10 000 to 100 000 is printed for both.
// The in-process baseline draws the frame the program draws (the same
// fitted camera, lighting and eye light, from tools/common). It keeps its
// view and context between runs (made once) and frees each run's scene, so later runs reuse warm memory and the
// driver's compiled state; the program pays for its start, its context, the
// fit of the camera (which builds the geometry to find the bounds), a first
// frame in a fresh process and writing the PNG.
#include "BenchUtil.h"

#include <GL/gl.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "OrvCam.h"
#include "OrvExchange.h"
#include "OrvObj.h"
#include "OrvView.h"
#include "common/SceneTool.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"
#include "support/SphereDocument.h"

extern char** environ;

namespace {

using orvbench::Median;
using orvbench::Seconds;

constexpr int kWidth = 640, kHeight = 480;

struct Spread {
    double median, min, max;
};
Spread Of(const std::vector<double>& v) {
    return {Median(v), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

// One run of the program to its exit; seconds, or -1 when it failed.
double RunTool(const std::string& doc, const std::string& png) {
    const std::string tool = std::string(ORVANE_BINARY_DIR) + "/tools/orvane-render";
    std::vector<std::string> words{tool, doc, "-o", png, "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight)};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const double start = Seconds();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, tool.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double t = Seconds() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

// The baseline: a headless view made once; each run loads the document into
// a fresh node and renders one frame, read back.
struct InProcess {
    fw::Form* form;
    TOrvView* view;
    TOrvPerspectiveCamera* camera;
    std::unique_ptr<orvtool::Rig> rig;
    TOrvNode* root = nullptr;
    std::vector<uint8_t> pixels;

    InProcess() {
        form = fw::MakeForm<fw::Form>(&fw::App());
        form->SetBounds(0, 0, kWidth, kHeight);
        camera = new TOrvPerspectiveCamera(form);
        rig = std::make_unique<orvtool::Rig>(form);
        view = new TOrvView(form);
        view->SetParent(form);
        view->SetBounds(0, 0, kWidth, kHeight);
        view->SetCamera(camera);
        view->OnRender = [this](TOrvView* v) {
            rig->Render(v, root);
            pixels.resize(size_t(kWidth) * kHeight * 4);
            glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        };
        form->Show();
        view->HandleNeeded();
    }
    ~InProcess() { form->Free(); }

    double Run(const std::string& doc) {
        const double start = Seconds();
        root = new TOrvNode(nullptr);
        auto* exchange = new TOrvExchange(nullptr);
        exchange->FileName = doc;
        exchange->LoadfromFile(root);
        // The frame the program draws: its camera fitted to the scene, its
        // lighting and, without lights in the document, its eye light.
        rig->Lit = !orvtool::HasLight(*root);
        orvtool::LookAt(*camera, {0, 0, 2}, {0, 0, 0});
        orvtool::FitAll(*camera, *root, double(kWidth) / kHeight);
        view->RenderScene();
        const double t = Seconds() - start;
        exchange->Free();
        root->Free();
        root = nullptr;
        return t;
    }
};

// The large scene document of Count spheres (support/SphereDocument.h),
// written once per folder.
std::string SphereDocument(const std::string& folder, int count) {
    const std::string file = folder + "/spheres" + std::to_string(count) + ".xml";
    if (!std::filesystem::exists(file)) orvtest::WriteSphereDocument(file, count);
    return file;
}

// Runs of the program and of the baseline in alternation.
void Alternate(InProcess& base, const std::string& doc, const std::string& png, int runs, Spread& tool, Spread& inproc,
               Spread& ratio) {
    std::vector<double> t, b, r;
    for (int i = 0; i < runs; ++i) {
        double a, c;
        if (i % 2 == 0) {
            a = RunTool(doc, png);
            c = base.Run(doc);
        } else {
            c = base.Run(doc);
            a = RunTool(doc, png);
        }
        if (a < 0) {
            std::printf("render_tool: orvane-render failed on %s\n", doc.c_str());
            std::exit(1);
        }
        t.push_back(a);
        b.push_back(c);
        r.push_back(a / c);
    }
    tool = Of(t);
    inproc = Of(b);
    ratio = Of(r);
}

void Print(const char* what, const Spread& tool, const Spread& inproc, const Spread& ratio) {
    std::printf("%-28s orvane-render %8.1f ms [%.1f .. %.1f]   in process %8.1f ms [%.1f .. %.1f]   ratio %.2f [%.2f .. %.2f]\n",
                what, tool.median * 1e3, tool.min * 1e3, tool.max * 1e3, inproc.median * 1e3, inproc.min * 1e3,
                inproc.max * 1e3, ratio.median, ratio.min, ratio.max);
}

} // namespace

int main() {
    orvbench::KeepFreedMemory();
    setenv("ORVANE_HEADLESS", "1", 1);
    fw::App().Initialize();
    const std::string folder = (std::filesystem::temp_directory_path() / "orvane-bench-render").string();
    std::filesystem::create_directories(folder);
    const std::string png = folder + "/out.png";
    int status = 0;
    {
        InProcess base;
        if (!base.view->Active()) {
            std::printf("render_tool: the headless view did not connect, no figures\n");
            return 1;
        }
        std::printf("orvane-render, start to PNG on disk, %d x %d, headless (llvmpipe); medians [min .. max]\n", kWidth,
                    kHeight);
        Spread tool, inproc, ratio;
        Alternate(base, std::string(ORVANE_SOURCE_DIR) + "/tests/data/scenes/demo.xml", png, 7, tool, inproc, ratio);
        Print("demo.xml, 7 runs", tool, inproc, ratio);

        Spread t10, b10, r10, t100, b100, r100;
        const std::string d10 = SphereDocument(folder, 10000), d100 = SphereDocument(folder, 100000);
        Alternate(base, d10, png, 5, t10, b10, r10);
        Print("10 000 spheres, 5 runs", t10, b10, r10);
        Alternate(base, d100, png, 3, t100, b100, r100);
        Print("100 000 spheres, 3 runs", t100, b100, r100);
        std::printf("growth 10 000 -> 100 000 spheres: orvane-render x %.1f, in process x %.1f\n", t100.median / t10.median,
                    b100.median / b10.median);
        std::printf("100 000 spheres: orvane-render / (load + one frame) = %.2f (wanted <= 1.3)\n", r100.median);
        if (r100.median > 1.3) status = 1;
    }
    fw::App().Shutdown();
    return status;
}
