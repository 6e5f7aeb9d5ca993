// Liveness, wrappers, the Python classes made from the class descriptions,
// the properties made from the published property table, and errors.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "OrvClass.h"
#include "OrvComp.h"
#include "orvpy.h"
#include "platform/core/Exception.h"

namespace orvpy {

// =============================================================================
// [SECTION] Liveness
// =============================================================================

namespace {

std::string Describe(const fw::Component& c) {
    std::string d = PythonName(c.ClassType());
    if (!c.Name().empty()) d += " '" + c.Name() + "'";
    return d;
}

// Watches every component Python has seen: the framework tells it when one is
// freed, whoever frees it.
class Watcher : public fw::Component {
public:
    Watcher() : fw::Component(nullptr) {}
    std::unordered_map<fw::Component*, std::weak_ptr<Life>> lives;

    void Watch(fw::Component* c) { FreeNotification(c); }
    void Unwatch(fw::Component* c) { RemoveFreeNotification(c); }

protected:
    void Notification(fw::Component* c, fw::Operation op) override {
        fw::Component::Notification(c, op);
        if (op != fw::Operation::opRemove) return;
        auto it = lives.find(c);
        if (it == lives.end()) return;
        if (auto life = it->second.lock()) {
            life->description = Describe(*c);   // still whole here
            life->alive = false;
            life->comp = nullptr;
            // What it kept alive no longer needs to live for it; released
            // after the notification, as releasing may free further components.
            auto keeps = std::move(life->keeps);
            life->keeps.clear();
            lives.erase(it);
            keeps.clear();
            return;
        }
        lives.erase(it);
    }
};

// Never freed: components may outlive the module's own objects at exit.
Watcher& TheWatcher() {
    static Watcher* w = new Watcher();
    return *w;
}

} // namespace

Life::~Life() {
    if (!alive || !comp) return;
    fw::Component* c = comp;
    TheWatcher().lives.erase(c);
    TheWatcher().Unwatch(c);
    comp = nullptr;
    alive = false;
    keeps.clear();
    if (pyOwned && c->Owner() == nullptr) c->Free();
}

std::shared_ptr<Life> LifeOf(fw::Component* c) {
    if (!c) return nullptr;
    Watcher& w = TheWatcher();
    auto it = w.lives.find(c);
    if (it != w.lives.end())
        if (auto life = it->second.lock()) return life;
    auto life = std::make_shared<Life>();
    life->comp = c;
    life->description = Describe(*c);
    w.lives[c] = life;
    w.Watch(c);
    return life;
}

Handle::~Handle() {
    if (primary && life) life->wrapper = nullptr;
}

fw::Component* Handle::Component() const {
    if (!life) throw py::type_error("this object was not initialised (call the base class __init__)");
    if (!life->alive)
        throw fw::Exception(
            "the " + life->description + " was freed: its node, owner or scene is gone, and this Python object "
            "no longer refers to anything");
    return life->comp;
}

fw::Persistent* Handle::Get() const {
    fw::Persistent* p = Component();
    for (const fw::PropInfo* prop : path) {
        p = prop->getObject(*p);
        if (!p) throw fw::Exception("the sub-object " + prop->name + " is gone");
    }
    return p;
}

// =============================================================================
// [SECTION] Errors
// =============================================================================

namespace {
py::object* g_error = nullptr;
py::object* g_baseInit = nullptr;
} // namespace

py::object ErrorClass() { return *g_error; }

// =============================================================================
// [SECTION] Classes
// =============================================================================

namespace {

std::map<const fw::ClassInfo*, py::object>& Classes() {
    static auto* m = new std::map<const fw::ClassInfo*, py::object>();
    return *m;
}

py::module_* g_module = nullptr;

bool IEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// --- Property values ---------------------------------------------------------

[[noreturn]] void BadValue(const fw::PropInfo& p, const std::string& expected, py::handle value) {
    throw py::type_error(p.name + ": expected " + expected + ", got " +
                         std::string(py::str(py::type::of(value).attr("__name__"))));
}

double ArgNumber(const fw::PropInfo& p, py::handle v) {
    if (!PyFloat_Check(v.ptr()) && !PyLong_Check(v.ptr())) BadValue(p, "a number", v);
    const double d = v.cast<double>();
    if (!std::isfinite(d)) throw py::value_error(p.name + ": expected a finite number, got " + std::string(py::repr(v)));
    return d;
}

int64_t ArgInteger(const fw::PropInfo& p, py::handle v, int64_t lo, int64_t hi) {
    if (!PyLong_Check(v.ptr())) BadValue(p, "an integer", v);
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(v.ptr(), &overflow);
    if (overflow || n < lo || n > hi)
        throw py::value_error(p.name + ": expected an integer from " + std::to_string(lo) + " to " +
                              std::to_string(hi) + ", got " + std::string(py::repr(v)));
    return n;
}

int64_t EnumOrdinal(const fw::PropInfo& p, py::handle v) {
    if (py::isinstance<py::str>(v)) {
        const std::string s = v.cast<std::string>();
        for (int i = 0; i < p.nameCount; ++i)
            if (IEquals(s, p.names[i])) return i;
        std::string all;
        for (int i = 0; i < p.nameCount; ++i) all += (i ? ", " : "") + std::string(p.names[i]);
        throw py::value_error(p.name + ": expected one of " + all + ", got '" + s + "'");
    }
    return ArgInteger(p, v, 0, p.nameCount - 1);
}

py::object GetValue(const Handle& h, const fw::PropInfo& p) {
    fw::Persistent& o = *h.Get();
    switch (p.kind) {
    case fw::PropKind::Single:
    case fw::PropKind::Double: return py::float_(p.getFloat(o));
    case fw::PropKind::Integer:
    case fw::PropKind::Color: return py::int_(p.getInt(o));
    case fw::PropKind::Boolean: return py::bool_(p.getInt(o) != 0);
    case fw::PropKind::Enum: {
        const int64_t v = p.getInt(o);
        if (v >= 0 && v < p.nameCount) return py::str(p.names[v]);
        return py::int_(v);
    }
    case fw::PropKind::Set: {
        const int64_t v = p.getInt(o);
        py::set s;
        for (int i = 0; i < p.nameCount && i < 64; ++i)
            if (v & (int64_t(1) << i)) s.add(py::str(p.names[i]));
        return s;
    }
    case fw::PropKind::String: return py::str(p.getString(o));
    case fw::PropKind::Component: return Wrap(p.getComponent(o));
    case fw::PropKind::Object: return WrapSub(h, &p);
    case fw::PropKind::Event: break;
    }
    return py::none();
}

void SetObjectValue(const Handle& h, const fw::PropInfo& p, py::handle v);

void SetValue(const Handle& h, const fw::PropInfo& p, py::handle v) {
    switch (p.kind) {
    case fw::PropKind::Single:
    case fw::PropKind::Double: {
        const double d = ArgNumber(p, v);
        if (p.kind == fw::PropKind::Single && std::fabs(d) > std::numeric_limits<float>::max())
            throw py::value_error(p.name + ": " + std::string(py::repr(v)) + " does not fit a single-precision number");
        p.setFloat(*h.Get(), d);
        return;
    }
    case fw::PropKind::Integer: p.setInt(*h.Get(), ArgInteger(p, v, INT32_MIN, INT32_MAX)); return;
    case fw::PropKind::Color: p.setInt(*h.Get(), ArgInteger(p, v, 0, 0xFFFFFFFFll)); return;
    case fw::PropKind::Boolean:
        if (!PyBool_Check(v.ptr()) && !PyLong_Check(v.ptr())) BadValue(p, "True or False", v);
        p.setInt(*h.Get(), PyObject_IsTrue(v.ptr()) ? 1 : 0);
        return;
    case fw::PropKind::Enum: p.setInt(*h.Get(), EnumOrdinal(p, v)); return;
    case fw::PropKind::Set: {
        int64_t mask = 0;
        if (PyLong_Check(v.ptr())) {
            mask = ArgInteger(p, v, 0, (int64_t(1) << std::min(p.nameCount, 62)) - 1);
        } else if (py::isinstance<py::iterable>(v) && !py::isinstance<py::str>(v)) {
            for (py::handle item : v) {
                if (!py::isinstance<py::str>(item)) BadValue(p, "a set of names", item);
                mask |= int64_t(1) << EnumOrdinal(p, item);
            }
        } else {
            BadValue(p, "a set of names", v);
        }
        p.setInt(*h.Get(), mask);
        return;
    }
    case fw::PropKind::String:
        if (!py::isinstance<py::str>(v)) BadValue(p, "a string", v);
        p.setString(*h.Get(), v.cast<std::string>());
        return;
    case fw::PropKind::Component: {
        const fw::ClassInfo* cls = p.refClass ? &p.refClass() : nullptr;
        fw::Component* c = ArgComponent(v, p.name.c_str(), cls);
        fw::Component* holder = h.Component();
        try {
            p.setComponent(*h.Get(), c);
        } catch (const fw::Exception& e) {
            // The setter refuses a component of the wrong class: a bad argument.
            throw py::type_error(p.name + ": " + e.what());
        }
        if (h.path.empty()) Keep(holder, "ref:" + p.name, p.getComponent(*h.Get()), true);
        return;
    }
    case fw::PropKind::Object: SetObjectValue(h, p, v); return;
    case fw::PropKind::Event: break;
    }
    throw py::type_error(p.name + " cannot be set from Python");
}

// An owned sub-object takes the values of another of its class, or numbers
// in the order of its number properties (a vector (x, y, z)); a colour takes
// (r, g, b) or (r, g, b, a) with each part from 0 to 1.
void SetObjectValue(const Handle& h, const fw::PropInfo& p, py::handle v) {
    fw::Persistent* target = p.getObject(*h.Get());
    if (!target) throw py::type_error(p.name + " has no object to set");
    if (py::isinstance(v, py::type::of<Handle>())) {
        fw::Persistent* source = v.cast<Handle&>().Get();
        if (source->ClassType().Name() != target->ClassType().Name())
            throw py::type_error(p.name + ": expected a " + PythonName(target->ClassType()) + ", got a " +
                                 PythonName(source->ClassType()));
        if (source != target) target->Assign(source);
        return;
    }
    if (!py::isinstance<py::sequence>(v) || py::isinstance<py::str>(v))
        BadValue(p, "a " + PythonName(target->ClassType()) + " or a sequence of numbers", v);
    py::sequence seq = py::reinterpret_borrow<py::sequence>(v);
    std::vector<double> numbers;
    for (py::handle item : seq) numbers.push_back(ArgNumber(p, item));
    if (auto* color = dynamic_cast<TOrvColor*>(target)) {
        if (numbers.size() != 3 && numbers.size() != 4)
            throw py::value_error(p.name + ": expected (r, g, b) or (r, g, b, a), got " + std::to_string(numbers.size()) +
                                  " numbers");
        for (double d : numbers)
            if (d < 0 || d > 1) throw py::value_error(p.name + ": colour parts go from 0 to 1, got " + std::to_string(d));
        auto byte = [](double d) { return uint32_t(std::lround(d * 255.0)); };
        color->SetColor(byte(numbers[0]) | byte(numbers[1]) << 8 | byte(numbers[2]) << 16);
        if (numbers.size() == 4) color->SetAlpha(float(numbers[3]));
        return;
    }
    std::vector<const fw::PropInfo*> parts;
    for (const fw::PropInfo& q : target->ClassType().Properties())
        if (q.kind == fw::PropKind::Single || q.kind == fw::PropKind::Double) parts.push_back(&q);
    if (parts.empty()) BadValue(p, "a " + PythonName(target->ClassType()), v);
    if (parts.size() != numbers.size())
        throw py::value_error(p.name + ": expected " + std::to_string(parts.size()) + " numbers, got " +
                              std::to_string(numbers.size()));
    for (size_t i = 0; i < parts.size(); ++i) parts[i]->setFloat(*target, numbers[i]);
}

std::string KindName(const fw::PropInfo& p) {
    switch (p.kind) {
    case fw::PropKind::Single: return "float (single precision)";
    case fw::PropKind::Double: return "float";
    case fw::PropKind::Integer: return "int";
    case fw::PropKind::Boolean: return "bool";
    case fw::PropKind::Enum: {
        std::string s = "one of";
        for (int i = 0; i < p.nameCount; ++i) s += std::string(i ? ", " : " ") + p.names[i];
        return s;
    }
    case fw::PropKind::Set: {
        std::string s = "a set of";
        for (int i = 0; i < p.nameCount; ++i) s += std::string(i ? ", " : " ") + p.names[i];
        return s;
    }
    case fw::PropKind::String: return "str";
    case fw::PropKind::Color: return "colour value (int, red in the low byte)";
    case fw::PropKind::Component: return "a " + (p.refClass ? PythonName(p.refClass()) : std::string("component")) + " or None";
    case fw::PropKind::Object: return "owned object (assign another of its class or a sequence of numbers)";
    case fw::PropKind::Event: return "event";
    }
    return "";
}

std::string DefaultText(const fw::PropInfo& p) {
    if (!p.defaultFloat && !p.defaultInt && p.initial) {
        if (p.kind == fw::PropKind::Single || p.kind == fw::PropKind::Double) return py::str(py::float_(*p.initial));
        fw::PropInfo q = p;
        q.defaultInt = static_cast<int64_t>(*p.initial);
        return DefaultText(q);
    }
    if (p.defaultFloat) return py::str(py::float_(*p.defaultFloat));
    if (p.defaultInt) {
        if ((p.kind == fw::PropKind::Enum) && *p.defaultInt >= 0 && *p.defaultInt < p.nameCount)
            return p.names[*p.defaultInt];
        if (p.kind == fw::PropKind::Boolean) return *p.defaultInt ? "True" : "False";
        return std::to_string(*p.defaultInt);
    }
    return "";
}

// Whether Row can be read (and written) through its accessors.
bool Readable(const fw::PropInfo& p) {
    switch (p.kind) {
    case fw::PropKind::Single:
    case fw::PropKind::Double: return static_cast<bool>(p.getFloat);
    case fw::PropKind::String: return static_cast<bool>(p.getString);
    case fw::PropKind::Component: return static_cast<bool>(p.getComponent);
    case fw::PropKind::Object: return static_cast<bool>(p.getObject);
    case fw::PropKind::Event: return false;
    default: return static_cast<bool>(p.getInt);
    }
}
bool Writable(const fw::PropInfo& p) {
    switch (p.kind) {
    case fw::PropKind::Single:
    case fw::PropKind::Double: return static_cast<bool>(p.setFloat);
    case fw::PropKind::String: return static_cast<bool>(p.setString);
    case fw::PropKind::Component: return static_cast<bool>(p.setComponent);
    case fw::PropKind::Object: return static_cast<bool>(p.getObject);
    case fw::PropKind::Event: return false;
    default: return static_cast<bool>(p.setInt);
    }
}

// The Python name of a row: a published property's name (as form
// descriptions write it), otherwise its scene-document key.
std::string RowName(const fw::PropInfo& p) { return p.published ? p.name : p.docKey; }

// The rows of Info's property table as Python properties of Cls: the class's
// own rows (the inherited ones come with the base class), each under the
// name of the form descriptions, or under its document key for an entry that
// only documents have; a published property whose document key differs is
// reachable under that key too.
void AddProperties(const fw::ClassInfo& info, py::object& cls) {
    py::object property = py::module_::import("builtins").attr("property");
    auto define = [&](const std::string& name, const fw::PropInfo* prop) {
        py::cpp_function get([prop](const Handle& h) { return GetValue(h, *prop); });
        py::object set = py::none();
        if (Writable(*prop)) set = py::cpp_function([prop](const Handle& h, py::handle v) { SetValue(h, *prop, v); });
        std::string doc = name + ": " + KindName(*prop);
        const std::string def = DefaultText(*prop);
        if (!def.empty()) doc += "; default " + def;
        doc += prop->published ? ". The published property " + info.Name() + "." + prop->name
                               : ". A scene-document entry of " + info.Name();
        if (!prop->docKey.empty()) doc += " (document key \"" + prop->docKey + "\")";
        doc += Writable(*prop) ? "." : "; read-only.";
        cls.attr(name.c_str()) = property(get, set, py::none(), doc);
    };
    std::vector<std::string> names;
    for (const fw::PropInfo& p : info.Table()) {
        const std::string name = RowName(p);
        if (name.empty() || !Readable(p)) continue;
        define(name, &p);
        names.push_back(name);
    }
    for (const fw::PropInfo& p : info.Table()) {
        if (!p.published || p.docKey.empty() || p.docKey == p.name || !Readable(p)) continue;
        if (std::find(names.begin(), names.end(), p.docKey) != names.end() || py::hasattr(cls, p.docKey.c_str())) continue;
        define(p.docKey, &p);
    }
}

// Docstrings of the classes, from the contracts of their headers.
const char* ClassDoc(const std::string& name) {
    static const std::map<std::string, const char*> docs = {
        {"TOrvNode", "A grouping node: an ordered list of render components, each linked (its Node is this node) or "
                     "referenced indirectly. Rendering renders the children in order inside the node's own "
                     "transformation. A node does not free its children unless it owns them as components."},
        {"TOrvObject", "The base of every visible object: colour, optional render attributes and material."},
        {"TOrvPrimitiveObj", "A primitive object: a point list (vertices, normals, texture coordinates, colours) and "
                             "primitive arrays of indices drawn with glDrawElements. Built lazily: the shapes build "
                             "their geometry at the first draw; set_points and add_primitive give it by hand."},
        {"TOrvSphere", "A sphere of Radius with Slices x Stacks (lat-long in smGlobal mode)."},
        {"TOrvCylinder", "A cylinder or cone from BaseRadius to TopRadius over Height, with end caps when Closed."},
        {"TOrvDisc", "A disc or annulus from InnerRadius to OuterRadius, from StartAngle over SweepAngle."},
        {"TOrvTorus", "A torus of Radius and Thickness."},
        {"TOrvBox", "A box of Width x Height x Depth with the faces of Faces, each divided DetailX/Y/Z times."},
        {"TOrvPoint", "A single point at the origin."},
        {"TOrvLine", "A line of Length along X."},
        {"TOrvTriangle", "A triangle of Base and Height."},
        {"TOrvRectangle", "A rectangle of Width x Height in the XY plane."},
        {"TOrvLight", "An OpenGL light (ID light0..light7): colours, kind (positional, directional, spot), direction, "
                      "cut-off. Render-state: it sets state and does not restore it."},
        {"TOrvMaterial", "A material: ambient, diffuse, specular and emission colours and shininess, for a face."},
        {"TOrvAttributes", "Render attributes: lighting, face culling, polygon mode, shade model, transparency, "
                           "antialiasing."},
        {"TOrvFog", "Fog: mode, density, start and end depth, colour."},
        {"TOrvTexture", "A texture made from an image (set_image takes a numpy array H x W x 3 or 4, uint8)."},
        {"TOrvPerspectiveCamera", "gluPerspective(ViewAngle, aspect, ViewNear, ViewFar); the default translation "
                                  "(0, 0, -2) puts the origin two units in front of the eye."},
        {"TOrvOrthographicCamera", "glOrtho with ViewHeight the vertical extent and ViewWidth stretched by the aspect."},
        {"TOrvCamera", "Base of the cameras: ViewNear, ViewFar and the transformation."},
        {"TOrvTransformation", "Rotation, scale and translation applied in Order."},
        {"TOrvColor", "A colour value (red in the low byte) and an alpha from 0 to 1."},
        {"TOrvVector", "Three single-precision numbers X, Y, Z."},
    };
    auto it = docs.find(name);
    return it == docs.end() ? nullptr : it->second;
}

void GenericInit(py::handle self, const fw::ClassInfo& info, py::args args, py::kwargs kwargs);

} // namespace

std::string PythonName(const fw::ClassInfo& info) {
    const std::string& n = info.Name();
    if (n == "TOrvComponent") return "SceneComponent";
    if (n.rfind("TOrv", 0) == 0 && n.size() > 4) return n.substr(4);
    if (n == "TXMLParser") return "XMLParser";
    return n;
}

py::object ClassFor(const fw::ClassInfo& info) {
    auto& classes = Classes();
    auto it = classes.find(&info);
    if (it != classes.end()) return it->second;
    py::object base = info.Parent() ? ClassFor(*info.Parent()) : py::object(py::type::of<Handle>());
    if (!info.Parent()) {
        classes[&info] = base;
        return base;
    }
    py::dict ns;
    ns["__slots__"] = py::tuple();
    ns["__module__"] = py::str("orvane");
    std::string doc = info.Name() + ": ";
    if (const char* d = ClassDoc(info.Name())) doc += d;
    ns["__doc__"] = py::str(doc);
    py::object meta = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(Py_TYPE(base.ptr())));
    py::object cls = meta(py::str(PythonName(info)), py::make_tuple(base), ns);
    classes[&info] = cls;
    const fw::ClassInfo* ip = &info;
    cls.attr("__init__") = py::cpp_function(
        [ip](py::handle self, py::args args, py::kwargs kwargs) { GenericInit(self, *ip, args, kwargs); },
        // Not named __init__: pybind11 would take it for its own old-style constructor.
        py::name("initialise"), py::is_method(cls),
        py::doc("(owner=None, name=None, **properties): a new component with no owner (it belongs to this Python "
                "object and its holders) or owned by owner, which then frees it; keyword arguments set published "
                "properties."));
    AddProperties(info, cls);
    if (g_module) g_module->attr(PythonName(info).c_str()) = cls;
    return cls;
}

namespace {

void GenericInit(py::handle self, const fw::ClassInfo& info, py::args args, py::kwargs kwargs) {
    (*g_baseInit)(self);
    Handle& h = self.cast<Handle&>();
    if (!info.IsComponent() || !info.CanCreate())
        throw py::type_error(PythonName(info) + " cannot be created from Python" +
                             (info.IsComponent() ? " (an abstract class)" : ": it belongs to a component"));
    if (args.size() > 1) throw py::type_error(PythonName(info) + "() takes at most one positional argument (owner)");
    py::object owner = args.size() == 1 ? py::object(args[0]) : py::object(py::none());
    if (kwargs.contains("owner")) {
        if (args.size() == 1) throw py::type_error(PythonName(info) + "() got owner twice");
        owner = kwargs["owner"];
        PyDict_DelItemString(kwargs.ptr(), "owner");
    }
    py::object name = py::none();
    if (kwargs.contains("name")) {
        name = kwargs["name"];
        PyDict_DelItemString(kwargs.ptr(), "name");
    }
    fw::Component* ownerComp = ArgComponent(owner, "owner");
    py::object cls = py::type::of(self);
    for (auto item : kwargs) {
        const std::string key = item.first.cast<std::string>();
        if (!py::hasattr(cls, key.c_str()) || key.rfind("_", 0) == 0)
            throw py::type_error(PythonName(info) + "() got an unexpected keyword argument '" + key + "'");
    }
    fw::Persistent* p = info.Create(ownerComp);
    auto* c = dynamic_cast<fw::Component*>(p);
    if (!c) {
        delete p;
        throw py::type_error(PythonName(info) + " cannot be created from Python");
    }
    auto life = LifeOf(c);
    life->pyOwned = ownerComp == nullptr;
    life->wrapper = self.ptr();
    h.life = life;
    h.primary = true;
    if (!name.is_none()) {
        if (!py::isinstance<py::str>(name)) throw py::type_error("name: expected a string");
        c->SetName(name.cast<std::string>());
        life->description = Describe(*c);
    }
    for (auto item : kwargs) py::setattr(self, item.first, item.second);
}

} // namespace

// =============================================================================
// [SECTION] Wrappers
// =============================================================================

py::object Wrap(fw::Component* c) {
    if (!c) return py::none();
    auto life = LifeOf(c);
    if (life->wrapper) return py::reinterpret_borrow<py::object>(life->wrapper);
    py::object cls = ClassFor(c->ClassType());
    py::object obj = cls.attr("__new__")(cls);
    (*g_baseInit)(obj);
    Handle& h = obj.cast<Handle&>();
    h.life = life;
    h.primary = true;
    life->wrapper = obj.ptr();
    life->description = Describe(*c);
    return obj;
}

py::object WrapSub(const Handle& owner, const fw::PropInfo* prop) {
    fw::Persistent* sub = prop->getObject(*owner.Get());
    if (!sub) return py::none();
    py::object cls = ClassFor(sub->ClassType());
    py::object obj = cls.attr("__new__")(cls);
    (*g_baseInit)(obj);
    Handle& h = obj.cast<Handle&>();
    h.life = owner.life;
    h.path = owner.path;
    h.path.push_back(prop);
    return obj;
}

Handle& HandleOf(py::handle value, const char* arg) {
    if (!py::isinstance(value, py::type::of<Handle>()))
        throw py::type_error(std::string(arg) + ": expected an orvane object, got " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    return value.cast<Handle&>();
}

fw::Component* ArgComponent(py::handle value, const char* arg, const fw::ClassInfo* Class) {
    if (value.is_none()) return nullptr;
    Handle& h = HandleOf(value, arg);
    if (!h.path.empty()) throw py::type_error(std::string(arg) + ": expected a component, got a sub-object");
    fw::Component* c = h.Component();
    if (Class && !c->InheritsFrom(*Class))
        throw py::type_error(std::string(arg) + ": expected a " + PythonName(*Class) + ", got a " +
                             PythonName(c->ClassType()));
    return c;
}

void Keep(fw::Component* Holder, const std::string& Key, fw::Component* Kept, bool Replace) {
    auto holder = LifeOf(Holder);
    if (Replace) holder->keeps.erase(Key);
    if (!Kept) return;
    auto kept = LifeOf(Kept);
    // Only what Python owns needs keeping; an owned component lives with its owner.
    if (!kept->pyOwned || Kept->Owner() != nullptr || kept == holder) return;
    holder->keeps.emplace(Key, kept);
}

void Unkeep(fw::Component* Holder, const std::string& Key, fw::Component* Kept) {
    auto holder = LifeOf(Holder);
    auto range = holder->keeps.equal_range(Key);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->comp == Kept) {
            auto keep = it->second;   // released after the erase
            holder->keeps.erase(it);
            return;
        }
}

// =============================================================================
// [SECTION] Module
// =============================================================================

void InitCore(py::module_& m) {
    g_module = new py::module_(m);
    g_error = new py::object(py::exception<fw::Exception>(m, "Error", PyExc_RuntimeError));
    m.attr("Error").attr("__doc__") =
        "The library's errors (fw::Exception and its conversion errors), with the library's message; also a use of "
        "an object whose component was freed.";
    py::register_exception_translator([](std::exception_ptr e) {
        try {
            if (e) std::rethrow_exception(e);
        } catch (const fw::Exception& x) {
            PyErr_SetString(g_error->ptr(), x.what());
        }
    });

    py::class_<Handle> base(m, "Persistent",
                            "Base of every orvane object: a component of the library or a sub-object of one (its "
                            "transformation, a colour). Properties are the published properties of the class.");
    base.def(py::init<>());
    g_baseInit = new py::object(base.attr("__init__"));
    base.def_property_readonly(
        "alive", [](const Handle& h) { return h.life && h.life->alive; },
        "False once the component (or the component this sub-object belongs to) was freed; any other use then raises "
        "orvane.Error.");
    base.def_property_readonly(
        "class_name", [](const Handle& h) { return h.Get()->ClassName(); }, "The library's class name (TOrvSphere).");
    base.def("__eq__", [](const Handle& a, py::handle b) {
        if (!py::isinstance(b, py::type::of<Handle>())) return false;
        const Handle& h = b.cast<Handle&>();
        return a.life == h.life && a.path == h.path;
    });
    base.def("__hash__", [](const Handle& h) {
        size_t v = std::hash<const void*>()(h.life.get());
        for (const fw::PropInfo* p : h.path) v = v * 31 + std::hash<const void*>()(p);
        return v;
    });
    base.def("__repr__", [](py::handle self) -> std::string {
        const Handle& h = self.cast<Handle&>();
        const std::string cls = py::str(py::type::of(self).attr("__name__"));
        if (!h.life) return "<orvane." + cls + " (not initialised)>";
        if (!h.life->alive) return "<orvane." + cls + " (freed)>";
        fw::Persistent* p = h.Get();
        if (h.path.empty()) {
            auto* c = static_cast<fw::Component*>(p);
            return "<orvane." + cls + (c->Name().empty() ? "" : " '" + c->Name() + "'") + ">";
        }
        std::string s = "orvane." + cls + "(";
        bool first = true;
        for (const fw::PropInfo& q : p->ClassType().Properties()) {
            if (q.kind == fw::PropKind::Object || q.kind == fw::PropKind::Event || q.kind == fw::PropKind::Component)
                continue;
            s += (first ? "" : ", ") + q.name + "=" + std::string(py::repr(GetValue(h, q)));
            first = false;
        }
        return s + ")";
    });
    base.def_property(
        "Name",
        [](const Handle& h) { return h.Component()->Name(); },
        [](const Handle& h, const std::string& n) {
            if (!h.path.empty()) throw py::type_error("Name: a sub-object has no name");
            h.Component()->SetName(n);
            h.life->description = Describe(*h.Component());
        },
        "The component's name (an identifier, unique among the components of its owner; may be empty).");
    base.def_property_readonly(
        "Owner", [](const Handle& h) { return Wrap(h.Component()->Owner()); },
        "The component that owns this one and frees it, or None (then Python owns it).");
    base.def(
        "properties",
        [](const Handle& h) {
            // Base classes first, each class's rows in declaration order.
            std::vector<const fw::ClassInfo*> chain;
            for (const fw::ClassInfo* c = &h.Get()->ClassType(); c; c = c->Parent()) chain.insert(chain.begin(), c);
            py::list names;
            std::vector<std::string> seen;
            for (const fw::ClassInfo* c : chain)
                for (const fw::PropInfo& p : c->Table()) {
                    const std::string n = RowName(p);
                    if (n.empty() || !Readable(p) || std::find(seen.begin(), seen.end(), n) != seen.end()) continue;
                    seen.push_back(n);
                    names.append(n);
                }
            return names;
        },
        "The names of this object's properties: its class's property table (the published properties and the "
        "scene-document entries), base classes first, in declaration order.");
    base.def("__iter__", [](py::handle self) {
        // A vector or colour reads as its numbers: x, y, z = t.Translation.
        const Handle& h = self.cast<Handle&>();
        py::list values;
        for (const fw::PropInfo& q : h.Get()->ClassType().Properties())
            if (q.kind == fw::PropKind::Single || q.kind == fw::PropKind::Double) values.append(GetValue(h, q));
        if (h.path.empty() || values.empty())
            throw py::type_error(std::string(py::str(py::type::of(self).attr("__name__"))) + " is not iterable");
        return py::iter(values);
    });
}

} // namespace orvpy
