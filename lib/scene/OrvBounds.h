// Axis-aligned bounding boxes of scene components, and the matrices the
// render protocol applies, computed on the CPU.
//
//   TOrvBoundingBox        a box (Min, Max) that may be empty (Valid false)
//   OrvTransformMatrix     the matrix Transformation.Execute multiplies onto
//                          the current OpenGL matrix
//   bounds generation      the stamp every cached box is checked against
//   TOrvGeometryFlag       the built-geometry flag that moves it on
//
// TOrvRender::GetBounds (OrvComp.h) gives a component's box in the
// coordinates it is rendered in, from GetLocalBounds, which each kind of
// component defines in its own module (a node's in OrvObj, a primitive
// object's in OrvPrimitiveObj, from OrvPointsBounds of OrvPrimClasses).
// Each component caches its box together with the bounds generation it was
// computed at; the generation moves on at every change that can move a box
// anywhere in a scene:
//   - every Changed of a component (transformation, Enabled, colour, any
//     property that reports itself), and so every change a node passes up
//     from a linked child, which is also what drops a cached node's list;
//   - everything else that drops a display list (SetCached(false), SetView,
//     destruction);
//   - linking, unlinking and indirect adding of node children, SetItems, a
//     child leaving a node because it is freed;
//   - every write of a primitive object's Initialized flag: the shapes'
//     geometry setters mark the geometry stale that way, and every build
//     sets it again;
//   - OrvBoundsChanged, which application code calls after editing built
//     geometry by hand (points moved through the point list, which reports
//     nothing); TOrvRender::InvalidateBounds is the same call.
// One generation for the whole process keeps indirect children right (a node
// that only references a child is not told of its changes) at the price of
// recomputing boxes after any change; each recomputation reuses the boxes of
// built geometry, which are kept per object until the geometry changes.
#pragma once
#include <array>
#include <cstdint>

#include "OrvMath.h"

class TOrvMatrix;
class TOrvTransformation;

// A column-major 4x4 matrix, the layout of glGetDoublev and glMultMatrixd.
using TOrvMatrix16 = std::array<double, 16>;

// An axis-aligned box. Invalid (Valid false) means empty: there is nothing
// in it, and Min and Max mean nothing.
struct TOrvBoundingBox {
    TOrvMathVector Min{0, 0, 0};
    TOrvMathVector Max{0, 0, 0};
    bool Valid = false;

    // Grows the box to hold P (the first point makes a valid box of size 0).
    void Include(const TOrvMathVector& P);
    // Grows the box to hold B; an invalid B changes nothing.
    void Include(const TOrvBoundingBox& B);
    // The middle point and the extent along each axis; (0, 0, 0) when invalid.
    TOrvMathVector Center() const;
    TOrvMathVector Size() const;
    // Corner I (0..7): bit 0 picks Max.X, bit 1 Max.Y, bit 2 Max.Z.
    TOrvMathVector Corner(int I) const;
    // The length of the diagonal; 0 when invalid.
    double Diagonal() const;
    // The box around the eight corners carried through M (divided by their W
    // when it is not 1 and not 0). Invalid stays invalid.
    TOrvBoundingBox Transformed(const TOrvMatrix16& M) const;
    TOrvBoundingBox Transformed(const TOrvMatrix& M) const;
};

// The identity.
TOrvMatrix16 OrvIdentityMatrix();
// A * B (B acts first on a vertex), as glMultMatrix(B) after A.
TOrvMatrix16 OrvMultMatrix(const TOrvMatrix16& A, const TOrvMatrix16& B);
// M * (V, 1) without the division by W, and with it.
TOrvMathVector OrvTransformPoint(const TOrvMatrix16& M, const TOrvMathVector& V);
// The matrix Transformation.Execute multiplies onto the current matrix: the
// parts in the transformation's order, each post-multiplied (glRotatef,
// glScalef, glTranslatef of its single-precision values), so the last part of
// the order acts first on a vertex.
TOrvMatrix16 OrvTransformMatrix(const TOrvTransformation& T);
// The same with Translation in place of T's translation (for solving for a
// translation, as view-all does).
TOrvMatrix16 OrvTransformMatrix(const TOrvTransformation& T, const TOrvMathVector& Translation);
// M := M * OrvTransformMatrix(T) (or with Translation in place of T's), as
// Execute does to the current matrix, part by part without building them.
void OrvApplyTransformation(TOrvMatrix16& M, const TOrvTransformation& T);
void OrvApplyTransformation(TOrvMatrix16& M, const TOrvTransformation& T, const TOrvMathVector& Translation);

// The current bounds generation (starts at 1), and the call that moves it on.
uint64_t OrvBoundsGeneration();
void OrvBoundsChanged();

// The built-geometry flag of a primitive object: a bool whose every write
// moves the bounds generation on and takes a fresh geometry stamp, so that
// boxes derived from the built geometry know when to derive them again.
class TOrvGeometryFlag {
public:
    TOrvGeometryFlag() = default;
    TOrvGeometryFlag(const TOrvGeometryFlag& Other) : FValue(Other.FValue) { Touch(); }
    TOrvGeometryFlag& operator=(bool Value) {
        FValue = Value;
        Touch();
        return *this;
    }
    TOrvGeometryFlag& operator=(const TOrvGeometryFlag& Other) { return *this = Other.FValue; }
    operator bool() const { return FValue; }
    // Unique over the process: a stamp is never taken twice.
    uint64_t Stamp() const { return FStamp; }

private:
    void Touch();

    bool FValue = false;
    uint64_t FStamp = 0;
};
