// Loading scene documents. The input is the document; beside it lie a valid
// bitmap (scene0.bmp, every_class1.bmp) and a broken one (scene1.bmp). What
// loads is saved (exact numbers), loaded into a second node and saved again:
// both saved documents must be the same.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "OrvExchange.h"
#include "OrvObj.h"
#include "platform/core/Exception.h"
#include "platform/gfx/Bitmap.h"

namespace {

void PrepareFolder() {
    static const bool done = [] {
        fw::gfx::Bitmap b(2, 2);
        b.SetPixel(0, 0, 0x0000FF);
        b.SetPixel(1, 1, 0xFF0000);
        const std::string bmp = b.SaveToMemory();
        fuzz::WriteFile(fuzz::WorkFile("scene0.bmp"), bmp.data(), bmp.size());
        fuzz::WriteFile(fuzz::WorkFile("every_class1.bmp"), bmp.data(), bmp.size());
        fuzz::WriteFile(fuzz::WorkFile("scene1.bmp"), bmp.data(), 20);
        std::filesystem::create_directory(fuzz::WorkFile("a"));
        std::filesystem::create_directory(fuzz::WorkFile("b"));
        return true;
    }();
    (void)done;
}

// Loads `file` into a new node; null when loading raised.
TOrvNode* Load(const std::string& file) {
    TOrvNode* node = new TOrvNode(nullptr);
    TOrvExchange ex(nullptr);
    ex.FileName = file;
    try {
        ex.LoadfromFile(node);
    } catch (const fw::Exception&) {
        if (ex.State() != stReady) fuzz::Finding("a failed load left the exchange busy");
        node->Free();
        return nullptr;
    }
    return node;
}

// Saves node to `file`; the document text, or empty when saving raised.
std::string Save(TOrvNode* node, const std::string& file) {
    TOrvExchange ex(nullptr);
    ex.FileName = file;
    ex.Decimals = 17;
    try {
        ex.SavetoFile(node);
    } catch (const fw::Exception&) {
        return "";
    }
    return fuzz::ReadFile(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PrepareFolder();
    const std::string doc = fuzz::WorkFile("scene.xml");
    fuzz::WriteFile(doc, data, size);
    TOrvNode* node = Load(doc);
    if (!node) return 0;
    // The same file name in two folders, so that bitmap names agree
    const std::string first = Save(node, fuzz::WorkFile("a/saved.xml"));
    node->Free();
    if (first.empty()) return 0;
    TOrvNode* again = Load(fuzz::WorkFile("a/saved.xml"));
    if (!again) fuzz::Finding("a saved document does not load:\n" + first);
    const std::string second = Save(again, fuzz::WorkFile("b/saved.xml"));
    again->Free();
    if (second != first) fuzz::Finding("saving what was loaded from a saved document changes it:\n" + first + "\n---\n" + second);
    return 0;
}
