#include "OrvTex.h"

#include <GL/gl.h>
#include <GL/glu.h> // gluScaleImage, gluErrorString

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "OrvCustomView.h"
#include "OrvExchange.h"
#include "OrvObj.h"  // RegisterRenderClass
#include "platform/core/Exception.h"
#include "platform/gfx/Bitmap.h"
#include "scene/detail/FrameHooks.h"    // RegisterFrameHooks
#include "scene/detail/SharedContext.h" // WithSharedContext
#include "platform/gl/Wgl.h"

namespace gl = fw::gl;

// =============================================================================
// [SECTION] Module state
// =============================================================================

namespace {
// Constant-initialised, so it outlives every component freed at exit.
std::vector<TOrvTexture*> textureList;
int32_t maxTexture = 4;
bool texCheckedInFrame = false;

// Round(V * 255) for V in [0, 1]; out-of-range values are clamped, NaN is 0.
uint8_t AlphaByte(double V) {
    if (!(V >= 0)) V = 0;
    if (V > 1) V = 1;
    return static_cast<uint8_t>(std::nearbyint(V * 255.0));
}

const GLint kGLModes[] = {GL_MODULATE, GL_DECAL, GL_BLEND, GL_REPLACE};
} // namespace

const std::vector<TOrvTexture*>& TextureList() { return textureList; }
int32_t MaxTexture() { return maxTexture; }
bool TexCheckedInFrame() { return texCheckedInFrame; }

void RedrawTextures() { texCheckedInFrame = false; }

void InvalidateTextures() {
    for (TOrvTexture* t : textureList) t->Invalidate();
}

bool IsLastRenderedTex(const TOrvTexture* T) {
    const bool result = texCheckedInFrame && !textureList.empty() && textureList.back() == T;
    texCheckedInFrame = true;
    return result;
}

void SetLastRenderedTex(TOrvTexture* T) {
    auto it = std::find(textureList.begin(), textureList.end(), T);
    if (it == textureList.end()) return;
    textureList.erase(it);
    textureList.push_back(T);
}

uint32_t AddTexture(TOrvTexture* T) {
    if (!T) return 0;
    // Never listed twice.
    textureList.erase(std::remove(textureList.begin(), textureList.end(), T), textureList.end());
    while (!textureList.empty() && static_cast<int32_t>(textureList.size()) >= maxTexture)
        DeleteTexture(textureList.front());
    textureList.push_back(T);
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

void DeleteTexture(TOrvTexture* T) {
    if (!T) return;
    textureList.erase(std::remove(textureList.begin(), textureList.end(), T), textureList.end());
    if (T->FTexName != 0) {
        const GLuint name = T->FTexName;
        WithSharedContext([name] { glDeleteTextures(1, &name); });
    }
    T->FTexName = 0;
    T->FNeedsUpload = true;
}

void SetMaxTexture(int32_t N) {
    if (N <= 0) return;
    if (N >= maxTexture) {
        maxTexture = N;
        return;
    }
    while (static_cast<int32_t>(textureList.size()) > N) DeleteTexture(textureList.front());
    maxTexture = N;
}

// =============================================================================
// [SECTION] Published properties and registration
// =============================================================================

FW_DEFINE_CLASS(TOrvTexture, [](fw::ClassBuilder<TOrvTexture>& b) {
    using T = TOrvTexture;
    // Assign copies the bitmap only.
    b.Single("Alpha", &T::Alpha, &T::SetAlpha).Field(&T::FAlpha).Default(1.0).NoAssign().ZeroEntry().Doc();
    b.Enum("Mode", TOrvTexModeStr, 4, &T::Mode, &T::SetMode).Field(&T::FMode).Default(tmModulate).NoAssign().Doc();
    b.Object("BlendColor", &T::BlendColor);
    b.Reference<TOrvCustomView>("View", &T::View, &T::SetView);
    b.Object("Transformation", &T::Transformation);
    b.Event("OnBeforeRender", static_cast<TOrvRenderEvent T::*>(&T::OnBeforeRender));
    b.Event("OnAfterRender", static_cast<TOrvRenderEvent T::*>(&T::OnAfterRender));
})

// Start-up: the render-class registry (and through it the streaming
// registry), an empty resident list of at most four, and the views'
// per-frame resets.
FW_REGISTRATION(RegisterOrvTex) {
    RegisterRenderClass(TOrvTexture::StaticClass());
    textureList.clear();
    maxTexture = 4;
    texCheckedInFrame = false;
    RegisterFrameHooks(fhTextures, &RedrawTextures, &InvalidateTextures);
}

// =============================================================================
// [SECTION] TOrvTexture
// =============================================================================

TOrvTexture::TOrvTexture(fw::Component* AOwner)
    : TOrvRender(AOwner),
      FBitmap(std::make_unique<fw::gfx::Bitmap>()),
      FBlendColor(std::make_unique<TOrvColor>()) {
    fw::InitFields(*this, StaticClass());
    FBitmap->OnChange = [this](fw::gfx::Bitmap& Sender) { BitmapChange(Sender); };
}

TOrvTexture::~TOrvTexture() {
    DeleteTexture(this);
    FBitmap->OnChange = nullptr;
}

void TOrvTexture::Invalidate() {
    FNeedsUpload = true;
    FNeedsSetup = true;
}

void TOrvTexture::Changed() { Invalidate(); }

void TOrvTexture::SetBitmap(const fw::gfx::Bitmap* Value) {
    if (Value) FBitmap->Assign(*Value);
    else FBitmap->Assign(fw::gfx::Bitmap());
    Invalidate();
}

void TOrvTexture::BitmapChange(fw::gfx::Bitmap& /*Sender*/) {
    if (IsDesigning()) return;
    FPixelBuffer.clear();
    FPixelBuffer.shrink_to_fit();
    if (GetValid()) {
        /* Bottom-up 32-bit pixels, then RGBA byte order with the alpha */
        FPixelBuffer = FBitmap->DIBits32();
        SwapBits(FPixelBuffer.data(), FPixelBuffer.size());
        SetAlphaChannel(FPixelBuffer.data(), FPixelBuffer.size());
    }
    Changed();
}

bool TOrvTexture::IsValidSize(int64_t N) { return N > 0 && N <= (int64_t(1) << 31) && (N & (N - 1)) == 0; }

bool TOrvTexture::GetValid() const {
    return !FBitmap->Empty() && IsValidSize(FBitmap->Width()) && IsValidSize(FBitmap->Height());
}

void TOrvTexture::SwapBits(uint8_t* P, size_t Size) {
    if (!P) return;
    for (size_t i = 0; i + 4 <= Size; i += 4) {
        std::swap(P[i], P[i + 2]);
        P[i + 3] = 0;
    }
}

void TOrvTexture::SetAlphaChannel(uint8_t* P, size_t Size) {
    if (P) {
        const uint8_t a = AlphaByte(FAlpha);
        for (size_t i = 0; i + 4 <= Size; i += 4) P[i + 3] = a;
    }
    Invalidate();
}

void TOrvTexture::SetAlpha(float Value) {
    if (Value == FAlpha || !(Value >= 0.0f && Value <= 1.0f)) return;
    FAlpha = Value;
    if (GetValid() && !FPixelBuffer.empty() && !IsDesigning())
        SetAlphaChannel(FPixelBuffer.data(), FPixelBuffer.size());
    FNeedsSetup = true;
    Changed();
}

void TOrvTexture::SetAlphaBitmap(const fw::gfx::Bitmap* B) {
    if (!FPixelBuffer.empty() && B && !B->Empty()) {
        const int32_t w = FBitmap->Width(), h = FBitmap->Height();
        const double sx = double(B->Width()) / w, sy = double(B->Height()) / h;
        const size_t n = FPixelBuffer.size() / 4;
        for (size_t i = 0; i < n; ++i) {
            const int32_t d = static_cast<int32_t>(i / w); // row from the bottom
            const int32_t c = static_cast<int32_t>(i % w);
            const int32_t x = std::min(B->Width() - 1, static_cast<int32_t>(sx * c));
            const int32_t y = std::min(B->Height() - 1, static_cast<int32_t>(sy * (h - d - 1)));
            const uint32_t p = B->Pixel(x, y);
            FPixelBuffer[i * 4 + 3] = static_cast<uint8_t>(((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)) / 3);
        }
    }
    Invalidate();
}

bool TOrvTexture::SetMaskAlpha(double A, uint32_t Color, double B) {
    const bool had = !FPixelBuffer.empty();
    const uint8_t r = Color & 0xFF, g = (Color >> 8) & 0xFF, b = (Color >> 16) & 0xFF;
    const uint8_t keyed = AlphaByte(B), other = AlphaByte(A);
    for (size_t i = 0; i + 4 <= FPixelBuffer.size(); i += 4) {
        uint8_t* p = &FPixelBuffer[i];
        p[3] = (p[0] == r && p[1] == g && p[2] == b) ? keyed : other;
    }
    Invalidate();
    return had;
}

void TOrvTexture::SetMode(TOrvTexMode Value) {
    if (Value == FMode || Value < tmModulate || Value > tmReplace) return;
    FMode = Value;
    FNeedsSetup = true;
    Changed();
}

void TOrvTexture::SetBlendColor(TOrvColor* Value) {
    if (Value) FBlendColor->Assign(Value);
    FNeedsSetup = true;
}

void TOrvTexture::InitTexture() {
    if (FPixelBuffer.empty()) return;
    if (!FNeedsUpload && glIsTexture(FTexName)) return;
    /* OpenGL's default unpacking: tight rows of whole pixels from the start */
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, FBitmap->Width(), FBitmap->Height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 FPixelBuffer.data());
    glPopClientAttrib();
    FNeedsUpload = false;
}

void TOrvTexture::ScaleBitmap(TOrvCustomView* /*View*/) {
    // GLU reads the pixel-store modes of the current context.
    if (!gl::wglGetCurrentContext() || FBitmap->Empty()) return;
    FBitmap->SetPixelFormat(fw::gfx::pf24bit);
    const int32_t w = FBitmap->Width(), h = FBitmap->Height();
    const auto nearest = [](int32_t n) { return int32_t(1) << static_cast<int>(std::nearbyint(std::log2(double(n)))); };
    // Rows padded to four bytes, as the bitmap lays out its own.
    fw::gfx::Bitmap scaled(nearest(w), nearest(h), fw::gfx::pf24bit);

    /* Rows of four-byte alignment on both sides, nothing skipped */
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    for (GLenum align : {GL_PACK_ALIGNMENT, GL_UNPACK_ALIGNMENT}) glPixelStorei(align, 4);
    for (GLenum zero : {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_UNPACK_ROW_LENGTH,
                        GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS})
        glPixelStorei(zero, 0);
    for (GLenum off : {GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST, GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST})
        glPixelStorei(off, GL_FALSE);
    const GLint error = gluScaleImage(GL_RGB, w, h, GL_UNSIGNED_BYTE, FBitmap->Bits(), scaled.Width(),
                                      scaled.Height(), GL_UNSIGNED_BYTE, scaled.Bits());
    glPopClientAttrib();
    if (error != 0) {
        const GLubyte* text = gluErrorString(static_cast<GLenum>(error));
        throw fw::Exception(std::string("gluScaleImage error ") + (text ? reinterpret_cast<const char*>(text) : ""));
    }
    // The scaled image replaces the bitmap; its change event rebuilds the pixels.
    FBitmap->Assign(scaled);
}

void TOrvTexture::Assign(fw::Persistent* Source) {
    if (auto* src = dynamic_cast<TOrvTexture*>(Source)) FBitmap->Assign(*src->FBitmap);
    TOrvRender::Assign(Source);
}

void TOrvTexture::DefineProperties(fw::Filer& Filer) {
    TOrvRender::DefineProperties(Filer);
    Filer.DefineProperty(
        "Bitmap",
        [this](fw::ValueReader& r) {
            const std::string image = r.ReadString();
            FBitmap->LoadFromMemory(image.data(), image.size(), Name() + ".Bitmap");
            Invalidate();
        },
        [this](fw::ValueWriter& w) { w.WriteString(FBitmap->SaveToMemory()); }, !FBitmap->Empty());
}

// The bitmap goes into a file beside the document (inside the document's
// folder, whatever the current directory); every texture draws a name, so the
// counter advances for empty textures too.
void TOrvTexture::WriteValues(TOrvExchange& Exchange) {
    TOrvRender::WriteValues(Exchange);
    FBlendColor->WriteComp(Exchange, "BlendColor");
    const std::string name = Exchange.GetAFilename("bmp");
    if (FBitmap->Empty()) return;
    const std::string path = Exchange.DocumentFile(name);
    if (path.empty())
        throw fw::Exception("TOrvTexture.WriteValues: expected a bitmap file name beside the document, found \"" +
                            name + "\"");
    Exchange.SaveDocumentFile(path, FBitmap->SaveToMemory(), "TOrvTexture.WriteValues");
    Exchange.addtag("Bitmap", TOrvVariant(name), TOrvVariant(""));
}

// A bitmap file that is missing, or named outside the document's folder,
// leaves the bitmap unchanged. One that does not read leaves the texture
// without a bitmap and the load goes on; the exchange keeps a warning.
void TOrvTexture::ReadValues(TOrvExchange& Exchange) {
    TOrvRender::ReadValues(Exchange);
    const std::string name = Exchange.getvalue("Bitmap", TOrvVariant("")).AsString();
    const std::string path = Exchange.DocumentFile(name);
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return;
    try {
        FBitmap->LoadFromFile(path);
    } catch (const fw::Exception& e) {
        SetBitmap(nullptr);
        Exchange.AddWarning("TOrvTexture.ReadValues: " + Exchange.ReadPlace() + ", key \"Bitmap\": expected a bitmap file, found " +
                            e.what() + "; the texture has no bitmap");
    }
}

fw::Persistent* TOrvTexture::ReadComp(TOrvExchange& Exchange, TXMLTag* Tag) {
    if (Tag->Name == "BlendColor") {
        FBlendColor->ReadValues(Exchange);
        return FBlendColor.get();
    }
    return TOrvRender::ReadComp(Exchange, Tag);
}

void TOrvTexture::DoRender(TOrvCustomView* View) {
    TOrvRender::DoRender(View);
    if (!Cached() && !FNeedsSetup && IsLastRenderedTex(this)) return;
    if (FBitmap->Empty() || FBitmap->Width() <= 0 || FBitmap->Height() <= 0) return;
    if (!IsValidSize(FBitmap->Width()) || !IsValidSize(FBitmap->Height())) ScaleBitmap(View);
    if (FTexName == 0) FTexName = AddTexture(this);
    SetLastRenderedTex(this);

    /* Bind, upload when changed */
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, FTexName);
    InitTexture();

    /* Environment, filters, wrapping */
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, kGLModes[FMode]);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, FBlendColor->GetParams().data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);

    /* Texture matrix from the texture's own transformation */
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    Transformation()->Execute();
    glMatrixMode(GL_MODELVIEW);

    FNeedsSetup = false;
}

void TOrvTexture::DoDisable(TOrvCustomView* /*View*/) { glDisable(GL_TEXTURE_2D); }
