// Textures: a platform bitmap turned into an OpenGL 2D texture and made
// current whenever the component is rendered.
//
// A TOrvTexture keeps an RGBA copy of its bitmap (PixelBuffer) with a uniform
// alpha, or an alpha taken from a second bitmap or a colour key. Bitmaps whose
// sizes are not powers of two are scaled to the nearest ones (on a log scale)
// at their first rendering, and the scaled image replaces the bitmap. The
// image is uploaded only when it changed; environment mode, blend colour,
// filters (nearest), wrapping (repeat) and the texture matrix (the texture's
// own transformation) are sent at each rendering that is not skipped.
//
// Residency: at most MaxTexture() textures (4 at start) hold an OpenGL name;
// rendering a further one evicts the least recently rendered, which gets a
// new name and uploads again when next rendered. Within a frame a texture
// rendered again right after itself (not the first texture check of the
// frame, no pending setup, not cached) is skipped entirely. The view calls
// RedrawTextures at the start of every window frame and InvalidateTextures
// before a bitmap frame (registered as its frame hooks at start-up).
//
// Texturing state is not restored: GL_TEXTURE_2D stays enabled with the
// texture bound and the texture matrix set until a DoDisable or the end of
// the frame. A texture never reports a change to its holder: Changed only
// marks it for upload and setup.
//
// Texture names are deleted in a current context: the one current at the
// time, or else the first connected view's (all views share one name space);
// with neither the name is forgotten, as it went with its context.
//
// Form description:
//     object OrvTexture1 : TOrvTexture {
//       Alpha = 1                 # always present
//       Mode = tmModulate         # always present
//       BlendColor { Color = 0  Alpha = 1 }
//       Transformation { ... }
//       Bitmap = "BM..."          # the bitmap as a BMP image, when not empty
//     }
// Scene document (TORVTEXTURE): the render values, "Alpha" (1.0), "Mode" by
// name, the element "BlendColor", then "Bitmap", the name of a bitmap file
// stored beside the document.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "OrvClass.h"
#include "OrvComp.h"

namespace fw::gfx { class Bitmap; }

// The texture environment mode: GL_MODULATE, GL_DECAL, GL_BLEND, GL_REPLACE.
enum TOrvTexMode : int { tmModulate, tmDecal, tmBlend, tmReplace };
inline constexpr const char* TOrvTexModeStr[] = {"tmModulate", "tmDecal", "tmBlend", "tmReplace"};

// Published: Alpha (1.0, always stored), Mode (tmModulate, always stored),
// BlendColor (black, alpha 1), View, Transformation, OnBeforeRender,
// OnAfterRender, with Enabled and Node; the bitmap as the defined entry
// "Bitmap". Cached is not published (false unless set in code).
class TOrvTexture : public TOrvRender {
    FW_CLASS(TOrvTexture, TOrvRender)

    // An empty bitmap, Alpha 1, tmModulate, a black blend colour; no pixels,
    // no name; marked for upload and setup.
    explicit TOrvTexture(fw::Component* AOwner);
    // Gives up the name (DeleteTexture) and leaves the resident list.
    ~TOrvTexture() override;

    // The owned bitmap; its changes rebuild the pixels (BitmapChange).
    fw::gfx::Bitmap* Bitmap() const { return FBitmap.get(); }
    // Assigns Value into the owned bitmap (null empties it), then Invalidate.
    void SetBitmap(const fw::gfx::Bitmap* Value);
    // The bitmap's change event: the pixels are rebuilt from a valid bitmap
    // (bottom-up RGBA with the uniform alpha) or dropped, then Changed.
    void BitmapChange(fw::gfx::Bitmap& Sender);

    // N is a positive power of two (1, 2, 4, ..., 2^31).
    static bool IsValidSize(int64_t N);
    // The bitmap is not empty and both sizes are powers of two.
    bool GetValid() const;

    float Alpha() const { return FAlpha; }
    // Ignored when equal or outside [0, 1] (also NaN). Otherwise the alpha of
    // every pixel becomes Round(Value * 255); marks upload and setup.
    void SetAlpha(float Value);
    TOrvTexMode Mode() const { return FMode; }
    // On a change: stored, setup and upload marked. Values outside the
    // enumeration are ignored.
    void SetMode(TOrvTexMode Value);
    TOrvColor* BlendColor() const { return FBlendColor.get(); }
    // Assigns Value into the owned colour (null is ignored); marks setup
    // only (no upload).
    void SetBlendColor(TOrvColor* Value);

    // For each of the Size div 4 pixels at P: swaps the first and third byte
    // and clears the fourth.
    static void SwapBits(uint8_t* P, size_t Size);
    // Sets the fourth byte of each of the Size div 4 pixels at P to
    // Round(Alpha * 255), then Invalidate.
    void SetAlphaChannel(uint8_t* P, size_t Size);
    // Each pixel's alpha := the grey level (red + green + blue) div 3 of B
    // sampled by nearest neighbour (truncating) at the same relative place.
    // Then Invalidate. Without pixels, or with B null or empty, only
    // Invalidate.
    void SetAlphaBitmap(const fw::gfx::Bitmap* B);
    // Pixels whose red, green and blue equal Color's get alpha Round(B * 255),
    // all others Round(A * 255); A and B are clamped to [0, 1] (NaN counts as
    // 0). Then Invalidate. False, changing nothing else, without pixels.
    // A later rebuild of the pixels (a new bitmap, scaling) brings back the
    // uniform alpha.
    bool SetMaskAlpha(double A, uint32_t Color, double B);

    // NeedsUpload and NeedsSetup := true.
    void Invalidate();
    // Only Invalidate: the holder's OnChange is not called.
    void Changed() override;

    // With pixels: uploads them into the bound texture (glTexImage2D, level
    // 0, 4 components, GL_RGBA bytes) unless nothing changed and the name is
    // still a texture. Unpacked with OpenGL's default pixel-store modes
    // whatever the current ones.
    void InitTexture();
    // Resizes the bitmap (made 24-bit) to the nearest powers of two with
    // gluScaleImage, which rebuilds the pixels. Needs a current context (does
    // nothing without). On a GLU error the bitmap keeps its image and
    // fw::Exception "gluScaleImage error " + gluErrorString is raised; one
    // whose scaled image would not fit (more than 2^28 pixels) raises the
    // bitmap's exception before scaling. View is not used.
    void ScaleBitmap(TOrvCustomView* View);

    // The RGBA copy of the bitmap, rows bottom-up; empty while the bitmap is
    // not valid.
    const std::vector<uint8_t>& PixelBuffer() const { return FPixelBuffer; }
    // The OpenGL name; 0 while not resident.
    uint32_t TexName() const { return FTexName; }
    bool NeedsUpload() const { return FNeedsUpload; }
    bool NeedsSetup() const { return FNeedsSetup; }

    // From a TOrvTexture: its bitmap (which rebuilds the pixels); Alpha,
    // Mode and BlendColor are not copied. Then the render assignment.
    void Assign(fw::Persistent* Source) override;
    // Entries "Alpha" when it is 0, and "Bitmap" (the BMP image) when the
    // bitmap is not empty.
    void DefineProperties(fw::Filer& Filer) override;

    void WriteValues(TOrvExchange& Exchange) override;
    void ReadValues(TOrvExchange& Exchange) override;
    fw::Persistent* ReadComp(TOrvExchange& Exchange, TXMLTag* Tag) override;

    // Skipped when not cached, no setup is pending and this is the texture
    // bound last in the frame (IsLastRenderedTex). Nothing either for an
    // empty bitmap. Otherwise: ScaleBitmap for sizes that are not powers of
    // two; a name from AddTexture when it has none; SetLastRenderedTex;
    // glEnable(GL_TEXTURE_2D), glBindTexture, InitTexture; glTexEnvi mode;
    // glTexEnvfv blend colour; glTexParameteri min and mag filter GL_NEAREST,
    // wrap S and T GL_REPEAT; texture matrix := identity * Transformation;
    // back to GL_MODELVIEW.
    void DoRender(TOrvCustomView* View) override;
    // glDisable(GL_TEXTURE_2D).
    void DoDisable(TOrvCustomView* View) override;

private:
    friend uint32_t AddTexture(TOrvTexture* T);
    friend void DeleteTexture(TOrvTexture* T);

    std::unique_ptr<fw::gfx::Bitmap> FBitmap;
    float FAlpha{};
    TOrvTexMode FMode{};
    std::unique_ptr<TOrvColor> FBlendColor;
    std::vector<uint8_t> FPixelBuffer;
    uint32_t FTexName = 0;
    bool FNeedsUpload = true;
    bool FNeedsSetup = true;
};

// =============================================================================
// [SECTION] Resident textures
// =============================================================================
// Process-wide, the window thread only.

// The resident textures (those holding a name), least recently rendered first.
const std::vector<TOrvTexture*>& TextureList();
// The most textures that hold a name at a time (4 at start).
int32_t MaxTexture();
// Whether the first texture check of this frame has happened.
bool TexCheckedInFrame();

// Start of a window frame: the next IsLastRenderedTex answers false.
void RedrawTextures();
// Before a bitmap frame: Invalidate on every resident texture.
void InvalidateTextures();
// True when a check already happened in this frame and T is the most
// recently rendered resident texture. Either way the frame counts as checked.
bool IsLastRenderedTex(const TOrvTexture* T);
// Moves T to the end of the list when it is resident.
void SetLastRenderedTex(TOrvTexture* T);
// Makes T resident: evicts the least recently rendered texture when the list
// is full, appends T and answers a new name from glGenTextures. 0 for null.
uint32_t AddTexture(TOrvTexture* T);
// Takes T out of the list and deletes its name; T's name becomes 0 and T is
// marked for upload. Null: nothing.
void DeleteTexture(TOrvTexture* T);
// N >= MaxTexture: raises the limit. 0 < N < MaxTexture: evicts from the
// front until at most N are resident, and lowers the limit. N <= 0: nothing.
void SetMaxTexture(int32_t N);
