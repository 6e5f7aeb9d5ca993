// The flat shapes: point, line, triangle and rectangle.
//
// Each is a primitive object (OrvPrimitiveObj.h) that only fills its points
// (InitPoints) and primitive arrays (InitPrimitives); the base builds them
// lazily, draws and picks. The setters of the sizes and details only mark the
// geometry stale (Initialized := false): none calls Changed, and a cached
// object keeps its list until the list is dropped.
//
// Local coordinates: the point sits at the origin; the line runs along +Z
// from the origin; the triangle and the rectangle lie in the plane Y = 0 and
// face +Y (wound counter-clockwise seen from +Y). No point carries a point
// flag. Texture coordinates of the triangle and the rectangle apply the
// TextureFlags' ScaleX, ScaleY, ShiftX, ShiftY as u * Scale + Shift; the
// point and the line use fixed coordinates.
//
// Module start-up enters TOrvPoint, TOrvLine, TOrvTriangle and TOrvRectangle,
// in this order, in the render-class registry (and so the streaming class
// registry), so scene documents and form descriptions create them by name.
//
// Form description (published after those of TOrvPrimitiveObj; the Single
// sizes appear as defined entries when they are 0, the details always):
//     object OrvRectangle1 : TOrvRectangle {
//       Width = 2
//       Height = 2
//       DetailX = 10
//       DetailY = 10
//     }
// Scene documents: elements TORVPOINT, TORVLINE, TORVTRIANGLE, TORVRECTANGLE
// with "Length"; "Base", "Height"; "Width", "Height", "DetailX", "DetailY",
// then the keys of TOrvObject.
#pragma once
#include <cstdint>
#include <typeinfo>

#include "OrvPrimitiveObj.h"

// One point at the origin, normal (0, 0, 1), in one GL_POINTS array.
class TOrvPoint : public TOrvPrimitiveObj {
    FW_CLASS(TOrvPoint, TOrvPrimitiveObj)

    // Culled by its box only as exactly this class (TOrvPrimitiveObj.h).
    const std::type_info& LibraryClass() const override { return typeid(TOrvPoint); }

    explicit TOrvPoint(fw::Component* AOwner);

    void InitPoints() override;
    void InitPrimitives() override;
};

// A line from (0, 0, 0) to (0, 0, Length), normals (0, 0, 1), texture
// coordinates (0, 0) and (0, 1), in one GL_LINES array. Published Length
// (1.0).
class TOrvLine : public TOrvPrimitiveObj {
    FW_CLASS(TOrvLine, TOrvPrimitiveObj)

    // Culled by its box only as exactly this class (TOrvPrimitiveObj.h).
    const std::type_info& LibraryClass() const override { return typeid(TOrvLine); }

    explicit TOrvLine(fw::Component* AOwner);

    float Length() const { return FLength; }
    void SetLength(float Value); // any value; marks the geometry stale

    void InitPoints() override;
    void InitPrimitives() override;

private:
    float FLength{};
};

// An isosceles triangle with its apex at the origin and its base, Base wide,
// at Z = Height; normals (0, 1, 0); one GL_TRIANGLES array (0, 1, 2).
// Texture coordinates: apex (0.5 ScaleX + ShiftX, ScaleY + ShiftY), base
// corners (ShiftX, ShiftY) and (ScaleX + ShiftX, ShiftY). Published Base (1.0),
// Height (1.0).
class TOrvTriangle : public TOrvPrimitiveObj {
    FW_CLASS(TOrvTriangle, TOrvPrimitiveObj)

    // Culled by its box only as exactly this class (TOrvPrimitiveObj.h).
    const std::type_info& LibraryClass() const override { return typeid(TOrvTriangle); }

    explicit TOrvTriangle(fw::Component* AOwner);

    float Base() const { return FBase; }
    float Height() const { return FHeight; }
    void SetBase(float Value);   // any value; marks the geometry stale
    void SetHeight(float Value); // any value; marks the geometry stale

    void InitPoints() override;
    void InitPrimitives() override;

private:
    float FBase{};
    float FHeight{};
};

// A grid of DetailX x DetailY cells, X from -Width/2 to Width/2, Z from 0 to
// Height. Point j * (DetailX + 1) + c is column c of row j; row 0 lies at
// Z = Height, row DetailY at Z = 0; texture coordinate (c / DetailX * ScaleX +
// ShiftX, j / DetailY * ScaleY + ShiftY). One GL_QUAD_STRIP per row of cells.
// Published Width (1.0), Height (1.0), DetailX (1), DetailY (1).
class TOrvRectangle : public TOrvPrimitiveObj {
    FW_CLASS(TOrvRectangle, TOrvPrimitiveObj)

    // Culled by its box only as exactly this class (TOrvPrimitiveObj.h).
    const std::type_info& LibraryClass() const override { return typeid(TOrvRectangle); }

    explicit TOrvRectangle(fw::Component* AOwner);

    float Width() const { return FWidth; }
    float Height() const { return FHeight; }
    int32_t DetailX() const { return FDetailX; }
    int32_t DetailY() const { return FDetailY; }
    void SetWidth(float Value);  // any value; marks the geometry stale
    void SetHeight(float Value); // any value; marks the geometry stale
    // Only a Value > 0 is stored and marks the geometry stale; any other
    // leaves everything as it was.
    void SetDetX(int32_t Value);
    void SetDetY(int32_t Value);

    void InitPoints() override;
    void InitPrimitives() override;

private:
    float FWidth{};
    float FHeight{};
    int32_t FDetailX{};
    int32_t FDetailY{};
};
