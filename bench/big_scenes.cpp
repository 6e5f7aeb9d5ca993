// Big scenes: what a scene of many spheres costs in memory and per frame, and
// what view-frustum culling saves.
//
// The scene is the tests' sphere document (support/SphereDocument.h): N
// spheres of 121 points (10 slices, 10 stacks, radius 0.1) on a grid of
// 100 x 100 per layer, 0.25 apart, written with 17 significant digits so that
// the loaded scene is the built one.
//
//   memory    a fresh child process loads the document into a node and draws
//             one frame into a 486 x 476 headless view; its peak resident size
//             against that of a child that draws the same frame without the
//             document gives the bytes per sphere. Also with every sphere of
//             its own size (no two geometries alike).
//   culling   100,000 spheres built in code under one node, drawn with
//             culling on against off, alternating blocks (the order reversed
//             every other round), with the camera seeing a tenth of them and
//             seeing all of them; the off/off row is the noise of the method.
//             Then the same with each sphere cached (culled by the box its
//             list was compiled with).
//   cached    10,000 spheres built in code, each cached (its own display
//             list) or under one cached node: the peak of a fresh child that
//             draws two frames (compile, replay) with the geometry-only lists
//             shared against compiled inline (every list a copy of the vertex
//             data), above the peak of the same scene uncached, and the replay
//             frame in this process, shared against inline, alternating blocks.
//   growth    10,000 -> 100,000 (-> 1,000,000 with --million, which needs
//             several GB: run it alone) spheres: peak memory of the children
//             and the frame time with everything in view.
//
// Options: --rounds=N (9), --million, --culling-only, --cached-only; --write=FILE N writes the
// document of N spheres, --child=FILE loads it and draws one frame (what the memory figures
// run; for heaptrack or massif), --cached-child=KIND draws the cached scene (KIND: uncached,
// objects-shared, objects-inline, node-shared, node-inline).
#include <GL/gl.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "OrvCam.h"
#include "OrvExchange.h"
#include "OrvObj.h"
#include "OrvPrimitiveObj.h"
#include "OrvShape.h"
#include "support/SceneFixture.h"
#include "support/SphereDocument.h"

extern char** environ;

namespace {

using orvbench::Median;
using orvbench::Met;
using orvbench::Seconds;

constexpr int kWidth = 486;
constexpr int kHeight = 476;

struct Stats {
    double median = NAN, lo = NAN, hi = NAN;
};
Stats Of(const std::vector<double>& v) {
    if (v.empty()) return {};
    return {Median(v), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

// The camera over the sphere grid of N spheres: far enough back to see all of
// it with a 45 degree view, and a far plane behind it; centred on the grid
// (InView 1), or moved sideways so that the share InView of the grid's width
// stays in view at the same scale (the spheres in view cover the pixels they
// cover in the whole view).
void AimCamera(TOrvCamera* Camera, int N, double InView = 1) {
    const int layers = std::max(1, (N + 9999) / 10000);
    const double side = 99 * 0.25, depth = (layers - 1) * 0.25;
    const double back = side / 2 / std::tan(22.5 * M_PI / 180) * 1.08;
    const double shift = side * 1.08 * (1 - InView);
    Camera->Transformation()->Translation()->SetAsMathVector({-side / 2 - shift, -side / 2, -(depth + back + 0.2)});
    Camera->SetViewFar(float(depth + back + 10));
    Camera->SetViewNear(1);
}

// Whether sphere I of AddSpheres' grid (radius 0.1) touches the view volume
// of the camera as AimCamera placed it (unturned, looking down -z).
bool SphereInView(TOrvPerspectiveCamera* Camera, int I) {
    const TOrvMathVector eye = Camera->Transformation()->Translation()->AsMathVector();
    const double x = I % 100 * 0.25 + eye.X, y = I / 100 % 100 * 0.25 + eye.Y;
    const double z = -(I / 10000 * 0.25 + eye.Z); // distance in front of the eye
    const double r = 0.1;
    const double tanV = std::tan(Camera->ViewAngle() / 2 * M_PI / 180), tanH = tanV * kWidth / kHeight;
    const auto within = [&](double u, double t) { return std::abs(u) <= z * t + r * std::sqrt(1 + t * t); };
    return z + r >= Camera->ViewNear() && z - r <= Camera->ViewFar() && within(x, tanH) && within(y, tanV);
}

// One window frame of the view, finished.
double Frame(TOrvView* View) {
    const double t0 = Seconds();
    View->RenderScene();
    View->SetCurrent(true);
    glFinish();
    View->SetCurrent(false);
    return Seconds() - t0;
}

void Light(TOrvView*) {
    static const float pos[4] = {0.3f, 0.5f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, pos);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_DEPTH_TEST);
}

// The peak of this process image (VmHWM): getrusage's maximum would also
// count the parent's memory, which the spawn shared until the exec.
long PeakKb() {
    long kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
        std::fclose(f);
    }
    return kb;
}

// --- The child: load and draw once, report the peak --------------------------

int Child(const std::string& File) {
    orvtest::SceneFixture scene(kWidth, kHeight);
    if (!scene.Active()) return 3;
    auto* root = new TOrvNode(scene.Owner());
    int n = 0;
    if (File != "-") {
        TOrvExchange exchange(nullptr);
        exchange.FileName = File;
        exchange.LoadfromFile(root);
        n = root->CountAllItems();
    }
    AimCamera(scene.Camera(), std::max(n, 1));
    scene.View()->OnRender = [&](TOrvView* v) {
        Light(v);
        root->Render(v);
    };
    Frame(scene.View());
    std::printf("spheres %d peak_kb %ld\n", n, PeakKb());
    return 0;
}

constexpr int kCachedSpheres = 10'000;

// Makes the spheres of the cached scene cached (each, or their node).
void CacheScene(TOrvNode* Root, bool Objects) {
    if (!Objects) {
        Root->SetCached(true);
        return;
    }
    for (int32_t i = 0; i < Root->Count(); ++i) Root->Items(i)->SetCached(true);
}

// The child of the cached rows: the scene of Kind, two frames, the peak.
int CachedChild(const std::string& Kind) {
    orvtest::SceneFixture scene(kWidth, kHeight);
    if (!scene.Active()) return 3;
    auto* root = new TOrvNode(scene.Owner());
    orvtest::AddSpheres(scene.Owner(), root, kCachedSpheres);
    if (Kind != "uncached") CacheScene(root, Kind.rfind("objects", 0) == 0);
    OrvSetSharedGeometryLists(Kind.find("inline") == std::string::npos);
    AimCamera(scene.Camera(), kCachedSpheres);
    scene.View()->OnRender = [&](TOrvView* v) {
        Light(v);
        root->Render(v);
    };
    Frame(scene.View());
    Frame(scene.View());
    std::printf("spheres %d peak_kb %ld\n", kCachedSpheres, PeakKb());
    return 0;
}

// Runs this program as a child on File; its peak in bytes (0 on failure).
double ChildPeak(const std::string& Self, const std::string& File, int& Spheres) {
    const std::string out = std::filesystem::temp_directory_path() / ("orvane_big_" + std::to_string(getpid()));
    const std::string arg = File.rfind("--", 0) == 0 ? File : "--child=" + File;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* argv[] = {const_cast<char*>(Self.c_str()), const_cast<char*>(arg.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, Self.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return 0;
    int status = 0;
    waitpid(pid, &status, 0);
    FILE* f = std::fopen(out.c_str(), "r");
    long kb = 0;
    Spheres = 0;
    if (f) {
        if (std::fscanf(f, "spheres %d peak_kb %ld", &Spheres, &kb) != 2) kb = 0;
        std::fclose(f);
    }
    std::remove(out.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? double(kb) * 1024 : 0;
}

// The median peak of Runs children (the driver's share moves from run to run
// with the timing of its threads), with the lowest and highest.
Stats ChildPeaks(const std::string& Self, const std::string& File, int& Spheres, int Runs = 3) {
    std::vector<double> v;
    for (int i = 0; i < Runs; ++i) v.push_back(ChildPeak(Self, File, Spheres));
    return Of(v);
}

// --- Culling and frames in this process ----------------------------------------

struct Built {
    TOrvNode* root = nullptr;
    int n = 0;
};

// Alternating blocks of A and B (the order reversed every other round): the
// per-round ratios B / A.
std::vector<double> Alternate(TOrvView* View, const std::function<void()>& A, const std::function<void()>& B,
                              int Rounds, int Frames, std::vector<double>* TimesA = nullptr) {
    std::vector<double> ratio;
    for (int r = 0; r <= Rounds; ++r) {
        double t[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const int which = r % 2 ? 1 - k : k;
            (which ? B : A)();
            Frame(View); // untimed: what the switch leaves to the next frame
            double sum = 0;
            for (int f = 0; f < Frames; ++f) sum += Frame(View);
            t[which] = sum / Frames;
        }
        if (r == 0) continue; // warming up
        ratio.push_back(t[1] / t[0]);
        if (TimesA) TimesA->push_back(t[0]);
    }
    return ratio;
}

void Row(const char* What, const Stats& S, double Target) {
    std::printf("  %-58s %.3f (%.3f..%.3f)", What, S.median, S.lo, S.hi);
    if (Target > 0) std::printf("  (target <= %.2f: %s)", Target, Met(S.median, Target));
    std::printf("\n");
}

// The replay frame of the cached scenes in this process, shared against
// inline lists (every list dropped and compiled again at each switch, in
// the untimed frame after it).
void CachedFrames(orvtest::SceneFixture& Scene, int Rounds) {
    TOrvView* view = Scene.View();
    auto* form = new fw::Component(nullptr);
    auto* root = new TOrvNode(form);
    orvtest::AddSpheres(form, root, kCachedSpheres);
    AimCamera(Scene.Camera(), kCachedSpheres);
    view->SetFrustumCulling(true);
    view->OnRender = [&](TOrvView* v) {
        Light(v);
        root->Render(v);
    };
    const int frames = 20;
    std::printf("\nCached scenes, %d spheres, replay frames, %d rounds of %d frames (median ratio, min..max):\n",
                kCachedSpheres, Rounds, frames);
    for (bool objects : {true, false}) {
        CacheScene(root, objects);
        auto use = [&](bool Shared) {
            return [&, Shared] {
                OrvSetSharedGeometryLists(Shared);
                view->SetCurrent(true);
                root->ClearCache();
                for (int32_t i = 0; i < root->Count(); ++i) root->Items(i)->ClearCache();
                view->SetCurrent(false);
            };
        };
        std::vector<double> tInline;
        const Stats r = Of(Alternate(view, use(false), use(true), Rounds, frames, &tInline));
        Row(objects ? "each sphere cached: shared / inline lists" : "one cached node: shared / inline lists", r, 0);
        Row(objects ? "noise: inline / inline" : "noise: inline / inline (node)",
            Of(Alternate(view, use(false), use(false), Rounds, frames)), 0);
        std::printf("  frame with inline lists: %.1f ms\n", Median(tInline) * 1e3);
        root->SetCached(false);
        for (int32_t i = 0; i < root->Count(); ++i) root->Items(i)->SetCached(false);
    }
    OrvSetSharedGeometryLists(true);
    view->OnRender = nullptr;
    form->Free();
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 9;
    bool million = false, cullingOnly = false, cachedOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--child=", 0) == 0) return Child(a.substr(8));
        if (a.rfind("--cached-child=", 0) == 0) return CachedChild(a.substr(15));
        if (a.rfind("--write=", 0) == 0 && i + 1 < argc) { // --write=FILE N: the document alone
            orvtest::WriteSphereDocument(a.substr(8), std::atoi(argv[i + 1]));
            return 0;
        }
        if (a.rfind("--rounds=", 0) == 0) rounds = std::max(1, std::atoi(a.c_str() + 9));
        if (a == "--million") million = true;
        if (a == "--culling-only") cullingOnly = true;
        if (a == "--cached-only") cachedOnly = true;
    }
    orvbench::KeepFreedMemory();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("orvane_big_scenes_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    // --- Cached scenes --------------------------------------------------------------
    if (!cullingOnly) {
        std::printf("Cached scenes, %d spheres built in code; peak of a fresh child drawing two frames (%d x %d), "
                    "geometry-only lists shared against inline:\n",
                    kCachedSpheres, kWidth, kHeight);
        int dummy = 0;
        const double uncached = ChildPeaks(self, "--cached-child=uncached", dummy).median;
        std::printf("  uncached: peak %.1f MB\n", uncached / 1e6);
        for (const char* kind : {"objects", "node"}) {
            const Stats shared = ChildPeaks(self, std::string("--cached-child=") + kind + "-shared", dummy);
            const Stats inl = ChildPeaks(self, std::string("--cached-child=") + kind + "-inline", dummy);
            const double listsShared = (shared.median - uncached) / kCachedSpheres / 1e3;
            const double listsInline = (inl.median - uncached) / kCachedSpheres / 1e3;
            std::printf("  %-7s cached: peak shared %.1f MB (%.1f..%.1f), inline %.1f MB (%.1f..%.1f); lists %.2f KB a "
                        "sphere shared, %.2f KB inline: shared / inline %.3f\n",
                        kind, shared.median / 1e6, shared.lo / 1e6, shared.hi / 1e6, inl.median / 1e6, inl.lo / 1e6,
                        inl.hi / 1e6, listsShared, listsInline, listsInline > 0 ? listsShared / listsInline : NAN);
            std::fflush(stdout);
        }
    }
    if (cachedOnly) {
        orvtest::SceneFixture scene(kWidth, kHeight);
        if (!scene.Active()) return 1;
        CachedFrames(scene, rounds);
        return 0;
    }

    std::vector<int> sizes = {10'000, 100'000};
    if (million) sizes.push_back(1'000'000);
    std::vector<double> peaks;
    double empty = 0;
    if (!cullingOnly) {
    // --- Memory ------------------------------------------------------------------
    std::printf("Peak memory of a fresh process loading the sphere document and drawing one frame (%d x %d):\n",
                kWidth, kHeight);
    int dummy = 0;
    empty = ChildPeaks(self, "-", dummy).median;
    std::printf("  without a document: %.1f MB\n", empty / 1e6);
    for (int n : sizes) {
        const std::string doc = dir / ("spheres" + std::to_string(n) + ".xml");
        orvtest::WriteSphereDocument(doc, n);
        int loaded = 0;
        const Stats p = ChildPeaks(self, doc, loaded, n >= 1'000'000 ? 1 : 3);
        const double peak = p.median;
        std::filesystem::remove(doc);
        peaks.push_back(peak);
        const double per = (peak - empty) / n;
        std::printf("  %9d spheres (%d loaded): peak %.3f GB (%.3f..%.3f), %.2f KB a sphere", n, loaded, peak / 1e9,
                    p.lo / 1e9, p.hi / 1e9, per / 1e3);
        if (n == 100'000)
            std::printf("  (target <= 0.35 GB: %s; <= 3.5 KB a sphere: %s)", Met(peak / 1e9, 0.35),
                        Met(per / 1e3, 3.5));
        std::printf("\n");
        std::fflush(stdout);
    }
    {
        const int n = 100'000;
        const std::string doc = dir / "distinct.xml";
        orvtest::WriteSphereDocument(doc, n, true);
        int loaded = 0;
        const double peak = ChildPeaks(self, doc, loaded).median;
        std::filesystem::remove(doc);
        const double per = (peak - empty) / n;
        std::printf("  %9d spheres of distinct sizes: peak %.3f GB, %.2f KB a sphere  (target <= 10 KB: %s)\n", n,
                    peak / 1e9, per / 1e3, Met(per / 1e3, 10));
        std::fflush(stdout);
    }
    }
    std::filesystem::remove_all(dir);

    // --- Culling -------------------------------------------------------------------
    orvtest::SceneFixture scene(kWidth, kHeight);
    if (!scene.Active()) {
        std::printf("big_scenes: the headless view did not connect, no frame figures\n");
        return 1;
    }
    TOrvView* view = scene.View();
    auto* camera = dynamic_cast<TOrvPerspectiveCamera*>(scene.Camera());
    std::vector<double> frameAll;
    std::vector<int> frameN;
    auto measure = [&](int n, bool cullingRows) {
        auto* form = new fw::Component(nullptr);
        auto* root = new TOrvNode(form);
        orvtest::AddSpheres(form, root, n);
        AimCamera(camera, n);
        TOrvRender* drawn = root;
        view->OnRender = [&](TOrvView* v) {
            Light(v);
            drawn->Render(v);
        };
        const int frames = std::max(1, 200'000 / n);
        const auto on = [&] { view->SetFrustumCulling(true); };
        const auto off = [&] { view->SetFrustumCulling(false); };
        std::vector<double> tOff;
        const int r = n >= 1'000'000 ? std::max(2, rounds / 3) : rounds;
        if (cullingRows) {
            std::printf("\nCulling, %d spheres, %d rounds of %d frames (median ratio, min..max):\n", n, r, frames);
            Row("all in view: culling on / off", Of(Alternate(view, off, on, r, frames, &tOff)), 1.02);
            Row("noise: culling off / off", Of(Alternate(view, off, off, r, frames)), 0);
            AimCamera(camera, n, 0.1); // a tenth of the grid's width in view, at the same scale
            Row("a tenth in view: culling on / off", Of(Alternate(view, off, on, r, frames)), 0.2);
            Row("noise: culling off / off, a tenth in view", Of(Alternate(view, off, off, r, frames)), 0);
            {
                // What perfect culling reaches on this driver: a node of only the
                // spheres that touch the view volume, drawn without culling,
                // against all of them without culling.
                auto* owner = new fw::Component(nullptr); // names apart from the scene's
                auto* inView = new TOrvNode(owner);
                int kept = 0;
                for (int i = 0; i < n; ++i)
                    if (SphereInView(camera, i)) {
                        orvtest::AddSphere(owner, inView, i);
                        ++kept;
                    }
                const auto all = [&] { off(), drawn = root; };
                const auto only = [&] { off(), drawn = inView; };
                char what[96];
                std::snprintf(what, sizeof what, "floor: the %d spheres in view alone / all, culling off", kept);
                Row(what, Of(Alternate(view, all, only, r, frames)), 0);
                drawn = root;
                owner->Free();
            }
            AimCamera(camera, n, -0.2); // nothing in view: what culling itself costs
            std::vector<double> tNone;
            Row("nothing in view: culling on / off", Of(Alternate(view, off, on, r, frames, &tNone)), 0);
            view->SetFrustumCulling(true);
            Frame(view);
            std::printf("  frame with nothing in view: culling off %.1f ms, on %.1f ms\n", Median(tNone) * 1e3,
                        Frame(view) * 1e3);
            AimCamera(camera, n);
            std::printf("  frame with all in view, culling off: %.1f ms\n", Median(tOff) * 1e3);

            // Each sphere cached, its list compiled: culled by the box of its list.
            CacheScene(root, true);
            off();
            Frame(view);
            std::vector<double> tCachedOff;
            Row("each sphere cached, all in view: culling on / off", Of(Alternate(view, off, on, r, frames)), 1.02);
            AimCamera(camera, n, 0.1);
            Row("each sphere cached, a tenth in view: culling on / off",
                Of(Alternate(view, off, on, r, frames, &tCachedOff)), 0.2);
            Row("noise: culling off / off, cached, a tenth in view", Of(Alternate(view, off, off, r, frames)), 0);
            std::printf("  frame with each sphere cached, a tenth in view, culling off: %.1f ms\n",
                        Median(tCachedOff) * 1e3);
            AimCamera(camera, n);
            for (int32_t i = 0; i < root->Count(); ++i) root->Items(i)->SetCached(false);
        }
        // Frame time with culling on and everything in view.
        view->SetFrustumCulling(true);
        std::vector<double> t;
        Frame(view);
        for (int k = 0; k < r * frames; ++k) t.push_back(Frame(view));
        frameAll.push_back(Median(t));
        frameN.push_back(n);
        view->OnRender = nullptr;
        form->Free();
    };
    measure(100'000, true);
    std::fflush(stdout);
    if (!cullingOnly) CachedFrames(scene, rounds);
    if (cullingOnly) return 0;
    std::printf("\nGrowth (10x the spheres each step; target <= 11 per decade):\n");
    frameAll.clear();
    frameN.clear();
    for (int n : sizes) measure(n, false);
    for (size_t i = 0; i < frameN.size(); ++i) {
        std::printf("  %9d spheres: frame %.1f ms, peak memory %.3f GB", frameN[i], frameAll[i] * 1e3,
                    peaks[i] / 1e9);
        if (i > 0) {
            const double ft = frameAll[i] / frameAll[i - 1], mem = (peaks[i] - empty) / (peaks[i - 1] - empty);
            std::printf("; x %.2f frame (%s), x %.2f memory (%s)", ft, Met(ft, 11), mem, Met(mem, 11));
        }
        std::printf("\n");
    }
    std::printf("(the machine is shared: frame figures move by 10 to 30 %% between runs)\n");
    return 0;
}
