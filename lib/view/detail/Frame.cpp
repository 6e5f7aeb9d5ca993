#include "detail/Frame.h"

namespace orv_detail {

void ApplyWriteMasks(const WriteMasks& Masks) {
    glColorMask(Masks.Red, Masks.Green, Masks.Blue, Masks.Alpha);
    glDepthMask(Masks.Depth);
}

void BeginFrame(const FrameStart& Start) {
    glClearColor(float(Start.Color & 0xFF) / 255.0f, float((Start.Color >> 8) & 0xFF) / 255.0f,
                 float((Start.Color >> 16) & 0xFF) / 255.0f, Start.Alpha);
    glDepthFunc(Start.DepthFunc);
    ApplyWriteMasks(Start.Masks);
    glClear(Start.Clear);

    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_DEPTH_TEST);
    glPushAttrib(0xFFFFF);
}

void EndFrame() {
    glFlush();
    glPopAttrib();
}

} // namespace orv_detail
