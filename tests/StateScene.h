// A headless view with a perspective camera, and a quad object, for the
// render-state tests and benchmark (lights, materials, attributes, fog).
//
//     statetest::StateScene scene;          // 64 x 64, camera at z = 2
//     auto* quad = new statetest::TQuad(scene.Owner());
//     scene.OnScene = [&](TOrvView* v) { quad->Render(v); };
//     scene.Frame();                         // one window frame
//     auto px = scene.Snapshot();            // one frame, pixels read back
//     scene.RecordFrame([&](TOrvView* v) { light->Render(v); });
//     orvtest::GLRecorder::Texts();          // what the light issued
//     EXPECT_GT(px.At(32, 32).r, 200);
#pragma once
#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "support/GLRecorder.h"
#include "OrvCam.h"
#include "OrvObj.h"
#include "OrvView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"

namespace statetest {

// A square of side 2 * Half in the object's z = 0 plane, wound counter-
// clockwise seen from +z, with the normal (0, 0, 1). Drawn after the object's
// colour, attributes and material.
class TQuad : public TOrvObject {
public:
    explicit TQuad(fw::Component* AOwner, float Half = 0.5f) : TOrvObject(AOwner), Half(Half) {}
    float Half;

    void DoRender(TOrvCustomView* View) override {
        TOrvObject::DoRender(View);
        glBegin(GL_QUADS);
        glNormal3f(0, 0, 1);
        glVertex3f(-Half, -Half, 0);
        glVertex3f(Half, -Half, 0);
        glVertex3f(Half, Half, 0);
        glVertex3f(-Half, Half, 0);
        glEnd();
    }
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

// A shown headless form holding a view of Width x Height with a perspective
// camera (45 degrees, eye at (0, 0, 2) looking down -z). OnScene is the
// view's render event.
class StateScene {
public:
    explicit StateScene(int Width = 64, int Height = 64) {
        setenv("ORVANE_HEADLESS", "1", 1);
        fw::App().Initialize();
        form = fw::MakeForm<fw::Form>(&fw::App());
        form->SetBounds(0, 0, Width, Height);
        form->SetClientWidth(Width);
        form->SetClientHeight(Height);
        camera = new TOrvPerspectiveCamera(form);
        view = new TOrvView(form);
        view->SetParent(form);
        view->SetBounds(0, 0, Width, Height);
        view->SetCamera(camera);
        view->OnRender = [this](TOrvView* v) {
            if (OnScene) OnScene(v);
            if (capture_) Read(v);
        };
        form->Show();
    }
    ~StateScene() { form->Free(); }
    StateScene(const StateScene&) = delete;
    StateScene& operator=(const StateScene&) = delete;

    fw::Component* Owner() const { return form; }
    bool Active() const { return view->Active(); }

    // One window frame (the per-frame resets, then OnScene).
    void Frame() { view->RenderScene(); }
    // One window frame in which only the GL calls Draw makes are recorded
    // (read them with orvtest::GLRecorder afterwards).
    void RecordFrame(const std::function<void(TOrvView*)>& Draw) {
        orvtest::GLRecorder::Clear();
        OnScene = [&Draw](TOrvView* v) {
            orvtest::GLRecorder::Start();
            Draw(v);
            orvtest::GLRecorder::Stop();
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
    TOrvView* view = nullptr;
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

} // namespace statetest
