// Reading pixels of the current context's read buffer into memory (private).
#pragma once
#include <cstdint>

namespace fw::gl::detail {

// Width x Height pixels from (X, Y) of the read buffer into Out as BGRA
// bytes, rows bottom-up as OpenGL counts them and packed tight (4 x Width
// bytes a row). The pack state of the pixel store is set for the read and
// left as it was.
void ReadBgraRows(int X, int Y, int Width, int Height, uint8_t* Out);

} // namespace fw::gl::detail
