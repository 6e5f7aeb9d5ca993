// Picking cost: GetObj on a scene of 100 small objects in a 486 x 476
// headless view against one ordinary frame of the same scene.
//
// GetObj is one selection pass through a 1 x 1 pick region plus one ordinary
// (identification) frame, so its time over a frame's is the figure:
//     ratio getobj/frame = x.xx   (target <= 2.5)
// Both are measured in one process, repetitions interleaved, minimum of each.
#include <malloc.h> // mallopt

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "BenchUtil.h"
#include "OrvCam.h"
#include "OrvObj.h"
#include "OrvView.h"
#include "support/SceneFixture.h"

namespace {

// A small visible object: one quad of 0.1 x 0.1 at its translation.
class TTile : public TOrvObject {
public:
    explicit TTile(fw::Component* owner) : TOrvObject(owner) {}

protected:
    void DoRender(TOrvCustomView* View) override {
        TOrvObject::DoRender(View);
        glBegin(GL_QUADS);
        glVertex3f(-0.05f, -0.05f, 0);
        glVertex3f(0.05f, -0.05f, 0);
        glVertex3f(0.05f, 0.05f, 0);
        glVertex3f(-0.05f, 0.05f, 0);
        glEnd();
    }
};

template <class F>
double Seconds(F&& f, int n) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) f();
    glFinish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n;
}

} // namespace

int main() {
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);

    orvtest::SceneFixture scene(486, 476);
    if (!scene.Active()) {
        std::fprintf(stderr, "bench_pick: no GL context could be made\n");
        return 1;
    }
    TOrvView* view = scene.View();
    view->SetSelectWidth(1);
    view->SetSelectHeight(1);
    scene.Camera()->Transformation()->Translation()->SetZ(-3);
    auto* root = new TOrvNode(scene.Form());
    for (int i = 0; i < 100; ++i) {
        auto* t = new TTile(scene.Form());
        t->Transformation()->Translation()->SetValues(-0.9f + 0.2f * (i % 10), -0.9f + 0.2f * (i / 10), 0);
        root->Add(t);
    }
    view->OnRender = [root](TOrvView* v) { root->Render(v); };

    // The pixel over one tile's centre.
    fw::Persistent* obj = nullptr;
    int px = 0, py = 0;
    scene.Render([&](TOrvView* v) {
        root->Render(v);
        TOrvMathVector w = v->WinFrom3D({0.1, 0.1, 0});
        px = int(w.X);
        py = int(w.Y);
    });
    view->OnRender = [root](TOrvView* v) { root->Render(v); };
    if (view->GetObj(px, py, obj) != -1 || !obj) {
        std::fprintf(stderr, "bench_pick: the pick point hit nothing\n");
        return 1;
    }

    const int reps = 15, n = 20;
    double frame = 1e9, pick = 1e9;
    for (int r = 0; r < reps; ++r) {
        frame = std::min(frame, Seconds([&] { view->RenderScene(); }, n));
        pick = std::min(pick, Seconds([&] { view->GetObj(px, py, obj); }, n));
    }
    std::printf("frame   %8.3f ms\n", frame * 1e3);
    std::printf("getobj  %8.3f ms\n", pick * 1e3);
    std::printf("ratio getobj/frame = %.2f (target <= 2.5: %s)\n", pick / frame, orvbench::Met(pick / frame, 2.5));
    return 0;
}
