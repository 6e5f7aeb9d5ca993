// A lit box turning in a window: the smallest complete Orvane program.
// Built with the project (docs/examples): build-run/docs/examples/spinning_box
// after ./run.sh, build/docs/examples/spinning_box after ./test.sh.
#include <cstdio>

#include <orvane/OrvAttr.h>
#include <orvane/OrvCam.h>
#include <orvane/OrvLight.h>
#include <orvane/OrvObj.h>
#include <orvane/OrvShape.h>
#include <orvane/OrvTimer.h>
#include <orvane/OrvView.h>
#include <orvane/platform/ui/Application.h>

class SpinForm : public fw::Form {
public:
    explicit SpinForm(fw::Component* owner) : fw::Form(owner) {
        SetCaption("Spinning box");
        SetBounds(100, 100, 400, 300);

        // The view fills the form; the camera looks at the origin from z = 4.
        auto* view = new TOrvView(this);
        view->SetParent(this);
        view->SetAlign(fw::alClient);
        auto* camera = new TOrvPerspectiveCamera(this);
        camera->Transformation()->Translation()->SetZ(-4);
        view->SetCamera(camera);

        // The scene: a node holding a light and a box.
        scene_ = new TOrvNode(this);
        auto* light = new TOrvLight(this);
        light->Transformation()->Translation()->SetValues(1, 2, 3);
        scene_->Add(light);
        auto* lit = new TOrvAttributes(this);   // lighting on for the box
        lit->SetLighting(true);
        box_ = new TOrvBox(this);
        box_->SetAttributes(lit);
        box_->Transformation()->Translation()->SetValues(0, -0.5f, -0.5f);
        scene_->Add(box_);
        view->OnRender = [this](TOrvView* v) { scene_->Render(v); };

        // Thirty ticks a second turn the scene and ask for a new frame.
        auto* timer = new TOrvTimer(this);
        timer->setrate(30);
        timer->OnTimer = [this, view](fw::Persistent*, int32_t lagcount) {
            box_->Transformation()->Rotation()->incY(2.0f * lagcount);
            view->InvalidateGL();
        };
    }

private:
    TOrvNode* scene_;
    TOrvBox* box_;
};

int main() {
    fw::Application& app = fw::App();
    app.Initialize();          // desktop when a display is there, headless otherwise
    if (app.Headless()) {      // no window: say why, and stop
        std::fprintf(stderr, "spinning_box: no display could be opened (DISPLAY is not set, the X server "
                             "refused, or ORVANE_HEADLESS=1 asks for none); this example draws in a "
                             "window, so it stops here.\n");
        return 1;
    }
    app.CreateForm<SpinForm>();
    app.Run();                 // until the window is closed
    app.Shutdown();
    return 0;
}
