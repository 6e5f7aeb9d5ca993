// The Python bindings' shared parts: the handle every Python object of the
// package holds, the liveness of the components behind them, the Python
// classes made from the published class descriptions, and the error
// translation.
//
// Ownership. A component created from Python without an owner belongs to its
// Life: when the last Python reference to it goes (its wrapper, the wrappers
// of its sub-objects, the nodes and objects that keep it), the component is
// freed. A component with an owner belongs to the owner, and Python never
// frees it. Every component Python has seen is watched through the
// framework's free notification, so a wrapper of a component freed in C++
// (with its node, its owner, a cleared scene) knows it and raises
// orvane.Error when used, instead of reading freed memory.
#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Persistent.h"

namespace py = pybind11;

namespace orvpy {

// One component as Python sees it.
struct Life {
    fw::Component* comp = nullptr;
    bool alive = true;
    bool pyOwned = false;          // created by Python without an owner: freed with the last reference
    std::string description;       // "Sphere 'Ball'", for the error after it is gone
    PyObject* wrapper = nullptr;   // the component's Python object while it exists (borrowed)
    // Python-created components this one keeps alive: node children by
    // entry, references by property name.
    std::multimap<std::string, std::shared_ptr<Life>> keeps;
    ~Life();
};

// What a Python object of the package holds: a component, or a sub-object
// reached from a component through owned-object properties (resolved anew at
// every use, so it never outlives its component).
struct Handle {
    std::shared_ptr<Life> life;
    std::vector<const fw::PropInfo*> path;
    bool primary = false;          // the component's own wrapper (identity)

    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&&) = default;
    Handle& operator=(Handle&&) = default;
    ~Handle();

    // The object; raises orvane.Error when the component was freed.
    fw::Persistent* Get() const;
    fw::Component* Component() const;  // the component itself (path ignored)
    template <class T>
    T* As() const {
        T* p = dynamic_cast<T*>(Get());
        if (!p) throw py::type_error("this object is not a " + std::string(T::StaticClass().Name()));
        return p;
    }
};

// The Life of C (made and watched on first use); null for null.
std::shared_ptr<Life> LifeOf(fw::Component* c);
// The Python object of a component (the same object while it exists), of a
// sub-object of Owner's, or None for null.
py::object Wrap(fw::Component* c);
py::object WrapSub(const Handle& owner, const fw::PropInfo* prop);
// A component argument: None gives null; anything else must be a component
// of the package of class Class (or a descendant), or TypeError names Arg.
fw::Component* ArgComponent(py::handle value, const char* arg, const fw::ClassInfo* Class = nullptr);
Handle& HandleOf(py::handle value, const char* arg);
// Python-created components held by Holder for Key (node entries, references).
void Keep(fw::Component* Holder, const std::string& Key, fw::Component* Kept, bool Replace);
void Unkeep(fw::Component* Holder, const std::string& Key, fw::Component* Kept);

// A Python class name for a class description: the library's classes lose
// their "TOrv" prefix (TOrvSphere is Sphere).
std::string PythonName(const fw::ClassInfo& info);
// The Python class made for Info (made with its bases on first use).
py::object ClassFor(const fw::ClassInfo& info);
// Defines a method on the Python class of Info.
template <class F, class... Extra>
void Method(const fw::ClassInfo& info, const char* name, F&& f, const Extra&... extra) {
    py::object cls = ClassFor(info);
    cls.attr(name) = py::cpp_function(std::forward<F>(f), py::name(name), py::is_method(cls),
                                      py::sibling(py::getattr(cls, name, py::none())), extra...);
}

// The orvane.Error class.
py::object ErrorClass();

// Module parts, each in its own file.
void InitCore(py::module_& m);
void InitScene(py::module_& m);
void InitRender(py::module_& m);
void InitDocuments(py::module_& m);
void InitImages(py::module_& m);
void InitBench(py::module_& m);

} // namespace orvpy
