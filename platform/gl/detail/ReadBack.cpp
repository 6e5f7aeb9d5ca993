#include "platform/gl/detail/ReadBack.h"

#include <GL/gl.h>

namespace fw::gl::detail {

void ReadBgraRows(int X, int Y, int Width, int Height, uint8_t* Out) {
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
    glReadPixels(X, Y, Width, Height, GL_BGRA, GL_UNSIGNED_BYTE, Out);
    glPopClientAttrib();
}

} // namespace fw::gl::detail
