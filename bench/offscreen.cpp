// Figures of the off-screen render call and of orvane-render built on it;
// medians [min .. max] of alternating rounds (the order reversed every
// other round), each target printed beside its figure with met or missed:
//  1. Antialiasing: OrvRenderToBitmap of a lit scene of 1000 spheres at
//     1024 x 768 with 4 samples against the same without samples, in this
//     process; target <= 1.6. Also at a tenth of the pixels (324 x 243), the
//     growth with 10x the pixels.
//  2. Parallel documents: orvane-render --jobs 4 against --jobs 1 on 16
//     documents (of 2000 spheres, 640 x 480), both as child processes to
//     their exit; target <= 0.4 on a machine with 4 free cores. Also on 16
//     documents of 200 spheres (a tenth of the work).
//  3. Start to PNG: orvane-render of demo.xml against the program built from
//     the commit before the off-screen call (its path in ORVANE_OLD_RENDER,
//     default /tmp/oldtool/build/tools/orvane-render), paired runs; target
//     <= 1.0. Skipped, and said so, without that program.
#include "BenchUtil.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "OrvAttr.h"
#include "OrvCam.h"
#include "OrvLight.h"
#include "OrvObj.h"
#include "OrvOffscreen.h"
#include "platform/gfx/Bitmap.h"
#include "support/SphereDocument.h"


namespace {

namespace fs = std::filesystem;
using orvbench::Median;
using orvbench::Seconds;

struct Spread {
    double median = 0, min = 0, max = 0;
};
Spread Of(const std::vector<double>& v) {
    return {Median(v), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

const char* Verdict(double value, double target) { return value <= target ? "met" : "missed"; }

void PrintRatio(const char* what, const Spread& a, const Spread& b, const Spread& r, const char* aName, const char* bName) {
    std::printf("%-34s %s %8.1f ms [%.1f .. %.1f]   %s %8.1f ms [%.1f .. %.1f]   ratio %.2f [%.2f .. %.2f]\n", what,
                aName, a.median * 1e3, a.min * 1e3, a.max * 1e3, bName, b.median * 1e3, b.min * 1e3, b.max * 1e3, r.median,
                r.min, r.max);
}

using orvbench::Spawn;

// Alternating rounds of A and B (B first every other round): the spreads of
// each and of A / B.
template <class FA, class FB>
void Alternate(int rounds, FA a, FB b, Spread& sa, Spread& sb, Spread& ratio) {
    std::vector<double> ta, tb, r;
    for (int i = 0; i < rounds; ++i) {
        double x, y;
        if (i % 2 == 0) {
            x = a();
            y = b();
        } else {
            y = b();
            x = a();
        }
        if (x < 0 || y < 0) {
            std::printf("offscreen: a run failed\n");
            std::exit(1);
        }
        ta.push_back(x);
        tb.push_back(y);
        r.push_back(x / y);
    }
    sa = Of(ta);
    sb = Of(tb);
    ratio = Of(r);
}

// [SECTION] 1. Antialiasing

double RenderBlock(TOrvRender* root, TOrvCamera* camera, TOrvLight* light, int w, int h, int samples, int frames) {
    TOrvRenderOptions o;
    o.Width = w;
    o.Height = h;
    o.Samples = samples;
    fw::gfx::Bitmap image;
    const double start = Seconds();
    for (int i = 0; i < frames; ++i) OrvRenderToBitmap(root, camera, {light}, o, image);
    return (Seconds() - start) / frames;
}

bool Antialiasing() {
    auto* owner = new fw::Component(nullptr);
    auto* root = new TOrvNode(owner);
    auto* attributes = new TOrvAttributes(owner);
    attributes->SetLighting(true);
    root->Add(attributes);
    orvtest::AddSpheres(owner, root, 1000);
    auto* light = new TOrvLight(owner);
    light->SetKind(lkDirection);
    auto* camera = new TOrvPerspectiveCamera(owner);
    camera->ViewAll(root->GetBounds(), 0.05, 1024.0 / 768);
    bool met = true;
    std::printf("1. OrvRenderToBitmap, 1000 lit spheres, 4 samples against none, 9 rounds of 4 frames:\n");
    Spread ratios[2];
    const int sizes[2][2] = {{324, 243}, {1024, 768}};
    for (int s = 0; s < 2; ++s) {
        const int w = sizes[s][0], h = sizes[s][1];
        RenderBlock(root, camera, light, w, h, 4, 1);   // the first frame makes the buffers' memory
        RenderBlock(root, camera, light, w, h, 0, 1);
        Spread a, b;
        Alternate(9, [&] { return RenderBlock(root, camera, light, w, h, 4, 4); },
                  [&] { return RenderBlock(root, camera, light, w, h, 0, 4); }, a, b, ratios[s]);
        char what[64];
        std::snprintf(what, sizeof what, "%d x %d", w, h);
        PrintRatio(what, a, b, ratios[s], "4 samples", "none");
    }
    std::printf("growth with 10x the pixels: ratio %.2f -> %.2f\n", ratios[0].median, ratios[1].median);
    std::printf("4 samples / none at 1024 x 768 = %.2f (target <= 1.6): %s\n", ratios[1].median, Verdict(ratios[1].median, 1.6));
    met = ratios[1].median <= 1.6;
    owner->Free();
    OrvReleaseOffscreen();
    return met;
}

// [SECTION] 2. Parallel documents

bool Jobs(const std::string& tool, const std::string& folder) {
    std::printf("2. orvane-render --jobs 4 against --jobs 1, 16 documents, 640 x 480, 5 rounds (%ld cores online; "
                "the machine is shared, so other work takes cores too):\n",
                sysconf(_SC_NPROCESSORS_ONLN));
    bool met = true;
    const int counts[2] = {200, 2000};
    for (int count : counts) {
        std::vector<std::string> docs;
        for (int i = 0; i < 16; ++i) {
            const std::string doc = folder + "/s" + std::to_string(count) + "-" + std::to_string(i) + ".xml";
            if (!fs::exists(doc)) orvtest::WriteSphereDocument(doc, count);
            docs.push_back(doc);
        }
        const auto run = [&](const char* jobs) {
            std::vector<std::string> w{tool};
            w.insert(w.end(), docs.begin(), docs.end());
            w.insert(w.end(), {"-o", folder + "/out-" + std::string(jobs), "--jobs", jobs});
            return Spawn(w);
        };
        Spread a, b, r;
        Alternate(5, [&] { return run("4"); }, [&] { return run("1"); }, a, b, r);
        char what[64];
        std::snprintf(what, sizeof what, "16 x %d spheres", count);
        PrintRatio(what, a, b, r, "--jobs 4", "--jobs 1");
        if (count == 2000) {
            std::printf("--jobs 4 / --jobs 1 on 16 documents = %.2f (target <= 0.4): %s\n", r.median, Verdict(r.median, 0.4));
            met = r.median <= 0.4;
        }
    }
    return met;
}

// [SECTION] 3. Start to PNG against the earlier program

bool Startup(const std::string& tool, const std::string& folder) {
    const char* env = std::getenv("ORVANE_OLD_RENDER");
    const std::string old = env ? env : "/tmp/oldtool/build/tools/orvane-render";
    if (!fs::exists(old)) {
        std::printf("3. orvane-render against the earlier program: not measured (no program at %s)\n", old.c_str());
        return true;
    }
    const std::string demo = std::string(ORVANE_SOURCE_DIR) + "/tests/data/scenes/demo.xml";
    std::printf("3. orvane-render of demo.xml, start to PNG, 640 x 480, against %s, 15 paired runs:\n", old.c_str());
    Spread a, b, r;
    Alternate(15, [&] { return Spawn({tool, demo, "-o", folder + "/new.png"}); },
              [&] { return Spawn({old, demo, "-o", folder + "/old.png"}); }, a, b, r);
    PrintRatio("demo.xml", a, b, r, "now", "before");
    std::printf("now / before = %.2f (target <= 1.0): %s\n", r.median, Verdict(r.median, 1.0));
    return r.median <= 1.0;
}

} // namespace

int main() {
    orvbench::KeepFreedMemory();
    setenv("ORVANE_HEADLESS", "1", 1);
    const std::string tool = std::string(ORVANE_BINARY_DIR) + "/tools/orvane-render";
    const std::string folder = (fs::temp_directory_path() / "orvane-bench-offscreen").string();
    fs::create_directories(folder);
    std::printf("Figures on Mesa's llvmpipe; medians [min .. max]\n");
    bool met = Antialiasing();
    met = Jobs(tool, folder) && met;
    met = Startup(tool, folder) && met;
    return met ? 0 : 1;
}
