// A frame buffer object of the current context: RGBA colour (8 bits a
// channel) and depth 24 / stencil 8, optionally multisampled, drawn into
// instead of the context's own surface while it is bound. The library's
// off-screen rendering (OrvRenderToBitmap) draws into one; it needs no window
// and no surface of the size of the image.
//
//     fw::gl::Framebuffer fb(640, 480, 4);   // a context must be current
//     if (!fb.Valid()) ...;                  // the driver cannot make it
//     fb.Bind();                             // draw the frame ...
//     std::vector<uint8_t> bgra;
//     fb.ReadPixels(bgra);                   // resolved, rows top-down
//
// The entry points (GL 3.0 / ARB_framebuffer_object) are looked up through
// EGL; they do not pass through the library's GL call list.
#pragma once
#include <cstdint>
#include <vector>

namespace fw::gl {

class Framebuffer {
public:
    // Needs a current context; everything is made in it and must be
    // destroyed with it (or a context of its list space) current. Samples 0
    // draws single-sample; more asks the driver for at least that many
    // (SampleCount tells what it gave). Not Valid when no context is current,
    // the driver has no frame buffer objects, the size is outside
    // 1..MaxSize() or Samples above MaxSamples().
    Framebuffer(int Width, int Height, int Samples);
    ~Framebuffer();
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    bool Valid() const { return valid_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Samples per pixel of the colour buffer (0 single-sample).
    int SampleCount() const { return samples_; }

    // Draws and reads here from now on (the viewport is left to the caller).
    void Bind();
    // Back to the context's own surface.
    static void Unbind();
    // The pixels as BGRA bytes, Width() x Height(), rows top-down (row 0
    // is the top of the frame), multisampled buffers resolved first. Leaves
    // this frame buffer bound. False when not Valid.
    bool ReadPixels(std::vector<uint8_t>& Bgra);

    // What the current context's driver offers: the largest sample count
    // of multisampled buffers (0 without them or without a context) and the
    // largest width or height (0 likewise).
    static int MaxSamples();
    static int MaxSize();

private:
    int width_ = 0, height_ = 0, samples_ = 0;
    bool valid_ = false;
    unsigned draw_ = 0, colour_ = 0, depth_ = 0;        // the buffer drawn into
    unsigned resolve_ = 0, resolveColour_ = 0;          // single-sample copy (multisampled only)
};

} // namespace fw::gl
