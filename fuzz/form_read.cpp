// Reading form descriptions into a form (class FuzzForm) that publishes a
// click and a render handler. What reads is written, read into a second form
// and written again: both descriptions must be the same (but for a timer's
// Intervall, which its Rate sets).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "OrvClass.h"   // TOrvRenderEvent
#include "platform/core/Exception.h"
#include "platform/core/FormStream.h"
#include "platform/ui/Forms.h"

namespace {

class FuzzForm : public fw::Form {
    FW_CLASS(FuzzForm, fw::Form)
public:
    explicit FuzzForm(fw::Component* owner) : fw::Form(owner) {
        PublishMethod("Click", fw::TNotifyEvent([](fw::Persistent*) {}));
        PublishMethod("Render", TOrvRenderEvent([](TOrvCustomView*) {}));
    }
};
FW_DEFINE_CLASS_NOPROPS(FuzzForm)
FW_REGISTER_CLASS(FuzzForm);

// The description without the lines the comparison leaves out: a timer's
// Intervall and Rate set each other, and the one read last decides, so a
// written Intervall comes back as round(1000 / Rate).
std::string Comparable(const std::string& text) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        if (line.find_first_not_of(' ') == line.find("Intervall = ")) {
            start = end;
            continue;
        }
        out += line;
        start = end;
    }
    return out;
}

// Reads text into a new form; null when reading raised.
FuzzForm* Read(std::string_view text) {
    auto* form = new FuzzForm(nullptr);
    try {
        fw::ReadComponentText(text, *form);
    } catch (const fw::Exception&) {
        form->Free();
        return nullptr;
    }
    return form;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("ORVANE_HEADLESS", "1", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzForm* form = Read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!form) return 0;
    std::string first;
    try {
        first = fw::WriteComponentText(*form);
    } catch (const fw::Exception&) {
    }
    form->Free();
    if (first.empty()) return 0;
    FuzzForm* again = Read(first);
    if (!again) fuzz::Finding("a written description does not read:\n" + first);
    const std::string second = fw::WriteComponentText(*again);
    again->Free();
    if (Comparable(second) != Comparable(first)) fuzz::Finding("writing what was read from a written description changes it:\n" + first + "\n---\n" + second);
    return 0;
}
