#include "support/SceneFixture.h"

#include <GL/gl.h> // glReadPixels

#include <cstdlib>

#include "platform/ui/Application.h"

namespace orvtest {

SceneFixture::SceneFixture(int Width, int Height, CameraKind Kind) {
    // Headless whatever the environment; only before the backend is chosen.
    setenv("ORVANE_HEADLESS", "1", 1);
    fw::App().Initialize();
    form_ = new fw::Form(nullptr);
    form_->SetBounds(0, 0, Width, Height);
    view_ = new TOrvView(form_);
    view_->SetBounds(0, 0, Width, Height);
    view_->SetParent(form_);
    if (Kind == Perspective) camera_ = new TOrvPerspectiveCamera(form_);
    else if (Kind == Orthographic) camera_ = new TOrvOrthographicCamera(form_);
    if (camera_) view_->SetCamera(camera_);
    form_->Show();
    view_->HandleNeeded();
}

SceneFixture::~SceneFixture() {
    if (form_) form_->Free();
}

bool SceneFixture::Render(const std::function<void(TOrvView*)>& Scene) {
    if (!Active()) return false;
    bool drawn = false;
    view_->OnRender = [&](TOrvView* v) {
        if (Scene) Scene(v);
        width_ = v->ClientWidth();
        height_ = v->ClientHeight();
        rgba_.assign(static_cast<size_t>(width_) * height_ * 4, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba_.data());
        drawn = true;
    };
    view_->RenderScene();
    view_->OnRender = nullptr;
    return drawn;
}

bool SceneFixture::Render(TOrvRender* Root) {
    return Render([Root](TOrvView* v) {
        if (Root) Root->Render(v);
    });
}

uint32_t SceneFixture::Pixel(int X, int Y) const {
    if (X < 0 || Y < 0 || X >= width_ || Y >= height_) return 0xFFFFFFFFu;
    const size_t row = static_cast<size_t>(height_ - 1 - Y);
    const uint8_t* p = &rgba_[(row * width_ + X) * 4];
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

int SceneFixture::CountPixels(uint32_t Color) const {
    int n = 0;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            if (Pixel(x, y) == Color) ++n;
    return n;
}

} // namespace orvtest
