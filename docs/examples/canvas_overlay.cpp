// A text label and a framed rectangle drawn over a turning box: the canvas
// draws in window pixels from the view's OnRender, after the scene.
// Built with the project (docs/examples); run build/docs/examples/canvas_overlay.
#include <orvane/OrvAttr.h>
#include <orvane/OrvCam.h>
#include <orvane/OrvCanvasView.h>
#include <orvane/OrvLight.h>
#include <orvane/OrvObj.h>
#include <orvane/OrvShape.h>
#include <orvane/OrvTimer.h>
#include <orvane/OrvView.h>
#include <orvane/platform/ui/Application.h>

#include <cstdio>

class OverlayForm : public fw::Form {
public:
    explicit OverlayForm(fw::Component* owner) : fw::Form(owner) {
        SetCaption("Canvas overlay");
        SetBounds(100, 100, 400, 300);

        auto* view = new TOrvView(this);
        view->SetParent(this);
        view->SetAlign(fw::alClient);
        auto* camera = new TOrvPerspectiveCamera(this);
        camera->Transformation()->Translation()->SetZ(-4);
        view->SetCamera(camera);

        // The scene: a light and a lit box.
        scene_ = new TOrvNode(this);
        auto* light = new TOrvLight(this);
        light->Transformation()->Translation()->SetValues(1, 2, 3);
        scene_->Add(light);
        auto* lit = new TOrvAttributes(this);
        lit->SetLighting(true);
        box_ = new TOrvBox(this);
        box_->SetAttributes(lit);
        box_->Transformation()->Translation()->SetValues(0, -0.5f, -0.5f);
        scene_->Add(box_);

        // The canvas keeps its pen, brush and font between frames.
        TOrvCanvas* canvas = view->Canvas();
        canvas->Font()->SetName("DejaVu Sans");
        canvas->Font()->SetSize(16);
        canvas->Font()->SetColor(0x00FFFF);      // yellow (red in the low byte)
        canvas->Brush()->SetColor(0x00FF00);     // the frame: FrameRect draws with the brush
        canvas->Brush()->SetAlpha(0.5f);
        canvas->SetTransparency(tmAlpha);        // blend the label's backing with the scene

        view->OnRender = [this](TOrvView* v) {
            scene_->Render(v);                   // the 3D scene first
            TOrvCanvas* c = v->Canvas();         // then 2D over it, in window pixels
            c->FillRect({10, 10, 190, 40});      // a half-transparent backing
            c->FrameRect({10, 10, 190, 40});
            c->TextOut(18, 31, "Turning box");   // (18, 31): the start of the base line
        };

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
    app.Initialize();
    if (app.Headless()) { // a window needs an X display
        std::fprintf(stderr, "canvas_overlay: no display to open the window on (set DISPLAY)\n");
        return 1;
    }
    app.CreateForm<OverlayForm>();
    app.Run();
    app.Shutdown();
    return 0;
}
