// A headless view with a camera, for tests that render a scene and look at
// its pixels.
//
//     orvtest::SceneFixture scene(80, 60);           // perspective camera
//     ASSERT_TRUE(scene.Active());
//     scene.Render(&node);                           // one frame: node from OnRender
//     EXPECT_EQ(scene.Pixel(40, 30), 0x0000FF);      // red, (0, 0) top left
//
// The view lies on a shown form of the headless backend (ORVANE_HEADLESS is
// set to 1 before the application chooses its backend). Render runs the
// view's whole frame (RenderScene) and reads the colour buffer back at the
// end of OnRender, before the frame is swapped.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "OrvCam.h"
#include "OrvView.h"
#include "platform/ui/Forms.h"

namespace orvtest {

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
    TOrvView* View() const { return view_; }
    TOrvCamera* Camera() const { return camera_; }
    // The view connected its context.
    bool Active() const { return view_ && view_->Active(); }

    // One frame whose OnRender calls Scene (or renders Root); the pixels are
    // read back at the end of OnRender. False when no frame was drawn.
    bool Render(const std::function<void(TOrvView*)>& Scene);
    bool Render(TOrvRender* Root);

    // Pixels of the last frame read back: colour value (red in the low byte)
    // at (X, Y) with (0, 0) the top left; 0xFFFFFFFF outside.
    uint32_t Pixel(int X, int Y) const;
    int PixelWidth() const { return width_; }
    int PixelHeight() const { return height_; }
    // Pixels of the last frame equal to Color.
    int CountPixels(uint32_t Color) const;

private:
    fw::Form* form_ = nullptr;
    TOrvView* view_ = nullptr;
    TOrvCamera* camera_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> rgba_; // bottom row first, as glReadPixels gives them
};

// Colour value of a bitmap pixel helper: same convention as Pixel.
} // namespace orvtest
