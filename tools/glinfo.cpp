// glinfo: checks that OpenGL works here. Makes an off-screen context, clears
// a frame to a colour, reads a pixel back and prints what rendered it.
// Exit status 0 when the pixel came back as cleared, 1 otherwise.
#include <GL/gl.h>

#include <cstdio>

#include "platform/gl/Wgl.h"

int main() {
    fw::gl::OffscreenContext context(32, 32);
    if (!context.Valid()) {
        std::fprintf(stderr,
                     "glinfo: no OpenGL context is available: EGL could not give a surfaceless context "
                     "with a pbuffer (is Mesa's EGL installed? packages libegl-mesa0 and libgl1-mesa-dri)\n");
        return 1;
    }

    // Clear to orange (255, 128, 0) and read the middle pixel back
    glClearColor(1.0f, 128.0f / 255.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    unsigned char rgba[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(16, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);

    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::printf("platform: %s\n", fw::gl::PlatformName());
    std::printf("GL_VERSION: %s\n", version ? version : "(none)");
    std::printf("GL_RENDERER: %s\n", renderer ? renderer : "(none)");
    std::printf("pixel (16, 16) after clearing to (255, 128, 0): (%d, %d, %d, %d)\n", rgba[0], rgba[1], rgba[2],
                rgba[3]);
    if (rgba[0] != 255 || rgba[1] != 128 || rgba[2] != 0) {
        std::fprintf(stderr, "glinfo: the frame did not hold the colour it was cleared to\n");
        return 1;
    }
    return 0;
}
