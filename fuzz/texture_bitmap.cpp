// Textures from bitmaps: a BMP image (and a second one for the alpha bitmap)
// becomes a texture's bitmap; the alpha operations run on its pixels, and in
// an off-screen OpenGL context the texture scales its bitmap to powers of two
// and uploads it.
//
// Input: 8 control bytes, then the first image; a second image follows when
// control bytes 6-7 (little endian) give a length shorter than the rest.
//   0 alpha (byte / 250; above 250 an invalid value)   1 texture mode (raw)
//   2-4 colour key   5 keyed alpha (byte / 255)
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "OrvTex.h"
#include "platform/core/Exception.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gl/Wgl.h"

namespace {

fw::gl::OffscreenContext& Context() {
    static fw::gl::OffscreenContext* context = new fw::gl::OffscreenContext(16, 16);
    return *context;
}

void CheckPixels(const TOrvTexture& t, const char* when) {
    const fw::gfx::Bitmap& b = *t.Bitmap();
    const size_t expected = t.GetValid() ? size_t(b.Width()) * size_t(b.Height()) * 4 : 0;
    if (t.PixelBuffer().size() != expected)
        fuzz::Finding(std::string("pixel buffer of the wrong size ") + when);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    const uint8_t* ctl = data;
    data += 8;
    size -= 8;
    size_t first = size;
    const size_t split = size_t(ctl[6]) | (size_t(ctl[7]) << 8);
    if (split < size) first = split;

    TOrvTexture* t = new TOrvTexture(nullptr);
    try {
        try {
            t->Bitmap()->LoadFromMemory(data, first, "fuzz");
        } catch (const fw::Exception&) {
            t->Free();
            return 0;
        }
        CheckPixels(*t, "after loading");
        const float alpha = ctl[0] > 250 ? (ctl[0] & 1 ? -1.0f : 2.0f) : ctl[0] / 250.0f;
        t->SetAlpha(alpha);
        t->SetMode(static_cast<TOrvTexMode>(ctl[1] & 7));
        if (t->Mode() < tmModulate || t->Mode() > tmReplace) fuzz::Finding("texture mode outside its type");
        if (first < size) {
            fw::gfx::Bitmap alphaBitmap;
            try {
                alphaBitmap.LoadFromMemory(data + first, size - first, "fuzz alpha");
                t->SetAlphaBitmap(&alphaBitmap);
            } catch (const fw::Exception&) {
            }
        }
        t->SetMaskAlpha(ctl[5] / 255.0, uint32_t(ctl[2]) | uint32_t(ctl[3]) << 8 | uint32_t(ctl[4]) << 16,
                        ctl[5] / 128.0 - 0.5);
        CheckPixels(*t, "after the alpha operations");
        if (Context().MakeCurrent()) {
            t->DoRender(nullptr);
            if (!t->GetValid()) fuzz::Finding("a rendered texture without power-of-two sizes");
            CheckPixels(*t, "after rendering");
        }
    } catch (const fw::Exception&) {
    }
    t->Free();
    return 0;
}
