#include "OrvExchange.h"

#include <algorithm>  // std::count
#include <charconv>   // std::to_chars: number text that never looks at the locale
#include <cmath>
#include <cstdlib>
#include <limits>

#include "OrvDefs.h"       // ProductInfo(): "version" and "program"
#include "OrvPersistent.h" // TOrvPersistentObject: all the engine knows of the objects
#include "platform/core/Exception.h"
#include "platform/core/Text.h"

// Index
//   [SECTION] Values
//   [SECTION] Number text
//   [SECTION] Character references
//   [SECTION] Construction
//   [SECTION] Saving
//   [SECTION] Element writer
//   [SECTION] Keyed writers
//   [SECTION] Loading
//   [SECTION] Reading values
//   [SECTION] Files beside the document

namespace {
constexpr double kNoDefault = 1E100;          // a default no written value equals
constexpr const char* kCRLF = "\r\n";
} // namespace

// =============================================================================
// [SECTION] Values
// =============================================================================

TOrvCurrency TOrvCurrency::FromDouble(double v) {
    const double scaled = std::nearbyint(v * 10000.0);
    TOrvCurrency c;
    if (std::isnan(scaled)) c.Value = 0;
    else if (scaled >= 9.2e18) c.Value = std::numeric_limits<int64_t>::max();
    else if (scaled <= -9.2e18) c.Value = std::numeric_limits<int64_t>::min();
    else c.Value = static_cast<int64_t>(scaled);
    return c;
}

double TOrvVariant::AsDouble() const {
    switch (Kind()) {
    case vkSmallint: return std::get<int16_t>(FValue);
    case vkInteger: return std::get<int32_t>(FValue);
    case vkByte: return std::get<uint8_t>(FValue);
    case vkSingle: return std::get<float>(FValue);
    case vkDouble: return std::get<double>(FValue);
    case vkCurrency: return std::get<TOrvCurrency>(FValue).AsDouble();
    case vkBoolean: return std::get<bool>(FValue) ? 1 : 0;
    default: return 0;
    }
}

int32_t TOrvVariant::AsInteger() const {
    switch (Kind()) {
    case vkSmallint: return std::get<int16_t>(FValue);
    case vkInteger: return std::get<int32_t>(FValue);
    case vkByte: return std::get<uint8_t>(FValue);
    case vkBoolean: return std::get<bool>(FValue) ? 1 : 0;
    case vkSingle:
    case vkDouble:
    case vkCurrency: {
        const double r = std::nearbyint(AsDouble());
        if (std::isnan(r)) return 0;
        if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
        if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(r);
    }
    default: return 0;
    }
}

bool TOrvVariant::AsBoolean() const {
    if (Kind() == vkBoolean) return std::get<bool>(FValue);
    if (IsNumber()) return AsDouble() != 0;
    return false;
}

std::string TOrvVariant::AsString() const {
    return Kind() == vkString ? std::get<std::string>(FValue) : std::string();
}

bool OrvSameValue(const TOrvVariant& Value, const TOrvVariant& Default) {
    using K = TOrvVariant;
    if (Value.Kind() == K::vkEmpty || Default.Kind() == K::vkEmpty) return Value.Kind() == Default.Kind();
    if (Value.Kind() == K::vkString || Default.Kind() == K::vkString)
        return Value.Kind() == Default.Kind() && Value.AsString() == Default.AsString();
    if (Value.Kind() == K::vkBoolean || Default.Kind() == K::vkBoolean)
        return Value.Kind() == Default.Kind() && Value.AsBoolean() == Default.AsBoolean();
    if (Value.IsInteger() && Default.IsInteger()) return Value.AsInteger() == Default.AsInteger();
    // Numbers against a floating default: four decimal places
    if (Default.IsFloat())
        return std::nearbyint(Value.AsDouble() * 10000.0) == std::nearbyint(Default.AsDouble() * 10000.0);
    // Against an integer default: exactly, as reals
    return Value.AsDouble() == Default.AsDouble();
}

// =============================================================================
// [SECTION] Number text
// =============================================================================

std::string OrvFloatToText(double Value, int32_t Decimals) {
    if (std::isnan(Value)) return "NAN";
    if (std::isinf(Value)) return Value > 0 ? "INF" : "-INF";
    if (Value == 0) return "0";
    const int P = Decimals < 2 ? 2 : (Decimals > 18 ? 18 : Decimals);

    // d.ddd...e<exp> with P significant digits, rounded by to_chars
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(Value), std::chars_format::scientific, P - 1);
    const std::string sci(buf, r.ptr);
    const size_t epos = sci.find('e');
    std::string digits;
    for (size_t i = 0; i < epos; ++i)
        if (sci[i] != '.') digits += sci[i];
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int E = std::atoi(sci.c_str() + epos + 1) + 1; // value = 0.d1d2... x 10^E

    std::string out = Value < 0 ? "-" : "";
    if (E > P || E < -3) {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += "E" + std::to_string(E - 1);
    } else if (E <= 0) {
        out += "0." + std::string(static_cast<size_t>(-E), '0') + digits;
    } else {
        const size_t e = static_cast<size_t>(E);
        if (digits.size() <= e) {
            out += digits + std::string(e - digits.size(), '0');
        } else {
            out += digits.substr(0, e) + "." + digits.substr(e);
        }
    }
    return out;
}

// =============================================================================
// [SECTION] Character references
// =============================================================================

namespace {

// Control characters XML 1.0 does not allow, even as references, go to the
// private-use characters from U+E000 up.
constexpr unsigned kControlBase = 0xE000;

bool ForbiddenInXml(unsigned char u) { return u < 0x20 && u != '\t' && u != '\n' && u != '\r'; }

// Value text as it goes between the double quotes: nothing the reader takes
// for the end of a value or a start tag, nothing that ends the parse early,
// and only ASCII characters XML 1.0 allows, so the document is well-formed
// whatever encoding a reader assumes.
std::string Escape(const std::string& S) {
    std::string out;
    out.reserve(S.size());
    for (char c : S) {
        const unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '/': out += "&#47;"; break;
        default:
            if (ForbiddenInXml(u)) out += "&#" + std::to_string(kControlBase + u) + ";";
            else if (u < 0x20 || u >= 0x7F) out += "&#" + std::to_string(u) + ";";
            else out += c;
        }
    }
    return out;
}

// Decodes the references Escape writes, the other named ones of XML and
// numeric references of single bytes and of U+E000-U+E01F (the control
// characters); anything else stays as it is.
std::string Unescape(const std::string& S) {
    if (S.find('&') == std::string::npos) return S;
    std::string out;
    out.reserve(S.size());
    size_t i = 0;
    while (i < S.size()) {
        if (S[i] == '&') {
            const size_t semi = S.find(';', i + 1);
            if (semi != std::string::npos && semi - i <= 8) {
                const std::string ref = S.substr(i + 1, semi - i - 1);
                int code = -1;
                if (ref == "quot") code = '"';
                else if (ref == "amp") code = '&';
                else if (ref == "lt") code = '<';
                else if (ref == "gt") code = '>';
                else if (ref == "apos") code = '\'';
                else if (ref.size() >= 2 && ref[0] == '#') {
                    const bool hex = ref[1] == 'x' || ref[1] == 'X';
                    const char* first = ref.data() + (hex ? 2 : 1);
                    const char* last = ref.data() + ref.size();
                    unsigned v = 0;
                    const auto res = std::from_chars(first, last, v, hex ? 16 : 10);
                    if (first != last && res.ec == std::errc() && res.ptr == last) {
                        if (v <= 255) code = static_cast<int>(v);
                        else if (v >= kControlBase && v < kControlBase + 0x20) code = static_cast<int>(v - kControlBase);
                    }
                }
                if (code >= 0) {
                    out += static_cast<char>(code);
                    i = semi + 1;
                    continue;
                }
            }
        }
        out += S[i++];
    }
    return out;
}

} // namespace

// =============================================================================
// [SECTION] References
// =============================================================================

namespace {

// Scene components only (attributes, materials, textures, lights, objects:
// the render classes), never a view, a timer or a controller.
bool RenderClass(const fw::ClassInfo& Class) {
    for (const fw::ClassInfo* c = &Class; c; c = c->Parent())
        if (c->Name() == "TOrvRender") return true;
    return false;
}

// The object of a document's "References" element: each element inside it
// is a component created by class name (the streaming class registry),
// owned by the node loaded into and not one of its items.
class TOrvReferenceHolder : public fw::Persistent, public TOrvPersistentObject {
public:
    fw::Component* Owner = nullptr;
    void WriteComp(TOrvExchange&, const std::string&) override {}
    void ReadValues(TOrvExchange&) override {}
    fw::Persistent* ReadComp(TOrvExchange& Exchange, TXMLTag* Tag) override {
        const fw::ClassInfo* cls = fw::FindClass(Tag->Name);
        if (!Owner || !cls || !cls->IsComponent() || !cls->CanCreate() || !RenderClass(*cls)) return nullptr;
        fw::Persistent* made = cls->Create(Owner);
        auto* persistent = dynamic_cast<TOrvPersistentObject*>(made);
        if (!persistent) {
            delete made;
            return nullptr;
        }
        persistent->ReadValues(Exchange);
        return made;
    }
};

TOrvReferenceHolder& ReferenceHolder(fw::Persistent& P) { return static_cast<TOrvReferenceHolder&>(P); }

// The published references that are part of a scene: every component
// reference but the node an object belongs to and the view that holds its
// display list (links of the running program).
bool SceneReference(const fw::PropInfo& P) {
    return P.kind == fw::PropKind::Component && P.name != "Node" && P.name != "View" && P.name != "Parent";
}

// A component with this name among the components Owner owns, and theirs.
fw::Component* FindOwned(fw::Component* Owner, const std::string& Name) {
    if (!Owner) return nullptr;
    std::vector<fw::Component*> todo{Owner};
    for (size_t i = 0; i < todo.size() && i < 1000000; ++i)
        for (fw::Component* c : todo[i]->OwnedComponents()) {
            if (!c) continue;
            if (fw::SameText(c->Name(), Name)) return c;
            todo.push_back(c);
        }
    return nullptr;
}

} // namespace

void TOrvExchange::addreferences(fw::Component* Component) {
    if (!WriteReferences || !Component) return;
    FWrittenComps.push_back(Component);
    for (const fw::PropInfo& p : Component->ClassType().Properties()) {
        if (!SceneReference(p) || !p.getComponent) continue;
        fw::Component* target = p.getComponent(*Component);
        if (target && target->Name().empty()) {
            AddWarning("TOrvExchange.SavetoFile: \"" + FileName + "\", element " + OpenTag("addreferences").Name +
                       ", key \"" + p.name + "\": the component referred to has no name and is not written");
            continue;
        }
        addtag(p.name, target, nullptr);
        if (target) FReferencedComps.push_back(target);
    }
}

void TOrvExchange::WriteReferencedComponents() {
    if (!WriteReferences) return;
    auto written = [this](fw::Component* c) {
        return std::find(FWrittenComps.begin(), FWrittenComps.end(), c) != FWrittenComps.end();
    };
    bool open = false;
    // Written ones may refer to more: until every reference is in the document
    for (size_t i = 0; i < FReferencedComps.size(); ++i) {
        fw::Component* c = FReferencedComps[i];
        auto* persistent = dynamic_cast<TOrvPersistentObject*>(c);
        if (written(c) || !persistent) continue;
        if (!open) StartTag("References");
        open = true;
        persistent->WriteComp(*this, fw::UpperCase(c->ClassName()));
        if (!written(c)) FWrittenComps.push_back(c);
    }
    if (open) EndTag();
}

void TOrvExchange::ReadReferences(fw::Component* Component) {
    if (!Component) return;
    for (const fw::PropInfo& p : Component->ClassType().Properties()) {
        if (!SceneReference(p) || !p.setComponent) continue;
        const std::string target = GetParam(p.name);   // asked for, so never an unknown key
        if (target.empty() || target == "nil") continue;
        FFixups.push_back({Component, p.name, target, ReadPlace()});
    }
}

void TOrvExchange::BindReferences() {
    fw::Component* owner = ReferenceHolder(*FReferenceHolder).Owner;
    for (const TReferenceFixup& f : FFixups) {
        const fw::PropInfo* prop = f.Object->ClassType().FindProperty(f.Key);
        fw::Component* target = FindOwned(owner, f.Target);
        if (!target && owner && owner->Owner()) target = FindOwned(owner->Owner(), f.Target);
        const std::string where = "TOrvExchange.LoadfromFile: " + f.Place + ", key \"" + f.Key + "\": ";
        if (!prop || !target) {
            AddWarning(where + "no component named \"" + f.Target + "\" in the document; the reference stays empty");
            continue;
        }
        try {
            prop->setComponent(*f.Object, target);
        } catch (const fw::Exception& e) {
            AddWarning(where + "\"" + f.Target + "\" cannot be referred to here (" + e.what() + "); the reference stays empty");
        }
    }
}

// =============================================================================
// [SECTION] Construction
// =============================================================================

FW_DEFINE_CLASS(TOrvExchange, [](fw::ClassBuilder<TOrvExchange>& b) {
    b.Boolean("ParamNewLine", [](const TOrvExchange& e) { return e.ParamNewLine; },
              [](TOrvExchange& e, bool v) { e.ParamNewLine = v; });
    b.Boolean("NoDefaultValues", [](const TOrvExchange& e) { return e.NoDefaultValues; },
              [](TOrvExchange& e, bool v) { e.NoDefaultValues = v; });
    b.Integer("Decimals", [](const TOrvExchange& e) { return e.Decimals; },
              [](TOrvExchange& e, int32_t v) { e.Decimals = v; });
    b.Event("OnSProgress", &TOrvExchange::OnSProgress);
    b.String("FileDescription", [](const TOrvExchange& e) { return e.FileDescription; },
             [](TOrvExchange& e, const std::string& v) { e.FileDescription = v; });
    b.String("FileName", [](const TOrvExchange& e) { return e.FileName; },
             [](TOrvExchange& e, const std::string& v) { e.FileName = v; });
    b.Event("OnWarning", &TOrvExchange::OnWarning);
    b.Boolean("WriteReferences", [](const TOrvExchange& e) { return e.WriteReferences; },
              [](TOrvExchange& e, bool v) { e.WriteReferences = v; });
})
FW_REGISTRATION(RegisterOrvExchange) { fw::RegisterClass(TOrvExchange::StaticClass()); }

TOrvExchange::TOrvExchange(fw::Component* AOwner) : fw::Component(AOwner) {
    FReferenceHolder = std::make_unique<TOrvReferenceHolder>();
    NewParser();
    FRoot = getnew();
    FRoot->Level = -1;
    NoDefaultValues = false;
    FState = stReady;
}

TOrvExchange::~TOrvExchange() {
    if (FParser) FParser->Free();
    FParser = nullptr;
}

void TOrvExchange::Notification(fw::Component* AComponent, fw::Operation Operation) {
    if (Operation == fw::Operation::opRemove && AComponent == FParser) FParser = nullptr;
    inherited::Notification(AComponent, Operation);
}

void TOrvExchange::NewParser() {
    if (FParser) FParser->Free();
    FParser = nullptr;
    FParser = new TXMLParser(this);
    FParser->OnTag = [this](TXMLTag& Tag) { atXMLTag(Tag); };
    FParser->OnEndTag = [this](TXMLTag& Tag) { atXMLEndTag(Tag); };
    FParser->OnUnreadTag = [this](TXMLTag& Tag) { atUnreadTag(Tag); };
}

// =============================================================================
// [SECTION] Saving
// =============================================================================

void TOrvExchange::SavetoFile(fw::Persistent* Sender) {
    if (FileName.empty()) return;
    try {
        auto* node = dynamic_cast<TOrvPersistentObject*>(Sender);
        if (node && node->IsSceneNode() && FState == stReady) {
            FWarnings.clear();
            clear();
            FState = stSaveNode;
            InitSave();
            FObjTotal = node->SceneItemCount();
            FObjCount = 0;
            node->WriteComp(*this, "Objects");
            WriteReferencedComponents();
            EndSave();
        }
        if (FState == stSaveObj) {
            // "Objects" closes before the referenced components follow it
            while (FStack.size() > 1) EndTag();
            WriteReferencedComponents();
            EndSave();
        }
        if (FState == stEndSave) {
            // Every file is written before any is put in place, and they go in
            // as one: a full disk or a failed rename leaves all the old files
            // as they were
            const std::vector<uint8_t>& data = FParser->Buffer.Data();
            fw::PendingFile document(FileName,
                                     std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                                     "TOrvExchange.SavetoFile");
            std::vector<fw::PendingFile*> files;
            for (fw::PendingFile& f : FPendingFiles) files.push_back(&f);
            files.push_back(&document);
            fw::CommitTogether(files);
            clear();
            FState = stReady;
        }
    } catch (...) {
        // An unfinished document is never kept: the next save starts afresh
        clear();
        FState = stReady;
        throw;
    }
}

void TOrvExchange::SaveObj(fw::Component* Component) {
    if (FileName.empty()) return;
    try {
        if (FState == stReady) {
            FWarnings.clear();
            clear();
            InitSave();
        }
        FState = stSaveObj;
        if (auto* c = dynamic_cast<TOrvPersistentObject*>(Component)) c->WriteComp(*this, Component->ClassName());
    } catch (...) {
        clear();
        FState = stReady;
        throw;
    }
}

void TOrvExchange::InitSave() {
    StartTag("ORVGL");
    addtag("version", ProductInfo().GetVersionString(), std::string());
    addtag("program", ProductInfo().GetName(), std::string());
    addtag("description", FileDescription, std::string());
    if (FState == stReady) StartTag("Objects");
    FState = stORVGLSave;
}

void TOrvExchange::EndSave() {
    while (!FStack.empty()) EndTag();
    FState = stEndSave;
}

void TOrvExchange::clear() {
    FPendingFiles.clear(); // uncommitted ones remove their temporaries
    FWrittenComps.clear();
    FReferencedComps.clear();
    FParser->Buffer.Clear();
    FStack.clear();
    FFileCounter = 0;
    FRoot = getnew();
    FRoot->Level = -1;
}

void TOrvExchange::ObjStep() {
    ++FObjCount;
    if (OnSProgress && FObjTotal > 0) OnSProgress(static_cast<double>(FObjCount) / FObjTotal);
}

// =============================================================================
// [SECTION] Element writer
// =============================================================================

void TOrvExchange::pushstack(std::unique_ptr<TXMLTag> Tag) { FStack.push_back(std::move(Tag)); }

void TOrvExchange::popstack() {
    if (!FStack.empty()) FStack.pop_back();
}

std::unique_ptr<TXMLTag> TOrvExchange::getnew() { return std::make_unique<TXMLTag>(); }

TXMLTag* TOrvExchange::GetAktTag() const { return FStack.empty() ? FRoot.get() : FStack.back().get(); }

TXMLTag* TOrvExchange::lastbefore() const {
    return FStack.size() < 2 ? FRoot.get() : FStack[FStack.size() - 2].get();
}

TXMLTag& TOrvExchange::OpenTag(const char* Call) const {
    if (FStack.empty())
        throw fw::Exception(std::string("TOrvExchange.") + Call +
                            ": expected an open element (StartTag first), found none open");
    return *FStack.back();
}

TOrvTagPositions OrvStartTagPositions(size_t LineStart, size_t Level, size_t NameLength) {
    TOrvTagPositions p;
    p.StartPos = LineStart + 2 * Level + 1;
    p.NameEnd = p.StartPos + NameLength;
    p.ParamPos = p.NameEnd;
    p.ValuePos = p.ParamPos + 2;
    return p;
}

size_t OrvTagLineStart(size_t StartPos, size_t Level) { return StartPos - 1 - 2 * Level; }

void TOrvExchange::InsertText(size_t Pos, const std::string& Text) {
    fw::MemoryStream& buf = FParser->Buffer;
    const auto& data = buf.Data();
    const std::string tail(data.begin() + static_cast<std::ptrdiff_t>(Pos), data.end());
    buf.SetPosition(static_cast<int64_t>(Pos));
    buf.WriteString(Text);
    buf.WriteString(tail);
}

void TOrvExchange::CutAt(size_t Pos) {
    FParser->Buffer.SetSize(static_cast<int64_t>(Pos));
    FParser->Buffer.SetPosition(static_cast<int64_t>(Pos));
}

void TOrvExchange::AppendText(const std::string& Text) {
    fw::MemoryStream& buf = FParser->Buffer;
    buf.SetPosition(buf.Size());
    buf.WriteString(Text);
}

void TOrvExchange::StartTag(const std::string& Name) {
    auto t = getnew();
    t->Level = GetDepth();
    TXMLTag* tag = t.get();
    pushstack(std::move(t));
    lastbefore()->ChildCount += 1;

    const size_t level = static_cast<size_t>(tag->Level);
    const size_t lineStart = static_cast<size_t>(FParser->Buffer.Size());
    AppendText(std::string(2 * level, ' ') + "<" + Name + ">" + kCRLF);
    const TOrvTagPositions at = OrvStartTagPositions(lineStart, level, Name.size());
    tag->StartPos = at.StartPos;
    tag->NameEnd = at.NameEnd;
    tag->ParamPos = at.ParamPos;
    tag->ValuePos = at.ValuePos;
    tag->Name = Name;
}

void TOrvExchange::EndTag() {
    TXMLTag& t = OpenTag("EndTag");
    const bool noChildren = t.ChildCount == 0;
    const bool noText = t.ValuePos == t.ParamPos + 2;
    const bool noParams = t.ParamPos == t.NameEnd;
    size_t end = 0;
    if (noChildren && noText && noParams && NoDefaultValues) {
        // Left empty: the element goes with its line
        lastbefore()->ChildCount -= 1;
        end = OrvTagLineStart(t.StartPos, static_cast<size_t>(t.Level));
    } else if (noChildren && noText) {
        InsertText(t.ParamPos, "/");
        end = static_cast<size_t>(FParser->Buffer.Size());
    } else {
        AppendText(std::string(2 * static_cast<size_t>(t.Level), ' ') + "</" + t.Name + ">" + kCRLF);
        end = static_cast<size_t>(FParser->Buffer.Size());
    }
    popstack();
    CutAt(end);
}

void TOrvExchange::addvalue(const std::string& S) {
    if (S.empty()) return;
    TXMLTag& t = OpenTag("addvalue");
    const std::string text = Escape(S);
    InsertText(t.ValuePos - 1, text);
    t.ValuePos += text.size();
    t.Value += text;
}

// =============================================================================
// [SECTION] Keyed writers
// =============================================================================

void TOrvExchange::addparam(const std::string& Name, fw::Component* Value) {
    TXMLTag& t = OpenTag("addparam");
    std::string text = (!t.Params.empty() && ParamNewLine) ? kCRLF : "";
    text += " " + Name + "=\"" + Escape(toStr(Value)) + "\"";
    InsertText(t.ParamPos, text);
    t.ParamPos += text.size();
    t.ValuePos += text.size();
    t.Params += text;
}

void TOrvExchange::addparam(const std::string& Name, const TOrvVariant& Value, double Default) {
    TXMLTag& t = OpenTag("addparam");
    if (Value.Kind() == TOrvVariant::vkDouble && Value.AsDouble() == Default && NoDefaultValues) return;
    // No reader takes a NaN or an infinity back: left out, the reader keeps its own value
    if (Value.IsFloat() && !std::isfinite(Value.AsDouble())) {
        WarnAboutUnwritten(t, Name);
        return;
    }
    std::string text = (!t.Params.empty() && ParamNewLine) ? kCRLF : "";
    text += " " + Name + "=\"" + Escape(toStr(Value, kNoDefault)) + "\"";
    InsertText(t.ParamPos, text);
    t.ParamPos += text.size();
    t.ValuePos += text.size();
    t.Params += text;
}

std::string TOrvExchange::toStr(fw::Component* Value) { return Value ? Value->Name() : std::string(); }

std::string TOrvExchange::toStr(const TOrvMathVector& Vector, const TOrvMathVector& Default) {
    if (NoDefaultValues && Vector.X == Default.X && Vector.Y == Default.Y && Vector.Z == Default.Z) return "";
    // A part that is not finite stays empty: the reader keeps that part
    auto part = [this](double v) { return std::isfinite(v) ? toStr(v, kNoDefault) : std::string(); };
    return part(Vector.X) + "," + part(Vector.Y) + "," + part(Vector.Z);
}

std::string TOrvExchange::toStr(const TOrvVariant& Value, double Default) {
    switch (Value.Kind()) {
    case TOrvVariant::vkSmallint:
    case TOrvVariant::vkInteger:
    case TOrvVariant::vkByte: return fw::IntToStr(Value.AsInteger());
    case TOrvVariant::vkString: return Value.AsString();
    case TOrvVariant::vkBoolean: return Value.AsBoolean() ? "true" : "false";
    case TOrvVariant::vkSingle:
    case TOrvVariant::vkDouble:
    case TOrvVariant::vkCurrency:
        if (NoDefaultValues && Value.AsDouble() == Default) return "";
        return OrvFloatToText(Value.AsDouble(), Decimals);
    default: return "";
    }
}

void TOrvExchange::addtag(const std::string& Name, int32_t Value, const char* const* Names, int32_t Last) {
    if (Value == 0 && NoDefaultValues) return;
    const bool known = Names && Value >= 0 && Value <= Last;
    addparam(Name, TOrvVariant(std::string(known ? Names[Value] : "")), kNoDefault);
}

void TOrvExchange::addtag(const std::string& Name, fw::Component* Value, fw::Component* /*Default*/) {
    if (Value) addtag(Name, TOrvVariant(Value->Name()), TOrvVariant(std::string()));
    else addtag(Name, TOrvVariant("nil"), TOrvVariant("nil"));
}

void TOrvExchange::addtag(const std::string& Name, const TOrvMathVector& Vector, const TOrvMathVector& Default) {
    if (!std::isfinite(Vector.X) || !std::isfinite(Vector.Y) || !std::isfinite(Vector.Z))
        WarnAboutUnwritten(OpenTag("addtag"), Name);
    addtag(Name, TOrvVariant(toStr(Vector, Default)), TOrvVariant(std::string()));
}

void TOrvExchange::WarnAboutUnwritten(const TXMLTag& Tag, const std::string& Key) {
    AddWarning("TOrvExchange.SavetoFile: \"" + FileName + "\", element " + Tag.Name + ", key \"" + Key +
               "\": a value that is not a finite number is not written; a reader keeps its own value");
}

void TOrvExchange::addtag(const std::string& Name, const TOrvVariant& Value, const TOrvVariant& Default) {
    if (NoDefaultValues && OrvSameValue(Value, Default)) return;
    if (Value.Kind() == TOrvVariant::vkDouble)
        addparam(Name, Value, Default.IsNumber() ? Default.AsDouble() : kNoDefault);
    else
        addparam(Name, Value, kNoDefault);
}

void TOrvExchange::addtag(const std::string& Name, const TOrvSet& Set, const char* const* Names, int32_t Last) {
    std::string text;
    if (Names) {
        for (int32_t i = 0; i <= Last && i < static_cast<int32_t>(Set.size()); ++i) {
            if (!Set.test(static_cast<size_t>(i))) continue;
            if (!text.empty()) text += ",";
            text += Names[i];
        }
    }
    addtag(Name, TOrvVariant(text), TOrvVariant(std::string()));
}

// =============================================================================
// [SECTION] Loading
// =============================================================================

namespace {

// An element that would put a scene item past the depth limit of its
// parent's scene ends the load, before anything is created for it.
// Place is asked only when the tag is refused: finding a line costs a pass
// over the document read so far.
template <class PlaceFn>
void RefuseDeeperThanTheLimit(const TOrvPersistentObject& Parent, const TXMLTag& Tag, const PlaceFn& Place) {
    const TOrvNestingLimit nesting = Parent.NestingLimit(Tag.Name);
    if (nesting.Level == 0) return;
    throw fw::Exception("TOrvExchange.LoadfromFile: " + Place() + ": expected a scene at most " +
                        std::to_string(nesting.Limit) + " levels deep, found " + Tag.Name + " at level " +
                        std::to_string(nesting.Level));
}

std::string JoinNames(const char* const* Names, int32_t Last) {
    std::string out;
    for (int32_t i = 0; Names && i <= Last && i < 256; ++i) {
        if (!Names[i]) continue;
        if (!out.empty()) out += ", ";
        out += Names[i];
    }
    return out;
}

} // namespace

void TOrvExchange::LoadfromFile(fw::Persistent* Sender) {
    FWarnings.clear();
    FLineCountPos = 0;
    FLineCount = 1;
    FFixups.clear();
    FState = stStartLoad;
    FParser->OnProgress = OnSProgress;
    FParser->FileName = FileName;
    ReferenceHolder(*FReferenceHolder).Owner = dynamic_cast<fw::Component*>(Sender);
    try {
        FParser->execute(Sender);
    } catch (...) {
        FFixups.clear();
        FState = stReady;
        throw;
    }
    // A document with unclosed elements leaves tags (and their objects) on
    // the parser's stack; a fresh parser keeps them from the next load.
    const int open = FParser->Depth();
    if (open != 0) NewParser();
    const bool noDocument = FState == stStartLoad;
    if (!noDocument) BindReferences();
    FFixups.clear();
    if (open != 0 && !noDocument)
        AddWarning("TOrvExchange.LoadfromFile: \"" + FileName + "\": the document ends before the end tags of " +
                   std::to_string(open) + (open == 1 ? " element" : " elements") + "; what was read is kept");
    FState = stReady;
    if (noDocument)
        throw fw::Exception("TOrvExchange.LoadfromFile: expected a scene document (an ORVGL or Objects element) in \"" +
                            FileName + "\", found none");
}

void TOrvExchange::AddWarning(const std::string& Message) {
    FWarnings.push_back(Message);
    if (OnWarning) OnWarning(this, Message);
}

std::string TOrvExchange::ReadPlace() const {
    return PlaceOf(FParser && FParser->Executing() ? FParser->Head().Name : std::string());
}

std::string TOrvExchange::PlaceOf(const std::string& Element) const {
    std::string place = "\"" + FileName + "\"";
    if (!FParser || !FParser->Executing()) return place;
    // The line of the "<" that opened the start tag being read
    const std::vector<uint8_t>& data = FParser->Buffer.Data();
    size_t end = std::min(FParser->Position(), data.size());
    size_t open = end;
    while (open > 0 && data[open - 1] != '<') --open;
    if (open > 0) end = open - 1;
    // Counted on from the last place asked for: a document with a warning on
    // every element costs one pass, not one per warning
    if (end < FLineCountPos) {
        FLineCountPos = 0;
        FLineCount = 1;
    }
    FLineCount += static_cast<size_t>(std::count(data.begin() + static_cast<std::ptrdiff_t>(FLineCountPos),
                                                 data.begin() + static_cast<std::ptrdiff_t>(end), uint8_t('\n')));
    FLineCountPos = end;
    return place + ", line " + std::to_string(FLineCount) + ", element " + Element;
}

void TOrvExchange::atXMLTag(TXMLTag& Tag) {
    fw::Persistent* parentData = Tag.Parent ? Tag.Parent->Data : nullptr;
    if (FState == stStartLoad || FState == stORVGLLoad) {
        if (Tag.Name == "ORVGL") {
            FileDescription = GetParam("description");
            FState = stORVGLLoad;
        } else if (Tag.Name == "Objects") {
            FState = stOBJLoad;
        }
        Tag.Data = parentData;
        return;
    }
    Tag.Data = nullptr;
    // The referenced components beside the tree: created by the holder
    if (Tag.Name == "References" && Tag.Parent && Tag.Parent->Name == "ORVGL") {
        Tag.Data = FReferenceHolder.get();
        return;
    }
    if (auto* parent = dynamic_cast<TOrvPersistentObject*>(parentData)) {
        RefuseDeeperThanTheLimit(*parent, Tag, [this] { return ReadPlace(); });
        FAskedKeys.clear();
        Tag.Data = parent->ReadComp(*this, &Tag);
        if (!Tag.Data) {
            const std::string owner = Tag.Parent ? Tag.Parent->Name : std::string();
            AddWarning("TOrvExchange.LoadfromFile: " + ReadPlace() +
                       (parent->IsSceneNode() ? ": no class is registered under this name"
                                              : ": " + owner + " has no part of this name") +
                       "; the element is skipped with its contents");
        } else {
            ReadReferences(dynamic_cast<fw::Component*>(Tag.Data));
            WarnAboutUnreadKeys();
        }
    }
}

void TOrvExchange::WarnAboutUnreadKeys() {
    std::vector<std::string> told;
    const fw::StringList& params = FParser->ParamList;
    for (int i = 0; i < params.Count(); ++i) {
        const std::string& entry = params[i];
        const std::string key = entry.find('=') == std::string::npos ? entry : params.Names(i);
        auto same = [&key](const std::string& k) { return fw::SameText(k, key); };
        if (std::any_of(FAskedKeys.begin(), FAskedKeys.end(), same) || std::any_of(told.begin(), told.end(), same))
            continue;
        told.push_back(key);
        AddWarning("TOrvExchange.LoadfromFile: " + ReadPlace() + ", key \"" + key + "\": no such key; ignored");
    }
}

// A start tag the parser completes without reporting it: the element and
// everything inside it never reach an object.
void TOrvExchange::atUnreadTag(TXMLTag& Tag) {
    if (FState != stOBJLoad) return;
    if (!dynamic_cast<TOrvPersistentObject*>(Tag.Parent ? Tag.Parent->Data : nullptr)) return;
    const std::string name = FParser->UnreadName().empty() ? std::string("(no name)") : FParser->UnreadName();
    AddWarning("TOrvExchange.LoadfromFile: " + PlaceOf(name) +
               ": the start tag is not read (a blank right before \">\", or no parameter before \"/\"); "
               "the element is dropped with its contents");
}

void TOrvExchange::atXMLEndTag(TXMLTag&) {}

// =============================================================================
// [SECTION] Reading values
// =============================================================================

std::string TOrvExchange::GetParam(const std::string& Name) const {
    FAskedKeys.push_back(Name);
    return Unescape(FParser->ParamList.Values(Name));
}

void TOrvExchange::WarnAboutKey(const std::string& Key, const std::string& What) const {
    const_cast<TOrvExchange*>(this)->AddWarning("TOrvExchange.LoadfromFile: " + ReadPlace() + ", key \"" + Key +
                                                "\": " + What);
}

TOrvVariant TOrvExchange::ReadNumber(const std::string& Key, const std::string& S, const TOrvVariant& Default) {
    if (S.empty()) return Default;
    double v = 0;
    if (Default.IsFloat() && fw::TryStrToFloat(S, v) && !std::isfinite(v)) {
        WarnAboutKey(Key, "\"" + S + "\" is not a finite number; the value stays " + OrvFloatToText(Default.AsDouble(), 17));
        return Default;
    }
    if (Default.Kind() == TOrvVariant::vkBoolean && S != "true" && S != "false")
        WarnAboutKey(Key, "\"" + S + "\" is neither true nor false; the value stays " +
                              (Default.AsBoolean() ? "true" : "false"));
    return Strto(S, Default);
}

namespace {

[[noreturn]] void ThrowRange(const std::string& S, const char* kind) {
    throw fw::ConvertError("\"" + S + "\" is not a valid " + kind + " value");
}

// A conversion error of key Key, with where it was read.
[[noreturn]] void ThrowValueError(const std::string& Place, const std::string& Key, const fw::ConvertError& E) {
    throw fw::ConvertError("TOrvExchange.LoadfromFile: " + Place + ", key \"" + Key + "\": " + E.what());
}

} // namespace

TOrvVariant TOrvExchange::Strto(const std::string& S, const TOrvVariant& Default) {
    if (S.empty()) return Default;
    switch (Default.Kind()) {
    case TOrvVariant::vkSmallint: {
        const int64_t v = fw::StrToInt(S);
        if (v < INT16_MIN || v > INT16_MAX) ThrowRange(S, "16-bit integer");
        return TOrvVariant(static_cast<int16_t>(v));
    }
    case TOrvVariant::vkInteger: {
        const int64_t v = fw::StrToInt(S);
        if (v < INT32_MIN || v > INT32_MAX) ThrowRange(S, "integer");
        return TOrvVariant(static_cast<int32_t>(v));
    }
    case TOrvVariant::vkByte: {
        const int64_t v = fw::StrToInt(S);
        if (v < 0 || v > 255) ThrowRange(S, "byte");
        return TOrvVariant(static_cast<uint8_t>(v));
    }
    case TOrvVariant::vkString: return TOrvVariant(S);
    case TOrvVariant::vkBoolean:
        if (S == "true") return TOrvVariant(true);
        if (S == "false") return TOrvVariant(false);
        return Default;
    case TOrvVariant::vkSingle:
    case TOrvVariant::vkDouble:
    case TOrvVariant::vkCurrency: {
        const double v = fw::StrToFloat(S);
        // No NaN or infinity reaches a property
        if (!std::isfinite(v)) return Default;
        if (Default.Kind() == TOrvVariant::vkSingle && std::fabs(v) > std::numeric_limits<float>::max())
            ThrowRange(S, "single-precision floating point");
        return TOrvVariant(v);
    }
    default: return Default;
    }
}

TOrvVariant TOrvExchange::getvalue(const std::string& Name, const TOrvVariant& Default) {
    try {
        return ReadNumber(Name, GetParam(Name), Default);
    } catch (const fw::ConvertError& e) {
        ThrowValueError(ReadPlace(), Name, e);
    }
}

TOrvMathVector TOrvExchange::Strto(const std::string& S, const TOrvMathVector& Default) {
    std::string rest = S;
    std::string xs, ys;
    size_t c = rest.find(',');
    if (c != std::string::npos) {
        xs = rest.substr(0, c);
        rest.erase(0, c + 1);
    }
    c = rest.find(',');
    if (c != std::string::npos) {
        ys = rest.substr(0, c);
        rest.erase(0, c + 1);
    }
    TOrvMathVector v;
    v.X = Strto(xs, TOrvVariant(Default.X)).AsDouble();
    v.Y = Strto(ys, TOrvVariant(Default.Y)).AsDouble();
    v.Z = Strto(rest, TOrvVariant(Default.Z)).AsDouble();
    return v;
}

TOrvMathVector TOrvExchange::getvalue(const std::string& Name, const TOrvMathVector& Default) {
    try {
        // The parts as Strto splits them, each refused with a warning when
        // it is not finite or beyond the single range of the vector properties
        std::string rest = GetParam(Name);
        std::string parts[3];
        for (int i = 0; i < 2; ++i) {
            const size_t c = rest.find(',');
            if (c == std::string::npos) break;
            parts[i] = rest.substr(0, c);
            rest.erase(0, c + 1);
        }
        parts[2] = rest;
        const double defaults[3] = {Default.X, Default.Y, Default.Z};
        double out[3];
        for (int i = 0; i < 3; ++i) {
            out[i] = ReadNumber(Name, parts[i], TOrvVariant(defaults[i])).AsDouble();
            if (std::fabs(out[i]) > std::numeric_limits<float>::max()) {
                WarnAboutKey(Name, "\"" + parts[i] + "\" is beyond the single-precision range; the part stays " +
                                       OrvFloatToText(defaults[i], 17));
                out[i] = defaults[i];
            }
        }
        return TOrvMathVector{out[0], out[1], out[2]};
    } catch (const fw::ConvertError& e) {
        ThrowValueError(ReadPlace(), Name, e);
    }
}

void TOrvExchange::getvalue(const std::string& Name, TOrvSet& Set, const char* const* Names, int32_t Last) {
    const std::string text = GetParam(Name);
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string piece = text.substr(start, comma - start);
        if (!piece.empty()) {
            const int32_t i = getenumv(piece, Names, Last);
            if (i == 0 && !(Names && Names[0] && piece == Names[0]))
                WarnAboutKey(Name, "\"" + piece + "\" is not one of " + JoinNames(Names, Last) + "; read as " +
                                       (Names && Names[0] ? Names[0] : "0"));
            Set.set(static_cast<size_t>(i));
        }
        start = comma + 1;
    }
}

int32_t TOrvExchange::getenums(const std::string& Name, const char* const* Names, int32_t Last) const {
    const std::string text = GetParam(Name);
    const int32_t i = getenumv(text, Names, Last);
    if (i == 0 && !text.empty() && !(Names && Names[0] && text == Names[0]))
        WarnAboutKey(Name, "\"" + text + "\" is not one of " + JoinNames(Names, Last) + "; read as " +
                               (Names && Names[0] ? Names[0] : "0"));
    return i;
}

int32_t TOrvExchange::getenumv(const std::string& S, const char* const* Names, int32_t Last) {
    if (!Names) return 0;
    for (int32_t i = 0; i <= Last && i < 256; ++i)
        if (Names[i] && S == Names[i]) return i;
    return 0;
}

int32_t TOrvExchange::hex2int(const std::string& S) {
    uint32_t result = 0;
    for (char c : S) {
        uint32_t d;
        if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
        else return -1;
        result = result * 16u + d;
    }
    return static_cast<int32_t>(result);
}

std::string TOrvExchange::int2hex(int32_t Value) { return fw::IntToHex(static_cast<uint32_t>(Value), 8); }

// =============================================================================
// [SECTION] Files beside the document
// =============================================================================

std::string TOrvExchange::GetAFilename(const std::string& Extension) {
    std::string name = FileName;
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name + std::to_string(FFileCounter++) + "." + Extension;
}

std::string TOrvExchange::DocumentFile(const std::string& Name) const {
    if (Name.empty()) return "";
    std::string rel = Name;
    for (char& c : rel)
        if (c == '\\') c = '/';
    if (rel[0] == '/') return "";
    if (rel.size() >= 2 && rel[1] == ':') return ""; // a drive letter
    size_t start = 0;
    while (start <= rel.size()) {
        size_t end = rel.find('/', start);
        if (end == std::string::npos) end = rel.size();
        if (rel.compare(start, end - start, "..") == 0 && end - start == 2) return "";
        start = end + 1;
    }
    const size_t slash = FileName.find_last_of("/\\");
    return slash == std::string::npos ? rel : FileName.substr(0, slash + 1) + rel;
}

void TOrvExchange::SaveDocumentFile(const std::string& Path, const std::string& Bytes, const char* Call) {
    FPendingFiles.emplace_back(Path, Bytes, Call);
}
