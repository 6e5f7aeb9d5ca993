// The GL set-up every frame of a scene runs, for the view's frames and the
// off-screen call: the clear, the write masks, the attribute state pushed for
// the scene and popped when it ends.
#pragma once
#include <GL/gl.h>

#include <cstdint>

#include "detail/ScopeExit.h"

namespace orv_detail {

// What a frame may write: the colour channels and the depth.
struct WriteMasks {
    GLboolean Red = GL_TRUE, Green = GL_TRUE, Blue = GL_TRUE, Alpha = GL_TRUE;
    GLboolean Depth = GL_TRUE;
};
// glColorMask and glDepthMask.
void ApplyWriteMasks(const WriteMasks& Masks);

// How a frame starts.
struct FrameStart {
    // The clear colour: red, green and blue in the three low bytes (each
    // over 255), and the alpha as it stands.
    uint32_t Color = 0;
    float Alpha = 1.0f;
    // GL_LESS with the depth test, GL_ALWAYS without.
    GLenum DepthFunc = GL_LESS;
    WriteMasks Masks;
    // The buffers cleared (also none).
    GLbitfield Clear = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
};

// Clear colour, depth function, write masks, glClear; model-view mode, the
// depth test on, every attribute group pushed.
void BeginFrame(const FrameStart& Start);
// glFlush and the attributes popped.
void EndFrame();

// BeginFrame, Draw, EndFrame: the attribute state of the scene ends with the
// frame, also when Draw raises.
template <class F>
void RunFrame(const FrameStart& Start, F&& Draw) {
    BeginFrame(Start);
    ScopeExit end([] { EndFrame(); });
    Draw();
}

} // namespace orv_detail
