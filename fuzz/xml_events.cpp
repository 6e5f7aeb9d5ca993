// The XML parser's events on arbitrary bytes. The first byte chooses what the
// handlers do: request CloseMode 1 or 2, raise from a handler, run twice so
// that unclosed tags carry over into the next run. Checks that every tag
// event gets the innermost tag, that levels follow the stack and that a
// raising handler leaves the parser ready for the next run.
#include <cstdint>
#include <set>
#include <string>

#include "FuzzSupport.h"
#include "XMLParser.h"
#include "platform/core/Exception.h"

namespace {

struct Raise {};

void Run(TXMLParser& p, const std::string& text, uint8_t mode) {
    int events = 0;
    const int raiseAt = (mode & 0x08) ? (mode >> 4) + 1 : -1;
    auto check = [&](TXMLTag& t) {
        if (&t != &p.Head()) fuzz::Finding("a tag event got a tag that is not the innermost");
        if (t.Level != p.Depth()) fuzz::Finding("tag level differs from the stack depth");
        if (t.Parent && t.Parent->Level + 1 != t.Level) fuzz::Finding("tag level is not its parent's + 1");
        if (++events == raiseAt) throw Raise{};
    };
    p.OnTagName = check;
    p.OnParam = check;
    p.OnTag = [&](TXMLTag& t) {
        check(t);
        if ((mode & 0x01) && (t.Name.size() & 1)) t.CloseMode = 1;
    };
    p.OnValue = [&](TXMLTag& t) {
        check(t);
        if ((mode & 0x02) && !t.Value.empty()) t.CloseMode = 2;
    };
    p.OnEndTag = check;
    p.OnComment = [&](const std::string& s) {
        if (s.compare(0, 4, "<!--") != 0) fuzz::Finding("a comment that does not start with <!--");
    };
    p.OnSpecial = [&](const std::string& s) {
        if (s.empty() || s[0] != '<' || s.back() != '>') fuzz::Finding("a special that is not <...>");
    };
    double last = -1;
    p.OnProgress = [&](double v) {
        if (!(v >= 0 && v <= 1) || v < last) fuzz::Finding("progress outside 0..1 or going back");
        last = v;
    };
    p.Buffer.Clear();
    p.Buffer.WriteString(text);
    std::set<const TXMLTag*> before;
    for (const TXMLTag* t = &p.Head(); t; t = t->Parent) before.insert(t);
    try {
        p.execute(nullptr);
    } catch (const Raise&) {
        for (const TXMLTag* t = &p.Head(); t; t = t->Parent)
            if (!before.count(t)) fuzz::Finding("a raising handler left tags of its run on the stack");
        if (p.Buffer.Size() != 0) fuzz::Finding("a raising handler left the buffer filled");
    }
    if (p.Buffer.Size() != 0) fuzz::Finding("the buffer is not empty after a run");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    TXMLParser* p = new TXMLParser(nullptr);
    try {
        Run(*p, text, mode);
        if (mode & 0x04) Run(*p, text, mode);
    } catch (const fw::Exception&) {
    }
    p->Free();
    return 0;
}
