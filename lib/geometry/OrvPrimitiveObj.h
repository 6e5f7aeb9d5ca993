// TOrvPrimitiveObj: the visible object whose geometry is a point list and an
// ordered list of primitive arrays (OrvPrimClasses.h).
//
// Every shape is a subclass that only says how to fill the points
// (InitPoints) and the primitive arrays (InitPrimitives). This class decides
// when that happens, generates texture coordinates, computes normals on
// request, draws with client arrays and takes part in picking with one name
// per primitive array. Building is plain data and never touches OpenGL;
// drawing is DoRender.
//
// Lifecycle: a new object is not initialized and builds at its first draw
// (Init: ClearAll, InitPoints, CalcTexture, InitPrimitives, Initialized :=
// true, OnAfterInit). A shape's geometry setters set Initialized := false and
// the next draw rebuilds, discarding hand edits. A cached object (Cached)
// keeps replaying its list until the list is dropped.
//
// Drawing (DoRender): the object's colour, attributes and material; the
// point list's client arrays; then the primitive arrays in list order, by one
// of two paths (TOrvDrawPath):
//   dpPerArray  one glDrawElements per enabled array, with texturing switched
//               per array.
//   dpMerged    (the default) the fastest way for the shape of the data: each
//               run of two or more consecutive face arrays (triangle and
//               quad lists of any length, strips, fans and polygons of at
//               most MergeLimit indices, default 48) of one texture state is
//               drawn as one
//               GL_TRIANGLES list, the triangles the driver makes of them, so
//               the picture is the same within one level per channel; longer
//               strips, fans and polygons (big meshes: the driver reuses
//               shaded vertices along a strip) and points and lines draw one
//               glDrawElements each; the
//               texture switch is issued only where the state changes, and
//               only the client arrays in use are switched off after. The
//               merged list is derived from the arrays and rebuilt when any
//               array's indices, type, count, enabled or texture state, or
//               the point list's size change, so it never lags behind the
//               data (nor, with Cached, behind a recompiled list).
//               Polygon modes other than GL_FILL (wire frames, where the
//               split would show its diagonals) take the per-array path.
// Picking passes always take the per-array path: each array is drawn inside
// a name of its own, GetNextID(Self, i), under the object's name, so GetObj
// answers the primitive index. An array whose indices reach beyond the point
// list is not drawn (OpenGL would read outside the arrays).
//
// Choosing: SetDrawPath on an object (dpDefault follows the process-wide
// default), or OrvSetDefaultDrawPath for every object that has not chosen.
//
// Shared geometry: objects built alike hold their geometry once. At the end
// of every Init the point list's blocks and the primitive arrays (with the
// merged draws made from them) are swapped for equal ones already held by
// another object, so shapes of one class with equal geometry parameters
// (and equal texture settings) share one built geometry, and spheres that
// differ only in size still share their normals, texture coordinates,
// flags, arrays and merged draws. Assign shares the source's geometry
// instead of copying it. Sharing never shows through the interface:
//   - Points() is this object's own list; every write through it copies a
//     shared block first (TOrvPrimitivePoints), so the pointer stays valid
//     for the object's life, as before.
//   - GetPrimitive(I) on a const object reads the shared arrays; on a
//     non-const object it is access for writing: the arrays are copied for
//     this object first when they are shared, and they stay this object's
//     own (never shared with a copy) until the next Init or ClearPrimitives,
//     which free them anyway. Read through a const object (std::as_const)
//     to keep the sharing.
//   - Every operation of this class that changes the arrays (editing,
//     Invert, SetTextured, SetTexture, FreePoints, ...) copies first.
// Bounds, picking, documents and pictures are those of unshared geometry.
// SharesGeometryWith tells whether two objects hold the same arrays.
//
// Geometry lists: a cached object's display list (or that of a cached node
// holding it) does not copy its vertex data on the merged path when another
// list already holds the same geometry. Before the list opens the object's
// merged draws are compiled alone into a geometry list (GL_COMPILE, client
// arrays set up by client-state calls only), shared through a registry keyed
// by the identity of what the draws read (detail/GeometryLists.h); inside the
// object's list DrawMerged still issues everything else (the points' texture
// switch, the client arrays) and calls that list instead of the draws. Only
// where the list is geometry only: the merged path in the fill polygon mode,
// no texture coordinates, no textured draw, arrays without a writing pointer
// handed out; anything else compiles inline as before. Picking passes never
// replay lists. OrvSetSharedGeometryLists(false) compiles every list inline.
//
// Form description (published): View, Textured, Texture, TextureFlags,
// OnAfterInit, with those of TOrvObject.
// Scene document: the values of TOrvObject, then the element "TextureFlags".
// Points and primitive arrays are never written: a loaded object rebuilds.
#pragma once
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

#include "OrvClass.h"
#include "OrvMath.h"
#include "OrvObj.h"
#include "OrvPrimClasses.h"

class TOrvTexture; // texture component (OrvTex.h), a TOrvRender
namespace fw::gfx {
class Bitmap; // platform/gfx/Bitmap.h
}
namespace orv::detail {
struct PrimitiveList; // detail/PrimitiveList.h
struct GeometryKey;   // detail/GeometryLists.h
}

// How a primitive object issues its draws (see the top of this file).
enum TOrvDrawPath { dpDefault, dpMerged, dpPerArray };
// The path of objects whose DrawPath is dpDefault; dpMerged unless set.
// dpDefault given here is taken as dpMerged.
void OrvSetDefaultDrawPath(TOrvDrawPath Path);
TOrvDrawPath OrvDefaultDrawPath();
// Whether cached components share geometry-only display lists (see
// "Geometry lists" at the top of this file); on unless switched off. A
// change applies to lists compiled after it.
void OrvSetSharedGeometryLists(bool On);
bool OrvSharedGeometryLists();

// An edge by its first and second point index.
struct T2DIntPoint {
    int32_t X = 0;
    int32_t Y = 0;
};

class TOrvPrimitiveObj : public TOrvObject {
    FW_CLASS(TOrvPrimitiveObj, TOrvObject)

    explicit TOrvPrimitiveObj(fw::Component* AOwner);
    ~TOrvPrimitiveObj() override;

    // --- Geometry ------------------------------------------------------------

    TOrvPrimitivePoints* Points() const { return &FPoints; }
    // Whether the geometry is built and current; false marks it stale, and
    // the next draw rebuilds it.
    bool Initialized() const { return FInitialized; }
    void SetInitialized(bool Value) { FInitialized = Value; }
    // When true, the editing operations recompute normals at their end.
    bool AutoNormals = true;

    // Builds the geometry: ClearAll, InitPoints, CalcTexture, InitPrimitives,
    // Initialized := true, then OnAfterInit(Self). May be called at any time.
    virtual void Init();
    // Fill the points and add the primitive arrays; nothing here.
    virtual void InitPoints();
    virtual void InitPrimitives();
    // ClearPoints, then ClearPrimitives.
    virtual void ClearAll();
    // Points.SetSize(0): the points go, DefineArrays and RenderArrays stay.
    virtual void ClearPoints();
    // Frees every primitive array.
    virtual void ClearPrimitives();

    // Adds daTexture to Points.DefineArrays, then CalcTexturePoint for every
    // point in use.
    void CalcTexture();
    // The TextureFlags generator applied to point I (0..Count-1); txStandard
    // leaves the coordinate as it is.
    void CalcTexturePoint(int32_t I);
    // Smooth per-vertex normals from the enabled primitive arrays: the
    // normalised average of the face normals around each vertex, points with
    // pfSharedNormal at one position counting as one vertex (they gather into
    // the lowest-numbered of them). Defines the normal array when missing. A
    // point that gathered nothing keeps its normal. Near-linear in the number
    // of points and indices.
    void CalcNormals();

    // --- Primitive arrays ------------------------------------------------------

    // Appends a new array of type AType carrying the object's Texture and
    // Textured; answers its index.
    int32_t AddPrimitiveArray(int32_t AType);
    // Appends V to primitive 0 / to primitive I; nothing when it does not exist.
    void AddIndex(int32_t V);
    void AddIndex(int32_t V, int32_t I);
    // Primitive I, or null outside 0..count-1. The non-const form is access
    // for writing: it makes the arrays this object's own first (see the top
    // of this file).
    const TOrvPrimitiveArray* GetPrimitive(int32_t I) const;
    TOrvPrimitiveArray* GetPrimitive(int32_t I);
    int32_t GetPrimitiveCount() const { return static_cast<int32_t>(Arrays().size()); }
    // Whether this object and Other hold one primitive list (shared
    // geometry), not two equal ones.
    bool SharesGeometryWith(const TOrvPrimitiveObj& Other) const;
    // Frees and removes primitives I+N-1 down to I, skipping positions outside
    // the list.
    void DeletePrimitiveArray(int32_t I);
    void DeletePrimitiveArray(int32_t I, int32_t N);
    // Every face changes its facing (TOrvPrimitiveArray::Invert of each).
    void Invert();

    // --- Texturing ----------------------------------------------------------------

    // daTexture in Points.RenderArrays.
    bool GetTextured() const;
    bool Textured() const { return GetTextured(); }
    // Adds or removes daTexture in Points.RenderArrays and sets Textured on
    // every primitive array.
    void SetTextured(bool B);
    TOrvTexture* Texture() const { return FTexture; }
    // Stores T and gives it to every primitive array.
    void SetTexture(TOrvTexture* T);
    TOrvTextureFlags* TextureFlags() const { return &FTextureFlags; }
    // TextureFlags takes F's values; null is ignored.
    void SetTextureFlags(TOrvTextureFlags* F);

    // Raised after every build, with the object as sender.
    TNotifyEvent OnAfterInit;

    // --- Editing --------------------------------------------------------------------

    // Merges Other (built first when it is not initialized): its points are
    // appended (point flags cleared) and each of its primitives is added as a
    // new array of the same type with the indices offset and Other's array's
    // texture. Answers the offset (this object's point count before). This
    // object's Initialized is not changed. Null: nothing, -1.
    int32_t AddPrimitiveObj(TOrvPrimitiveObj* Other);
    // Removes N points at Index (nothing when N <= 0 or Index is outside
    // 0..Count-1). In every array an index above the removed range is lowered
    // by N; one inside it stays and disables its array.
    void FreePoints(int32_t Index, int32_t N);
    // Removes every point that no enabled array refers to, with the same
    // result as FreePoints(P, 1) from the last such point down to the first,
    // in one pass.
    void FreeUnusedPoints();
    // Of the points primitive I refers to, the one nearest to P (the first in
    // the primitive's order among equal distances); -1 when primitive I does
    // not exist or has no indices.
    int32_t getNearPoint(int32_t I, const TOrvMathVector& P) const;

    // =========================================================================
    // [SECTION] Geometry editing (bodies in OrvPrimitiveEdit.cpp)
    // =========================================================================
    // Edits of built geometry; a later Init discards them. Points with
    // pfLinkedPosition at one position count as one logical point, whose
    // canonical index is the lowest of them. Matching by position uses the
    // point list's hash grid, so each operation is near-linear in the points.

    // The edges of the enabled arrays with more than one index that belong to
    // exactly one face or line segment, in the order first met and in the
    // direction met (a face's edges follow its winding; line segments give
    // theirs reversed). Two edges are the same when their canonical end
    // points are, in either direction. Canonical: each edge is reported with
    // canonical indices. Edges is replaced; Count is its size.
    void GetOpenEdges(std::vector<T2DIntPoint>& Edges, int32_t& Count, bool Canonical) const;

    // Extrusion along the vertex normals by Depth, or of every point by V.
    // Steps (below 1 counts as 1) is the number of segments of the side walls
    // along the extrusion; SmoothSides joins the walls around the outline
    // (shared points, smooth shading) instead of one strip per edge. Texture:
    // the walls' texture, with generated wall coordinates.
    void Extrude(double Depth, int32_t Steps, bool SmoothSides);
    void Extrude(double Depth, int32_t Steps, bool SmoothSides, TOrvTexture* Texture);
    void ExtrudeByVec(const TOrvMathVector& V, int32_t Steps, bool SmoothSides);
    void ExtrudeByVec(const TOrvMathVector& V, int32_t Steps, bool SmoothSides, TOrvTexture* Texture);
    // The common operation: with Depth > 0 the faces are inverted first; the
    // points are copied (offset by V when ByVector, otherwise along their
    // normals by Depth with the corners of linked groups moved so that every
    // face is offset by Depth); every enabled face array gets an inverted
    // copy over the copied points; walls are built along the open edges;
    // line arrays are removed (never the last array); unused points go;
    // normals are recomputed when AutoNormals. With Depth > 0, or V against
    // the normals, the result is a closed solid facing outwards. An object
    // whose enabled arrays refer to points that do not exist, or whose walls
    // would not fit in a point list, is left as it is.
    void ExtrudePrimitiveObj(double Depth, int32_t Steps, bool SmoothSides, bool ByVector, bool UseTexture,
                             const TOrvMathVector& V, TOrvTexture* Texture);

    // Moves every point along its normal by (brightness / 3 / 256) * Height,
    // the brightness (0..765, the sum of red, green and blue) read from
    // Bitmap at the point's texture coordinate times RepeatX, RepeatY
    // (repeating); a linked group moves by the average of its members'
    // displacements. Nothing without texture coordinates, without a bitmap
    // or with an empty one; a point whose coordinate is not finite stays.
    void SetReliefBitmap(const fw::gfx::Bitmap* Bitmap, float Height, float RepeatX, float RepeatY);

    // Splits triangle TriangleIndex of the GL_TRIANGLES array PrimitiveIndex
    // into four, keeping its winding: three midpoints are appended (position,
    // normal and texture coordinate halfway; flags 0, edge flag true, black),
    // the triangle becomes its corner o0 and the four follow in the array.
    // Nothing for a missing array, another type, a triangle it does not hold
    // or one that refers to points that do not exist.
    void SplitTriangle(int32_t PrimitiveIndex, int32_t TriangleIndex);

    // --- Persistence ------------------------------------------------------------------

    // From a TOrvPrimitiveObj: the Texture reference, TextureFlags' values and
    // Initialized; then the points and primitive arrays copied (so an
    // initialized copy draws the source's geometry without rebuilding) and
    // SetTextured(Source.Textured). In every case the object assignment
    // follows.
    void Assign(fw::Persistent* Source) override;
    void WriteValues(TOrvExchange& Exchange) override;
    fw::Persistent* ReadComp(TOrvExchange& Exchange, TXMLTag* Tag) override;

    // Builds when not initialized, then draws (see the top of this file).
    void DoRender(TOrvCustomView* View) override;
    // Before a cached list opens: builds when not initialized, and on the
    // merged path makes ready the geometry list of this object's geometry
    // (see "Geometry lists" at the top of this file).
    void PrepareCompile(TOrvCustomView* View, std::vector<std::shared_ptr<void>>& Prepared) override;
    // Whether the class draws nothing but the plain geometry of its points
    // and arrays, as this class draws it; TOrvView::RayPick follows such
    // objects on the CPU and falls back to the selection pass for the rest.
    // The library's shapes say yes and a subclass inherits the answer; one
    // that draws otherwise (its own DoRender, extra OpenGL calls) says no.
    virtual bool DrawsPlainGeometry() const { return true; }
    // The draw path of this object; dpDefault follows OrvDefaultDrawPath.
    TOrvDrawPath DrawPath() const { return FDrawPath; }
    // A change drops the display list (the next frame compiles the new draws).
    void SetDrawPath(TOrvDrawPath Value);
    // The path DoRender takes outside picking passes.
    TOrvDrawPath EffectiveDrawPath() const;
    // Strips, fans and polygons with at most this many indices join a merged
    // list, triangle and quad lists at any length; 0 (values below 0 count as
    // 0): nothing merges.
    int32_t MergeLimit() const { return FMergeLimit; }
    void SetMergeLimit(int32_t Value); // a change drops the display list

    // The box of the points in use (OrvPointsBounds), building stale geometry
    // first; invalid when no enabled array draws anything. Points that no
    // array refers to count too (the shapes build none). Kept until the
    // geometry is built again, the number or the storage of the points
    // changes, or InvalidateBounds.
    TOrvBoundingBox GetLocalBounds() override;
    void InvalidateBounds() override;

    // Culling (OrvComp.h): the library's own primitive objects and shapes
    // without texturing are skipped by their box; what they leave is the
    // object's state (OrvObj.h) and texturing switched off. With attributes,
    // a material or colour material they are skipped only on their own; with
    // texturing never. A cached object is skipped on its own, by the box of
    // its list while it replays one (its later edits do not show until the
    // list is dropped), and goes with a cached node's list as a plain one.
    bool CullsByBounds() override;
    bool CullsWithItsNode() override;
    bool CullsInsideList() override;
    bool RenderCulled(TOrvCustomView* View) override;

protected:
    // The library class this object is drawn as: each library shape answers
    // its own, so that an application's subclass (which may draw more than
    // its geometry) is never culled.
    virtual const std::type_info& LibraryClass() const;

    // The object's handling; a texture being freed is dropped from the object
    // and from every primitive array that holds it.
    void Notification(fw::Component* AComponent, fw::Operation Operation) override;

    // A bool whose writes also tell the bounds that the geometry changed.
    TOrvGeometryFlag FInitialized;

private:
    using ArrayList = std::vector<std::unique_ptr<TOrvPrimitiveArray>>;
    // The arrays as they are (shared or not).
    const ArrayList& Arrays() const;
    // The arrays, this object's own (copied first when shared); hands out
    // no pointer, so the list may be shared again after the next build.
    ArrayList& EditArrays();
    // The built geometry swapped for equal geometry held elsewhere.
    void ShareBuiltGeometry();
    // While one is alive, writing access from the library's own building and
    // editing does not keep the arrays private.
    struct InternalEdit {
        explicit InternalEdit(TOrvPrimitiveObj& O) : Obj(O) { ++Obj.FInternalEdits; }
        ~InternalEdit() { --Obj.FInternalEdits; }
        TOrvPrimitiveObj& Obj;
    };
    friend struct InternalEdit;

    // Asks to be told when T is freed (T may be null).
    void WatchTexture(TOrvTexture* T);

    mutable TOrvPrimitivePoints FPoints; // held in place, as the texture settings
    std::shared_ptr<orv::detail::PrimitiveList> FList; // null: no arrays
    TOrvTexture* FTexture = nullptr;
    mutable TOrvTextureFlags FTextureFlags;
    int32_t FInternalEdits = 0;
    bool FListExposed = false; // a writing pointer was handed out: never shared

    // The two draw paths of DoRender.
    void DrawPerArray(TOrvCustomView* View);
    void DrawMerged(TOrvCustomView* View);
    // The merged plan made current for the arrays, the point count and the
    // merge limit (the arrays copied first when the plan belongs to another
    // object sharing them).
    void MakePlanCurrent();
    // The key of this object's geometry list, when its merged draws are
    // geometry only (no texture coordinates, no textured draw) and its arrays
    // are shared safely (no writing pointer handed out); the plan current.
    bool GeometryListKey(orv::detail::GeometryKey& Key) const;
    TOrvDrawPath FDrawPath = dpDefault;
    int32_t FMergeLimit;
    struct GeometryBoxCache {
        TOrvBoundingBox Box;
        bool Known = false;
        uint64_t Stamp = 0;
        int32_t Count = 0;
        const TOrvMathVector* Vertices = nullptr;
    } FGeometryBox;
};
