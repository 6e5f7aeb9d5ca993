// [SECTION] Values and the parser
// [SECTION] Writer
// [SECTION] Reader
#include "platform/core/FormStream.h"

#include <algorithm> // std::find
#include <cfloat>    // FLT_MAX
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"

namespace fw {

// =============================================================================
// [SECTION] Values and the parser
// =============================================================================
namespace {

struct Value {
    enum Kind { Number, String, Ident, SetList } kind = Number;
    std::string text;               // number text, string contents or identifier
    std::vector<std::string> items; // set elements
    int line = 0;
};

struct ObjectNode;

struct Entry {
    std::string name;
    int line = 0;
    bool isBlock = false;           // "Name { ... }": a sub-object
    Value value;
    std::vector<Entry> block;       // entries of the sub-object
};

struct ObjectNode {
    std::string name, className;
    int line = 0;
    std::vector<Entry> entries;
    std::vector<std::unique_ptr<ObjectNode>> children;
};

// The reading call (ReadComponentText or ReadObjectText) that Fail names; set
// for the span of each call, nested calls included.
thread_local const char* tReadingCall = "ReadComponentText";

class ReadingCall {
public:
    explicit ReadingCall(const char* call) : saved_(tReadingCall) { tReadingCall = call; }
    ~ReadingCall() { tReadingCall = saved_; }
    ReadingCall(const ReadingCall&) = delete;
    ReadingCall& operator=(const ReadingCall&) = delete;

private:
    const char* saved_;
};

[[noreturn]] void Fail(int line, const std::string& what) {
    throw Exception(std::string(tReadingCall) + ": line " + std::to_string(line) + ": " + what);
}

// Where the reading call keeps its warnings (none: they are dropped).
thread_local std::vector<std::string>* tWarnings = nullptr;

void Warn(int line, const std::string& what) {
    if (tWarnings) tWarnings->push_back(std::string(tReadingCall) + ": line " + std::to_string(line) + ": " + what);
}

// "Ball.Radius": the object (by name when it has one) and the property.
std::string Where(const Persistent& obj, const PropInfo& p) {
    const auto* c = dynamic_cast<const Component*>(&obj);
    return (c && !c->Name().empty() ? c->Name() : obj.ClassName()) + "." + p.name;
}

class Parser {
public:
    explicit Parser(std::string_view text) : t_(text) {}

    std::unique_ptr<ObjectNode> ParseDocument() {
        Skip();
        auto node = ParseObject();
        Skip();
        if (pos_ < t_.size()) Fail(line_, "unexpected text after the end of the description");
        return node;
    }

    std::vector<Entry> ParseEntriesToEnd() {
        std::vector<Entry> entries;
        for (;;) {
            Skip();
            if (pos_ >= t_.size()) return entries;
            std::string name = Ident();
            entries.push_back(ParseEntry(name));
        }
    }

private:
    // One more level of objects, or of blocks inside an object; each refused
    // past MaxFormNesting, so that the recursion of parsing and reading
    // stays short.
    class Nesting {
    public:
        Nesting(Parser& p, int& depth, const char* what) : depth_(depth) {
            if (depth_ >= MaxFormNesting)
                Fail(p.line_, std::string("expected ") + what + " nested at most " + std::to_string(MaxFormNesting) +
                                  " levels deep, found a deeper one");
            ++depth_;
        }
        ~Nesting() { --depth_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        int& depth_;
    };

    std::unique_ptr<ObjectNode> ParseObject() {
        const Nesting nesting(*this, objects_, "objects");
        auto node = std::make_unique<ObjectNode>();
        node->line = line_;
        std::string kw = Ident();
        if (kw != "object") Fail(node->line, "expected \"object\" but found \"" + kw + "\"");
        Skip();
        node->name = Ident();
        Skip();
        Expect(':');
        Skip();
        node->className = Ident();
        Skip();
        Expect('{');
        ParseBody(node->entries, node.get());
        return node;
    }

    // Entries up to the closing brace; nested objects go to `owner`.
    void ParseBody(std::vector<Entry>& entries, ObjectNode* owner) {
        for (;;) {
            Skip();
            if (pos_ >= t_.size()) Fail(line_, "missing \"}\"");
            if (t_[pos_] == '}') {
                ++pos_;
                return;
            }
            size_t save = pos_;
            int saveLine = line_;
            std::string word = Ident();
            if (word == "object" && owner) {
                pos_ = save;
                line_ = saveLine;
                owner->children.push_back(ParseObject());
                continue;
            }
            entries.push_back(ParseEntry(word));
        }
    }

    Entry ParseEntry(const std::string& name) {
        Entry e;
        e.name = name;
        e.line = line_;
        Skip();
        if (pos_ < t_.size() && t_[pos_] == '{') {
            const Nesting nesting(*this, blocks_, "blocks");
            ++pos_;
            e.isBlock = true;
            ParseBody(e.block, nullptr);
            return e;
        }
        if (pos_ >= t_.size() || t_[pos_] != '=') Fail(e.line, "expected \"=\" or \"{\" after " + name);
        ++pos_;
        Skip();
        e.value = ParseValue();
        return e;
    }

    Value ParseValue() {
        Value v;
        v.line = line_;
        if (pos_ >= t_.size()) Fail(line_, "missing value");
        char c = t_[pos_];
        if (c == '"') {
            v.kind = Value::String;
            v.text = QuotedString();
        } else if (c == '[') {
            ++pos_;
            v.kind = Value::SetList;
            Skip();
            if (pos_ < t_.size() && t_[pos_] == ']') {
                ++pos_;
                return v;
            }
            for (;;) {
                Skip();
                v.items.push_back(Ident());
                Skip();
                if (pos_ < t_.size() && t_[pos_] == ',') {
                    ++pos_;
                    continue;
                }
                Expect(']');
                break;
            }
        } else if (c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')) {
            v.kind = Value::Number;
            size_t start = pos_;
            while (pos_ < t_.size() && !IsSpace(t_[pos_]) && t_[pos_] != '}' && t_[pos_] != '#') ++pos_;
            v.text = std::string(t_.substr(start, pos_ - start));
        } else {
            v.kind = Value::Ident;
            v.text = Ident();
        }
        return v;
    }

    std::string QuotedString() {
        int startLine = line_;
        ++pos_;
        std::string s;
        while (pos_ < t_.size() && t_[pos_] != '"') {
            char c = t_[pos_++];
            if (c == '\n') Fail(startLine, "unterminated string");
            if (c != '\\') {
                s += c;
                continue;
            }
            if (pos_ >= t_.size()) break;
            char e = t_[pos_++];
            switch (e) {
            case 'n': s += '\n'; break;
            case 'r': s += '\r'; break;
            case 't': s += '\t'; break;
            case '\\': s += '\\'; break;
            case '"': s += '"'; break;
            case 'x': {
                int64_t code = 0;
                if (pos_ + 2 > t_.size() || !TryStrToInt("0x" + std::string(t_.substr(pos_, 2)), code))
                    Fail(line_, "bad \\x escape in a string");
                s += static_cast<char>(code);
                pos_ += 2;
                break;
            }
            default: Fail(line_, std::string("unknown escape \\") + e + " in a string");
            }
        }
        if (pos_ >= t_.size()) Fail(startLine, "unterminated string");
        ++pos_;
        return s;
    }

    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool IsIdentChar(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    }

    void Skip() {
        while (pos_ < t_.size()) {
            char c = t_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (IsSpace(c)) {
                ++pos_;
            } else if (c == '#') {
                while (pos_ < t_.size() && t_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
    }

    std::string Ident() {
        size_t start = pos_;
        while (pos_ < t_.size() && IsIdentChar(t_[pos_])) ++pos_;
        if (start == pos_) Fail(line_, pos_ < t_.size() ? std::string("unexpected \"") + t_[pos_] + "\"" : "unexpected end of text");
        return std::string(t_.substr(start, pos_ - start));
    }

    void Expect(char c) {
        if (pos_ >= t_.size() || t_[pos_] != c) Fail(line_, std::string("expected \"") + c + "\"");
        ++pos_;
    }

    std::string_view t_;
    size_t pos_ = 0;
    int line_ = 1;
    int objects_ = 0;
    int blocks_ = 0;
};

std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) out += "\\x" + IntToHex(c, 2);
            else out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// =============================================================================
// [SECTION] Writer
// =============================================================================

class TextValueWriter : public ValueWriter {
public:
    std::string text;
    void WriteFloat(double v) override { text = FloatToStr(v); }
    void WriteSingle(float v) override { text = SingleToStr(v); }
    void WriteInteger(int64_t v) override { text = IntToStr(v); }
    void WriteBoolean(bool v) override { text = v ? "true" : "false"; }
    void WriteString(const std::string& v) override { text = Quote(v); }
    void WriteIdent(const std::string& v) override { text = v; }
};

class WritingFiler : public Filer {
public:
    struct Defined { std::string name, text; };
    std::vector<Defined> defined;
    void DefineProperty(const std::string& name, std::function<void(ValueReader&)>,
                        std::function<void(ValueWriter&)> writer, bool hasData) override {
        if (!hasData || !writer) return;
        TextValueWriter w;
        writer(w);
        defined.push_back({name, w.text});
    }
};

std::string ValueText(const PropInfo& p, Persistent& obj) {
    switch (p.kind) {
    case PropKind::Single: return SingleToStr(static_cast<float>(p.getFloat(obj)));
    case PropKind::Double: return FloatToStr(p.getFloat(obj));
    case PropKind::Integer: return IntToStr(p.getInt(obj));
    case PropKind::Boolean: return p.getInt(obj) ? "true" : "false";
    case PropKind::Color: return "0x" + IntToHex(static_cast<uint32_t>(p.getInt(obj)), 6);
    case PropKind::Enum: {
        int64_t v = p.getInt(obj);
        if (v >= 0 && v < p.nameCount) return p.names[v];
        return IntToStr(v);
    }
    case PropKind::Set: {
        int64_t v = p.getInt(obj);
        std::string s = "[";
        for (int i = 0; i < p.nameCount && i < 32; ++i)
            if (v & (int64_t(1) << i)) {
                if (s.size() > 1) s += ", ";
                s += p.names[i];
            }
        return s + "]";
    }
    case PropKind::String: return Quote(p.getString(obj));
    case PropKind::Component: {
        Component* c = p.getComponent(obj);
        return c ? c->Name() : "nil";
    }
    case PropKind::Event: {
        auto* comp = dynamic_cast<Component*>(&obj);
        return comp ? comp->EventHandlerName(p.name) : std::string();
    }
    case PropKind::Object: break;
    }
    return {};
}

void WriteProperties(Persistent& obj, std::string& out, const std::string& indent) {
    for (const PropInfo& p : obj.ClassType().Properties()) {
        if (p.kind == PropKind::Object) {
            Persistent* sub = p.getObject(obj);
            if (!sub) continue;
            std::string inner;
            WriteProperties(*sub, inner, indent + "  ");
            if (!inner.empty()) out += indent + p.name + " {\n" + inner + indent + "}\n";
            continue;
        }
        if (p.kind == PropKind::String && p.name == "Name" && dynamic_cast<Component*>(&obj)) continue;
        if (p.IsDefault(obj)) continue;
        std::string text = ValueText(p, obj);
        if (text.empty()) continue; // an event bound to a handler without a name
        out += indent + p.name + " = " + text + "\n";
    }
    WritingFiler filer;
    obj.DefineProperties(filer);
    for (const auto& d : filer.defined) out += indent + d.name + " = " + d.text + "\n";
}

// Root and what it owns, each component inside its parent component (inside
// root when it has none), in the order root holds them. The components are
// grouped by parent in one pass and written depth first with a stack, so
// neither the number of components nor their nesting costs more than once.
void WriteObject(Component& root, std::string& out) {
    std::unordered_map<const Component*, std::vector<Component*>> inside;
    for (Component* child : root.OwnedComponents()) {
        Component* parent = child->GetParentComponent();
        Component* container = parent == nullptr ? &root : parent;
        if (container != child) inside[container].push_back(child);
    }
    struct Frame {
        Component* c;
        std::string indent;
        size_t next;
    };
    auto open = [&](Component& c, const std::string& indent) {
        out += indent + "object " + c.Name() + " : " + c.ClassName() + " {\n";
        WriteProperties(c, out, indent + "  ");
    };
    open(root, "");
    std::vector<Frame> stack{{&root, "", 0}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        auto it = inside.find(f.c);
        if (it != inside.end() && f.next < it->second.size()) {
            Component* child = it->second[f.next++];
            std::string indent = f.indent + "  ";
            open(*child, indent);
            stack.push_back({child, std::move(indent), 0});
            continue;
        }
        out += f.indent + "}\n";
        stack.pop_back();
    }
}

// =============================================================================
// [SECTION] Reader
// =============================================================================

class EntryValueReader : public ValueReader {
public:
    explicit EntryValueReader(const Value& v) : v_(v) {}
    double ReadFloat() override {
        if (v_.kind != Value::Number) Fail(v_.line, "expected a number");
        const double d = StrToFloat(v_.text);
        if (!std::isfinite(d)) Fail(v_.line, "expected a finite number but found " + v_.text);
        return d;
    }
    int64_t ReadInteger() override {
        if (v_.kind != Value::Number) Fail(v_.line, "expected an integer");
        return StrToInt(v_.text);
    }
    bool ReadBoolean() override { return ParseBool(v_); }
    std::string ReadString() override {
        if (v_.kind != Value::String) Fail(v_.line, "expected a string");
        return v_.text;
    }
    std::string ReadIdent() override {
        if (v_.kind != Value::Ident) Fail(v_.line, "expected an identifier");
        return v_.text;
    }
    static bool ParseBool(const Value& v) {
        if (v.kind == Value::Ident && SameText(v.text, "true")) return true;
        if (v.kind == Value::Ident && SameText(v.text, "false")) return false;
        Fail(v.line, "expected true or false but found " + v.text);
    }

private:
    const Value& v_;
};

class ReadingFiler : public Filer {
public:
    struct Defined { std::string name; std::function<void(ValueReader&)> reader; };
    std::vector<Defined> defined;
    void DefineProperty(const std::string& name, std::function<void(ValueReader&)> reader,
                        std::function<void(ValueWriter&)>, bool) override {
        defined.push_back({name, std::move(reader)});
    }
};

int64_t NameIndex(const PropInfo& p, const std::string& name, int line) {
    for (int i = 0; i < p.nameCount; ++i)
        if (SameText(p.names[i], name)) return i;
    Fail(line, "\"" + name + "\" is not a value of " + p.name);
}

struct Fixup {
    Persistent* object;
    const PropInfo* prop;
    std::string target;
    int line;
};

class Reader {
public:
    explicit Reader(Component* root) : root_(root) {}

    void ReadEntries(Persistent& obj, const std::vector<Entry>& entries) {
        std::unique_ptr<ReadingFiler> filer;
        for (const Entry& e : entries) {
            const PropInfo* p = obj.ClassType().FindProperty(e.name);
            if (!p) {
                if (!filer) {
                    filer = std::make_unique<ReadingFiler>();
                    obj.DefineProperties(*filer);
                }
                bool done = false;
                for (auto& d : filer->defined)
                    if (SameText(d.name, e.name) && d.reader && !e.isBlock) {
                        EntryValueReader r(e.value);
                        d.reader(r);
                        done = true;
                        break;
                    }
                if (!done) Fail(e.line, "property " + e.name + " does not exist in " + obj.ClassName());
                continue;
            }
            if (p->kind == PropKind::Object) {
                if (!e.isBlock) Fail(e.line, e.name + " takes a block { ... }");
                Persistent* sub = p->getObject(obj);
                if (sub) ReadEntries(*sub, e.block);
                continue;
            }
            if (e.isBlock) Fail(e.line, e.name + " takes a value, not a block");
            SetValue(obj, *p, e.value);
        }
    }

    void SetValue(Persistent& obj, const PropInfo& p, const Value& v) {
        auto needKind = [&](Value::Kind k, const char* what) {
            if (v.kind != k) Fail(v.line, p.name + " expects " + what);
        };
        switch (p.kind) {
        case PropKind::Single:
        case PropKind::Double: {
            needKind(Value::Number, "a number");
            // Only values the property can hold: finite, and within the
            // single range for a single
            const double d = StrToFloat(v.text);
            if (!std::isfinite(d) || (p.kind == PropKind::Single && std::fabs(d) > FLT_MAX))
                Fail(v.line, p.name + " expects a finite " + (p.kind == PropKind::Single ? "single-precision " : "") +
                                 "number but found " + v.text);
            p.setFloat(obj, d);
            const double got = p.getFloat(obj);
            if (p.kind == PropKind::Single ? float(got) != float(d) : got != d) Refused(obj, p, v, FloatToStr(got));
            break;
        }
        case PropKind::Integer:
        case PropKind::Color: {
            needKind(Value::Number, "an integer");
            const int64_t i = StrToInt(v.text);
            if (p.kind == PropKind::Integer && (i < INT32_MIN || i > INT32_MAX))
                Fail(v.line, p.name + " expects a 32-bit integer but found " + v.text);
            p.setInt(obj, i);
            if (p.getInt(obj) != i) Refused(obj, p, v, IntToStr(p.getInt(obj)));
            break;
        }
        case PropKind::Boolean: {
            const int64_t b = EntryValueReader::ParseBool(v) ? 1 : 0;
            p.setInt(obj, b);
            if ((p.getInt(obj) != 0) != (b != 0)) Refused(obj, p, v, p.getInt(obj) ? "true" : "false");
            break;
        }
        case PropKind::Enum: {
            int64_t ordinal = 0;
            if (v.kind == Value::Number) {
                // Only an ordinal of the enumeration reaches the setter; one
                // outside it is ignored, as setters ignore values out of range.
                ordinal = StrToInt(v.text);
                if (ordinal < 0 || ordinal >= p.nameCount) {
                    Warn(v.line, Where(obj, p) + " = " + v.text + " is no value of its type (0 to " +
                                     std::to_string(p.nameCount - 1) + "); ignored");
                    break;
                }
            } else {
                needKind(Value::Ident, "a value name");
                ordinal = NameIndex(p, v.text, v.line);
            }
            p.setInt(obj, ordinal);
            const int64_t got = p.getInt(obj);
            if (got != ordinal) Refused(obj, p, v, got >= 0 && got < p.nameCount ? p.names[got] : IntToStr(got));
            break;
        }
        case PropKind::Set: {
            needKind(Value::SetList, "a set [ ... ]");
            int64_t mask = 0;
            for (const std::string& item : v.items) mask |= int64_t(1) << NameIndex(p, item, v.line);
            p.setInt(obj, mask);
            if (p.getInt(obj) != mask) Refused(obj, p, v, "another set");
            break;
        }
        case PropKind::String:
            needKind(Value::String, "a string in double quotes");
            p.setString(obj, v.text);
            if (p.getString(obj) != v.text) Refused(obj, p, v, "\"" + p.getString(obj) + "\"");
            break;
        case PropKind::Component:
        case PropKind::Event:
            needKind(Value::Ident, "a name");
            if (!root_) Fail(v.line, p.name + " can only be read inside a component tree");
            fixups_.push_back({&obj, &p, v.text, v.line});
            break;
        case PropKind::Object: break;
        }
    }

    // A value the property's setter did not take (out of its range).
    static void Refused(const Persistent& obj, const PropInfo& p, const Value& v, const std::string& kept) {
        std::string text = v.kind == Value::String ? "\"" + v.text + "\"" : v.text;
        if (v.kind == Value::SetList) text = "[...]";
        Warn(v.line, Where(obj, p) + " = " + text + " was not taken; the value is " + kept);
    }

    void ReadObject(Component& c, const ObjectNode& node) {
        c.SetLoading(true);
        read_.push_back(&c);
        ReadEntries(c, node.entries);
        for (const auto& childNode : node.children) {
            Component* child = root_->FindComponent(childNode->name);
            if (!child) {
                const ClassInfo* cls = FindClass(childNode->className);
                if (!cls) Fail(childNode->line, "class " + childNode->className + " is not registered");
                if (!cls->IsComponent() || !cls->CanCreate())
                    Fail(childNode->line, "class " + childNode->className + " is not a component that can be created");
                child = static_cast<Component*>(cls->Create(root_));
                try {
                    child->SetName(childNode->name);
                } catch (const Exception& ex) {
                    Fail(childNode->line, ex.what());
                }
            } else if (!SameText(child->ClassName(), childNode->className)) {
                Fail(childNode->line, childNode->name + " is a " + child->ClassName() + ", not a " + childNode->className);
            } else if (std::find(read_.begin(), read_.end(), child) != read_.end()) {
                // The second description would silently overwrite the first
                Fail(childNode->line, childNode->name + " is described twice");
            }
            if (&c != root_) {
                child->SetParentComponent(&c);
                // A place the child cannot take (a control inside a label) would be lost
                if (child->HasParent() && child->GetParentComponent() != &c)
                    Fail(childNode->line, childNode->name + " cannot be placed inside " + c.Name() + " (a " +
                                              c.ClassName() + ")");
            } else if (child->GetParentComponent() == nullptr && child->HasParent()) child->SetParentComponent(root_);
            ReadObject(*child, *childNode);
        }
    }

    void ResolveFixups() {
        for (const Fixup& f : fixups_) {
            if (f.prop->kind == PropKind::Component) {
                Component* target = nullptr;
                if (!SameText(f.target, "nil") && !SameText(f.target, "null")) {
                    target = SameText(root_->Name(), f.target) ? root_ : root_->FindComponent(f.target);
                    if (!target) Fail(f.line, "component " + f.target + " for " + f.prop->name + " does not exist");
                }
                try {
                    f.prop->setComponent(*f.object, target);
                } catch (const ConvertError&) {
                    throw;
                } catch (const Exception& ex) {
                    Fail(f.line, ex.what());
                }
            } else {
                const std::any* handler = root_->FindMethod(f.target);
                if (!handler) Fail(f.line, "handler " + f.target + " for " + f.prop->name + " is not published by " + root_->Name());
                try {
                    f.prop->setEvent(*f.object, *handler);
                } catch (const Exception& ex) {
                    Fail(f.line, ex.what());
                }
                if (auto* comp = dynamic_cast<Component*>(f.object)) comp->SetEventHandlerName(f.prop->name, f.target);
            }
        }
    }

    void Finish(bool ok) {
        for (Component* c : read_) {
            if (ok) c->Loaded();
            c->SetLoading(false);
        }
    }

private:
    Component* root_;
    std::vector<Fixup> fixups_;
    std::vector<Component*> read_;
};

} // namespace

std::string WriteComponentText(Component& root) {
    std::string out;
    WriteObject(root, out);
    return out;
}

void ReadComponentText(std::string_view text, Component& root, std::vector<std::string>& warnings) {
    std::vector<std::string>* const saved = tWarnings;
    tWarnings = &warnings;
    try {
        ReadComponentText(text, root);
    } catch (...) {
        tWarnings = saved;
        throw;
    }
    tWarnings = saved;
}

void ReadObjectText(std::string_view text, Persistent& object, std::vector<std::string>& warnings) {
    std::vector<std::string>* const saved = tWarnings;
    tWarnings = &warnings;
    try {
        ReadObjectText(text, object);
    } catch (...) {
        tWarnings = saved;
        throw;
    }
    tWarnings = saved;
}

void ReadComponentText(std::string_view text, Component& root) {
    const ReadingCall call("ReadComponentText");
    Parser parser(text);
    std::unique_ptr<ObjectNode> doc = parser.ParseDocument();
    if (!SameText(doc->className, root.ClassName())) {
        const ClassInfo* cls = FindClass(doc->className);
        if (!cls || !root.InheritsFrom(*cls))
            Fail(doc->line, "the description is of a " + doc->className + ", not of a " + root.ClassName());
    }
    Reader reader(&root);
    try {
        if (!SameText(root.Name(), doc->name)) root.SetName(doc->name);
        reader.ReadObject(root, *doc);
        reader.ResolveFixups();
    } catch (...) {
        reader.Finish(false);
        throw;
    }
    reader.Finish(true);
}

std::string WriteObjectText(Persistent& object) {
    std::string out;
    WriteProperties(object, out, "");
    return out;
}

void ReadObjectText(std::string_view text, Persistent& object) {
    const ReadingCall call("ReadObjectText");
    Parser parser(text);
    std::vector<Entry> entries = parser.ParseEntriesToEnd();
    Reader reader(nullptr);
    reader.ReadEntries(object, entries);
}

} // namespace fw
