#include "OrvGeom.h"
#include "OrvExchange.h"

#include <GL/gl.h> // GL_POINTS, GL_LINES, GL_TRIANGLES, GL_QUAD_STRIP (modes only, no calls)

#include "OrvObj.h" // RegisterRenderClass
#include "detail/ShapeBuilder.h"

using orv::detail::kNoFlags;
using orv::detail::PointRings;
using orv::detail::Ring;
using orv::detail::RingStrips;

// =============================================================================
// [SECTION] Published properties and registration
// =============================================================================

FW_DEFINE_CLASS_NOPROPS(TOrvPoint)

// Property tables: the lengths against the integer default 1 in documents,
// each as a form-stream entry of its own when it is 0.
FW_DEFINE_CLASS(TOrvLine, [](fw::ClassBuilder<TOrvLine>& b) {
    using T = TOrvLine;
    b.ReadsOwnFirst();
    b.Single("Length", &T::Length, &T::SetLength).Field(&T::FLength).Default(1).ZeroEntry().Doc().IntegerDefault();
})

FW_DEFINE_CLASS(TOrvTriangle, [](fw::ClassBuilder<TOrvTriangle>& b) {
    using T = TOrvTriangle;
    b.ReadsOwnFirst();
    b.Single("Base", &T::Base, &T::SetBase).Field(&T::FBase).Default(1).ZeroEntry().Doc().IntegerDefault();
    b.Single("Height", &T::Height, &T::SetHeight).Field(&T::FHeight).Default(1).ZeroEntry().Doc().IntegerDefault();
})

FW_DEFINE_CLASS(TOrvRectangle, [](fw::ClassBuilder<TOrvRectangle>& b) {
    using T = TOrvRectangle;
    b.ReadsOwnFirst();
    b.Single("Width", &T::Width, &T::SetWidth).Field(&T::FWidth).Default(1).ZeroEntry().Doc().IntegerDefault();
    b.Single("Height", &T::Height, &T::SetHeight).Field(&T::FHeight).Default(1).ZeroEntry().Doc().IntegerDefault();
    b.Integer("DetailX", &T::DetailX, &T::SetDetX).Field(&T::FDetailX).Default(1).Doc();
    b.Integer("DetailY", &T::DetailY, &T::SetDetY).Field(&T::FDetailY).Default(1).Doc();
})

// Start-up: the render-class registry, and through it the streaming registry.
FW_REGISTRATION(RegisterOrvGeom) {
    RegisterRenderClass(TOrvPoint::StaticClass());
    RegisterRenderClass(TOrvLine::StaticClass());
    RegisterRenderClass(TOrvTriangle::StaticClass());
    RegisterRenderClass(TOrvRectangle::StaticClass());
}

// =============================================================================
// [SECTION] TOrvPoint
// =============================================================================

TOrvPoint::TOrvPoint(fw::Component* AOwner) : TOrvPrimitiveObj(AOwner) {}

void TOrvPoint::InitPoints() {
    PointRings points(*this, 1, false);
    points.Add({0, 0, 0}, {0, 0, 1}, 0, 0, kNoFlags);
}

void TOrvPoint::InitPrimitives() {
    RingStrips arrays(*this, 1);
    arrays.Begin(GL_POINTS, 1);
    arrays.Index(0);
}

// =============================================================================
// [SECTION] TOrvLine
// =============================================================================

TOrvLine::TOrvLine(fw::Component* AOwner) : TOrvPrimitiveObj(AOwner) { fw::InitFields(*this, StaticClass()); }

void TOrvLine::SetLength(float Value) {
    FLength = Value;
    FInitialized = false;
}

void TOrvLine::InitPoints() {
    // The line's texture coordinates are fixed: they ignore TextureFlags.
    PointRings points(*this, 2, false);
    points.Add({0, 0, 0}, {0, 0, 1}, 0, 0, kNoFlags);
    points.Add({0, 0, FLength}, {0, 0, 1}, 0, 1, kNoFlags);
}

void TOrvLine::InitPrimitives() {
    RingStrips arrays(*this, 2);
    arrays.Begin(GL_LINES, 2);
    arrays.Index(0);
    arrays.Index(1);
}

// =============================================================================
// [SECTION] TOrvTriangle
// =============================================================================

TOrvTriangle::TOrvTriangle(fw::Component* AOwner) : TOrvPrimitiveObj(AOwner) { fw::InitFields(*this, StaticClass()); }

void TOrvTriangle::SetBase(float Value) {
    FBase = Value;
    FInitialized = false;
}

void TOrvTriangle::SetHeight(float Value) {
    FHeight = Value;
    FInitialized = false;
}

void TOrvTriangle::InitPoints() {
    const TOrvTextureFlags& t = *TextureFlags();
    const double half = double(FBase) / 2, h = FHeight;
    PointRings points(*this, 3, false);
    points.Add({0, 0, 0}, {0, 1, 0}, 0.5 * t.ScaleX() + t.ShiftX(), t.ScaleY() + t.ShiftY(), kNoFlags);
    points.Add({-half, 0, h}, {0, 1, 0}, t.ShiftX(), t.ShiftY(), kNoFlags);
    points.Add({half, 0, h}, {0, 1, 0}, t.ShiftX() + t.ScaleX(), t.ShiftY(), kNoFlags);
}

void TOrvTriangle::InitPrimitives() {
    // Counter-clockwise seen from +Y.
    RingStrips arrays(*this, 3);
    arrays.Begin(GL_TRIANGLES, 3);
    arrays.Triangle(0, 1, 2);
}

// =============================================================================
// [SECTION] TOrvRectangle
// =============================================================================

TOrvRectangle::TOrvRectangle(fw::Component* AOwner) : TOrvPrimitiveObj(AOwner) { fw::InitFields(*this, StaticClass()); }

void TOrvRectangle::SetWidth(float Value) {
    FWidth = Value;
    FInitialized = false;
}

void TOrvRectangle::SetHeight(float Value) {
    FHeight = Value;
    FInitialized = false;
}

void TOrvRectangle::SetDetX(int32_t Value) {
    if (Value <= 0) return;
    FDetailX = Value;
    FInitialized = false;
}

void TOrvRectangle::SetDetY(int32_t Value) {
    if (Value <= 0) return;
    FDetailY = Value;
    FInitialized = false;
}

namespace {
int64_t RectanglePointCount(int32_t DetailX, int32_t DetailY) {
    return orv::detail::CountTimes(int64_t(DetailX) + 1, int64_t(DetailY) + 1);
}
} // namespace

void TOrvRectangle::InitPoints() {
    const TOrvTextureFlags& t = *TextureFlags();
    const int32_t nx = FDetailX, ny = FDetailY;
    const double w = FWidth, h = FHeight;
    PointRings points(*this, RectanglePointCount(nx, ny), false);
    if (!points.Active()) return;

    // Row j (at Z = Height - j/DetailY Height) is a ring of DetailX + 1 points.
    for (int32_t j = 0; j <= ny; ++j) {
        const double fj = double(j) / ny;
        const double z = h - fj * h;
        const double v = fj * t.ScaleY() + t.ShiftY();
        for (int32_t c = 0; c <= nx; ++c) {
            const double fc = double(c) / nx;
            points.Add({fc * w - w / 2, 0, z}, {0, 1, 0}, fc * t.ScaleX() + t.ShiftX(), v, kNoFlags);
        }
    }
}

void TOrvRectangle::InitPrimitives() {
    // One quad strip between rows a + 1 and a, counter-clockwise seen from +Y.
    const int32_t nx = FDetailX, ny = FDetailY;
    RingStrips arrays(*this, RectanglePointCount(nx, ny));
    if (!arrays.Active()) return;
    arrays.StripsBetween(GL_QUAD_STRIP, Ring{nx + 1}, Ring{0}, nx + 1, ny, nx + 1);
}
