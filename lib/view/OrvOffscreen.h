// OrvOffscreen: rendering a scene into a bitmap without a form, a window or
// a view.
//
//     TOrvRenderOptions o;
//     o.Width = 1024;
//     o.Height = 768;
//     o.Samples = 4;            // antialiased
//     o.Transparent = true;     // alpha 0 where nothing was drawn
//     fw::gfx::Bitmap image;
//     OrvRenderToBitmap(root, camera, {light}, o, image);
//     image.SaveToPNG("scene.png");
//
// One frame, as a TOrvView draws it: the camera set up for Width x Height
// (viewport, projection through Camera.Adjust, the camera's transformation
// on the model-view matrix, Camera.Matrix captured); the per-frame resets of
// the render-state records; clear colour, depth test GL_LESS, all write
// masks, colour and depth cleared, all attributes pushed; then each light
// and Root rendered, glFlush, attributes popped. The view's coordinate axes
// and canvas are not part of it. A scene renders here exactly as in a view
// of that size with that camera and background (the same pixels, without
// antialiasing).
//
// The frame is drawn into a frame buffer object (platform/gl/Framebuffer.h)
// of the off-screen context: one OpenGL context of the process, made on the
// first call on the display of the first connected view (so it joins that
// view's display-list space) or, without one, on Mesa's surfaceless display.
// It lives until OrvReleaseOffscreen. Components render through a view
// object of the module's own (a TOrvCustomView without a window), so a
// component cached while rendered here first compiles its display list in
// that space and replays it in later calls; components bound to a view
// replay that view's list when the spaces are shared, and draw directly
// otherwise, as in any second view.
//
// Relation to TOrvView::GetImage: GetImage renders a view's own frame (its
// OnRender, camera, background and axes) at a bitmap's size through a
// second context made and deleted for each call; OrvRenderToBitmap needs no
// view at all, keeps its context, and adds antialiasing and an alpha channel.
//
// Threads: one thread at a time. Calls are serialised by a lock of the
// module, but the scene, the camera and the lights must not be used by
// another thread during a call (nothing in the library locks them), and the
// off-screen context is current on the calling thread only for the call.
#pragma once
#include <cstdint>
#include <vector>

class TOrvCamera;
class TOrvRender;
namespace fw::gfx { class Bitmap; }

struct TOrvRenderOptions {
    // Image size in pixels, each 1..16384 (and at most the driver's largest
    // frame buffer).
    int32_t Width = 0, Height = 0;
    // Antialiasing: 0 (none), 2, 4 or 8 samples a pixel. The driver's
    // multisampled frame buffers serve a count they offer (Mesa's llvmpipe:
    // 4, which also serves 2); a count above its largest renders a buffer of
    // twice the width and height with that largest count and averages each
    // 2 x 2 block (8 on llvmpipe: 4 samples in each of 4 pixels).
    int32_t Samples = 0;
    // A 32-bit image whose alpha is 0 where nothing was drawn (and the
    // coverage along antialiased edges: colours are not premultiplied);
    // fully transparent pixels carry BackgroundColor. Otherwise a 24-bit
    // image on BackgroundColor.
    bool Transparent = false;
    // Colour value (red in the low byte), as TOrvView's BackgroundColor.
    uint32_t BackgroundColor = 0;
};

// Renders Root (with Camera and the Lights) into Image, which takes the size
// and format of Options (24-bit, or 32-bit when Transparent).
//
// Lights are rendered before Root, each in the coordinates Root is rendered
// in (the camera's transformation on the model-view matrix); like any light
// they switch on their own GL light but not lighting itself (render
// attributes with Lighting do). Null entries are skipped; Lights may be
// empty. Components are rendered through the module's view, which answers
// the camera's Matrix (for ProjectVector) and runs no picking pass.
//
// State after the call: the context that was current before it is current
// again (none when none was); the off-screen context keeps the display
// lists made in it. Every GL attribute the scene sets is popped with the
// frame, as in a view.
//
// Raises fw::Exception naming the call and the value on a null Root or
// Camera, a size outside 1..16384, a sample count other than 0, 2, 4 and 8,
// an image too large for the driver, and when no OpenGL context or frame
// buffer can be made (no EGL, no Mesa); exceptions of the scene's own
// components pass through after the frame's state is undone. Image is left
// as it was on every error.
void OrvRenderToBitmap(TOrvRender* Root, TOrvCamera* Camera, const std::vector<TOrvRender*>& Lights,
                       const TOrvRenderOptions& Options, fw::gfx::Bitmap& Image);

// Deletes the off-screen context and the module's view (components cached
// through it delete their lists first). The next OrvRenderToBitmap makes a
// new one. Nothing when there is none.
void OrvReleaseOffscreen();
