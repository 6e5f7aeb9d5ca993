// Figures of orvane-render, the program run as a child process (posix_spawn
// to exit, the PNG on disk), for the demonstration's scene
// (tests/data/scenes/demo.xml) and documents of 10 000 and 100 000 named
// spheres (written here first), at 640 x 480, with the growth from 10 000 to
// 100 000:
//  1. Against a fresh process: this program run again as a child in its
//     baseline mode ("--baseline DOC"), which sets the allocator policy the
//     program sets, makes its headless view and context, then times from
//     before the load through TOrvExchange to after one frame read back (the
//     frame the program draws: the same fitted camera, lighting and eye
//     light, from tools/common). Both start from the same state, so the
//     difference is the program's own: its process start and exit, its
//     context, writing the PNG. Tool and baseline runs alternate; the ratio
//     for 100 000 spheres should be <= 1.3.
//  2. Against this process, warm: a view and context made once and kept, each
//     run loading into a fresh node and drawing one frame; later runs reuse
//     memory already faulted in and the driver's compiled state, so this
//     baseline is cheaper than any fresh process can be. Printed for
//     reference.
#include "BenchUtil.h"

#include <GL/gl.h>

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

using orvbench::Spawn;

// One run of the program to its exit; seconds, or -1 when it failed.
double RunTool(const std::string& doc, const std::string& png) {
    return Spawn({std::string(ORVANE_BINARY_DIR) + "/tools/orvane-render", doc, "-o", png, "--size",
                  std::to_string(kWidth) + "x" + std::to_string(kHeight)},
                 "/dev/null");
}

// One run of this program in its baseline mode: the seconds it measured
// inside (load + one frame), or -1 when it failed. Process: its whole run.
std::string gSelf;
double RunBaseline(const std::string& doc, const std::string& folder, double& process) {
    const std::string out = folder + "/baseline.txt";
    process = Spawn({gSelf, "--baseline", doc}, out);
    if (process < 0) return -1;
    double t = -1;
    if (FILE* f = std::fopen(out.c_str(), "r")) {
        if (std::fscanf(f, "%lf", &t) != 1) t = -1;
        std::fclose(f);
    }
    return t;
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
        camera->LookAt({0, 0, 2}, {0, 0, 0});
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

struct Figures {
    Spread tool, base, ratio;
    Spread baseProcess;   // the baseline child's whole run (fresh-process runs only)
};

// Runs of the program and of a baseline in alternation (tool first in even
// runs, baseline first in odd ones). Base: one baseline run, its seconds and
// (may stay unset) its process's whole run.
template <class Base>
Figures Alternate(const std::string& doc, const std::string& png, int runs, Base base) {
    std::vector<double> t, b, r, p;
    for (int i = 0; i < runs; ++i) {
        double a = 0, c = 0, whole = -1;
        if (i % 2 == 0) {
            a = RunTool(doc, png);
            c = base(doc, whole);
        } else {
            c = base(doc, whole);
            a = RunTool(doc, png);
        }
        if (a < 0 || c < 0) {
            std::printf("render_tool: %s failed on %s\n", a < 0 ? "orvane-render" : "the baseline", doc.c_str());
            std::exit(1);
        }
        t.push_back(a);
        b.push_back(c);
        r.push_back(a / c);
        if (whole >= 0) p.push_back(whole);
    }
    Figures f{Of(t), Of(b), Of(r), {}};
    if (!p.empty()) f.baseProcess = Of(p);
    return f;
}

void Print(const char* what, const char* base, const Figures& f) {
    std::printf("%-24s orvane-render %8.1f ms [%.1f .. %.1f]   %s %8.1f ms [%.1f .. %.1f]   ratio %.2f [%.2f .. %.2f]\n", what,
                f.tool.median * 1e3, f.tool.min * 1e3, f.tool.max * 1e3, base, f.base.median * 1e3, f.base.min * 1e3,
                f.base.max * 1e3, f.ratio.median, f.ratio.min, f.ratio.max);
}

void PrintProcess(const Figures& f) {
    std::printf("%-24s   (the baseline's whole process: %.1f ms [%.1f .. %.1f])\n", "", f.baseProcess.median * 1e3,
                f.baseProcess.min * 1e3, f.baseProcess.max * 1e3);
}

// The allocator policy the demonstration and orvane-render set.
void DemonstrationAllocatorPolicy() {
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
}

// The child's side of a fresh-process baseline: context first, then load +
// one frame timed; prints the seconds.
int BaselineChild(const std::string& doc) {
    DemonstrationAllocatorPolicy();
    setenv("ORVANE_HEADLESS", "1", 1);
    fw::App().Initialize();
    int status = 1;
    {
        InProcess base;
        if (base.view->Active()) {
            std::printf("%.9f\n", base.Run(doc));
            status = 0;
        }
    }
    fw::App().Shutdown();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--baseline") return BaselineChild(argv[2]);
    gSelf = std::filesystem::canonical("/proc/self/exe").string();
    orvbench::KeepFreedMemory();
    setenv("ORVANE_HEADLESS", "1", 1);
    fw::App().Initialize();
    const std::string folder = (std::filesystem::temp_directory_path() / "orvane-bench-render").string();
    std::filesystem::create_directories(folder);
    const std::string png = folder + "/out.png";
    int status = 0;
    {
        InProcess warm;
        if (!warm.view->Active()) {
            std::printf("render_tool: the headless view did not connect, no figures\n");
            return 1;
        }
        auto fresh = [&](const std::string& doc, double& whole) { return RunBaseline(doc, folder, whole); };
        auto kept = [&](const std::string& doc, double&) { return warm.Run(doc); };
        const std::string demo = std::string(ORVANE_SOURCE_DIR) + "/tests/data/scenes/demo.xml";
        const std::string d10 = SphereDocument(folder, 10000), d100 = SphereDocument(folder, 100000);
        struct Case {
            const char* what;
            std::string doc;
            int runs;
        };
        const Case cases[] = {{"demo.xml, 7 runs", demo, 7}, {"10 000 spheres, 7 runs", d10, 7}, {"100 000 spheres, 5 runs", d100, 5}};

        std::printf("orvane-render, start to PNG on disk, %d x %d, headless (llvmpipe); medians [min .. max]\n", kWidth,
                    kHeight);
        std::printf("against a fresh process (load + one frame, timed inside, after its context is made):\n");
        Figures f[3];
        for (int i = 0; i < 3; ++i) {
            f[i] = Alternate(cases[i].doc, png, cases[i].runs, fresh);
            Print(cases[i].what, "fresh process", f[i]);
            PrintProcess(f[i]);
        }
        std::printf("growth 10 000 -> 100 000 spheres: orvane-render x %.1f, fresh process x %.1f\n",
                    f[2].tool.median / f[1].tool.median, f[2].base.median / f[1].base.median);

        std::printf("against this process, warm (view, context and faulted-in memory kept between runs):\n");
        Figures w[3];
        for (int i = 0; i < 3; ++i) {
            w[i] = Alternate(cases[i].doc, png, cases[i].runs, kept);
            Print(cases[i].what, "warm, here  ", w[i]);
        }
        std::printf("growth 10 000 -> 100 000 spheres: orvane-render x %.1f, warm x %.1f\n",
                    w[2].tool.median / w[1].tool.median, w[2].base.median / w[1].base.median);

        std::printf("100 000 spheres: orvane-render / fresh process (load + one frame) = %.2f (target <= 1.3: %s)\n",
                    f[2].ratio.median, orvbench::Met(f[2].ratio.median, 1.3));
        if (f[2].ratio.median > 1.3) status = 1;
    }
    fw::App().Shutdown();
    return status;
}
