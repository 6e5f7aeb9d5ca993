#include "OrvCanvasView.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "OrvTex.h"
#include "scene/detail/SharedContext.h"
#include "platform/gfx/Bitmap.h"

namespace gl = fw::gl;

namespace {

constexpr int32_t kGlyphLists = 256;

// Sets the current colour from a platform colour value (red in the low
// byte) and an alpha.
void ColorAlpha(uint32_t Color, float Alpha) {
    glColor4f(float(Color & 0xFF) / 255.0f, float((Color >> 8) & 0xFF) / 255.0f,
              float((Color >> 16) & 0xFF) / 255.0f, Alpha);
}

bool Finite(const TPointDouble& P) { return std::isfinite(P.X) && std::isfinite(P.Y); }

double Sign(double V) { return V > 0 ? 1.0 : (V < 0 ? -1.0 : 0.0); }

constexpr double DegToRad(double A) { return A * std::numbers::pi / 180.0; }

// The four corners of R, clockwise on the screen from the top left.
std::array<TPointDouble, 4> Corners(const fw::TRect& R) {
    return {{{double(R.Left), double(R.Top)},
             {double(R.Right), double(R.Top)},
             {double(R.Right), double(R.Bottom)},
             {double(R.Left), double(R.Bottom)}}};
}

} // namespace

// SetAttribs now, ResetAttribs when the operation ends, also on an exception
// (a texture's scaling may raise).
class TOrvCanvas::AttribScope {
public:
    explicit AttribScope(TOrvCanvas& Canvas) : canvas_(Canvas) { canvas_.SetAttribs(); }
    ~AttribScope() { canvas_.ResetAttribs(); }
    AttribScope(const AttribScope&) = delete;
    AttribScope& operator=(const AttribScope&) = delete;

private:
    TOrvCanvas& canvas_;
};

// =============================================================================
// [SECTION] Canvas view
// =============================================================================

FW_DEFINE_CLASS_NOPROPS(TOrvCanvasView)

TOrvCanvasView::TOrvCanvasView(fw::Component* AOwner) : TOrvCustomView(AOwner) {
    FCanvas = std::make_unique<TOrvCanvas>(this);
}

TOrvCanvasView::~TOrvCanvasView() { FCanvas.reset(); }

TOrvMathVector TOrvCanvasView::GDITo3D(double X, double Y, double Z) {
    return {X * 2.0 / double(Width()) - 1.0, 1.0 - Y * 2.0 / double(Height()), Z};
}

// =============================================================================
// [SECTION] Pen, brush
// =============================================================================

// No published properties: the values are rows Assign copies; "Alpha" is
// also the form stream's zero entry (written when it is 0, read through the
// setter).
FW_DEFINE_CLASS(TOrvPen, [](fw::ClassBuilder<TOrvPen>& b) {
    using T = TOrvPen;
    b.Copied("Color", &T::FColor).Default(0xFFFFFF);
    b.Single("Alpha", &T::Alpha, &T::SetAlpha).Field(&T::FAlpha).Default(1).ZeroEntry().Unpublished();
    b.Copied("Stipple", &T::FStipple).Default(lsSolid);
    b.Copied("Width", &T::FWidth).Default(1);
    b.Copied("StippleShift", &T::FStippleShift).Default(0);
    b.Copied("StippleFactor", &T::FStippleFactor).Default(0);
})
FW_DEFINE_CLASS(TOrvBrush, [](fw::ClassBuilder<TOrvBrush>& b) {
    using T = TOrvBrush;
    b.Copied("Color", &T::FColor).Default(0xFFFFFF);
    b.Single("Alpha", &T::Alpha, &T::SetAlpha).Field(&T::FAlpha).Default(1).ZeroEntry().Unpublished();
})

TOrvPen::TOrvPen() { fw::InitFields(*this, StaticClass()); }
TOrvBrush::TOrvBrush() { fw::InitFields(*this, StaticClass()); }

namespace {
bool IsAlpha(float Value) { return Value >= 0 && Value <= 1; }
} // namespace

void TOrvPen::SetAlpha(float Value) {
    if (IsAlpha(Value)) FAlpha = Value;
}

void TOrvPen::SetStipple(TOrvLineStipple Value) {
    if (Value >= lsClear && Value <= lsSolid) FStipple = Value;
}

void TOrvPen::SetWidth(float Value) {
    if (std::isfinite(Value)) FWidth = Value;
}

uint16_t TOrvPen::Pattern() const {
    const uint32_t p = Stipples[FStipple];
    const int shift = ((FStippleShift % 16) + 16) % 16;
    return uint16_t(((p << shift) | (p >> (16 - shift))) & 0xFFFF);
}

void TOrvPen::Assign(fw::Persistent* Source) { fw::AssignOwnFields(*this, Source, StaticClass()); }

void TOrvBrush::SetAlpha(float Value) {
    if (IsAlpha(Value)) FAlpha = Value;
}

void TOrvBrush::Assign(fw::Persistent* Source) { fw::AssignOwnFields(*this, Source, StaticClass()); }

// =============================================================================
// [SECTION] Font
// =============================================================================

FW_DEFINE_CLASS(TOrvFont, [](fw::ClassBuilder<TOrvFont>& b) {
    b.Single("Alpha", &TOrvFont::Alpha, &TOrvFont::SetAlpha).Field(&TOrvFont::FAlpha).Default(1).ZeroEntry();
})

TOrvFont::TOrvFont() {
    fw::InitFields(*this, StaticClass());
    SetColor(0xFFFFFF);
}

TOrvFont::~TOrvFont() { Reset(); }

void TOrvFont::SetAlpha(float Value) {
    if (IsAlpha(Value)) FAlpha = Value;
}

void TOrvFont::Select(gl::HDC DC) const {
    gl::SelectFont(DC, Name().c_str(), Size(), Style().Contains(fw::fsBold), Style().Contains(fw::fsItalic),
                   Style().Contains(fw::fsUnderline));
}

int32_t TOrvFont::GetListBase(gl::HDC DC) {
    if (FListBase >= 0) return FListBase;
    const GLuint base = glGenLists(kGlyphLists);
    if (base == 0) return -1; // no context, or no names left: nothing to delete
    if (gl::wglUseFontBitmapsA(DC, 0, kGlyphLists, base)) {
        FListBase = int32_t(base);
    } else {
        glDeleteLists(base, kGlyphLists);
    }
    return FListBase;
}

void TOrvFont::Reset() {
    if (FListBase >= 0) {
        const GLuint base = GLuint(FListBase);
        WithSharedContext([base] { glDeleteLists(base, kGlyphLists); });
    }
    FListBase = -1;
}

void TOrvFont::Changed() {
    Reset();
    inherited::Changed();
}

// The framework font's values, then the rows'.
void TOrvFont::Assign(fw::Persistent* Source) {
    inherited::Assign(Source);
    fw::AssignOwnFields(*this, Source, StaticClass());
}

// =============================================================================
// [SECTION] Canvas
// =============================================================================

TOrvCanvas::TOrvCanvas(TOrvCanvasView* View)
    : FView(View),
      FPen(std::make_unique<TOrvPen>()),
      FBrush(std::make_unique<TOrvBrush>()),
      FFont(std::make_unique<TOrvFont>()),
      FTransformation(std::make_unique<TOrvTransformation>()),
      FColor(std::make_unique<TOrvColor>()) {
    FTransformation->SetOrder(toTraRotSca);
    FColor->SetColor(0xFFFFFF);
}

TOrvCanvas::~TOrvCanvas() = default;

void TOrvCanvas::SetTransparency(TOrvTransparencyMode Value) {
    if (Value >= tmNone && Value <= tmSubColor) FTransparency = Value;
}

// --- Steps ---------------------------------------------------------------------

void TOrvCanvas::SetAttribs() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    for (GLenum plane = GL_CLIP_PLANE0; plane <= GL_CLIP_PLANE5; ++plane) glDisable(plane);
    glDisable(GL_CULL_FACE);
    glDisable(GL_POLYGON_SMOOTH);
    glDisable(GL_DITHER);
    glDisable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glShadeModel(GL_FLAT);
}

void TOrvCanvas::ResetAttribs() {
    glPopAttrib();
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void TOrvCanvas::ExecuteTransparency() {
    switch (FTransparency) {
    case tmNone: glDisable(GL_BLEND); return;
    case tmAlpha: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
    case tmAddAlpha: glBlendFunc(GL_SRC_ALPHA, GL_ONE); break;
    case tmAddColor: glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR); break;
    case tmSubColor: glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR); break;
    }
    glEnable(GL_BLEND);
}

void TOrvCanvas::ExecuteAntialiasing(bool Allow) {
    static constexpr GLenum kSmooth[][2] = {{GL_POINT_SMOOTH, GL_POINT_SMOOTH_HINT},
                                            {GL_LINE_SMOOTH, GL_LINE_SMOOTH_HINT},
                                            {GL_POLYGON_SMOOTH, GL_POLYGON_SMOOTH_HINT}};
    const bool on = Allow && FAntialiasing;
    for (const auto& s : kSmooth) {
        if (on) {
            glEnable(s[0]);
            glHint(s[1], GL_NICEST);
        } else {
            glDisable(s[0]);
        }
    }
}

void TOrvCanvas::ExecutePenAttribs(bool Use) {
    if (!Use) {
        glDisable(GL_LINE_STIPPLE);
        ColorAlpha(FColor->Color(), FColor->Alpha());
        glLineWidth(1.0f);
        return;
    }
    if (FPen->Stipple() == lsSolid) {
        glDisable(GL_LINE_STIPPLE);
    } else {
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(FPen->StippleFactor(), FPen->Pattern());
    }
    ColorAlpha(FPen->Color(), FPen->Alpha());
    glLineWidth(FPen->Width());
}

void TOrvCanvas::ExecuteFontAttribs(bool Use) {
    if (Use) ColorAlpha(FFont->Color(), FFont->Alpha());
    else ColorAlpha(FColor->Color(), FColor->Alpha());
}

void TOrvCanvas::ExecuteBrushAttribs(bool Use) {
    if (Use) ColorAlpha(FBrush->Color(), FBrush->Alpha());
    else ColorAlpha(FColor->Color(), FColor->Alpha());
}

void TOrvCanvas::DrawGLPoly4(uint32_t Mode, std::span<const TPointDouble> Points, bool Transform,
                             std::span<const TPointDouble> TexCoords, int32_t Last) {
    const size_t count = Last < 0 ? 0 : std::min(Points.size(), size_t(Last) + 1);
    FMapped.resize(count);
    for (size_t i = 0; i < count; ++i) FMapped[i] = FView->GDITo3D(Points[i].X, Points[i].Y, 0);

    if (Transform && count > 0) {
        const TOrvMathVector p0 = FMapped[0];
        TOrvTranslation* tr = FTransformation->Translation();
        const float tx = tr->X(), ty = tr->Y(), tz = tr->Z();
        const TOrvMathVector t = FView->GDITo3D(tx, ty, 0);
        glTranslated(p0.X, p0.Y, 0);
        glTranslated(t.X + 1, t.Y - 1, t.Z);
        if (tx != 0 || ty != 0 || tz != 0) {
            tr->SetValues(0, 0, 0);
            FTransformation->Execute();
            tr->SetValues(tx, ty, tz);
        } else {
            FTransformation->Execute();
        }
        glTranslated(-p0.X, -p0.Y, 0);
    }

    glBegin(Mode);
    for (size_t i = 0; i < count; ++i) {
        if (i < TexCoords.size()) glTexCoord2d(TexCoords[i].X, TexCoords[i].Y);
        else glTexCoord2d(0, 0);
        glVertex3d(FMapped[i].X, FMapped[i].Y, FMapped[i].Z);
    }
    glEnd();
}

// --- Operations ------------------------------------------------------------------

void TOrvCanvas::MoveTo(int32_t X, int32_t Y) { FPenPos = {X, Y}; }

void TOrvCanvas::LineTo(int32_t X, int32_t Y) {
    const TPointDouble line[2] = {{double(FPenPos.X), double(FPenPos.Y)}, {double(X), double(Y)}};
    AttribScope scope(*this);
    ExecuteTransparency();
    ExecuteAntialiasing(true);
    ExecuteBrushAttribs(false);
    ExecutePenAttribs(true);
    DrawGLPoly(GL_LINES, line, true, 1);
    FPenPos = {X, Y};
}

void TOrvCanvas::Polygon(std::span<const TPointDouble> Points) {
    if (!std::all_of(Points.begin(), Points.end(), Finite)) return;
    const int32_t last = int32_t(Points.size()) - 1;
    AttribScope scope(*this);
    ExecuteTransparency();
    ExecuteAntialiasing(false);
    if (FPen->Width() == 1.0f || Points.empty()) {
        ExecuteBrushAttribs(true);
        DrawGLPoly(GL_POLYGON, Points, true, last);
        ExecutePenAttribs(true);
        DrawGLPoly(GL_LINE_LOOP, Points, false, last);
    } else {
        // Each corner moves by the pen width along its bisector, outwards and
        // inwards; the band between the two rings is the outline. The
        // bisector's direction is w / 2 + a1: its cosine gives x, its sine y
        // (the other way round the corners of a rectangle would alternate
        // between the rings and the band would cross itself).
        const size_t n = Points.size();
        const double width = FPen->Width();
        FInner.resize(n);
        FOuter.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const TPointDouble& p0 = Points[i];
            const TPointDouble& p1 = Points[(i + 1) % n];
            const TPointDouble& p2 = Points[(i + 2) % n];
            const double a1 = std::atan2(p1.Y - p0.Y, p1.X - p0.X);
            const double a2 = std::atan2(p2.Y - p1.Y, p2.X - p1.X);
            double w = std::numbers::pi - a1 + a2;
            if (w > std::numbers::pi) w -= 2 * std::numbers::pi;
            const double s = Sign((p1.X - p0.X) * (p2.Y - p1.Y) - (p1.Y - p0.Y) * (p2.X - p1.X));
            const double dx = s * std::nearbyint(std::cos(w / 2 + a1) * width);
            const double dy = s * std::nearbyint(std::sin(w / 2 + a1) * width);
            FOuter[(i + 1) % n] = {p1.X + dx, p1.Y + dy};
            FInner[(i + 1) % n] = {p1.X - dx, p1.Y - dy};
        }
        ExecuteBrushAttribs(true);
        DrawGLPoly(GL_POLYGON, FInner, true, last);
        ExecutePenAttribs(true);
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            const TPointDouble quad[4] = {FInner[i], FInner[j], FOuter[j], FOuter[i]};
            DrawGLPoly(GL_QUADS, quad, false, 3);
        }
    }
}

void TOrvCanvas::Rectangle(const fw::TRect& R) { Polygon(Corners(R)); }

void TOrvCanvas::Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) { Rectangle(fw::TRect{X1, Y1, X2, Y2}); }

void TOrvCanvas::FillRect(const fw::TRect& R) {
    const auto corners = Corners(R);
    AttribScope scope(*this);
    ExecuteTransparency();
    ExecuteAntialiasing(false);
    ExecutePenAttribs(false);
    ExecuteBrushAttribs(true);
    DrawGLPoly(GL_QUADS, corners, true, 3);
}

void TOrvCanvas::FrameStrip(const fw::TRect& R, std::array<TPointDouble, 5>& Out) const {
    const double l = R.Left, t = R.Top, r = R.Right - 1.0, b = R.Bottom - 1.0;
    Out = {{{l, t}, {r, t}, {r, b}, {l, b}, {l, t + 1}}};
}

void TOrvCanvas::FrameRect(const fw::TRect& R) {
    std::array<TPointDouble, 5> strip;
    FrameStrip(R, strip);
    AttribScope scope(*this);
    ExecuteTransparency();
    ExecuteAntialiasing(true);
    ExecutePenAttribs(false);
    ExecuteBrushAttribs(true);
    DrawGLPoly(GL_LINE_STRIP, strip, true, 4);
}

void TOrvCanvas::DrawFocusRect(const fw::TRect& R) {
    std::array<TPointDouble, 5> strip;
    FrameStrip(R, strip);
    AttribScope scope(*this);
    const TOrvLineStipple stipple = FPen->Stipple();
    FPen->SetStipple(lsDash);
    ExecuteTransparency();
    ExecuteAntialiasing(false);
    ExecuteBrushAttribs(false);
    ExecutePenAttribs(true);
    FPen->SetStipple(stipple);
    ColorAlpha(0xC0C0C0, 0.5f);
    glLineWidth(1.0f);
    DrawGLPoly(GL_LINE_STRIP, strip, true, 4);
}

void TOrvCanvas::Ellipse(const fw::TRect& R, double StartAngle, double SweepAngle, int32_t Segments) {
    if (!std::isfinite(StartAngle) || !std::isfinite(SweepAngle)) return;
    if (SweepAngle <= 0 || Segments < 0) return;
    const double left = R.Left, top = R.Top, w = double(R.Right) - left, h = double(R.Bottom) - top;
    FEllipse.clear();
    if (SweepAngle != 360) FEllipse.push_back({w / 2 + left, h / 2 + top});

    double step;
    if (Segments > 1) {
        step = SweepAngle / Segments;
    } else {
        // A rectangle given right to left or bottom to top has the same
        // ellipse: the size of its area sets the step.
        const double area = std::fabs(w * h);
        step = area != 0 ? 400.0 / std::sqrt(area) : 180.0;
    }
    // A step that would make too many points is widened to the bound; the
    // count stops the loop too, where adding the step to a huge angle
    // changes nothing.
    const double finest = SweepAngle / kMaxEllipsePoints;
    if (!(step >= finest)) step = finest;

    const double end = StartAngle + SweepAngle;
    double a = StartAngle;
    for (int32_t k = 0; a < end && k < kMaxEllipsePoints; ++k, a += step) {
        const double r = DegToRad(a);
        FEllipse.push_back({(std::sin(r) + 1) * w / 2 + left, (std::cos(r) + 1) * h / 2 + top});
    }
    if (std::nearbyint(SweepAngle / 360) != SweepAngle / 360) {
        const double r = DegToRad(end);
        FEllipse.push_back({(std::sin(r) + 1) * w / 2 + left, (std::cos(r) + 1) * h / 2 + top});
    }
    Polygon(FEllipse);
}

void TOrvCanvas::Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    Ellipse(fw::TRect{X1, Y1, X2, Y2}, 0, 360, 0);
}

void TOrvCanvas::Ellipse(const fw::TRect& R) { Ellipse(R, 0, 360, 0); }

void TOrvCanvas::TextOut(int32_t X, int32_t Y, const std::string& Text) {
    const TOrvMathVector v = FView->GDITo3D(X, Y, 0);
    AttribScope scope(*this);
    ExecuteTransparency();
    ExecuteFontAttribs(true);
    const gl::HDC dc = FView->GetHDC();
    FFont->Select(dc);
    glRasterPos3d(v.X, v.Y, v.Z);
    const int32_t base = FFont->GetListBase(dc);
    if (base >= 0) {
        glPushAttrib(GL_LIST_BIT);
        glListBase(GLuint(base));
        glCallLists(GLsizei(Text.size()), GL_UNSIGNED_BYTE, Text.data());
        glPopAttrib();
    }
}

void TOrvCanvas::DrawTexture(const fw::TRect& Dest, fw::Persistent* Texture, const fw::TRect& Source) {
    auto* texture = dynamic_cast<TOrvTexture*>(Texture);
    if (!texture) return;
    AttribScope scope(*this);
    texture->Render(FView);
    const fw::gfx::Bitmap* bitmap = texture->Bitmap();
    const double w = bitmap->Width(), h = bitmap->Height();
    if (w > 0 && h > 0) {
        glEnable(GL_TEXTURE_2D);
        ExecuteTransparency();
        ExecuteAntialiasing(false);
        ExecutePenAttribs(false);
        // In doubles: the negation of an int rectangle's INT_MIN would overflow.
        const double l = Source.Left, t = Source.Top, r = Source.Right, b = Source.Bottom;
        const TPointDouble coords[4] = {{l / w, -t / h}, {r / w, -t / h}, {r / w, -b / h}, {l / w, -b / h}};
        DrawGLPoly4(GL_QUADS, Corners(Dest), true, coords, 3);
    }
    // The attribute pop took back the binding the texture made, so the
    // record of the texture bound last is stale.
    RedrawTextures();
}

void TOrvCanvas::DrawTexture(int32_t X, int32_t Y, fw::Persistent* Texture) {
    auto* texture = dynamic_cast<TOrvTexture*>(Texture);
    if (!texture) return;
    const int32_t w = texture->Bitmap()->Width(), h = texture->Bitmap()->Height();
    // The far corner in 64 bits, kept to the int range (far off any view
    // there anyway).
    auto far = [](int32_t A, int32_t B) {
        return int32_t(std::clamp<int64_t>(int64_t(A) + B, INT32_MIN, INT32_MAX));
    };
    DrawTexture(fw::TRect{X, Y, far(X, w), far(Y, h)}, texture, fw::TRect{0, 0, w, h});
}
