// Persistent objects, class descriptions with published properties, and the
// streaming class registry.
//
// Every streamable class carries FW_CLASS(Class, Base) in its body and
// FW_DEFINE_CLASS(Class, builder) in its source file; the builder lists the
// class's own published properties in declaration order (the base's come
// first automatically):
//
//     FW_DEFINE_CLASS(TOrvVector, [](fw::ClassBuilder<TOrvVector>& b) {
//         b.Single("X", &TOrvVector::X, &TOrvVector::SetX);
//         b.Boolean("Visible", &T::Visible, &T::SetVisible, true);  // declared default true
//     })
//
// A class that the form reader must create by name is also entered in the
// streaming class registry with FW_REGISTER_CLASS(Class) or fw::RegisterClass.
#pragma once
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace fw {

class Persistent;
class Component;
class Filer;
class ClassInfo;

enum class PropKind {
    Single,     // float
    Double,     // double
    Integer,    // 32-bit signed
    Boolean,
    Enum,       // ordinal with a name table
    Set,        // bit set; bit i is element i of the name table
    String,
    Color,      // 32-bit colour value, written in hex
    Component,  // reference to another component, written by name
    Object,     // owned persistent sub-object, streamed in place
    Event       // std::function field, bound by handler name
};

// One published property: its name, kind, type-erased accessors and default.
struct PropInfo {
    std::string name;
    PropKind kind = PropKind::Integer;
    const char* const* names = nullptr;   // Enum and Set element names
    int nameCount = 0;
    const ClassInfo& (*refClass)() = nullptr; // Component: the class a reference must have

    // Numbers: Single and Double through the float pair, every other number
    // (Integer, Boolean, Enum, Set, Color) through the integer pair.
    std::function<double(const Persistent&)> getFloat;
    std::function<void(Persistent&, double)> setFloat;
    std::function<int64_t(const Persistent&)> getInt;
    std::function<void(Persistent&, int64_t)> setInt;
    std::function<std::string(const Persistent&)> getString;
    std::function<void(Persistent&, const std::string&)> setString;
    std::function<Component*(const Persistent&)> getComponent;
    std::function<void(Persistent&, Component*)> setComponent;   // raises Exception on a wrong class
    std::function<Persistent*(Persistent&)> getObject;
    std::function<bool(const Persistent&)> eventAssigned;
    std::function<void(Persistent&, const std::any&)> setEvent;  // raises Exception on a wrong type
    std::function<void(Persistent&)> clearEvent;

    // Declared default. Without one a Single or Double counts as defaulting to
    // 0, a string to empty, references and events to unassigned, and every
    // other number is always written.
    std::optional<double> defaultFloat;
    std::optional<int64_t> defaultInt;

    bool IsDefault(const Persistent& obj) const;

    // ---- The property table: the rest of the row (see RowBuilder)

    // Published: in Properties(), streamed by the form writer. A row that is
    // not is a document entry only.
    bool published = true;
    // The field behind the property, for the constructor's value, Assign's
    // copy and reading without the setter (null without Field()).
    std::function<void(Persistent& to, const Persistent& from)> copyField;
    std::function<void(Persistent&, double)> setFloatField;
    std::function<void(Persistent&, int64_t)> setIntField;
    std::function<void(Persistent&, const std::string&)> setStringField;
    // The value a new object has (stored in the field by InitFields).
    std::optional<double> initial;
    // InitFields gives the initial value through the setter (which derives
    // other state from it) instead of storing it in the field.
    bool initSetter = false;
    // Assign copies the field.
    bool assigns = false;
    // The form stream's zero entry: after the published properties, an entry
    // of the same name written when the value is 0 (a number declaring no
    // default is written among them only when it is not 0).
    bool zeroEntry = false;
    int zeroRank = 0; // the zero entries go in rank order, then row order

    // The scene document entry (empty key: none).
    std::string docKey;
    std::optional<double> docDefault;  // the writer's default; none: the initial value
    bool docIntegerDefault = false;    // a floating value compared with an integer default (exactly)
    bool docReadsWriterDefault = false; // read with the writer's default instead of the current value
    bool docReadsField = false;        // stored in the field, without the setter
    bool docWriteOnly = false;         // written here, read by the class itself
    int docRank = 0;                   // the class's entries go in rank order, then row order
    bool docReadLast = false;          // read after the class's other entries
    std::optional<double> DocDefault() const { return docDefault ? docDefault : initial; }
};

// A class: its name, base, published properties and how to create one.
class ClassInfo {
public:
    using Factory = Persistent* (*)(Component* owner);

    ClassInfo(std::string name, const ClassInfo* parent, Factory factory, bool isComponent)
        : name_(std::move(name)), parent_(parent), factory_(factory), isComponent_(isComponent) {}

    const std::string& Name() const { return name_; }
    const ClassInfo* Parent() const { return parent_; }
    bool IsComponent() const { return isComponent_; }
    bool CanCreate() const { return factory_ != nullptr; }
    Persistent* Create(Component* owner) const; // raises Exception for an abstract class
    bool InheritsFrom(const ClassInfo& other) const;

    // Published properties: the base's first, then the class's own, in declaration order.
    const std::vector<PropInfo>& Properties() const { return props_; }
    const PropInfo* FindProperty(std::string_view name) const; // case-insensitive

    void AddProperty(PropInfo p);

    // The property table: the class's own rows in declaration order (its
    // published properties and its document-only entries). The plumbing is
    // derived from it: InitFields, AssignFields, DefineZeroEntries here, the
    // scene documents' writer and reader in the library.
    const std::vector<PropInfo>& Table() const { return table_; }
    std::vector<PropInfo>& MutableTable() { return table_; }
    // Document order: the class's own entries before the inherited ones
    // (written, read); by default the inherited ones come first.
    bool WritesOwnFirst() const { return writesOwnFirst_; }
    bool ReadsOwnFirst() const { return readsOwnFirst_; }
    void SetDocumentOrder(bool writesOwnFirst, bool readsOwnFirst) {
        writesOwnFirst_ = writesOwnFirst;
        readsOwnFirst_ = readsOwnFirst;
    }

private:
    std::string name_;
    const ClassInfo* parent_;
    Factory factory_;
    bool isComponent_;
    std::vector<PropInfo> props_;
    std::vector<PropInfo> table_;
    bool writesOwnFirst_ = false;
    bool readsOwnFirst_ = false;
};

// Derived from the property table:
// the fields of Level's own rows that have an initial value get it (a
// constructor's first step; Level is the class being constructed);
void InitFields(Persistent& obj, const ClassInfo& level);
// the fields of the rows that Assign copies: of Level's own rows (false,
// copying nothing, when source is not a Level), or of every level from
// Level up that source is too (a base's rows from any source of that base);
// AssignFields answers whether it copied a field.
bool AssignOwnFields(Persistent& dest, const Persistent* source, const ClassInfo& level);
bool AssignFields(Persistent& dest, const Persistent* source, const ClassInfo& level);
// the form stream's zero entries of every level from the root class down to
// obj's class (Persistent::DefineProperties).
void DefineZeroEntries(Filer& filer, Persistent& obj);

// The streaming class registry: class name to class, for the form reader.
void RegisterClass(const ClassInfo& info);            // a second registration of a name is ignored
const ClassInfo* FindClass(std::string_view name);    // case-insensitive; null when absent
const ClassInfo& GetClass(std::string_view name);     // raises Exception naming X when absent
// Registrations installed by the modules above the framework's core: each
// runs once, at the latest before a registry lookup. FindClass runs every
// hook installed so far; the core names no module above it. A module that
// must bring classes along in a static link (the library's, whose classes a
// document names by text alone) installs a hook whose unit names them.
using RegistrationHook = void (*)();
void InstallRegistration(RegistrationHook hook); // installing the same hook twice is one hook
void RunRegistrations();

// Writer and reader of one value inside a form description, handed to the
// readers and writers of defined properties.
class ValueWriter {
public:
    virtual ~ValueWriter() = default;
    virtual void WriteFloat(double value) = 0;
    virtual void WriteSingle(float value) = 0;
    virtual void WriteInteger(int64_t value) = 0;
    virtual void WriteBoolean(bool value) = 0;
    virtual void WriteString(const std::string& value) = 0;
    virtual void WriteIdent(const std::string& value) = 0;
};
class ValueReader {
public:
    virtual ~ValueReader() = default;
    virtual double ReadFloat() = 0;
    virtual int64_t ReadInteger() = 0;
    virtual bool ReadBoolean() = 0;
    virtual std::string ReadString() = 0;
    virtual std::string ReadIdent() = 0;
};

// Handed to Persistent::DefineProperties: entries defined here are written
// after the published properties when hasData is true, and read back by their
// reader (when a published property of the same name exists, the reader of the
// form description stores the value through that property instead).
class Filer {
public:
    virtual ~Filer() = default;
    virtual void DefineProperty(const std::string& name,
                                std::function<void(ValueReader&)> reader,
                                std::function<void(ValueWriter&)> writer,
                                bool hasData) = 0;
};

class Persistent {
public:
    static const ClassInfo& StaticClass();
    virtual const ClassInfo& ClassType() const { return StaticClass(); }
    const std::string& ClassName() const { return ClassType().Name(); }
    bool InheritsFrom(const ClassInfo& info) const { return ClassType().InheritsFrom(info); }

    Persistent() = default;
    Persistent(const Persistent&) = delete;
    Persistent& operator=(const Persistent&) = delete;
    virtual ~Persistent() = default;

    // Copies the values of Source. The framework's rule: a class that does not
    // handle Source asks Source->AssignTo(this); the base AssignTo raises
    // "Persistent.AssignTo: expected a destination that takes a <source class>,
    // found a <this class>".
    virtual void Assign(Persistent* source);
    // Defines the zero entries of the property table (DefineZeroEntries);
    // an override calls it first.
    virtual void DefineProperties(Filer& filer);

protected:
    virtual void AssignTo(Persistent* dest);
};

namespace detail {
template <class T>
Persistent* CreateInstance(Component* owner) {
    if constexpr (std::is_abstract_v<T>) {
        (void)owner;
        return nullptr;
    } else if constexpr (std::is_constructible_v<T, Component*>) {
        return new T(owner);
    } else if constexpr (std::is_default_constructible_v<T>) {
        (void)owner;
        return new T();
    } else {
        (void)owner;
        return nullptr;
    }
}
template <class T>
constexpr ClassInfo::Factory FactoryOf() {
    if constexpr (std::is_abstract_v<T>) return nullptr;
    else if constexpr (std::is_constructible_v<T, Component*> || std::is_default_constructible_v<T>)
        return &CreateInstance<T>;
    else return nullptr;
}
[[noreturn]] void ThrowBadReference(const std::string& prop, const std::string& cls, const Component& found);
[[noreturn]] void ThrowBadEvent(const std::string& prop);
} // namespace detail

// One row of the property table as it is declared: the rest of the row after
// the name, kind, getter, setter and declared default.
//
//     b.Double("Thickness", &T::Thickness, &T::SetThickness).Field(&T::FThickness).Default(0.2)
//         .ZeroEntry().Doc();
template <class T>
class RowBuilder {
public:
    RowBuilder(ClassInfo& info, size_t index) : info_(info), index_(index) {}

    // The field behind the property: Assign copies it (unless NoAssign), a
    // Default is stored in it, ReadField stores the document's value in it.
    template <class F>
    RowBuilder& Field(F T::*field) {
        return FieldAt([field](T& o) -> F& { return o.*field; });
    }
    // The field as a callable answering a reference to it (an array element).
    template <class Ref>
    RowBuilder& FieldAt(Ref ref) {
        using F = std::remove_reference_t<decltype(ref(std::declval<T&>()))>;
        PropInfo& p = Row();
        p.assigns = true;
        if constexpr (std::is_pointer_v<F> && std::is_class_v<std::remove_pointer_t<F>>) {
            // A reference: the copy asks to be told when the component is freed.
            p.copyField = [ref](Persistent& to, const Persistent& from) {
                T& dest = static_cast<T&>(to);
                F value = ref(const_cast<T&>(static_cast<const T&>(from)));
                ref(dest) = value;
                if (value) dest.FreeNotification(value);
            };
        } else {
            p.copyField = [ref](Persistent& to, const Persistent& from) {
                ref(static_cast<T&>(to)) = ref(const_cast<T&>(static_cast<const T&>(from)));
            };
        }
        if constexpr (std::is_floating_point_v<F>) {
            p.setFloatField = [ref](Persistent& o, double v) { ref(static_cast<T&>(o)) = static_cast<F>(v); };
        } else if constexpr (std::is_same_v<F, std::string>) {
            p.setStringField = [ref](Persistent& o, const std::string& v) { ref(static_cast<T&>(o)) = v; };
        } else if constexpr (std::is_same_v<F, bool>) {
            p.setIntField = [ref](Persistent& o, int64_t v) { ref(static_cast<T&>(o)) = v != 0; };
        } else if constexpr (std::is_integral_v<F> || std::is_enum_v<F>) {
            p.setIntField = [ref](Persistent& o, int64_t v) { ref(static_cast<T&>(o)) = static_cast<F>(v); };
        } else if constexpr (!std::is_pointer_v<F> && std::is_constructible_v<F, int64_t>) {
            p.setIntField = [ref](Persistent& o, int64_t v) { ref(static_cast<T&>(o)) = F(v); };
        }
        return *this;
    }
    // The value of a new object (and the document writer's default).
    RowBuilder& Default(double v) {
        Row().initial = v;
        return *this;
    }
    // A new object takes the Default through the setter, which derives other
    // state from it (a property without a field of its own).
    RowBuilder& InitsSetter() {
        Row().initSetter = true;
        return *this;
    }
    // The form stream leaves the value out when it equals the Default.
    RowBuilder& Declared() {
        PropInfo& p = Row();
        if (p.kind == PropKind::Single || p.kind == PropKind::Double) p.defaultFloat = p.initial;
        else if (p.initial) p.defaultInt = static_cast<int64_t>(*p.initial);
        return *this;
    }
    // Assign copies the value through the setter (with its checks), after Field.
    RowBuilder& AssignsSetter() {
        PropInfo& p = Row();
        p.assigns = true;
        if (p.kind == PropKind::Single || p.kind == PropKind::Double)
            p.copyField = [g = p.getFloat, s = p.setFloat](Persistent& to, const Persistent& from) { s(to, g(from)); };
        else
            p.copyField = [g = p.getInt, s = p.setInt](Persistent& to, const Persistent& from) { s(to, g(from)); };
        return *this;
    }
    RowBuilder& NoAssign() {
        Row().assigns = false;
        return *this;
    }
    // A document entry only: not published.
    RowBuilder& Unpublished() {
        Row().published = false;
        return *this;
    }
    // The form stream writes the value as an entry of its own when it is 0
    // (the class's zero entries in Rank order, then in row order).
    RowBuilder& ZeroEntry(int rank = 0) {
        Row().zeroEntry = true;
        Row().zeroRank = rank;
        return *this;
    }
    // The scene document entry: Key (the property's name when empty).
    RowBuilder& Doc(std::string key = {}) {
        PropInfo& p = Row();
        p.docKey = key.empty() ? p.name : std::move(key);
        return *this;
    }
    // The writer's default where it differs from the Default.
    RowBuilder& DocDefault(double v) {
        Row().docDefault = v;
        return *this;
    }
    // A floating value written against an integer default, compared exactly.
    RowBuilder& IntegerDefault() {
        Row().docIntegerDefault = true;
        return *this;
    }
    // Read with the writer's default rather than the current value.
    RowBuilder& ReadsWriterDefault() {
        Row().docReadsWriterDefault = true;
        return *this;
    }
    // Read into the field, without the setter.
    RowBuilder& ReadsField() {
        Row().docReadsField = true;
        return *this;
    }
    // Before the class's other entries in documents (which otherwise follow
    // the rows' order).
    RowBuilder& DocFirst() { return DocAt(-1); }
    // The entry's place among the class's entries: rank order (0 for rows
    // without one), rows of one rank in declaration order.
    RowBuilder& DocAt(int rank) {
        Row().docRank = rank;
        return *this;
    }
    // Read after the class's other entries (a value another entry's setter
    // would reset).
    RowBuilder& ReadsLast() {
        Row().docReadLast = true;
        return *this;
    }
    // Written from the table, read by the class's own ReadValues.
    RowBuilder& WriteOnly() {
        Row().docWriteOnly = true;
        return *this;
    }

private:
    PropInfo& Row() { return info_.MutableTable()[index_]; }
    ClassInfo& info_;
    size_t index_;
};

// Declares the published properties of T. Getters and setters are member
// function pointers or callables taking (const T&) and (T&, value). Each
// declaration answers its row of the property table (RowBuilder).
template <class T>
class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info) : info_(info) {}

    // Document order of the class's own entries (ClassInfo::SetDocumentOrder).
    void WritesOwnFirst() { info_.SetDocumentOrder(true, info_.ReadsOwnFirst()); }
    void ReadsOwnFirst() { info_.SetDocumentOrder(info_.WritesOwnFirst(), true); }

    template <class G, class S>
    RowBuilder<T> Single(const std::string& name, G get, S set, std::optional<double> def = {}) {
        return Float(name, PropKind::Single, get, set, def);
    }
    template <class G, class S>
    RowBuilder<T> Double(const std::string& name, G get, S set, std::optional<double> def = {}) {
        return Float(name, PropKind::Double, get, set, def);
    }
    template <class G, class S>
    RowBuilder<T> Integer(const std::string& name, G get, S set, std::optional<int64_t> def = {}) {
        return Int(name, PropKind::Integer, get, set, def);
    }
    template <class G, class S>
    RowBuilder<T> Boolean(const std::string& name, G get, S set, std::optional<bool> def = {}) {
        std::optional<int64_t> d;
        if (def) d = *def ? 1 : 0;
        PropInfo p = IntProp(name, PropKind::Boolean, get, set, d);
        auto setter = p.setInt;
        p.setInt = [setter](Persistent& o, int64_t v) { setter(o, v != 0); };
        return Add(std::move(p));
    }
    template <class G, class S>
    RowBuilder<T> Color(const std::string& name, G get, S set, std::optional<int64_t> def = {}) {
        return Int(name, PropKind::Color, get, set, def);
    }
    // names: the value names indexed by ordinal (the type's ...Str table)
    template <class G, class S>
    RowBuilder<T> Enum(const std::string& name, const char* const* names, int count, G get, S set,
              std::optional<int64_t> def = {}) {
        PropInfo p = IntProp(name, PropKind::Enum, get, set, def);
        p.names = names;
        p.nameCount = count;
        return Add(std::move(p));
    }
    // A set held as a bit mask: bit i stands for names[i].
    template <class G, class S>
    RowBuilder<T> Set(const std::string& name, const char* const* names, int count, G get, S set,
             std::optional<int64_t> def = {}) {
        PropInfo p = IntProp(name, PropKind::Set, get, set, def);
        p.names = names;
        p.nameCount = count;
        return Add(std::move(p));
    }
    template <class G, class S>
    RowBuilder<T> String(const std::string& name, G get, S set) {
        PropInfo p;
        p.name = name;
        p.kind = PropKind::String;
        p.getString = [get](const Persistent& o) { return std::string(std::invoke(get, static_cast<const T&>(o))); };
        p.setString = [set](Persistent& o, const std::string& v) { std::invoke(set, static_cast<T&>(o), v); };
        return Add(std::move(p));
    }
    // A reference to a component of class C (or a descendant).
    template <class C, class G, class S>
    RowBuilder<T> Reference(const std::string& name, G get, S set) {
        PropInfo p;
        p.name = name;
        p.kind = PropKind::Component;
        p.refClass = &C::StaticClass; // looked up lazily: C may be the class being built
        p.getComponent = [get](const Persistent& o) -> Component* {
            return static_cast<Component*>(std::invoke(get, static_cast<const T&>(o)));
        };
        p.setComponent = [set, name](Persistent& o, Component* c) {
            C* typed = nullptr;
            if (c) {
                typed = dynamic_cast<C*>(c);
                if (!typed) detail::ThrowBadReference(o.ClassName() + "." + name, C::StaticClass().Name(), *c);
            }
            std::invoke(set, static_cast<T&>(o), typed);
        };
        return Add(std::move(p));
    }
    // An owned sub-object whose own properties are streamed in place.
    template <class G>
    RowBuilder<T> Object(const std::string& name, G get) {
        PropInfo p;
        p.name = name;
        p.kind = PropKind::Object;
        p.getObject = [get](Persistent& o) -> Persistent* {
            return static_cast<Persistent*>(std::invoke(get, static_cast<T&>(o)));
        };
        return Add(std::move(p));
    }
    // A value that only Assign copies: the field, neither a published
    // property nor a document entry (a matrix's elements).
    template <class F>
    RowBuilder<T> Copied(const std::string& name, F T::*field) {
        PropInfo p;
        p.name = name;
        p.published = false;
        return Add(std::move(p)).Field(field);
    }
    // An event: a std::function data member. Handlers bound by name must be
    // published by the root component with exactly this std::function type.
    template <class F>
    RowBuilder<T> Event(const std::string& name, F T::*field) {
        PropInfo p;
        p.name = name;
        p.kind = PropKind::Event;
        p.eventAssigned = [field](const Persistent& o) { return static_cast<bool>(static_cast<const T&>(o).*field); };
        p.setEvent = [field, name](Persistent& o, const std::any& handler) {
            const F* f = std::any_cast<F>(&handler);
            if (!f) detail::ThrowBadEvent(o.ClassName() + "." + name);
            static_cast<T&>(o).*field = *f;
        };
        p.clearEvent = [field](Persistent& o) { static_cast<T&>(o).*field = nullptr; };
        return Add(std::move(p));
    }

private:
    RowBuilder<T> Add(PropInfo p) {
        info_.MutableTable().push_back(std::move(p));
        return RowBuilder<T>(info_, info_.MutableTable().size() - 1);
    }
    template <class G, class S>
    RowBuilder<T> Float(const std::string& name, PropKind kind, G get, S set, std::optional<double> def) {
        PropInfo p;
        p.name = name;
        p.kind = kind;
        p.getFloat = [get](const Persistent& o) { return static_cast<double>(std::invoke(get, static_cast<const T&>(o))); };
        p.setFloat = [set](Persistent& o, double v) { std::invoke(set, static_cast<T&>(o), v); };
        p.defaultFloat = def;
        return Add(std::move(p));
    }
    template <class G, class S>
    PropInfo IntProp(const std::string& name, PropKind kind, G get, S set, std::optional<int64_t> def) {
        PropInfo p;
        p.name = name;
        p.kind = kind;
        p.getInt = [get](const Persistent& o) { return static_cast<int64_t>(std::invoke(get, static_cast<const T&>(o))); };
        p.setInt = [set](Persistent& o, int64_t v) {
            using Arg = std::remove_cvref_t<decltype(std::invoke(get, std::declval<const T&>()))>;
            std::invoke(set, static_cast<T&>(o), static_cast<Arg>(v));
        };
        p.defaultInt = def;
        return p;
    }
    template <class G, class S>
    RowBuilder<T> Int(const std::string& name, PropKind kind, G get, S set, std::optional<int64_t> def) {
        return Add(IntProp(name, kind, get, set, def));
    }

    ClassInfo& info_;
};

namespace detail {
template <class T, class Fn>
ClassInfo BuildClass(const char* name, const ClassInfo* parent, Fn fn) {
    ClassInfo info(name, parent, FactoryOf<T>(), std::is_base_of_v<Component, T>);
    if (parent)
        for (const PropInfo& p : parent->Properties()) info.AddProperty(p);
    ClassBuilder<T> b(info);
    fn(b);
    for (const PropInfo& p : info.Table())
        if (p.published) info.AddProperty(p);
    return info;
}
struct ClassRegistrar {
    explicit ClassRegistrar(const ClassInfo& info) { RegisterClass(info); }
};
} // namespace detail

} // namespace fw

// In the class body, as its first line.
#define FW_CLASS(Class, Base)                                                   \
public:                                                                          \
    using inherited = Base;                                                      \
    static const ::fw::ClassInfo& StaticClass();                                 \
    const ::fw::ClassInfo& ClassType() const override { return StaticClass(); }

// In the source file: the published properties of Class (see the top of this file).
#define FW_DEFINE_CLASS(Class, ...)                                              \
    const ::fw::ClassInfo& Class::StaticClass() {                                \
        static const ::fw::ClassInfo info = ::fw::detail::BuildClass<Class>(     \
            #Class, &Class::inherited::StaticClass(), __VA_ARGS__);              \
        return info;                                                             \
    }

// A class without published properties of its own.
#define FW_DEFINE_CLASS_NOPROPS(Class) FW_DEFINE_CLASS(Class, [](auto&) {})

// Enters Class in the streaming class registry at start-up.
#define FW_REGISTER_CLASS(Class)                                                 \
    static const ::fw::detail::ClassRegistrar fw_registrar_##Class{Class::StaticClass()}

// A module's registration function: Name() runs the body that follows once,
// at start-up or at its first call, whichever comes first; at start-up it is
// also installed as a registration hook, so a lookup made by another unit's
// static initialiser still finds it. An object file only registers at
// start-up when the linker keeps it: the library's registration list
// (lib/product/OrvRegister.cpp) names every module's function so that a
// static link keeps them all.
#define FW_REGISTRATION(Name)                                                    \
    static void Name##Body();                                                    \
    void Name() {                                                                \
        static bool done = false;                                                \
        if (done) return;                                                        \
        done = true;                                                             \
        Name##Body();                                                            \
    }                                                                            \
    [[maybe_unused]] static const bool Name##AtStartUp =                         \
        (::fw::InstallRegistration(&Name), Name(), true);                        \
    static void Name##Body()
