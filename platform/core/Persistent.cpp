#include "platform/core/Persistent.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/Text.h"

namespace fw {

bool PropInfo::IsDefault(const Persistent& obj) const {
    switch (kind) {
    case PropKind::Single:
    case PropKind::Double:
        return getFloat(obj) == defaultFloat.value_or(0.0);
    case PropKind::Integer:
    case PropKind::Boolean:
    case PropKind::Enum:
    case PropKind::Set:
    case PropKind::Color:
        return defaultInt && getInt(obj) == *defaultInt;
    case PropKind::String:
        return getString(obj).empty();
    case PropKind::Component:
        return getComponent(obj) == nullptr;
    case PropKind::Event:
        return !eventAssigned(obj);
    case PropKind::Object:
        return false;
    }
    return false;
}

Persistent* ClassInfo::Create(Component* owner) const {
    if (!factory_)
        throw Exception("ClassInfo.Create: expected a class that can be created, found the abstract " + name_);
    return factory_(owner);
}

bool ClassInfo::InheritsFrom(const ClassInfo& other) const {
    for (const ClassInfo* c = this; c; c = c->parent_)
        if (c == &other) return true;
    return false;
}

const PropInfo* ClassInfo::FindProperty(std::string_view name) const {
    for (const PropInfo& p : props_)
        if (SameText(p.name, name)) return &p;
    return nullptr;
}

void ClassInfo::AddProperty(PropInfo p) {
    // A class may republish a base property under the same name: the newer entry replaces it in place.
    for (PropInfo& existing : props_)
        if (SameText(existing.name, p.name)) {
            existing = std::move(p);
            return;
        }
    props_.push_back(std::move(p));
}

// ---- Derived from the property table

void InitFields(Persistent& obj, const ClassInfo& level) {
    for (const PropInfo& p : level.Table()) {
        if (!p.initial) continue;
        if (p.initSetter) {
            if (p.setFloat) p.setFloat(obj, *p.initial);
            else if (p.setInt) p.setInt(obj, static_cast<int64_t>(*p.initial));
        } else if (p.setFloatField) p.setFloatField(obj, *p.initial);
        else if (p.setIntField) p.setIntField(obj, static_cast<int64_t>(*p.initial));
    }
}

namespace {
// Copies Level's own assigned fields from a source of that class; answers
// whether there was one.
bool CopyOwn(Persistent& dest, const Persistent& source, const ClassInfo& level) {
    bool copied = false;
    for (const PropInfo& p : level.Table())
        if (p.assigns && p.copyField) {
            p.copyField(dest, source);
            copied = true;
        }
    return copied;
}
} // namespace

bool AssignOwnFields(Persistent& dest, const Persistent* source, const ClassInfo& level) {
    if (!source || !source->InheritsFrom(level)) return false;
    CopyOwn(dest, *source, level);
    return true;
}

bool AssignFields(Persistent& dest, const Persistent* source, const ClassInfo& level) {
    bool copied = false;
    if (!source) return false;
    for (const ClassInfo* c = &level; c; c = c->Parent())
        if (source->InheritsFrom(*c)) copied = CopyOwn(dest, *source, *c) || copied;
    return copied;
}

namespace {
void DefineZeroEntriesOf(Filer& filer, Persistent& obj, const ClassInfo* level) {
    if (!level) return;
    DefineZeroEntriesOf(filer, obj, level->Parent());
    std::vector<const PropInfo*> rows;
    for (const PropInfo& p : level->Table())
        if (p.zeroEntry) rows.push_back(&p);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const PropInfo* a, const PropInfo* b) { return a->zeroRank < b->zeroRank; });
    for (const PropInfo* row : rows) {
        const PropInfo& p = *row;
        Persistent* o = &obj;
        switch (p.kind) {
        case PropKind::Single:
            filer.DefineProperty(p.name, nullptr, [row, o](ValueWriter& w) { w.WriteSingle(static_cast<float>(row->getFloat(*o))); },
                                 p.getFloat(obj) == 0);
            break;
        case PropKind::Double:
            filer.DefineProperty(p.name, nullptr, [row, o](ValueWriter& w) { w.WriteFloat(row->getFloat(*o)); },
                                 p.getFloat(obj) == 0);
            break;
        default:
            filer.DefineProperty(p.name, nullptr, [row, o](ValueWriter& w) { w.WriteInteger(row->getInt(*o)); },
                                 p.getInt(obj) == 0);
            break;
        }
    }
}
} // namespace

void DefineZeroEntries(Filer& filer, Persistent& obj) { DefineZeroEntriesOf(filer, obj, &obj.ClassType()); }

namespace {
std::map<std::string, const ClassInfo*>& Registry() {
    static std::map<std::string, const ClassInfo*> registry;
    return registry;
}
} // namespace

void RegisterClass(const ClassInfo& info) {
    Registry().emplace(UpperCase(info.Name()), &info);
}

namespace {
std::vector<RegistrationHook>& Hooks() {
    static std::vector<RegistrationHook> hooks;
    return hooks;
}
} // namespace

void InstallRegistration(RegistrationHook hook) {
    if (!hook) return;
    auto& hooks = Hooks();
    if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

void RunRegistrations() {
    // A hook may install further hooks: walk by index.
    auto& hooks = Hooks();
    for (size_t i = 0; i < hooks.size(); ++i) hooks[i]();
}

const ClassInfo* FindClass(std::string_view name) {
    RunRegistrations();
    auto& r = Registry();
    auto it = r.find(UpperCase(name));
    return it == r.end() ? nullptr : it->second;
}

const ClassInfo& GetClass(std::string_view name) {
    if (const ClassInfo* c = FindClass(name)) return *c;
    throw Exception("GetClass: expected a registered class, found no class named " + std::string(name));
}

const ClassInfo& Persistent::StaticClass() {
    static const ClassInfo info("TPersistent", nullptr, nullptr, false);
    return info;
}

void Persistent::Assign(Persistent* source) {
    if (source) {
        source->AssignTo(this);
        return;
    }
    AssignTo(nullptr);
}

void Persistent::AssignTo(Persistent* dest) {
    throw ConvertError("Persistent.AssignTo: expected a destination that takes a " + ClassName() + ", found " +
                       (dest ? "a " + dest->ClassName() : std::string("nil")));
}

void Persistent::DefineProperties(Filer& filer) { DefineZeroEntries(filer, *this); }

namespace detail {
void ThrowBadEvent(const std::string& prop) {
    throw Exception(prop + ": expected a handler of the event's type, found one of another type");
}
} // namespace detail

} // namespace fw
