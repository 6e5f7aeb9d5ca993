// A shown headless form holding a view of Width x Height with a perspective
// camera (its defaults: 45 degrees, eye at (0, 0, 2) looking down -z), for
// tests and benchmarks that render a few objects and look at the GL calls or
// the pixels of one frame.
//
//     orvtest::HeadlessScene scene;            // 64 x 64
//     scene.OnScene = [&](TOrvView* v) { quad->Render(v); };
//     scene.Frame();                           // one window frame
//     auto px = scene.Snapshot();              // one frame, pixels read back
//     scene.RecordFrame([&](TOrvView* v) { light->Render(v); });
//     orvtest::GLRecorder::Texts();            // what the light issued
//     scene.Pass(dmSelection);                 // one frame run as that pass
#pragma once
#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "OrvCam.h"
#include "OrvView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"
#include "support/GLRecorder.h"

namespace orvtest {

// A view whose pass kind a test can set.
class TPassView : public TOrvView {
public:
    using TOrvView::TOrvView;
    void ForceDrawMode(TOrvDrawMode m) { SetDrawMode(m); }
};

struct RGBA {
    int r = 0, g = 0, b = 0, a = 0;
};

// Pixels of one frame, row 0 at the bottom (as glReadPixels gives them).
struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> data; // RGBA
    RGBA At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {};
        const uint8_t* p = &data[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // Pixels whose red, green or blue exceeds Threshold.
    int CountLit(int Threshold = 32) const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const RGBA c = At(x, y);
                if (c.r > Threshold || c.g > Threshold || c.b > Threshold) ++n;
            }
        return n;
    }
};

class HeadlessScene {
public:
    explicit HeadlessScene(int Width = 64, int Height = 64) {
        setenv("ORVANE_HEADLESS", "1", 1);
        fw::App().Initialize();
        form = fw::MakeForm<fw::Form>(&fw::App());
        form->SetBounds(0, 0, Width, Height);
        form->SetClientWidth(Width);
        form->SetClientHeight(Height);
        camera = new TOrvPerspectiveCamera(form);
        view = new TPassView(form);
        view->SetParent(form);
        view->SetBounds(0, 0, Width, Height);
        view->SetCamera(camera);
        view->OnRender = [this](TOrvView* v) {
            if (OnScene) OnScene(v);
            if (capture_) Read(v);
        };
        form->Show();
    }
    ~HeadlessScene() { form->Free(); }
    HeadlessScene(const HeadlessScene&) = delete;
    HeadlessScene& operator=(const HeadlessScene&) = delete;

    fw::Component* Owner() const { return form; }
    bool Active() const { return view->Active(); }

    // One window frame (the per-frame resets, then OnScene).
    void Frame() { view->RenderScene(); }
    // One frame run as a pass of kind Mode (dmWindow afterwards).
    void Pass(TOrvDrawMode Mode) {
        view->ForceDrawMode(Mode);
        view->RenderScene();
        view->ForceDrawMode(dmWindow);
    }
    // One window frame in which only the GL calls Draw makes are recorded
    // (read them with orvtest::GLRecorder afterwards).
    void RecordFrame(const std::function<void(TOrvView*)>& Draw) {
        GLRecorder::Clear();
        OnScene = [&Draw](TOrvView* v) {
            GLRecorder::Start();
            Draw(v);
            GLRecorder::Stop();
        };
        Frame();
        OnScene = nullptr;
    }
    // One window frame whose pixels are read back after OnScene.
    Pixels Snapshot() {
        capture_ = true;
        pixels_ = {};
        Frame();
        capture_ = false;
        return pixels_;
    }

    std::function<void(TOrvView*)> OnScene;
    fw::Form* form = nullptr;
    TPassView* view = nullptr;
    TOrvPerspectiveCamera* camera = nullptr;

private:
    void Read(TOrvView* v) {
        pixels_.width = v->ClientWidth();
        pixels_.height = v->ClientHeight();
        pixels_.data.assign(static_cast<size_t>(pixels_.width) * pixels_.height * 4, 0);
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, pixels_.width, pixels_.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data.data());
    }

    bool capture_ = false;
    Pixels pixels_;
};

} // namespace orvtest
