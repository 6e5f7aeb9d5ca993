// Display lists that hold geometry only, shared by every cached component
// whose list draws the same geometry (OrvPrimitiveObj.h, "Geometry lists").
//
// A geometry list holds the merged draws of one primitive object and nothing
// else: the vertex data the driver copies out of the client arrays, no
// colour, no material, no texture switch. Its key is the identity of what
// those draws read: the point blocks handed to OpenGL (vertices, normals,
// colours and edge flags, each null when it is not drawn; objects with
// texture coordinates are never shared), the primitive list with its merged
// plan, the point list's size and merge limit, and the render-array set. The
// entry holds strong references to exactly those, so while it lives they are
// shared (use_count > 1) and every write by any holder copies first: pointer
// identity stays content identity for the entry's whole life.
//
// Entries are held by the display lists that call them (TOrvRender keeps the
// references its list compile reported, scene/detail/ListCompile.h). When the
// last reference goes the list is deleted in the shared list space: at once
// when a context is current, otherwise through a connected view's context
// (WithSharedContext), otherwise at the next compile.
//
// Window thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace orv::detail {

struct PrimitiveList;

struct GeometryKey {
    // The drawn point blocks: vertices, normals, colours, edge flags.
    std::shared_ptr<const void> Blocks[4];
    std::shared_ptr<const PrimitiveList> List;
    int32_t Size = 0;
    int32_t MergeLimit = 0;
    uint8_t RenderArrays = 0;
    bool operator==(const GeometryKey& O) const;
};

class GeometryList : public std::enable_shared_from_this<GeometryList> {
public:
    GeometryList(GeometryKey Key, uint32_t Name) : FKey(std::move(Key)), FName(Name) {}
    ~GeometryList();
    GeometryList(const GeometryList&) = delete;
    GeometryList& operator=(const GeometryList&) = delete;

    uint32_t Name() const { return FName; }
    const GeometryKey& Key() const { return FKey; }

private:
    GeometryKey FKey;
    uint32_t FName;
};

// The live entry of Key, or null.
std::shared_ptr<GeometryList> FindGeometryList(const GeometryKey& Key);
// The entry of Key: the live one, or a new list compiled (GL_COMPILE) from
// Draws, which issues only the draws with the client arrays already set up.
// Needs a current context of the shared list space and no list open; null
// when the list cannot be made.
std::shared_ptr<GeometryList> MakeGeometryList(const GeometryKey& Key, const std::function<void()>& Draws);
// Deletes the lists released while no context could be made current; needs a
// current context.
void DeleteReleasedGeometryLists();

// For tests and benchmarks: the names of the live lists, and of those
// released but not yet deleted.
std::vector<uint32_t> LiveGeometryLists();
size_t PendingGeometryListDeletions();

} // namespace orv::detail
