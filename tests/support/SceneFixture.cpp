#include "support/SceneFixture.h"

#include <GL/gl.h> // glReadPixels

#include <cstdlib>

#include "platform/ui/Application.h"

namespace orvtest {

int Pixels::CountLit(int Threshold) const {
    int n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const RGBA c = At(x, y);
            if (c.r > Threshold || c.g > Threshold || c.b > Threshold) ++n;
        }
    return n;
}

SceneFixture::SceneFixture(int Width, int Height, CameraKind Kind) {
    // Headless whatever the environment; only before the backend is chosen.
    setenv("ORVANE_HEADLESS", "1", 1);
    fw::App().Initialize();
    form_ = new fw::Form(nullptr);
    form_->SetBounds(0, 0, Width, Height);
    view_ = new TPassView(form_);
    view_->SetBounds(0, 0, Width, Height);
    view_->SetParent(form_);
    if (Kind == Perspective) camera_ = new TOrvPerspectiveCamera(form_);
    else if (Kind == Orthographic) camera_ = new TOrvOrthographicCamera(form_);
    if (camera_) view_->SetCamera(camera_);
    view_->OnRender = [this](TOrvView* v) { Draw(v); };
    form_->Show();
    view_->HandleNeeded();
}

SceneFixture::~SceneFixture() {
    if (form_) form_->Free();
}

void SceneFixture::Draw(TOrvView* v) {
    if (OnScene) OnScene(v);
    if (capture_) Read(v, true);
}

void SceneFixture::Read(TOrvView* v, bool Finish) {
    pixels_.width = v->ClientWidth();
    pixels_.height = v->ClientHeight();
    pixels_.data.assign(static_cast<size_t>(pixels_.width) * pixels_.height * 4, 0);
    if (Finish) glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, pixels_.width, pixels_.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data.data());
}

bool SceneFixture::Render(const std::function<void(TOrvView*)>& Scene) {
    if (!Active()) return false;
    bool drawn = false;
    view_->OnRender = [&](TOrvView* v) {
        if (Scene) Scene(v);
        Read(v, false);
        drawn = true;
    };
    view_->RenderScene();
    view_->OnRender = [this](TOrvView* v) { Draw(v); };
    return drawn;
}

bool SceneFixture::Render(TOrvRender* Root) {
    return Render([Root](TOrvView* v) {
        if (Root) Root->Render(v);
    });
}

void SceneFixture::Frame() { view_->RenderScene(); }

void SceneFixture::Pass(TOrvDrawMode Mode) {
    view_->ForceDrawMode(Mode);
    view_->RenderScene();
    view_->ForceDrawMode(dmWindow);
}

Pixels SceneFixture::Snapshot() {
    capture_ = true;
    pixels_ = {};
    Frame();
    capture_ = false;
    return pixels_;
}

uint32_t SceneFixture::Pixel(int X, int Y) const {
    if (X < 0 || Y < 0 || X >= pixels_.width || Y >= pixels_.height) return 0xFFFFFFFFu;
    const size_t row = static_cast<size_t>(pixels_.height - 1 - Y);
    const uint8_t* p = &pixels_.data[(row * pixels_.width + X) * 4];
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

int SceneFixture::CountPixels(uint32_t Color) const {
    int n = 0;
    for (int y = 0; y < pixels_.height; ++y)
        for (int x = 0; x < pixels_.width; ++x)
            if (Pixel(x, y) == Color) ++n;
    return n;
}

} // namespace orvtest
