// Importing model files from memory. The first byte picks the format hint
// (obj, ply, stl, gltf, glb, or none: by content), the rest is the file. A
// failed import must leave the node as it was; what imports must draw only
// points that exist.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "OrvModel.h"
#include "OrvObj.h"
#include "OrvPrimitiveObj.h"
#include "platform/core/Exception.h"

namespace {

// The model library reads by itself and is not built for fuzzing: past this
// size its readers only spend time.
constexpr size_t kMaxInput = 64 * 1024;

const char* const kHints[] = {"obj", "ply", "stl", "gltf", "glb", ""};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > kMaxInput) return 0;
    const std::string hint = kHints[data[0] % 6];
    TOrvNode node(nullptr);
    try {
        OrvImportModelFromMemory(data + 1, size - 1, hint, &node, "fuzz." + (hint.empty() ? "model" : hint));
    } catch (const fw::Exception&) {
        if (node.Count() != 0 || node.ComponentCount() != 0) fuzz::Finding("a failed import changed the node");
        return 0;
    }
    if (node.Count() != 1) fuzz::Finding("an import added other than one child");
    for (fw::Component* c : node.OwnedComponents()) {
        auto* obj = dynamic_cast<TOrvPrimitiveObj*>(c);
        if (!obj) continue;
        for (int32_t i = 0; i < obj->GetPrimitiveCount(); ++i)
            if (!obj->GetPrimitive(i)->IndicesWithin(obj->Points()->Count()))
                fuzz::Finding("an imported array refers to points that do not exist");
    }
    while (node.ComponentCount() > 0) node.Components(node.ComponentCount() - 1)->Free();
    return 0;
}
