// A headless view with a perspective camera for the geometry tests and the
// geometry benchmark, and a primitive object filled by hand.
//
//     geomtest::Scene scene;                      // 64 x 64, eye at (0, 0, 2)
//     auto* obj = new geomtest::THandObj(scene.Owner());
//     obj->Fill = [](TOrvPrimitiveObj& o) { ... };  // InitPoints + InitPrimitives
//     scene.OnScene = [&](TOrvView* v) { obj->Render(v); };
//     scene.Frame();                              // one window frame
//     auto px = scene.Snapshot();                 // one frame, pixels read back
//     scene.Pass(dmSelection);                    // one frame run as that pass
#pragma once
#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "OrvCam.h"
#include "OrvPrimitiveObj.h"
#include "OrvView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"

namespace geomtest {

// A primitive object whose InitPoints runs Points and whose InitPrimitives
// runs Primitives; counts both.
class THandObj : public TOrvPrimitiveObj {
public:
    using TOrvPrimitiveObj::TOrvPrimitiveObj;
    std::function<void(TOrvPrimitiveObj&)> PointsFn;
    std::function<void(TOrvPrimitiveObj&)> PrimitivesFn;
    int initPoints = 0;
    int initPrimitives = 0;

    void InitPoints() override {
        ++initPoints;
        if (PointsFn) PointsFn(*this);
    }
    void InitPrimitives() override {
        ++initPrimitives;
        if (PrimitivesFn) PrimitivesFn(*this);
    }
};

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
};

// A shown headless form holding a view of Width x Height with a perspective
// camera (its defaults: eye at (0, 0, 2) looking down -z). OnScene is the
// view's render event.
class Scene {
public:
    explicit Scene(int Width = 64, int Height = 64) {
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
    ~Scene() { form->Free(); }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    fw::Component* Owner() const { return form; }
    bool Active() const { return view->Active(); }

    // One window frame.
    void Frame() { view->RenderScene(); }
    // One frame run as a pass of kind Mode (dmWindow afterwards).
    void Pass(TOrvDrawMode Mode) {
        view->ForceDrawMode(Mode);
        view->RenderScene();
        view->ForceDrawMode(dmWindow);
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

} // namespace geomtest
