// The headless scene of the tests and benchmarks: a view with a camera on a
// shown form of the headless backend (ORVANE_HEADLESS is set to 1 before the
// application chooses its backend), one frame at a time, its pixels read back.
//
//     orvtest::SceneFixture scene(80, 60);           // perspective camera
//     ASSERT_TRUE(scene.Active());
//     scene.Render(&node);                           // one frame: node from OnRender
//     EXPECT_EQ(scene.Pixel(40, 30), 0x0000FF);      // red, (0, 0) top left
//
// or with a scene kept between frames:
//
//     scene.OnScene = [&](TOrvView* v) { quad->Render(v); };
//     scene.Frame();                                 // one window frame
//     auto px = scene.Snapshot();                    // one frame, pixels read back
//     scene.RecordFrame([&](TOrvView* v) { light->Render(v); });
//     orvtest::GLRecorder::Texts();                  // what the light issued
//     scene.Pass(dmSelection);                       // one frame run as that pass
//
// Every frame is the view's whole frame (RenderScene); pixels are read back
// at the end of OnRender, before the frame is swapped.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "OrvCam.h"
#include "OrvView.h"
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
    int CountLit(int Threshold = 32) const;
};

class SceneFixture {
public:
    enum CameraKind { Perspective, Orthographic, NoCamera };

    // A form with a view of Width x Height client pixels and a camera of the
    // given kind (owned by the form; the view's Camera).
    explicit SceneFixture(int Width = 64, int Height = 64, CameraKind Kind = Perspective);
    ~SceneFixture();
    SceneFixture(const SceneFixture&) = delete;
    SceneFixture& operator=(const SceneFixture&) = delete;

    fw::Form* Form() const { return form_; }
    fw::Component* Owner() const { return form_; }
    TPassView* View() const { return view_; }
    TOrvCamera* Camera() const { return camera_; }
    // The view connected its context.
    bool Active() const { return view_ && view_->Active(); }

    // One frame whose OnRender calls Scene (or renders Root); the pixels are
    // read back at the end of OnRender. False when no frame was drawn.
    bool Render(const std::function<void(TOrvView*)>& Scene);
    bool Render(TOrvRender* Root);

    // What every frame's OnRender draws, outside Render.
    std::function<void(TOrvView*)> OnScene;
    // One window frame (the per-frame resets, then OnScene).
    void Frame();
    // One frame run as a pass of kind Mode (dmWindow afterwards).
    void Pass(TOrvDrawMode Mode);
    // One window frame in which only the GL calls Draw makes are recorded
    // (read them with orvtest::GLRecorder afterwards). Inline: the benchmarks
    // link this fixture without the recorder.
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
    Pixels Snapshot();

    // Pixels of the last frame read back: colour value (red in the low byte)
    // at (X, Y) with (0, 0) the top left; 0xFFFFFFFF outside.
    uint32_t Pixel(int X, int Y) const;
    int PixelWidth() const { return pixels_.width; }
    int PixelHeight() const { return pixels_.height; }
    // Pixels of the last frame equal to Color.
    int CountPixels(uint32_t Color) const;

private:
    void Draw(TOrvView* v);
    void Read(TOrvView* v, bool Finish);

    fw::Form* form_ = nullptr;
    TPassView* view_ = nullptr;
    TOrvCamera* camera_ = nullptr;
    bool capture_ = false;
    Pixels pixels_; // of the last frame read back
};

} // namespace orvtest
