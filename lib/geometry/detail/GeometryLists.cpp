#include "detail/GeometryLists.h"

#include <GL/gl.h>

#include <functional> // std::hash
#include <unordered_map>

#include "platform/gl/Wgl.h" // wglGetCurrentContext
#include "scene/detail/SharedContext.h"

namespace orv::detail {

bool GeometryKey::operator==(const GeometryKey& O) const {
    for (int i = 0; i < 4; ++i)
        if (Blocks[i] != O.Blocks[i]) return false;
    return List == O.List && Size == O.Size && MergeLimit == O.MergeLimit && RenderArrays == O.RenderArrays;
}

namespace {

struct KeyHash {
    size_t operator()(const GeometryKey& K) const {
        size_t h = std::hash<const void*>()(K.List.get());
        auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
        for (const auto& b : K.Blocks) mix(std::hash<const void*>()(b.get()));
        mix(static_cast<size_t>(K.Size) * 31 + static_cast<size_t>(K.MergeLimit));
        mix(K.RenderArrays);
        return h;
    }
};

// Never destroyed: entries may outlive static destruction order.
std::unordered_map<GeometryKey, GeometryList*, KeyHash>& Registry() {
    static auto* registry = new std::unordered_map<GeometryKey, GeometryList*, KeyHash>;
    return *registry;
}

std::vector<uint32_t>& Released() {
    static auto* released = new std::vector<uint32_t>;
    return *released;
}

} // namespace

GeometryList::~GeometryList() {
    auto& registry = Registry();
    auto it = registry.find(FKey);
    if (it != registry.end() && it->second == this) registry.erase(it);
    Released().push_back(FName);
    if (fw::gl::wglGetCurrentContext()) DeleteReleasedGeometryLists();
    else WithSharedContext([] { DeleteReleasedGeometryLists(); });
}

void DeleteReleasedGeometryLists() {
    std::vector<uint32_t>& released = Released();
    if (released.empty() || !fw::gl::wglGetCurrentContext()) return;
    for (uint32_t name : released) glDeleteLists(name, 1);
    released.clear();
}

std::shared_ptr<GeometryList> FindGeometryList(const GeometryKey& Key) {
    auto& registry = Registry();
    auto it = registry.find(Key);
    return it == registry.end() ? nullptr : it->second->shared_from_this();
}

std::shared_ptr<GeometryList> MakeGeometryList(const GeometryKey& Key, const std::function<void()>& Draws) {
    if (auto found = FindGeometryList(Key)) return found;
    if (!fw::gl::wglGetCurrentContext()) return nullptr;
    GLint open = 0;
    glGetIntegerv(GL_LIST_INDEX, &open);
    if (open != 0) return nullptr; // lists do not nest
    DeleteReleasedGeometryLists();
    const GLuint name = glGenLists(1);
    if (name == 0) return nullptr;
    glNewList(name, GL_COMPILE);
    Draws();
    glEndList();
    auto entry = std::make_shared<GeometryList>(Key, name);
    Registry().emplace(Key, entry.get());
    return entry;
}

std::vector<uint32_t> LiveGeometryLists() {
    std::vector<uint32_t> names;
    for (const auto& [key, entry] : Registry()) names.push_back(entry->Name());
    return names;
}

size_t PendingGeometryListDeletions() { return Released().size(); }

} // namespace orv::detail
