// The storage every piece of geometry is drawn from.
//
//   TOrvPointItem        one vertex with all its attributes, to pass a vertex
//                        into and out of a point list
//   TOrvPrimitivePoints  the per-vertex data in parallel packed arrays, handed
//                        to OpenGL unchanged as client arrays (stride 0):
//                        positions, normals and texture coordinates as three
//                        doubles, colours as four singles, edge flags and point
//                        flags as one byte per point
//   TOrvPrimitiveArray   a list of 32-bit point indices with an OpenGL
//                        primitive mode, drawn with one glDrawElements
//   TOrvTextureFlags     how texture coordinates are generated from positions
//   OrvPointsBounds      the box of the points in use of a point list
//
// None of these announces an edit (no Changed): the primitive object that owns
// them learns that it must rebuild through its own Initialized flag.
//
// Point flags: bit 0 (pfSharedNormal) keeps the normals of points at the same
// position equal, bit 1 (pfLinkedPosition) keeps their positions equal. Two
// positions are the same when each coordinate difference is below tolerance
// in absolute value. Writes that follow these bits find the other points
// through a hash grid over the positions, so writing every point of a list is
// near-linear rather than quadratic.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OrvBounds.h" // TOrvBoundingBox
#include "OrvClass.h"
#include "OrvMath.h"
#include "platform/core/Set.h"

class TOrvCustomView; // the abstract view (OrvCustomView.h)
class TOrvTexture;    // texture component (OrvTex.h), a TOrvRender

namespace orv::detail {
class PointGrid;

// A std::vector<T> behind a shared pointer, the storage of point lists:
// copies share the block, and the first write through a holder that shares
// it takes a private copy first. Const access never copies; non-const access
// (operator[], data(), begin(), resize, mut) leaves the block private to this
// holder. BlockPool (detail/SharedBlocks.h) swaps a block for an equal one
// from a process-wide pool.
template <class T>
class CowVector {
public:
    using Vec = std::vector<T>;

    size_t size() const { return FBlock ? FBlock->size() : 0; }
    bool empty() const { return size() == 0; }
    const T* data() const { return FBlock && !FBlock->empty() ? FBlock->data() : nullptr; }
    T* data() { return FBlock && !FBlock->empty() ? mut().data() : nullptr; }
    const T& operator[](size_t I) const { return (*FBlock)[I]; }
    T& operator[](size_t I) { return mut()[I]; }
    typename Vec::const_iterator begin() const { return read().begin(); }
    typename Vec::const_iterator end() const { return read().end(); }
    typename Vec::iterator begin() { return mut().begin(); }
    typename Vec::iterator end() { return mut().end(); }

    void resize(size_t N) {
        if (N != size()) mut().resize(N);
    }
    void resize(size_t N, const T& Value) {
        if (N != size()) mut().resize(N, Value);
    }
    // Gives the storage back.
    void release() { FBlock.reset(); }

    const Vec& read() const { return FBlock ? *FBlock : Empty(); }
    // The block, private to this holder.
    Vec& mut() {
        if (!FBlock) FBlock = std::make_shared<Vec>();
        else if (FBlock.use_count() > 1) FBlock = std::make_shared<Vec>(*FBlock);
        return *FBlock;
    }

    // This holder shares Other's block.
    void ShareFrom(const CowVector& Other) { FBlock = Other.FBlock; }
    bool SharesWith(const CowVector& Other) const { return FBlock && FBlock == Other.FBlock; }
    // Holders of the block, the pool included (0 without a block).
    long Holders() const { return FBlock.use_count(); }

    // The block itself, for the pool (detail/SharedBlocks.h).
    std::shared_ptr<Vec>& Block() { return FBlock; }
    const std::shared_ptr<Vec>& Block() const { return FBlock; }

private:
    static const Vec& Empty() {
        static const Vec empty;
        return empty;
    }
    std::shared_ptr<Vec> FBlock;
};
} // namespace orv::detail

// =============================================================================
// [SECTION] Shared types
// =============================================================================

// The per-vertex arrays of a point list, by ordinal. Where a call takes an
// array selector as an integer it is this ordinal: 0 vertex, 1 normal,
// 2 texture coordinate, 3 colour.
enum TOrvArray { daVertex, daNormal, daTexture, daColor, daEdgeFlag, daFlag };
inline constexpr const char* TOrvArrayStr[] = {"daVertex", "daNormal", "daTexture", "daColor", "daEdgeFlag", "daFlag"};
// A set of arrays, bit i standing for ordinal i (fits one byte).
using TOrvArrays = fw::Set<TOrvArray>;

// Bit numbers of the point flags (GetFlag, SetFlag).
inline constexpr int32_t pfSharedNormal = 0;   // normals kept equal at one position
inline constexpr int32_t pfLinkedPosition = 1; // positions kept equal (they move together)

// =============================================================================
// [SECTION] TOrvPointItem
// =============================================================================

// One vertex: position, normal, texture coordinate (three components, the
// third carried along), colour, point flags (only the low byte is stored in a
// point list) and edge flag. Defaults: zero vectors, black with alpha 1,
// flags 0, edge flag true. The sub-objects' change handlers stay unset.
//
// Scene document: "P" (the point), "T" (texture coordinate), "N" (normal),
// "E" (edge flag), "F" (flags), then the colour's "Color" and "Alpha" in the
// same element.
class TOrvPointItem : public TOrvProperty {
    FW_CLASS(TOrvPointItem, TOrvProperty)

    TOrvPointItem();
    ~TOrvPointItem() override;

    TOrvVector* Point() const { return FPoint.get(); }
    TOrvNormal* Normal() const { return FNormal.get(); }
    TOrvVector* Texture() const { return FTexture.get(); }
    TOrvColor* Color() const { return FColor.get(); }
    int32_t Flags() const { return FFlags; }
    bool EdgeFlag() const { return FEdgeFlag; }

    // The sub-object takes Value's values (Assign); null is ignored.
    void SetPoint(TOrvVector* Value);
    void SetNormal(TOrvVector* Value);
    void SetTexture(TOrvVector* Value);
    void SetColor(TOrvColor* Value);
    void SetFlags(int32_t Value) { FFlags = Value; }
    void SetEdgeFlag(bool Value) { FEdgeFlag = Value; }

    void WriteValues(TOrvExchange& Exchange) override;
    void ReadValues(TOrvExchange& Exchange) override;

private:
    std::unique_ptr<TOrvVector> FPoint;
    std::unique_ptr<TOrvNormal> FNormal;
    std::unique_ptr<TOrvVector> FTexture;
    std::unique_ptr<TOrvColor> FColor;
    int32_t FFlags{};
    bool FEdgeFlag{};
};

// =============================================================================
// [SECTION] TOrvPrimitivePoints
// =============================================================================

// The point list: per-vertex arrays in the layout OpenGL reads, each one
// contiguous block of Size entries.
//
// Size is the number of points every defined array has room for, Count the
// number in use (Count <= Size). DefineArrays says which arrays exist
// (default vertex, normal, texture coordinate, flags); an array outside it is
// not maintained: resizing leaves it alone, reads answer zeros and writes are
// dropped. RenderArrays says which are handed to OpenGL when drawing (default
// vertex and normal); only arrays that are also defined are ever handed over,
// so OpenGL never reads an array that is stale or shorter than Size. daFlag
// has no effect there.
//
// Bounds: the value readers and writers accept indices 0 .. Size-1; the edge
// flag and point flag accessors 0 .. Count-1. Every Add grows the room by 12
// points when the list is full.
//
// Writes through SetValues and SetVector follow the point flags: writing the
// vertex of a point with pfLinkedPosition writes the same value into every
// other point in use with that bit at the same position (compared before the
// write); likewise normals with pfSharedNormal. Texture coordinates and
// colours are never linked.
class TOrvPrimitivePoints : public TOrvProperty {
    FW_CLASS(TOrvPrimitivePoints, TOrvProperty)

    TOrvPrimitivePoints();
    ~TOrvPrimitivePoints() override;

    int32_t Size() const { return FSize; }
    int32_t Count() const { return FCount; }
    // Every defined array to N points, keeping the first min(old, N); new
    // flag bytes are 0, other new entries 0 as well. Count := min(Count, N).
    // N = 0 releases the storage. N < 0 is ignored.
    void SetSize(int32_t N);
    // SetSize(N), then Count := N. N < 0 is ignored.
    void SetCount(int32_t N);

    TOrvArrays DefineArrays() const { return FDefineArrays; }
    // Stores S, then SetSize(Size) so that newly defined arrays get their room.
    void SetDefineArrays(TOrvArrays S);
    TOrvArrays RenderArrays() const { return FRenderArrays; }
    void SetRenderArrays(TOrvArrays S) { FRenderArrays = S; }

    // Adding points; each answers the index of the first point it added.
    // The vertex (X, Y, Z); the other arrays of the new point keep what their
    // slot holds. -1, and nothing added, without a vertex array.
    virtual int32_t Add(double X, double Y, double Z);
    // The three vectors, each where its array is defined.
    virtual int32_t Add(const TOrvMathVector& Vertex, const TOrvMathVector& Normal, const TOrvMathVector& TexCoord);
    // From an item: vectors (widened), colour (GetParams), edge flag (255 or
    // 0) and the low byte of Flags, each where its array is defined. Null:
    // nothing added, -1.
    virtual int32_t Add(TOrvPointItem* Item);
    // Every point of another list (this list itself included): vertex,
    // normal, texture coordinate, colour and edge flag where the array is
    // defined in both; point flags 0. Answers Count before the call, the
    // offset for the other list's indices. Null: nothing added, Count.
    virtual int32_t Add(TOrvPrimitivePoints* Points);

    // One component (0..2; 0..3 for colours) of the array Selector (0..3) of
    // point Index (0..Size-1); 0 for anything out of range or not defined.
    double GetValues(int32_t Index, int32_t Component, int32_t Selector) const;
    // The write counterpart, with the linked writes of vertices and normals.
    void SetValues(int32_t Index, int32_t Component, int32_t Selector, double Value);
    // The vertex, normal or texture coordinate (Selector 0..2) of point Index
    // (0..Size-1); (0, 0, 0) for anything out of range or not defined.
    TOrvMathVector GetVector(int32_t Index, int32_t Selector) const;
    // The write counterpart: all three components, with the linked writes.
    void SetVector(int32_t Index, int32_t Selector, const TOrvMathVector& V);
    // SetVector of point Index alone, whatever its flags.
    void SetVectorUnlinked(int32_t Index, int32_t Selector, const TOrvMathVector& V);

    // Fills Item from point Index (0..Size-1), each value only from a defined
    // array: vectors through SetAsMathVector, colour through SetParams, edge
    // flag (byte != 0), flags (the byte). Null or out of range: nothing.
    void GetPoint(int32_t Index, TOrvPointItem* Item) const;
    // Writes Item's values into point Index (0..Size-1) without linked writes;
    // edge flag 255 or 0. Null or out of range: nothing.
    void SetPoint(int32_t Index, TOrvPointItem* Item);

    // The stored edge-flag byte; 255 without the array or for an index
    // outside 0..Count-1.
    uint8_t GetEdgeFlag(int32_t Index) const;
    void SetEdgeFlag(int32_t Index, uint8_t B); // 0..Count-1, with the array
    // Bit number Bit of point Index's flag byte (0..Count-1, with the array).
    bool GetFlag(int32_t Index, int32_t Bit) const;
    void SetFlag(int32_t Index, int32_t Bit, bool Value);

    // Removes N points at Index (0 <= Index <= Count, N >= 0, N cut to what is
    // there): the points after them move down in every defined array.
    void Delete(int32_t Index, int32_t N);
    // The same as Delete(P, 1) for every P with Remove[P] true, from the last
    // down to the first, in one pass (entries at and beyond the new Count
    // included). Remove has at least Count entries; P in 0..Count-1.
    void DeleteMarked(const std::vector<bool>& Remove);
    // Vertex += D * normal, through SetVector (linked points follow); only
    // with vertex, normal and texture arrays defined, Index in 0..Size-1.
    void LiftPoint(int32_t Index, double D);
    // Every vertex in use multiplied (moved) component-wise; no linked
    // writes, normals untouched.
    void ScalePoints(double X, double Y, double Z);
    void MovePoints(double X, double Y, double Z);

    // Point lookups by position (each coordinate difference below tolerance).
    // The lowest-numbered point Q < Index in use with bit Bit at Index's
    // position, or -1. Index outside 0..Size-1: -1.
    int32_t FirstCoincident(int32_t Index, int32_t Bit) const;
    // Every other point in use with bit Bit at Index's position, ascending.
    void CoincidentPoints(int32_t Index, int32_t Bit, std::vector<int32_t>& Result) const;
    // CoincidentPoints of every point in use at once: those of point P (none
    // without the bit) are Items[Offsets[P] .. Offsets[P+1]-1]; Offsets gets
    // Count + 1 entries.
    void CoincidentLists(int32_t Bit, std::vector<int32_t>& Offsets, std::vector<int32_t>& Items) const;

    // The raw blocks as handed to OpenGL (Size entries each), or null when the
    // array is not defined or has no room. Colours are four floats a point.
    const TOrvMathVector* Vertices() const;
    const TOrvMathVector* Normals() const;
    const TOrvMathVector* TexCoords() const;
    const float* Colors() const;
    const uint8_t* EdgeFlags() const;
    const uint8_t* Flags() const;
    // The storage block behind Vertices(), Normals(), TexCoords(), Colors()
    // or EdgeFlags() (daVertex .. daEdgeFlag; null for others or without one),
    // shared with every list holding the same values: the identity the
    // shared display lists key on (geometry/detail/GeometryLists.h).
    std::shared_ptr<const void> Block(TOrvArray A) const;

    // From a TOrvPrimitivePoints: DefineArrays and RenderArrays, SetSize of
    // the source's Size, then every source point appended with its values,
    // flags and edge flag (the points already here, up to the new size, stay
    // in front). The values are copied exactly. Other sources: nothing.
    void Assign(fw::Persistent* Source) override;

    // Sharing: a copy of a full list into an empty one (Assign, so also the
    // copy of a primitive object) shares the source's blocks, and Intern
    // swaps every block for an equal one held by the process-wide pool, so
    // that lists of equal values (shapes built alike) hold them once. Every
    // write through this class copies a shared block first, so sharing never
    // shows through the interface; the raw blocks above stay valid until the
    // next write through this list.
    void Intern();
    // Whether this list holds the same vertex block as Other (not a copy).
    bool SharesArraysWith(const TOrvPrimitivePoints& Other) const;

    // Sets up the client arrays for drawing, in this order, each when it is in
    // RenderArrays, defined and allocated: normals; texture coordinates (with
    // glEnable(GL_TEXTURE_2D), otherwise glDisable(GL_TEXTURE_2D)); colours;
    // edge flags; vertices.
    void BeforeRender(TOrvCustomView* View);
    // Disables the five client arrays (normal, texture, colour, edge flag,
    // vertex), then glEdgeFlag(GL_TRUE).
    void AfterRender(TOrvCustomView* View);

private:
    bool Defined(TOrvArray A) const { return FDefineArrays.Contains(A); }
    // Room for one more point (SetSize(Size + 12) when full); false when the
    // list cannot grow any further.
    bool Grow();
    // Room for M more points, as M calls of Grow would make it.
    bool GrowFor(int64_t M);
    // The grid over the points in use, built on first use.
    orv::detail::PointGrid& Grid() const;
    void DropGrid() { FGridValid = false; }
    // Position of point Index as the linked writes compare it.
    TOrvMathVector PositionOf(int32_t Index) const;
    // Writes component Component (-1: all three) of the vertex or normal of
    // Index and of the points linked to it.
    void LinkedWrite(int32_t Index, int32_t Selector, int32_t Component, const TOrvMathVector& V);
    // The grid learns that point Index (in use) now lies at its new position.
    void Moved(int32_t Index);
    // The grid learns of points appended at From .. Count-1.
    void Appended(int32_t From);

    // Each array a block of its own, shared with the other lists that hold
    // the same values (copies, and equal geometry after Intern); the first
    // write through a list that shares a block takes a private copy.
    orv::detail::CowVector<TOrvMathVector> FVertices;
    orv::detail::CowVector<TOrvMathVector> FNormals;
    orv::detail::CowVector<TOrvMathVector> FTexCoords;
    orv::detail::CowVector<float> FColors; // four per point
    orv::detail::CowVector<uint8_t> FEdgeFlags;
    orv::detail::CowVector<uint8_t> FFlags;
    int32_t FSize = 0;
    int32_t FCount = 0;
    TOrvArrays FDefineArrays{daVertex, daNormal, daTexture, daFlag};
    TOrvArrays FRenderArrays{daVertex, daNormal};

    mutable std::unique_ptr<orv::detail::PointGrid> FGrid;
    mutable bool FGridValid = false;
};

// The box of the vertices of the points in use (0..Count-1); invalid without
// points or without a vertex array. One pass over the points.
TOrvBoundingBox OrvPointsBounds(const TOrvPrimitivePoints& Points);

// =============================================================================
// [SECTION] TOrvPrimitiveArray
// =============================================================================

// A list of point indices drawn as one OpenGL primitive: Type is the mode
// itself (GL_POINTS .. GL_POLYGON, 0..9) and goes to glDrawElements as it is,
// with the indices as GL_UNSIGNED_INT.
//
// Count indices are in use out of Size allocated; AddIndex and Insert grow the
// room by 12 when it is full. The index accessors take positions 0..Size-1.
// A disabled array is not drawn and is ignored by normals and by the editing
// operations. Texture is a reference (not owned); Textured says whether the
// array is drawn with texturing on.
class TOrvPrimitiveArray : public TOrvProperty {
    FW_CLASS(TOrvPrimitiveArray, TOrvProperty)

    TOrvPrimitiveArray(); // GL_POINTS
    explicit TOrvPrimitiveArray(int32_t AType);
    ~TOrvPrimitiveArray() override;

    int32_t Count() const { return FCount; }
    int32_t Size() const { return FSize; }
    int32_t Type() const { return FType; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    TOrvTexture* Texture() const { return FTexture; }
    void SetTexture(TOrvTexture* Value) { FTexture = Value; }
    bool Textured() const { return FTextured; }
    void SetTextured(bool Value) { FTextured = Value; }
    // The index block (Size entries), null when none is allocated.
    const int32_t* Indices() const { return FIndices.empty() ? nullptr : FIndices.data(); }

    // Room for N indices, keeping the first min(old, N); Count := min(Count,
    // N). N = 0 releases the block; N < 0 is ignored.
    void SetSize(int32_t N);
    // SetSize(N), then Count := N. N < 0 is ignored.
    void SetCount(int32_t N);
    // The index at position I (0..Size-1, not only Count), otherwise 0.
    int32_t GetIndices(int32_t I) const;
    void SetIndices(int32_t I, int32_t V); // 0 <= I < Size, otherwise nothing
    // Appends V (growing by 12 when full).
    void AddIndex(int32_t V);
    // Stores V at I (clamped to 0..Count), the later indices moving up.
    void Insert(int32_t I, int32_t V);
    // Removes N indices at I; a negative I shortens N by as much and starts
    // at 0; N is cut to what is there.
    void Delete(int32_t I, int32_t N);
    // Appends every index of Other plus Offset, when Other has the same Type
    // (this array itself included); another type: nothing.
    void Add(const TOrvPrimitiveArray* Other, int32_t Offset);

    // Reverses the winding of every face:
    //   GL_TRIANGLES       the first two of every complete triple swapped
    //   GL_TRIANGLE_STRIP  an even Count first appends its last index once
    //                      more; then the whole list reversed
    //   GL_TRIANGLE_FAN    index 0 stays, the rest reversed
    //   GL_QUADS           second and fourth of every complete quadruple swapped
    //   GL_QUAD_STRIP      the two of every pair swapped
    //   GL_POLYGON         the whole list reversed
    //   points and lines   nothing
    void Invert();
    // Changes the primitive type, converting the indices where needed:
    // the same type or no indices: only the type; among line loop, line strip
    // and polygon, and between the two strips: only the type; to GL_TRIANGLES
    // from strips, fans and quads: SwitchToTriangles; to GL_QUADS from the
    // strips: SwitchToQuads. Any other combination changes nothing.
    void SetType(int32_t NewType);
    // Rewrites strips (Count >= 3), quads (>= 4) and fans (>= 3) as
    // GL_TRIANGLES, keeping the winding; other types or too few indices:
    // nothing.
    //   strip (v0..vn-1): n-2 triangles, (vk, vk+1, vk+2) for even k and
    //                     (vk+1, vk, vk+2) for odd k; a quad strip with an odd
    //                     Count first drops its last index
    //   quads (a,b,c,d):  (a, b, d), (b, c, d); a partial quad is dropped
    //   fan:              (v0, v1, v2), then (vi, vi+1, v0) for i = 2..n-2
    void SwitchToTriangles();
    // Rewrites a GL_TRIANGLE_STRIP or GL_QUAD_STRIP with Count >= 4 as
    // GL_QUADS: quad k is (v2k, v2k+1, v2k+3, v2k+2). An odd Count first
    // appends the last index once more, so the last triangle becomes a
    // degenerate quad. Other types or too few indices: nothing.
    void SwitchToQuads();

    // glDrawElements(Type, Count, GL_UNSIGNED_INT, Indices) with whatever
    // client arrays are enabled now.
    void ProceedDirectRendering() const;
    // True when every index in use lies in 0 .. Limit-1 (so that drawing reads
    // only points that exist). Remembered until the indices change.
    bool IndicesWithin(int32_t Limit) const;
    // A stamp that changes with every change of the indices in use (also
    // their block's reallocation); unique among all arrays of the process, so
    // a drawing cache keyed on it never mistakes one array for another.
    uint64_t IndicesStamp() const { return FStamp; }

    // From a TOrvPrimitiveArray: SetSize(Source.Size), the indices in use,
    // then Count, Type, Enabled and Texture; Textured is not copied. Other
    // sources: nothing.
    void Assign(fw::Persistent* Source) override;

private:
    void IndicesChanged() {
        FRangeKnown = false;
        FStamp = NextStamp();
    }
    static uint64_t NextStamp();
    bool Grow();

    int32_t FCount = 0;
    int32_t FSize = 0;
    int32_t FType = 0;
    bool FEnabled = true;
    TOrvTexture* FTexture = nullptr;
    bool FTextured = false;
    std::vector<int32_t> FIndices;

    mutable bool FRangeKnown = false;
    mutable uint32_t FMaxIndex = 0; // largest index in use, as unsigned (negatives count as huge)
    uint64_t FStamp = NextStamp();
};

// =============================================================================
// [SECTION] TOrvTextureFlags
// =============================================================================

// The settings that decide the texture coordinates of a primitive object's
// points. Published: Mode, ShiftX, ShiftY, ScaleX, ScaleY (stored directly,
// no notification) and ParamVector (assigned through SetParamVec). Defaults:
// txStandard, shifts 0, scales 1, ParamVector (0, 0, 0). Nothing reports a
// change: new settings take effect at the next build of the geometry.
//
// Generators (Mode) for a vertex (x, y, z), giving the coordinate T:
//   txStandard   nothing: the shape's own coordinate stays
//   txLinearX    (ShiftX + ScaleX x, 0, 0)       txLinearY  ... ScaleX y ...
//   txLinearZ    (ShiftX + ScaleX z, 0, 0)
//   txLinearXY   (ShiftX + ScaleX x, ShiftY + ScaleY y, 0)
//   txLinearYZ   (ShiftX + ScaleX y, ShiftY + ScaleY z, 0)
//   txLinearZX   (ShiftX + ScaleX z, ShiftY + ScaleY x, 0)
//   txSphereZ    (ShiftX + ScaleX d, 0, 0), d the distance from ParamVector
//
// Scene document: "ShiftY", "ScaleY", "ShiftX", "ScaleX", "Mode" (by name),
// and the element "ParamVector".
class TOrvTextureFlags : public TOrvProperty {
    FW_CLASS(TOrvTextureFlags, TOrvProperty)

    TOrvTextureFlags();
    ~TOrvTextureFlags() override;

    TOrvTextureMode Mode() const { return FMode; }
    void SetMode(TOrvTextureMode Value) {
        if (Value >= txStandard && Value <= txSphereZ) FMode = Value;
    }
    double ShiftX() const { return FShiftX; }
    void SetShiftX(double Value) { FShiftX = Value; }
    double ShiftY() const { return FShiftY; }
    void SetShiftY(double Value) { FShiftY = Value; }
    double ScaleX() const { return FScaleX; }
    void SetScaleX(double Value) { FScaleX = Value; }
    double ScaleY() const { return FScaleY; }
    void SetScaleY(double Value) { FScaleY = Value; }
    TOrvVector* ParamVector() const { return &FParamVector; }
    // ParamVector takes V's values; null is ignored (the object is never
    // replaced).
    void SetParamVec(TOrvVector* V);

    // The coordinate Mode generates for Vertex into T; false (T untouched)
    // for txStandard.
    bool Generate(const TOrvMathVector& Vertex, TOrvMathVector& T) const;

    // From a TOrvTextureFlags: mode, shifts and scales, then ParamVector's
    // values, then the property assignment. Other sources: nothing.
    void Assign(fw::Persistent* Source) override;
    void WriteValues(TOrvExchange& Exchange) override;
    fw::Persistent* ReadComp(TOrvExchange& Exchange, TXMLTag* Tag) override;

private:
    TOrvTextureMode FMode{};
    double FShiftY{};
    double FShiftX{};
    double FScaleX{};
    double FScaleY{};
    mutable TOrvVector FParamVector; // held in place: one allocation fewer per object
};
