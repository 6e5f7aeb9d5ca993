// The round shapes and the box: sphere, cylinder (and cone), disc (ring,
// sector), torus and box.
//
// Index
//   [SECTION] TOrvSphere    latitude/longitude (smGlobal) or octahedral (smRegular)
//   [SECTION] TOrvCylinder  side and optional end caps; a cone has one radius 0
//   [SECTION] TOrvDisc      full disc, ring or sector in the plane Z = 0
//   [SECTION] TOrvTorus     around the Z axis
//   [SECTION] TOrvBox       up to six subdivided faces
//
// Each is a primitive object (OrvPrimitiveObj.h) that only fills its points
// (InitPoints) and primitive arrays (InitPrimitives); the base builds lazily,
// draws and picks. Geometry setters validate as each class says, store and
// mark the geometry stale (Initialized := false); none calls Changed, and a
// cached object keeps its list until the list is dropped.
//
// Every face is wound counter-clockwise seen from the side its normals point
// to: the outside of the closed shapes, +Z for the disc. Seam, pole and rim
// points carry the point flags (pfSharedNormal, pfLinkedPosition) as each
// class says, so that normals stay smooth across seams and coinciding points
// move together when the built geometry is edited. The round shapes size the
// point list and every array exactly before filling them.
//
// Module start-up enters TOrvSphere, TOrvCylinder, TOrvDisc, TOrvTorus and
// TOrvBox in the render-class registry (and so the streaming class registry),
// so scene documents and form descriptions recreate them by class name.
//
// Each class declares its properties once, in its property table
// (OrvShape.cpp): accessors, field, default, document key and default, the
// form stream's zero entry; the fields below start at the table's defaults,
// and Assign, the form stream's entries and the scene-document writing and
// reading come from the table.
//
// Form descriptions: the published properties follow those of
// TOrvPrimitiveObj; integers, booleans, the sphere's Mode and the box's Faces
// are always written, each floating-point property as a defined entry when it
// is 0:
//     object OrvSphere1 : TOrvSphere {
//       Slices = 32
//       Stacks = 16
//       Radius = 0.3
//       Mode = smRegular
//     }
//     object OrvBox1 : TOrvBox {
//       Width = 2
//       Height = 2
//       Depth = 4
//       Faces = [bfLeft, bfRight, bfTop, bfBottom]
//       DetailX = 20
//       DetailY = 10
//       DetailZ = 20
//     }
// Scene documents: elements TORVSPHERE, TORVCYLINDER, TORVDISC, TORVTORUS,
// TORVBOX with the keys "slices", "stacks" and each class's sizes (the box:
// "DetailX", "DetailY", "DetailZ", "Width", "Height", "Depth", "Faces").
#pragma once
#include <cstdint>
#include <typeinfo>

#include "OrvPrimitiveObj.h"
#include "platform/core/Set.h"

// =============================================================================
// [SECTION] TOrvSphere
// =============================================================================

// smGlobal: a latitude/longitude sphere of Slices columns and Stacks rows.
// smRegular: an octahedral sphere whose rings have a number of points
// proportional to their distance from the pole (nearly even triangles); it
// uses Stacks only, Slices is then the equator's point count.
enum TSphereMode : int { smGlobal, smRegular };
inline constexpr const char* TSphereModeStr[] = {"smGlobal", "smRegular"};

// A sphere of Radius centred on the origin, poles on the Z axis. Published
// Slices (10), Stacks (10), Radius (1.0), Mode (smGlobal).
//
// smGlobal: point c (Stacks + 1) + j is column c = 0 .. Slices (azimuth
// (c + 1) 2 pi / Slices; columns 0 and Slices coincide) of row j = 0 .. Stacks
// (row 0 the +Z pole); texture ((1 - c/Slices) ScaleX - ShiftX, (1 - j/Stacks)
// ScaleY - ShiftY). Array 0 is GL_TRIANGLES with the two polar fans, then one
// GL_QUAD_STRIP per column. Both flags on the seam columns and the poles.
//
// smRegular with h = Stacks div 2: each hemisphere has rings 0 .. h, ring 0
// four points at the pole, ring s >= 1 4s + 1 points (the last on the first),
// numbered from B(s) = 2s^2 - s + 3; the upper hemisphere from 0, the lower
// from U = 2h^2 + 3h + 4. Arrays: the upper cap (GL_TRIANGLES), four
// GL_TRIANGLE_STRIPs per band of the upper hemisphere, the same for the lower,
// and for an odd Stacks one strip joining the two last rings, whose points
// are offset by half a segment. Both flags on the pole, the seam and the
// last ring.
class TOrvSphere : public TOrvPrimitiveObj {
    FW_CLASS(TOrvSphere, TOrvPrimitiveObj)

    // Culled by its box only as exactly this class (TOrvPrimitiveObj.h).
    const std::type_info& LibraryClass() const override { return typeid(TOrvSphere); }

    explicit TOrvSphere(fw::Component* AOwner);

    double Radius() const { return FRadius; }
    int32_t Slices() const { return FSlices; }
    int32_t Stacks() const { return FStacks; }
    TSphereMode Mode() const { return FMode; }
    // A negative value becomes 1.0.
    void SetRadius(double Value);
    // Below 1 becomes 1. In smRegular rounded up to a multiple of 4 (at most
    // the largest multiple of 4 an Integer holds), and Stacks := Slices div 2.
    void SetSlices(int32_t Value);
    // Below 2 becomes 2. In smRegular, Slices := (Stacks div 2) * 4 (at most
    // the largest multiple of 4 an Integer holds).
    void SetStacks(int32_t Value);
    // Switching to smRegular sets Slices := (Stacks div 2) * 4.
    void SetMode(TSphereMode Value);

    // The property table's plumbing, but reading: "slices" and "stacks"
    // without the smRegular coupling, "Mode" stored as it stands.
    void ReadValues(TOrvExchange& Exchange) override;

    void InitPoints() override;
    void InitPrimitives() override;

private:
    double FRadius{};
    int32_t FSlices{};
    int32_t FStacks{};
    TSphereMode FMode{};
};

// =============================================================================
// [SECTION] TOrvCylinder
// =============================================================================

// A cylinder or cone standing on the XY plane and extending along +Z, with
// BaseRadius at Z = 0 and TopRadius at Z = Height. Published BaseRadius (1.0),
// TopRadius (1.0), Height (1.0), Closed (false), Slices (10), Stacks (10).
//
// Side: column q = 1 .. Slices + 1 (azimuth q 2 pi / Slices, position
// (sin, cos) times the radius), row r = 0 .. Stacks from the top rim down;
// normals tilted by the slant. A side without slant (Height 0 and equal
// radii) has no direction of its own: its normals are (0, 0, 0). When Closed,
// a cap follows for each end whose radius is not 0, the base first (normal
// (0, 0, -1)), then the top ((0, 0, 1)); a cap's row 0 is its centre. One
// GL_QUAD_STRIP per slice of the side and of each cap. Flags: the side's seam
// columns both, its rims the linked position; a cap's seam columns and centre
// both, its rim the linked position.
class TOrvCylinder : public TOrvPrimitiveObj {
    FW_CLASS(TOrvCylinder, TOrvPrimitiveObj)

    // Culled by its box only as exactly this class (TOrvPrimitiveObj.h).
    const std::type_info& LibraryClass() const override { return typeid(TOrvCylinder); }

    explicit TOrvCylinder(fw::Component* AOwner);

    double BaseRadius() const { return FBaseRadius; }
    double TopRadius() const { return FTopRadius; }
    double Height() const { return FHeight; }
    bool Closed() const { return FClosed; }
    int32_t Slices() const { return FSlices; }
    int32_t Stacks() const { return FStacks; }
    void SetBaseRadius(double Value); // any value
    void SetTopRadius(double Value);  // any value
    void SetHeight(double Value);     // a negative value becomes 1.0
    void SetClosed(bool Value);       // whether the end caps are built
    void SetSlices(int32_t Value);    // below 1 becomes 1
    void SetStacks(int32_t Value);    // below 1 becomes 1

    void InitPoints() override;
    void InitPrimitives() override;

private:
    // How many caps a build has: 0 when open, else one per radius that is not 0.
    int32_t CapCount() const;

    double FBaseRadius{};
    double FTopRadius{};
    double FHeight{};
    bool FClosed{};
    int32_t FSlices{};
    int32_t FStacks{};
};

// =============================================================================
// [SECTION] TOrvDisc
// =============================================================================

// A disc in the plane Z = 0 facing +Z: an InnerRadius above 0 makes a ring, a
// SweepAngle below 360 a sector from StartAngle (degrees, measured from +Y
// towards +X). Published OuterRadius (1.0), InnerRadius (0.0), StartAngle
// (0.0), SweepAngle (360.0), Slices (10), Stacks (10).
//
// Point p (Stacks + 1) + j: column p = 0 .. Slices, row j = 0 .. Stacks from
// the inner rim out; texture coordinates map the full disc onto the unit
// square. One GL_QUAD_STRIP per slice. Only a disc without a hole or a full
// round one defines point flags: both on the first and last column and the
// inner rim.
class TOrvDisc : public TOrvPrimitiveObj {
    FW_CLASS(TOrvDisc, TOrvPrimitiveObj)

    // Culled by its box only as exactly this class (TOrvPrimitiveObj.h).
    const std::type_info& LibraryClass() const override { return typeid(TOrvDisc); }

    explicit TOrvDisc(fw::Component* AOwner);

    double OuterRadius() const { return FOuterRadius; }
    double InnerRadius() const { return FInnerRadius; }
    double StartAngle() const { return FStartAngle; }
    double SweepAngle() const { return FSweepAngle; }
    int32_t Slices() const { return FSlices; }
    int32_t Stacks() const { return FStacks; }
    // Only a value > 0 is stored; the geometry is marked stale in any case.
    void SetOuterRadius(double Value);
    // Only a value >= 0 is stored; the geometry is marked stale in any case.
    void SetInnerRadius(double Value);
    // Reduced into [0, 360) by whole turns (370 -> 10, -30 -> 330). A value
    // that is not finite is ignored; the geometry is marked stale in any case.
    void SetStartAngle(double Value);
    // Clamped to [0, 360]. A value that is not a number is ignored; the
    // geometry is marked stale in any case.
    void SetSweepAngle(double Value);
    void SetSlices(int32_t Value); // below 1 becomes 1
    void SetStacks(int32_t Value); // below 1 becomes 1

    void InitPoints() override;
    void InitPrimitives() override;

private:
    double FOuterRadius{};
    double FInnerRadius{};
    double FStartAngle{};
    double FSweepAngle{};
    int32_t FSlices{};
    int32_t FStacks{};
};

// =============================================================================
// [SECTION] TOrvTorus
// =============================================================================

// A torus around the Z axis: Radius from the centre to the middle of the
// tube, Thickness the tube's radius; Slices segments around the centre,
// Stacks around the tube. Published Radius (1.0), Thickness (0.2), Slices
// (10), Stacks (10). Point q (Stacks + 1) + r; one GL_TRIANGLE_STRIP per
// slice; both flags on the two seams.
class TOrvTorus : public TOrvPrimitiveObj {
    FW_CLASS(TOrvTorus, TOrvPrimitiveObj)

    // Culled by its box only as exactly this class (TOrvPrimitiveObj.h).
    const std::type_info& LibraryClass() const override { return typeid(TOrvTorus); }

    explicit TOrvTorus(fw::Component* AOwner);

    double Radius() const { return FRadius; }
    double Thickness() const { return FThickness; }
    int32_t Slices() const { return FSlices; }
    int32_t Stacks() const { return FStacks; }
    void SetRadius(double Value);    // a negative value becomes 0
    void SetThickness(double Value); // a negative value becomes 0
    void SetSlices(int32_t Value);   // below 1 becomes 1
    void SetStacks(int32_t Value);   // below 1 becomes 1

    // From a TOrvTorus: Radius, Thickness, Slices and Stacks, and nothing
    // else: no inherited assignment, so colour, transformation, texture
    // settings and the built geometry stay, and the geometry is not marked
    // stale. Any other source changes nothing.
    void Assign(fw::Persistent* Source) override;

    void InitPoints() override;
    void InitPrimitives() override;

private:
    double FRadius{};
    double FThickness{};
    int32_t FSlices{};
    int32_t FStacks{};
};

// =============================================================================
// [SECTION] TOrvBox
// =============================================================================

// The faces of a box. The set holds bit n for the face of ordinal n
// (bfFront 1, bfLeft 2, bfRight 4, bfBack 8, bfTop 16, bfBottom 32).
enum TBoxFace { bfFront, bfLeft, bfRight, bfBack, bfTop, bfBottom };
inline constexpr const char* TBoxFaceStr[] = {"bfFront", "bfLeft", "bfRight", "bfBack", "bfTop", "bfBottom"};
using TBoxFaces = fw::Set<TBoxFace>;
inline constexpr TBoxFaces bfAllFaces{int64_t(63)};

// An axis-aligned box: X from -Width/2 to Width/2, Y from 0 to Height (it
// stands on Y = 0), Z from 0 (back) to Depth (front). Published Width (1.0),
// Height (1.0), Depth (1.0), Faces (all six), DetailX (1), DetailY (1),
// DetailZ (1); a detail counts the cells of a face along its axis.
//
// Faces are built in the order front, left, back, right, top, bottom; a face
// not in Faces takes no point numbers. A face is a grid of (a + 1) x (b + 1)
// points, point (r, p) numbered base + r (b + 1) + p, with one GL_QUAD_STRIP
// per cell row p .. p + 1. Every point on a face's border has the linked
// position and none the shared normal, so the box stays closed when its
// points are moved and its edges stay sharp when normals are recomputed.
class TOrvBox : public TOrvPrimitiveObj {
    FW_CLASS(TOrvBox, TOrvPrimitiveObj)

    // Culled by its box only as exactly this class (TOrvPrimitiveObj.h).
    const std::type_info& LibraryClass() const override { return typeid(TOrvBox); }

    explicit TOrvBox(fw::Component* AOwner);

    float Width() const { return FWidth; }
    float Height() const { return FHeight; }
    float Depth() const { return FDepth; }
    TBoxFaces Faces() const { return FFaces; }
    int32_t DetailX() const { return FDetailX; }
    int32_t DetailY() const { return FDetailY; }
    int32_t DetailZ() const { return FDetailZ; }
    void SetWidth(float Value);  // any value; marks the geometry stale
    void SetHeight(float Value); // any value; marks the geometry stale
    void SetDepth(float Value);  // any value; marks the geometry stale
    void SetFaces(TBoxFaces Value);
    // Value <= 0: nothing at all (the geometry stays as it is). Otherwise
    // Index 0 stores DetailX, 1 DetailY, 2 DetailZ (another Index stores
    // nothing) and the geometry is marked stale.
    void SetDetail(int32_t Index, int32_t Value);

    void InitPoints() override;
    void InitPrimitives() override;

private:
    // The number of points the faces present take.
    int64_t PointCount() const;

    float FWidth{};
    float FHeight{};
    float FDepth{};
    TBoxFaces FFaces;
    int32_t FDetailX{};
    int32_t FDetailY{};
    int32_t FDetailZ{};
};
