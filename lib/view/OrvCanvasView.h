// OrvCanvasView: the canvas layer, a 2D drawing surface over (or under) the
// scene of a view: lines, polygons, rectangles, ellipses and pie slices, text,
// focus rectangles and texture images, drawn with OpenGL in window pixels
// (Y downwards, rectangles as left, top, right, bottom).
//
// Index
//   [SECTION] Canvas view    TOrvCanvasView, between TOrvCustomView and TOrvView
//   [SECTION] Pen, brush     TOrvPen, TOrvBrush, TPointDouble
//   [SECTION] Font           TOrvFont and its glyph lists
//   [SECTION] Canvas         TOrvCanvas
//
// The canvas draws through the view's rendering context, so it must be used
// while that context is current: in practice from the view's OnRender.
//
//     view->OnRender = [&](TOrvView* v) {
//         root->Render(v);
//         TOrvCanvas* c = v->Canvas();
//         c->Font()->SetSize(14);
//         c->TextOut(10, 24, "Hello");
//         c->Brush()->SetColor(0x0000FF);
//         c->FrameRect({5, 5, 120, 30});
//     };
//
// Every drawing operation runs SetAttribs (both matrix stacks pushed and
// loaded with the identity, all attribute groups pushed, depth test,
// texturing, clip planes, culling, polygon smoothing, dithering and lighting
// off, filled polygons, flat shading), its attribute steps, the drawing and
// ResetAttribs (attributes popped, the depth test switched on, both matrices
// popped). So after any operation the depth test is on and both matrix stacks
// and the attribute stack are where they were; the current colour, raster
// position and list base of the font remain.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "OrvClass.h"
#include "OrvCustomView.h"
#include "OrvMath.h"
#include "platform/gl/Wgl.h"
#include "platform/ui/Control.h"

class TOrvCanvas;

// =============================================================================
// [SECTION] Canvas view
// =============================================================================

// The view level that owns the canvas. It declares the four operations the
// canvas and the scene components need of a view (in this slot order) and
// implements GDITo3D; TOrvView implements the other three. GetNextID comes
// from TOrvCustomView, where the scene components reach it, and is abstract
// again here.
class TOrvCanvasView : public TOrvCustomView {
    FW_CLASS(TOrvCanvasView, TOrvCustomView)

    // Creates the canvas with this view as its view.
    explicit TOrvCanvasView(fw::Component* AOwner);
    // Frees the canvas. Its font's glyph lists are deleted in the shared list
    // space (another view's context when this view's has gone with it).
    ~TOrvCanvasView() override;

    // The owned canvas; never null while the view lives.
    TOrvCanvas* Canvas() const { return FCanvas.get(); }

    // Scene point to window coordinates (y downwards).
    virtual TOrvMathVector WinFrom3D(const TOrvMathVector& V) = 0;
    // The view's device context (null while it is not connected).
    virtual fw::gl::HDC GetHDC() const = 0;
    // Window pixel to the normalised device coordinates of OpenGL:
    // (X * 2 / Width - 1, 1 - Y * 2 / Height, Z), Width and Height the
    // control's size. (0, 0) gives (-1, 1, Z), (Width, Height) (1, -1, Z).
    virtual TOrvMathVector GDITo3D(double X, double Y, double Z);
    // Hands out the next picking id for Obj (num: its part, -1 for a whole).
    int32_t GetNextID(fw::Persistent* Obj, int32_t num) override = 0;

private:
    std::unique_ptr<TOrvCanvas> FCanvas;
};

// =============================================================================
// [SECTION] Pen, brush
// =============================================================================

// A point in window pixels.
struct TPointDouble {
    double X = 0;
    double Y = 0;
};

// Lines and outlines. No published properties and no change notification:
// the setters store (Alpha only values in [0, 1], Stipple only values of the
// enumeration, Width only finite values). Defaults: white, alpha 1, lsSolid,
// width 1, shift 0, factor 0.
class TOrvPen : public TOrvProperty {
    FW_CLASS(TOrvPen, TOrvProperty)

    TOrvPen();

    uint32_t Color() const { return FColor; }
    void SetColor(uint32_t Value) { FColor = Value; }
    float Alpha() const { return FAlpha; }
    void SetAlpha(float Value);
    TOrvLineStipple Stipple() const { return FStipple; }
    void SetStipple(TOrvLineStipple Value);
    float Width() const { return FWidth; }
    void SetWidth(float Value);
    int32_t StippleShift() const { return FStippleShift; }
    void SetStippleShift(int32_t Value) { FStippleShift = Value; }
    int32_t StippleFactor() const { return FStippleFactor; }
    void SetStippleFactor(int32_t Value) { FStippleFactor = Value; }

    // The 16-bit pattern of Stipple rotated left by StippleShift mod 16 (a
    // negative shift rotates right): lsDash with shift 4 gives 0x0F0F.
    uint16_t Pattern() const;

    // From a pen: all six values, without a notification. Other sources: nothing.
    void Assign(fw::Persistent* Source) override;

private:
    uint32_t FColor{};
    float FAlpha{};
    TOrvLineStipple FStipple{};
    float FWidth{};
    int32_t FStippleShift{};
    int32_t FStippleFactor{};
};

// Fills. Like the pen: plain setters, Alpha only in [0, 1]. Defaults: white,
// alpha 1.
class TOrvBrush : public TOrvProperty {
    FW_CLASS(TOrvBrush, TOrvProperty)

    TOrvBrush();

    uint32_t Color() const { return FColor; }
    void SetColor(uint32_t Value) { FColor = Value; }
    float Alpha() const { return FAlpha; }
    void SetAlpha(float Value);

    // From a brush: colour and alpha, without a notification. Other sources: nothing.
    void Assign(fw::Persistent* Source) override;

private:
    uint32_t FColor{};
    float FAlpha{};
};

// =============================================================================
// [SECTION] Font
// =============================================================================

// Text: the framework's font (Name, Size in pixels, Style, Color) with an
// Alpha and the 256 display lists that hold its glyphs (characters 0..255,
// Windows-1252), built on first use by GetListBase. Any change of name, size,
// style or colour first deletes the lists (Reset), then notifies OnChange;
// the destructor deletes them too. The lists belong to the list space of the
// context current when they were built, which all views share; they are
// deleted in the current context, or else in the first connected view's
// (without either they went with their context). Colour 0xFFFFFF at start.
//
// Published: the framework font's Name, Size, Color, Style, and Alpha (1.0;
// an entry "Alpha" is written when it is 0). Bold selects the bold face;
// the other styles draw as regular.
class TOrvFont : public fw::ControlFont {
    FW_CLASS(TOrvFont, fw::ControlFont)

    TOrvFont();
    ~TOrvFont() override;

    float Alpha() const { return FAlpha; }
    // Ignored outside [0, 1]. Leaves the glyph lists alone (the alpha is
    // applied with the colour).
    void SetAlpha(float Value);

    // The first of the 256 glyph lists; -1 while there are none.
    int32_t ListBase() const { return FListBase; }
    // The stored base when there is one. Otherwise 256 new lists receive the
    // glyphs of the font selected into DC (wglUseFontBitmapsA, with the
    // current context) and their base is kept; when that fails they are
    // deleted again and the answer is -1.
    int32_t GetListBase(fw::gl::HDC DC);
    // Deletes the lists (when there are any) and sets the base to -1.
    void Reset();
    // Selects this font (name, size, bold) into DC for GetListBase.
    void Select(fw::gl::HDC DC) const;

    // From a TOrvFont also the alpha.
    void Assign(fw::Persistent* Source) override;

protected:
    // Reset, then the framework's notification.
    void Changed() override;

private:
    float FAlpha{};
    int32_t FListBase = -1;
};

// =============================================================================
// [SECTION] Canvas
// =============================================================================

// What the canvas draws with and where. A plain class owned by its view.
//
// Fields: View (not owned), Transparency (tmNone), Antialiasing (false),
// PenPos ((0, 0)), and the owned Pen, Brush, Font, Transformation (order
// toTraRotSca: rotated and scaled about the first point of each figure and
// shifted by its translation, given in pixels; the rotation acts in the
// view's normalised device coordinates, so on a view that is not square a
// turned figure is stretched along the longer side) and Color (white,
// alpha 1: the colour of whatever draws with neither pen, brush nor font).
//
// Every operation pushes all attribute groups and both matrices and pops
// them at its end: what it leaves is the state it found (the current colour
// and raster position included, as they belong to the pushed groups), except
// that the depth test is on and the font's glyph lists stay built.
//
// Mends of the operations: a figure with a coordinate or angle that is not
// finite draws nothing; an ellipse makes at most kMaxEllipsePoints points on
// its arc; a polygon of fewer than three points reads only the points it has.
class TOrvCanvas {
public:
    // The most points on the arc of one Ellipse (the centre of a pie and the
    // end point come on top): a finer step (many Segments, or a huge
    // rectangle) is widened to SweepAngle / kMaxEllipsePoints.
    static constexpr int32_t kMaxEllipsePoints = 65536;

    explicit TOrvCanvas(TOrvCanvasView* View);
    virtual ~TOrvCanvas();
    TOrvCanvas(const TOrvCanvas&) = delete;
    TOrvCanvas& operator=(const TOrvCanvas&) = delete;

    // --- Fields ------------------------------------------------------------

    TOrvCanvasView* View() const { return FView; }
    TOrvTransparencyMode Transparency() const { return FTransparency; }
    // Values outside the enumeration are ignored.
    void SetTransparency(TOrvTransparencyMode Value);
    bool Antialiasing() const { return FAntialiasing; }
    void SetAntialiasing(bool Value) { FAntialiasing = Value; }
    fw::TPoint PenPos() const { return FPenPos; }
    void SetPenPos(fw::TPoint Value) { FPenPos = Value; }
    TOrvPen* Pen() const { return FPen.get(); }
    TOrvBrush* Brush() const { return FBrush.get(); }
    TOrvFont* Font() const { return FFont.get(); }
    TOrvTransformation* Transformation() const { return FTransformation.get(); }
    TOrvColor* Color() const { return FColor.get(); }

    // --- Drawing -----------------------------------------------------------

    // PenPos := (X, Y); draws nothing.
    void MoveTo(int32_t X, int32_t Y);
    // A one-segment GL_LINES from PenPos to (X, Y) with the pen (antialiased
    // when Antialiasing); PenPos := (X, Y).
    void LineTo(int32_t X, int32_t Y);
    // Pen Width exactly 1: the points filled with the brush (GL_POLYGON),
    // then outlined with the pen (GL_LINE_LOOP). Other widths: an outline
    // band of quads with corners offset by the pen width along each corner's
    // bisector, around the brush's fill of the inner corners.
    void Polygon(std::span<const TPointDouble> Points);
    // Polygon of (left, top), (right, top), (right, bottom), (left, bottom).
    void Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
    void Rectangle(const fw::TRect& R);
    // The rectangle as one GL_QUADS in the brush.
    void FillRect(const fw::TRect& R);
    // A GL_LINE_STRIP in the brush colour through (left, top),
    // (right - 1, top), (right - 1, bottom - 1), (left, bottom - 1),
    // (left, top + 1). Integer coordinates are pixel edges, so the frame's
    // rows are top and bottom - 1 and its columns, a vertical line on an
    // edge going to the column left of it, left - 1 and right - 2.
    void FrameRect(const fw::TRect& R);
    // The same strip, dashed (lsDash with the pen's factor and shift), one
    // pixel wide, in silver at alpha 0.5.
    void DrawFocusRect(const fw::TRect& R);
    // An arc of the ellipse inside R from StartAngle over SweepAngle degrees
    // (0 the bottom middle, 90 the right middle) as a polygon: with the
    // centre first unless SweepAngle is 360 (a pie slice), points every
    // SweepAngle / Segments degrees (Segments > 1) or every
    // 400 / sqrt(width * height) degrees (180 for an empty rectangle), and
    // the end point unless SweepAngle is a whole multiple of 360. Nothing for
    // SweepAngle <= 0, Segments < 0 or angles that are not finite.
    virtual void Ellipse(const fw::TRect& R, double StartAngle, double SweepAngle, int32_t Segments);
    // The whole ellipse in the rectangle (StartAngle 0, SweepAngle 360,
    // Segments 0).
    virtual void Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
    virtual void Ellipse(const fw::TRect& R);
    // Text in the font at raster position (X, Y), the start of its base line.
    // Nothing is drawn when the glyph lists cannot be built.
    void TextOut(int32_t X, int32_t Y, const std::string& Text);
    void TextOutA(int32_t X, int32_t Y, const std::string& Text) { TextOut(X, Y, Text); }
    // A TOrvTexture's bitmap at (X, Y) in its own size.
    void DrawTexture(int32_t X, int32_t Y, fw::Persistent* Texture);
    // The Source part of a TOrvTexture's bitmap stretched over Dest,
    // modulated by Color. Other components, and an empty bitmap, draw nothing.
    void DrawTexture(const fw::TRect& Dest, fw::Persistent* Texture, const fw::TRect& Source);

    // --- Steps of the operations ---------------------------------------------

    void SetAttribs();
    void ResetAttribs();
    // tmNone: blending off; otherwise on with the mode's factors.
    void ExecuteTransparency();
    // Point, line and polygon smoothing (hints GL_NICEST) when Allow and
    // Antialiasing; off otherwise.
    void ExecuteAntialiasing(bool Allow);
    // Use: the pen's stipple, colour with alpha and width. Otherwise no
    // stipple, the canvas Color and width 1.
    void ExecutePenAttribs(bool Use);
    // Use: the font's (brush's) colour with its alpha; otherwise Color.
    void ExecuteFontAttribs(bool Use);
    void ExecuteBrushAttribs(bool Use);
    // Points 0..Last (never past the end of Points) mapped through the view's
    // GDITo3D, drawn as one glBegin(Mode) .. glEnd with a texture coordinate
    // before each vertex (TexCoords[i], or (0, 0) past its end). Transform
    // applies the canvas transformation about the first mapped point; the
    // matrix change lasts until ResetAttribs.
    void DrawGLPoly4(uint32_t Mode, std::span<const TPointDouble> Points, bool Transform,
                     std::span<const TPointDouble> TexCoords, int32_t Last);
    void DrawGLPoly(uint32_t Mode, std::span<const TPointDouble> Points, bool Transform, int32_t Last) {
        DrawGLPoly4(Mode, Points, Transform, {}, Last);
    }

private:
    class AttribScope;
    void FrameStrip(const fw::TRect& R, std::array<TPointDouble, 5>& Out) const;

    TOrvCanvasView* FView;
    TOrvTransparencyMode FTransparency = tmNone;
    bool FAntialiasing = false;
    fw::TPoint FPenPos;
    std::unique_ptr<TOrvPen> FPen;
    std::unique_ptr<TOrvBrush> FBrush;
    std::unique_ptr<TOrvFont> FFont;
    std::unique_ptr<TOrvTransformation> FTransformation;
    std::unique_ptr<TOrvColor> FColor;
    // Reused buffers: no allocation per call once they have grown.
    std::vector<TOrvMathVector> FMapped;
    std::vector<TPointDouble> FInner, FOuter, FEllipse;
};
