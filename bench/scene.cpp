// Scene-graph traversal against raw OpenGL doing the same work.
//
// A tree of 10,000 leaf components under 100 nodes under one root, each leaf
// drawing one tiny quad at its own translation, rendered as whole frames of a
// headless view. The baseline is a raw loop in the same view's OnRender that
// issues the same push, translation, draw and pop calls. Figures:
//   traversal  scene-graph frame / raw frame          (target <= 1.25)
//   cached     cached-root frame / raw frame          (target <= 0.5)
// and, for reference, the same raw loop compiled into one display list by
// hand and replayed: what any list cache can reach on this driver.
#include <benchmark/benchmark.h>
#include <malloc.h> // mallopt

#include <GL/gl.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "OrvObj.h"
#include "support/SceneFixture.h"

namespace {

constexpr int kGroups = 100;        // nodes under the root
constexpr int kLeavesPerGroup = 100; // leaves under each node
constexpr float kQuad = 0.002f;     // half size of a leaf's quad, scene units

// The position of leaf j of group i, inside [-0.9, 0.9]^2.
float LeafX(int j) { return -0.9f + 1.8f * static_cast<float>(j) / kLeavesPerGroup; }
float GroupY(int i) { return -0.9f + 1.8f * static_cast<float>(i) / kGroups; }

void DrawQuad() {
    glBegin(GL_QUADS);
    glVertex3f(-kQuad, -kQuad, 0);
    glVertex3f(kQuad, -kQuad, 0);
    glVertex3f(kQuad, kQuad, 0);
    glVertex3f(-kQuad, kQuad, 0);
    glEnd();
}

class QuadLeaf : public TOrvRender {
public:
    explicit QuadLeaf(fw::Component* owner) : TOrvRender(owner) {}
    void DoRender(TOrvCustomView*) override { DrawQuad(); }
};

// The raw loop: exactly the calls the tree makes.
void RawFrame() {
    glPushMatrix(); // root
    for (int i = 0; i < kGroups; ++i) {
        glPushMatrix();
        glTranslatef(0, GroupY(i), 0);
        for (int j = 0; j < kLeavesPerGroup; ++j) {
            glPushMatrix();
            glTranslatef(LeafX(j), 0, 0);
            DrawQuad();
            glPopMatrix();
        }
        glPopMatrix();
    }
    glPopMatrix();
}

struct Scene {
    Scene() : view(256, 256, orvtest::SceneFixture::Orthographic), root(new TOrvNode(view.Form())) {
        for (int i = 0; i < kGroups; ++i) {
            auto* group = new TOrvNode(view.Form());
            group->Transformation()->Translation()->SetY(GroupY(i));
            root->Add(group);
            for (int j = 0; j < kLeavesPerGroup; ++j) {
                auto* leaf = new QuadLeaf(view.Form());
                leaf->Transformation()->Translation()->SetX(LeafX(j));
                group->Add(leaf);
            }
        }
    }
    orvtest::SceneFixture view;
    TOrvNode* root;
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void RunFrames(benchmark::State& state, const std::function<void(TOrvView*)>& onRender) {
    Scene& s = TheScene();
    if (!s.view.Active()) {
        state.SkipWithError("no headless view");
        return;
    }
    TOrvView* view = s.view.View();
    view->OnRender = onRender;
    view->RenderScene(); // warm-up (and the compile of a cached root)
    for (auto _ : state) view->RenderScene();
    view->OnRender = nullptr;
}

void BM_RawLoop(benchmark::State& state) {
    RunFrames(state, [](TOrvView*) { RawFrame(); });
}

void BM_SceneGraph(benchmark::State& state) {
    TheScene().root->SetCached(false);
    RunFrames(state, [](TOrvView* v) { TheScene().root->Render(v); });
}

void BM_SceneGraphCachedRoot(benchmark::State& state) {
    TheScene().root->SetCached(true);
    RunFrames(state, [](TOrvView* v) { TheScene().root->Render(v); });
    TheScene().root->SetCached(false);
}

// The raw loop compiled once into a list of the view's list space, replayed.
void BM_RawList(benchmark::State& state) {
    GLuint list = 0;
    RunFrames(state, [&](TOrvView*) {
        if (list == 0) {
            list = glGenLists(1);
            glNewList(list, GL_COMPILE_AND_EXECUTE);
            RawFrame();
            glEndList();
        } else {
            glCallList(list);
        }
    });
    TOrvView* view = TheScene().view.View();
    view->SetCurrent(true);
    if (list != 0) glDeleteLists(list, 1);
    view->SetCurrent(false);
}

BENCHMARK(BM_RawLoop)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SceneGraph)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SceneGraphCachedRoot)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawList)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawLoop)->Name("BM_RawLoop_again")->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps each run's time per frame, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!r.error_occurred) times[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    // Allocator policy first: keep freed memory in the process, so the
    // driver's per-frame allocations do not fault pages in every frame.
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.times;
    if (t.count("BM_RawLoop") && t.count("BM_RawLoop_again") && t.count("BM_SceneGraph") &&
        t.count("BM_SceneGraphCachedRoot")) {
        const double raw = (t["BM_RawLoop"] + t["BM_RawLoop_again"]) / 2;
        std::printf("\nleaves %d under %d nodes; raw frame %.3f ms (runs %.3f and %.3f)\n", kGroups * kLeavesPerGroup,
                    kGroups, raw, t["BM_RawLoop"], t["BM_RawLoop_again"]);
        const double traversal = t["BM_SceneGraph"] / raw, cached = t["BM_SceneGraphCachedRoot"] / raw;
        std::printf("traversal ratio (scene graph / raw): %.3f  (target <= 1.25: %s)\n", traversal,
                    orvbench::Met(traversal, 1.25));
        std::printf("cached ratio (cached root / raw):    %.3f  (target <= 0.5: %s)\n", cached,
                    orvbench::Met(cached, 0.5));
        if (t.count("BM_RawList"))
            std::printf("reference: hand-made GL list / raw:  %.3f; cached root / GL list: %.3f\n",
                        t["BM_RawList"] / raw, t["BM_SceneGraphCachedRoot"] / t["BM_RawList"]);
    }
    benchmark::Shutdown();
    return 0;
}
