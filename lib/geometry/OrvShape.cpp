// The round shapes and the box: properties, streaming, points and primitives.
//
// Index
//   [SECTION] Shared helpers
//   [SECTION] Published properties and registration
//   [SECTION] TOrvSphere
//   [SECTION] TOrvSphere: points and primitives
//   [SECTION] TOrvCylinder
//   [SECTION] TOrvCylinder: points and primitives
//   [SECTION] TOrvDisc
//   [SECTION] TOrvDisc: points and primitives
//   [SECTION] TOrvTorus
//   [SECTION] TOrvTorus: points and primitives
//   [SECTION] TOrvBox
//   [SECTION] TOrvBox: points and primitives
#include "OrvShape.h"
#include "OrvExchange.h"

#include <GL/gl.h> // GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_QUAD_STRIP (modes only, no calls)

#include <algorithm> // std::max
#include <cmath>     // std::sin(), std::cos(), std::sqrt(), std::fmod()
#include <limits>
#include <vector>

#include "OrvObj.h" // RegisterRenderClass
#include "detail/ShapeBuilder.h"

using orv::detail::CountPlus;
using orv::detail::CountTimes;
using orv::detail::FlagsIf;
using orv::detail::kBothFlags;
using orv::detail::kLinkedPosition;
using orv::detail::kNoFlags;
using orv::detail::kSharedNormal;
using orv::detail::PointRings;
using orv::detail::Ring;
using orv::detail::RingStrips;

// =============================================================================
// [SECTION] Shared helpers
// =============================================================================

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kMaxInteger = std::numeric_limits<int32_t>::max();

// Sine and cosine of one angle, computed once for a whole ring.
struct SinCos {
    double S = 0;
    double C = 0;
};

SinCos SinCosOf(double Angle) { return {std::sin(Angle), std::cos(Angle)}; }

// Sine and cosine of K * Total / N for K = 0 .. N.
std::vector<SinCos> SinCosTable(int32_t N, double Total) {
    std::vector<SinCos> table(static_cast<size_t>(N) + 1);
    for (int32_t k = 0; k <= N; ++k) table[k] = SinCosOf(k * Total / N);
    return table;
}

// (N div 2) * 4 without overflow: at most the largest multiple of 4 an
// Integer holds.
int32_t QuarterRings(int32_t Stacks) {
    return static_cast<int32_t>(std::min<int64_t>(int64_t(Stacks / 2) * 4, kMaxInteger / 4 * 4));
}

// Value rounded up to a multiple of 4, at most the largest such Integer.
int32_t RoundUpTo4(int32_t Value) {
    const int64_t up = (int64_t(Value) + 3) / 4 * 4;
    return static_cast<int32_t>(std::min<int64_t>(up, kMaxInteger / 4 * 4));
}

} // namespace

// =============================================================================
// [SECTION] Published properties and registration
// =============================================================================

// The shapes' property tables. Documents: every shape writes "slices" and
// "stacks" against the integer default 10, and its radii and lengths against
// integer defaults (the sphere's Radius and the torus's Thickness excepted);
// the form stream writes each floating parameter as an entry of its own when
// it is 0.
FW_DEFINE_CLASS(TOrvSphere, [](fw::ClassBuilder<TOrvSphere>& b) {
    using T = TOrvSphere;
    b.WritesOwnFirst(); // its parameters precede "name"
    b.Integer("Slices", &T::Slices, &T::SetSlices).Field(&T::FSlices).Default(10).Doc("slices").DocFirst().WriteOnly();
    b.Integer("Stacks", &T::Stacks, &T::SetStacks).Field(&T::FStacks).Default(10).Doc("stacks").DocFirst().WriteOnly();
    b.Double("Radius", &T::Radius, &T::SetRadius).Field(&T::FRadius).Default(1.0).ZeroEntry().Doc().WriteOnly();
    b.Enum("Mode", TSphereModeStr, 2, &T::Mode, &T::SetMode).Field(&T::FMode).Default(smGlobal).Doc().DocFirst()
        .WriteOnly();
})

FW_DEFINE_CLASS(TOrvCylinder, [](fw::ClassBuilder<TOrvCylinder>& b) {
    using T = TOrvCylinder;
    b.Double("BaseRadius", &T::BaseRadius, &T::SetBaseRadius).Field(&T::FBaseRadius).Default(1).ZeroEntry().Doc()
        .IntegerDefault();
    b.Double("TopRadius", &T::TopRadius, &T::SetTopRadius).Field(&T::FTopRadius).Default(1).ZeroEntry().Doc()
        .IntegerDefault();
    b.Double("Height", &T::Height, &T::SetHeight).Field(&T::FHeight).Default(1).ZeroEntry().Doc().IntegerDefault();
    b.Boolean("Closed", &T::Closed, &T::SetClosed).Field(&T::FClosed).Default(false).Doc();
    b.Integer("Slices", &T::Slices, &T::SetSlices).Field(&T::FSlices).Default(10).Doc("slices").DocFirst();
    b.Integer("Stacks", &T::Stacks, &T::SetStacks).Field(&T::FStacks).Default(10).Doc("stacks").DocFirst();
})

FW_DEFINE_CLASS(TOrvDisc, [](fw::ClassBuilder<TOrvDisc>& b) {
    using T = TOrvDisc;
    b.ReadsOwnFirst();
    b.Double("OuterRadius", &T::OuterRadius, &T::SetOuterRadius).Field(&T::FOuterRadius).Default(1).ZeroEntry().Doc()
        .IntegerDefault();
    b.Double("InnerRadius", &T::InnerRadius, &T::SetInnerRadius).Field(&T::FInnerRadius).Default(0).ZeroEntry().Doc()
        .IntegerDefault();
    b.Double("StartAngle", &T::StartAngle, &T::SetStartAngle).Field(&T::FStartAngle).Default(0).ZeroEntry().Doc()
        .IntegerDefault();
    b.Double("SweepAngle", &T::SweepAngle, &T::SetSweepAngle).Field(&T::FSweepAngle).Default(360).ZeroEntry().Doc()
        .IntegerDefault();
    b.Integer("Slices", &T::Slices, &T::SetSlices).Field(&T::FSlices).Default(10).Doc("slices").DocFirst();
    b.Integer("Stacks", &T::Stacks, &T::SetStacks).Field(&T::FStacks).Default(10).Doc("stacks").DocFirst();
})

FW_DEFINE_CLASS(TOrvTorus, [](fw::ClassBuilder<TOrvTorus>& b) {
    using T = TOrvTorus;
    b.ReadsOwnFirst();
    b.Double("Radius", &T::Radius, &T::SetRadius).Field(&T::FRadius).Default(1).ZeroEntry().Doc().IntegerDefault();
    b.Double("Thickness", &T::Thickness, &T::SetThickness).Field(&T::FThickness).Default(0.2).ZeroEntry().Doc();
    b.Integer("Slices", &T::Slices, &T::SetSlices).Field(&T::FSlices).Default(10).Doc("slices").DocFirst();
    b.Integer("Stacks", &T::Stacks, &T::SetStacks).Field(&T::FStacks).Default(10).Doc("stacks").DocFirst();
})

FW_DEFINE_CLASS(TOrvBox, [](fw::ClassBuilder<TOrvBox>& b) {
    using T = TOrvBox;
    b.ReadsOwnFirst();
    b.Single("Width", &T::Width, &T::SetWidth).Field(&T::FWidth).Default(1).ZeroEntry().Doc().IntegerDefault();
    b.Single("Height", &T::Height, &T::SetHeight).Field(&T::FHeight).Default(1).ZeroEntry().Doc().IntegerDefault();
    b.Single("Depth", &T::Depth, &T::SetDepth).Field(&T::FDepth).Default(1).ZeroEntry().Doc().IntegerDefault();
    b.Set("Faces", TBoxFaceStr, 6, &T::Faces, &T::SetFaces).Field(&T::FFaces).Default(63).Doc();
    b.Integer("DetailX", &T::DetailX, [](T& o, int32_t v) { o.SetDetail(0, v); }).Field(&T::FDetailX).Default(1).Doc()
        .DocFirst();
    b.Integer("DetailY", &T::DetailY, [](T& o, int32_t v) { o.SetDetail(1, v); }).Field(&T::FDetailY).Default(1).Doc()
        .DocFirst();
    b.Integer("DetailZ", &T::DetailZ, [](T& o, int32_t v) { o.SetDetail(2, v); }).Field(&T::FDetailZ).Default(1).Doc()
        .DocFirst();
})

// Start-up: the render-class registry, and through it the streaming registry,
// so that scene documents that hold these shapes can recreate them.
FW_REGISTRATION(RegisterOrvShape) {
    RegisterRenderClass(TOrvSphere::StaticClass());
    RegisterRenderClass(TOrvCylinder::StaticClass());
    RegisterRenderClass(TOrvDisc::StaticClass());
    RegisterRenderClass(TOrvTorus::StaticClass());
    RegisterRenderClass(TOrvBox::StaticClass());
}

// =============================================================================
// [SECTION] TOrvSphere
// =============================================================================

namespace {

// smRegular numbering: the first point of ring s of a hemisphere.
int32_t RingBase(int32_t s) { return s == 0 ? 0 : 2 * s * s - s + 3; }

// smRegular: the points of one hemisphere, U = 2h^2 + 3h + 4.
int64_t HemispherePoints(int32_t Stacks) {
    const int64_t h = Stacks / 2;
    return CountPlus(CountTimes(2 * h, h), 3 * h + 4);
}

int64_t GlobalSpherePoints(int32_t Slices, int32_t Stacks) {
    return CountTimes(int64_t(Slices) + 1, int64_t(Stacks) + 1);
}

int64_t SpherePoints(TSphereMode Mode, int32_t Slices, int32_t Stacks) {
    return Mode == smRegular ? CountTimes(2, HemispherePoints(Stacks)) : GlobalSpherePoints(Slices, Stacks);
}

} // namespace

TOrvSphere::TOrvSphere(fw::Component* AOwner) : TOrvPrimitiveObj(AOwner) { fw::InitFields(*this, StaticClass()); }

void TOrvSphere::SetRadius(double Value) {
    FRadius = Value < 0 ? 1.0 : Value;
    FInitialized = false;
}

void TOrvSphere::SetSlices(int32_t Value) {
    FSlices = std::max(Value, 1);
    if (FMode == smRegular) {
        FSlices = RoundUpTo4(FSlices);
        FStacks = FSlices / 2;
    }
    FInitialized = false;
}

void TOrvSphere::SetStacks(int32_t Value) {
    FStacks = std::max(Value, 2);
    if (FMode == smRegular) FSlices = QuarterRings(FStacks);
    FInitialized = false;
}

void TOrvSphere::SetMode(TSphereMode Value) {
    if (Value != smGlobal && Value != smRegular) return;
    FMode = Value;
    if (FMode == smRegular) FSlices = QuarterRings(FStacks);
    FInitialized = false;
}

// Each key changes only what it names: "slices" and "stacks" go through
// their setters' limits without the smRegular coupling of one to the other,
// and "Mode" is stored without recomputing Slices.
void TOrvSphere::ReadValues(TOrvExchange& Exchange) {
    SetRadius(Exchange.getvalue("Radius", TOrvVariant(FRadius)).AsDouble());
    const TSphereMode mode =
        static_cast<TSphereMode>(Exchange.getenums("Mode", TSphereModeStr, std::size(TSphereModeStr) - 1));
    FMode = smGlobal;
    SetSlices(Exchange.getvalue("slices", TOrvVariant(FSlices)).AsInteger());
    SetStacks(Exchange.getvalue("stacks", TOrvVariant(FStacks)).AsInteger());
    FMode = mode;
    FInitialized = false;
    TOrvPrimitiveObj::ReadValues(Exchange);
}

// =============================================================================
// [SECTION] TOrvSphere: points and primitives
// =============================================================================

void TOrvSphere::InitPoints() {
    const TOrvTextureFlags& t = *TextureFlags();
    const double sx = t.ScaleX(), sy = t.ScaleY(), dx = t.ShiftX(), dy = t.ShiftY();
    const double R = FRadius;
    const int32_t St = FStacks;
    PointRings points(*this, SpherePoints(FMode, FSlices, St), true);
    if (!points.Active()) return;

    if (FMode == smGlobal) {
        // Meridians c = 0 .. Sl from the +Z pole (row 0) to the -Z pole.
        const int32_t Sl = FSlices;
        const std::vector<SinCos> rows = SinCosTable(St, kPi);
        for (int32_t c = 0; c <= Sl; ++c) {
            const SinCos az = SinCosOf((c + 1) * (2 * kPi) / Sl);
            const double u = (1 - double(c) / Sl) * sx - dx;
            const uint8_t seam = FlagsIf(c == 0 || c == Sl, kBothFlags);
            for (int32_t j = 0; j <= St; ++j) {
                const TOrvMathVector n{az.S * rows[j].S, az.C * rows[j].S, rows[j].C};
                points.Add({R * n.X, R * n.Y, R * n.Z}, n, u, (1 - double(j) / St) * sy - dy,
                           seam | FlagsIf(j == 0 || j == St, kBothFlags));
            }
        }
        return;
    }

    // smRegular: the upper hemisphere's rings run their azimuth downwards, the
    // lower one's upwards (offset by half an equator segment for an odd St),
    // so that one index pattern winds both outwards.
    const int32_t h = St / 2;
    const double dphi = (kPi / 2) / (St / 2.0);
    const double delta = St % 2 != 0 ? kPi / (4.0 * std::max(1, h)) : 0.0;
    for (int32_t half = 0; half < 2; ++half) {
        const bool upper = half == 0;
        for (int32_t s = 0; s <= h; ++s) {
            const int32_t ringT = std::max(s, 1);
            const int32_t o = s == 0 ? 4 * ringT - 1 : 4 * s;
            const SinCos lat = SinCosOf(s * dphi);
            const double z = upper ? lat.C : -lat.C;
            const double v = upper ? (1 - double(s) / St) * sy - dy : (double(s) / St) * sy - dy;
            const uint8_t ringFlags = FlagsIf(s == 0 || s == h, kBothFlags);
            for (int32_t p = 0; p <= o; ++p) {
                const double theta = upper ? (4 * ringT - p) * (2 * kPi) / (4 * ringT) : p * (2 * kPi) / o + delta;
                const SinCos az = SinCosOf(theta);
                const TOrvMathVector n{az.C * lat.S, az.S * lat.S, z};
                const double u = upper ? (1 - double(p) / o) * sx - dx : (double(p) / o) * sx - dx;
                points.Add({R * n.X, R * n.Y, R * n.Z}, n, u, v,
                           ringFlags | FlagsIf(p == 0 || p == 4 * s, kBothFlags));
            }
        }
    }
}

void TOrvSphere::InitPrimitives() {
    const int32_t St = FStacks;
    RingStrips arrays(*this, SpherePoints(FMode, FSlices, St));
    if (!arrays.Active()) return;

    if (FMode == smGlobal) {
        // The polar fans in one triangle list, then a quad strip per column.
        const int32_t Sl = FSlices, K = St + 1;
        arrays.Begin(GL_TRIANGLES, 6 * int64_t(Sl));
        for (int32_t c = 0; c < Sl; ++c) {
            arrays.Triangle(c * K + 1, c * K, (c + 1) * K + 1);
            arrays.Triangle((c + 1) * K + St, c * K + St - 1, (c + 1) * K + St - 1);
        }
        arrays.StripsBetween(GL_QUAD_STRIP, Ring{1}, Ring{K + 1}, St - 1, Sl, K);
        return;
    }

    // smRegular: per hemisphere the cap, then four strips per band between
    // rings i + 1 and i (one per quarter); an odd St joins the last rings.
    const int32_t h = St / 2;
    const int32_t U = static_cast<int32_t>(HemispherePoints(St));
    for (int32_t H0 : {0, U}) {
        arrays.Begin(GL_TRIANGLES, 12);
        for (int32_t i = 0; i < 4; ++i) arrays.Triangle(H0 + i + 4, H0 + i, H0 + i + 5);
        for (int32_t i = 1; i < h; ++i)
            for (int32_t q = 0; q < 4; ++q) {
                const int32_t outer = H0 + RingBase(i + 1) + q * (i + 1), inner = H0 + RingBase(i) + q * i;
                arrays.StripBetween(GL_TRIANGLE_STRIP, Ring{outer}, Ring{inner}, i + 1, outer + i + 1);
            }
    }
    if (St % 2 != 0)
        arrays.StripBetween(GL_TRIANGLE_STRIP, Ring{U + RingBase(h) + 4 * h, -1}, Ring{RingBase(h)}, 4 * h + 1);
}

// =============================================================================
// [SECTION] TOrvCylinder
// =============================================================================

TOrvCylinder::TOrvCylinder(fw::Component* AOwner) : TOrvPrimitiveObj(AOwner) { fw::InitFields(*this, StaticClass()); }

void TOrvCylinder::SetBaseRadius(double Value) {
    FBaseRadius = Value;
    FInitialized = false;
}

void TOrvCylinder::SetTopRadius(double Value) {
    FTopRadius = Value;
    FInitialized = false;
}

void TOrvCylinder::SetHeight(double Value) {
    FHeight = Value < 0 ? 1.0 : Value;
    FInitialized = false;
}

void TOrvCylinder::SetClosed(bool Value) {
    FClosed = Value;
    FInitialized = false;
}

void TOrvCylinder::SetSlices(int32_t Value) {
    FSlices = std::max(Value, 1);
    FInitialized = false;
}

void TOrvCylinder::SetStacks(int32_t Value) {
    FStacks = std::max(Value, 1);
    FInitialized = false;
}

int32_t TOrvCylinder::CapCount() const {
    if (!FClosed) return 0;
    return (FBaseRadius != 0 ? 1 : 0) + (FTopRadius != 0 ? 1 : 0);
}

// =============================================================================
// [SECTION] TOrvCylinder: points and primitives
// =============================================================================

namespace {
int64_t CylinderPoints(int32_t Slices, int32_t Stacks, int32_t Caps) {
    return CountTimes(CountTimes(int64_t(Stacks) + 1, int64_t(Slices) + 1), 1 + Caps);
}
} // namespace

void TOrvCylinder::InitPoints() {
    const TOrvTextureFlags& t = *TextureFlags();
    const double sx = t.ScaleX(), sy = t.ScaleY(), dx = t.ShiftX(), dy = t.ShiftY();
    const int32_t Sl = FSlices, St = FStacks;
    const double base = FBaseRadius, top = FTopRadius, height = FHeight;
    PointRings points(*this, CylinderPoints(Sl, St, CapCount()), true);
    if (!points.Active()) return;

    // Side: columns q = 1 .. Sl + 1, each from the top rim (r = 0) down. A
    // side without slant has no normal: (0, 0, 0), and no division by 0.
    const double slant = std::sqrt(height * height + (base - top) * (base - top));
    const double nh = slant > 0 ? height / slant : 0.0, nz = slant > 0 ? (base - top) / slant : 0.0;
    for (int32_t q = 1; q <= Sl + 1; ++q) {
        const SinCos az = SinCosOf(q * (2 * kPi) / Sl);
        const double u = (1 - double(q) / Sl) * sx - dx;
        const bool seam = q == 1 || q == Sl + 1;
        for (int32_t r = 0; r <= St; ++r) {
            const double fr = double(r) / St;
            const double rho = top + (base - top) * fr;
            const uint8_t flags = FlagsIf(seam, kBothFlags) | FlagsIf(r == 0 || r == St, kLinkedPosition);
            points.Add({az.S * rho, az.C * rho, (1 - fr) * height}, {az.S * nh, az.C * nh, nz}, u, (1 - fr) * sy - dy,
                       flags);
        }
    }

    // Caps, the base first: columns q = 2 .. Sl + 2, each from the centre
    // (r = 0) out to the rim.
    struct Cap {
        double Radius, Z, NZ;
    };
    for (const Cap cap : {Cap{base, 0.0, -1.0}, Cap{top, height, 1.0}}) {
        if (!FClosed || cap.Radius == 0) continue;
        for (int32_t q = 2; q <= Sl + 2; ++q) {
            const SinCos az = SinCosOf(q * (2 * kPi) / Sl);
            const bool seam = q == 2 || q == Sl + 2;
            for (int32_t r = 0; r <= St; ++r) {
                const double fr = double(r) / St;
                const uint8_t flags = FlagsIf(seam || r == 0, kBothFlags) | FlagsIf(r == St, kLinkedPosition);
                points.Add({az.S * cap.Radius * r / St, az.C * cap.Radius * r / St, cap.Z}, {0, 0, cap.NZ},
                           (az.S * fr + 1) / 2 * sx + dx, (az.C * fr + 1) / 2 * sy + dy, flags);
            }
        }
    }
}

void TOrvCylinder::InitPrimitives() {
    const int32_t caps = CapCount();
    RingStrips arrays(*this, CylinderPoints(FSlices, FStacks, caps));
    if (!arrays.Active()) return; // too many points for 32-bit indices: nothing to build
    const int32_t Sl = FSlices, St = FStacks, K = St + 1;

    // Side: one strip between columns a and a + 1.
    arrays.StripsBetween(GL_QUAD_STRIP, Ring{0}, Ring{K}, K, Sl, K);

    // Caps: the base cap's strips run the other way round, so that it faces -Z.
    int32_t b0 = Sl + 1;
    for (const bool isBase : {true, false}) {
        const double radius = isBase ? FBaseRadius : FTopRadius;
        if (caps == 0 || radius == 0) continue;
        const Ring column{b0 * K}, next{(b0 + 1) * K};
        if (isBase) arrays.StripsBetween(GL_QUAD_STRIP, next, column, K, Sl, K);
        else arrays.StripsBetween(GL_QUAD_STRIP, column, next, K, Sl, K);
        b0 += Sl + 1;
    }
}

// =============================================================================
// [SECTION] TOrvDisc
// =============================================================================

TOrvDisc::TOrvDisc(fw::Component* AOwner) : TOrvPrimitiveObj(AOwner) { fw::InitFields(*this, StaticClass()); }

void TOrvDisc::SetOuterRadius(double Value) {
    if (Value > 0) FOuterRadius = Value;
    FInitialized = false;
}

void TOrvDisc::SetInnerRadius(double Value) {
    if (Value >= 0) FInnerRadius = Value;
    FInitialized = false;
}

void TOrvDisc::SetStartAngle(double Value) {
    if (std::isfinite(Value)) {
        double a = std::fmod(Value, 360.0);
        if (a < 0) a += 360.0;
        if (a >= 360.0) a = 0; // a tiny negative remainder rounded up to a whole turn
        FStartAngle = a + 0.0; // no negative zero
    }
    FInitialized = false;
}

void TOrvDisc::SetSweepAngle(double Value) {
    if (!std::isnan(Value)) FSweepAngle = std::clamp(Value, 0.0, 360.0);
    FInitialized = false;
}

void TOrvDisc::SetSlices(int32_t Value) {
    FSlices = std::max(Value, 1);
    FInitialized = false;
}

void TOrvDisc::SetStacks(int32_t Value) {
    FStacks = std::max(Value, 1);
    FInitialized = false;
}

// =============================================================================
// [SECTION] TOrvDisc: points and primitives
// =============================================================================

namespace {
int64_t DiscPoints(int32_t Slices, int32_t Stacks) { return CountTimes(int64_t(Slices) + 1, int64_t(Stacks) + 1); }
} // namespace

void TOrvDisc::InitPoints() {
    const TOrvTextureFlags& t = *TextureFlags();
    const double sx = t.ScaleX(), sy = t.ScaleY(), dx = t.ShiftX(), dy = t.ShiftY();
    const int32_t Sl = FSlices, St = FStacks;
    const double outer = FOuterRadius, inner = FInnerRadius;
    // Only a disc without a hole or a full round one has seams and a centre
    // worth flagging; rings cut open carry no flags.
    const bool flagged = inner == 0 || FSweepAngle == 360;
    PointRings points(*this, DiscPoints(Sl, St), flagged);
    if (!points.Active()) return;

    // Column p = 0 .. Sl, each from the inner rim (j = 0) out.
    const double step = FSweepAngle * kPi / 180 / Sl, start = FStartAngle * kPi / 180;
    for (int32_t p = 0; p <= Sl; ++p) {
        const SinCos az = SinCosOf(p * step + start);
        for (int32_t j = 0; j <= St; ++j) {
            const double rho = inner + (outer - inner) * j / St;
            const double x = az.S * rho, y = az.C * rho;
            points.Add({x, y, 0}, {0, 0, 1}, (x + outer) / 2 / outer * sx + dx, (y + outer) / 2 / outer * sy + dy,
                       FlagsIf(flagged && (p == 0 || p == Sl || j == 0), kBothFlags));
        }
    }
}

void TOrvDisc::InitPrimitives() {
    RingStrips arrays(*this, DiscPoints(FSlices, FStacks));
    if (!arrays.Active()) return; // too many points for 32-bit indices: nothing to build
    const int32_t Sl = FSlices, K = FStacks + 1;
    arrays.StripsBetween(GL_QUAD_STRIP, Ring{0}, Ring{K}, K, Sl, K);
}

// =============================================================================
// [SECTION] TOrvTorus
// =============================================================================

TOrvTorus::TOrvTorus(fw::Component* AOwner) : TOrvPrimitiveObj(AOwner) { fw::InitFields(*this, StaticClass()); }

void TOrvTorus::SetRadius(double Value) {
    FRadius = Value < 0 ? 0.0 : Value;
    FInitialized = false;
}

void TOrvTorus::SetThickness(double Value) {
    FThickness = Value < 0 ? 0.0 : Value;
    FInitialized = false;
}

void TOrvTorus::SetSlices(int32_t Value) {
    FSlices = std::max(Value, 1);
    FInitialized = false;
}

void TOrvTorus::SetStacks(int32_t Value) {
    FStacks = std::max(Value, 1);
    FInitialized = false;
}

// The four numbers only: no inherited assignment, the geometry stays.
void TOrvTorus::Assign(fw::Persistent* Source) { fw::AssignOwnFields(*this, Source, StaticClass()); }

// =============================================================================
// [SECTION] TOrvTorus: points and primitives
// =============================================================================

namespace {
int64_t TorusPoints(int32_t Slices, int32_t Stacks) { return CountTimes(int64_t(Slices) + 1, int64_t(Stacks) + 1); }
} // namespace

void TOrvTorus::InitPoints() {
    const TOrvTextureFlags& t = *TextureFlags();
    const double sx = t.ScaleX(), sy = t.ScaleY(), dx = t.ShiftX(), dy = t.ShiftY();
    const int32_t Sl = FSlices, St = FStacks;
    const double R = FRadius, T = FThickness;
    PointRings points(*this, TorusPoints(Sl, St), true);
    if (!points.Active()) return;

    // Column q = 0 .. Sl around the centre, each a ring r = 0 .. St around the tube.
    const std::vector<SinCos> tube = SinCosTable(St, 2 * kPi);
    for (int32_t q = 0; q <= Sl; ++q) {
        const SinCos az = SinCosOf(q * (2 * kPi) / Sl);
        const double u = (double(q) / Sl) * sx + dx;
        const uint8_t seam = FlagsIf(q == 0 || q == Sl, kBothFlags);
        for (int32_t r = 0; r <= St; ++r) {
            const double d = tube[r].C * T + R;
            points.Add({d * az.C, d * az.S, tube[r].S * T}, {az.C * tube[r].C, az.S * tube[r].C, tube[r].S}, u,
                       (double(r) / St) * sy + dy, seam | FlagsIf(r == 0 || r == St, kBothFlags));
        }
    }
}

void TOrvTorus::InitPrimitives() {
    RingStrips arrays(*this, TorusPoints(FSlices, FStacks));
    if (!arrays.Active()) return; // too many points for 32-bit indices: nothing to build
    const int32_t Sl = FSlices, K = FStacks + 1;
    arrays.StripsBetween(GL_TRIANGLE_STRIP, Ring{0}, Ring{K}, K, Sl, K);
}

// =============================================================================
// [SECTION] TOrvBox
// =============================================================================

namespace {

// One face of the box: its grid is (a + 1) x (b + 1) points (r along its
// first axis, p along its second), base.X + r du + p dv with the same steps
// for its texture coordinate.
struct BoxFace {
    TBoxFace Face;
    TOrvMathVector Normal;
    int32_t A, B;
    TOrvMathVector Origin, StepR, StepP;
    bool Forward; // strips pair (q, q + 1) rather than (q + 1, q)
};

// The faces in the order they are built, with the box's sizes and details.
std::vector<BoxFace> BoxFaces(TBoxFaces Faces, double W, double H, double D, int32_t DX, int32_t DY, int32_t DZ) {
    const BoxFace all[] = {
        {bfFront, {0, 0, 1}, DX, DY, {-W / 2, 0, D}, {W / DX, 0, 0}, {0, H / DY, 0}, false},
        {bfLeft, {-1, 0, 0}, DZ, DY, {-W / 2, 0, 0}, {0, 0, D / DZ}, {0, H / DY, 0}, false},
        {bfBack, {0, 0, -1}, DX, DY, {-W / 2, 0, 0}, {W / DX, 0, 0}, {0, H / DY, 0}, true},
        {bfRight, {1, 0, 0}, DZ, DY, {W / 2, 0, 0}, {0, 0, D / DZ}, {0, H / DY, 0}, true},
        {bfTop, {0, 1, 0}, DX, DZ, {-W / 2, H, 0}, {W / DX, 0, 0}, {0, 0, D / DZ}, true},
        {bfBottom, {0, -1, 0}, DX, DZ, {-W / 2, 0, 0}, {W / DX, 0, 0}, {0, 0, D / DZ}, false},
    };
    std::vector<BoxFace> faces;
    for (const BoxFace& f : all)
        if (Faces.Contains(f.Face)) faces.push_back(f);
    return faces;
}

int64_t FacePoints(const BoxFace& F) { return CountTimes(int64_t(F.A) + 1, int64_t(F.B) + 1); }

} // namespace

TOrvBox::TOrvBox(fw::Component* AOwner) : TOrvPrimitiveObj(AOwner) { fw::InitFields(*this, StaticClass()); }

void TOrvBox::SetWidth(float Value) {
    FWidth = Value;
    FInitialized = false;
}

void TOrvBox::SetHeight(float Value) {
    FHeight = Value;
    FInitialized = false;
}

void TOrvBox::SetDepth(float Value) {
    FDepth = Value;
    FInitialized = false;
}

void TOrvBox::SetFaces(TBoxFaces Value) {
    FFaces = Value * bfAllFaces;
    FInitialized = false;
}

void TOrvBox::SetDetail(int32_t Index, int32_t Value) {
    if (Value <= 0) return;
    switch (Index) {
    case 0: FDetailX = Value; break;
    case 1: FDetailY = Value; break;
    case 2: FDetailZ = Value; break;
    default: break;
    }
    FInitialized = false;
}

int64_t TOrvBox::PointCount() const {
    int64_t n = 0;
    for (const BoxFace& f : BoxFaces(FFaces, FWidth, FHeight, FDepth, FDetailX, FDetailY, FDetailZ))
        n = CountPlus(n, FacePoints(f));
    return n;
}

// =============================================================================
// [SECTION] TOrvBox: points and primitives
// =============================================================================

void TOrvBox::InitPoints() {
    const TOrvTextureFlags& t = *TextureFlags();
    const double sx = t.ScaleX(), sy = t.ScaleY(), dx = t.ShiftX(), dy = t.ShiftY();
    // The point list is sized once for all faces.
    PointRings points(*this, PointCount(), true);
    if (!points.Active()) return;

    // Face after face, ring r = 0 .. a of b + 1 points each; the border has
    // the linked position, no point the shared normal.
    for (const BoxFace& f : BoxFaces(FFaces, FWidth, FHeight, FDepth, FDetailX, FDetailY, FDetailZ)) {
        for (int32_t r = 0; r <= f.A; ++r) {
            const double u = double(r) / f.A * sx + dx;
            const bool edge = r == 0 || r == f.A;
            for (int32_t p = 0; p <= f.B; ++p) {
                const TOrvMathVector pos{f.Origin.X + r * f.StepR.X + p * f.StepP.X,
                                         f.Origin.Y + r * f.StepR.Y + p * f.StepP.Y,
                                         f.Origin.Z + r * f.StepR.Z + p * f.StepP.Z};
                points.Add(pos, f.Normal, u, double(p) / f.B * sy + dy,
                           FlagsIf(edge || p == 0 || p == f.B, kLinkedPosition));
            }
        }
    }
}

void TOrvBox::InitPrimitives() {
    RingStrips arrays(*this, PointCount());
    if (!arrays.Active()) return;

    // Strip s of a face runs between its point rows p = s + 1 and p = s.
    int32_t base = 0;
    for (const BoxFace& f : BoxFaces(FFaces, FWidth, FHeight, FDepth, FDetailX, FDetailY, FDetailZ)) {
        const Ring lower{base, f.B + 1}, upper{base + 1, f.B + 1};
        if (f.Forward) arrays.StripsBetween(GL_QUAD_STRIP, lower, upper, f.A + 1, f.B, 1);
        else arrays.StripsBetween(GL_QUAD_STRIP, upper, lower, f.A + 1, f.B, 1);
        base += static_cast<int32_t>(FacePoints(f));
    }
}
