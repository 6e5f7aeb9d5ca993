// Scene documents (TOrvExchange) loaded into and saved from nodes.
#include <algorithm>
#include <filesystem>
#include <utility> // std::pair

#include "OrvExchange.h"
#include "OrvModel.h"
#include "OrvObj.h"
#include "orvpy.h"

namespace orvpy {

namespace {

void CheckReadable(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        PyErr_SetFromErrnoWithFilename(PyExc_FileNotFoundError, path.c_str());
        throw py::error_already_set();
    }
    if (std::filesystem::is_directory(status)) throw py::value_error("path: \"" + path + "\" is a folder, not a file");
}

// Frees the children Root owns, then takes the others out.
void Empty(TOrvNode& root) {
    while (root.ComponentCount() > 0) root.Components(root.ComponentCount() - 1)->Free();
    root.Clear();
}

// The node a document or model goes into: a new node when Into is None,
// else Into itself (which must be a Node); with its Python object.
std::pair<py::object, TOrvNode*> TargetNode(py::handle Into) {
    if (Into.is_none()) {
        py::object obj = ClassFor(TOrvNode::StaticClass())();
        return {obj, HandleOf(obj, "into").As<TOrvNode>()};
    }
    return {py::reinterpret_borrow<py::object>(Into),
            static_cast<TOrvNode*>(ArgComponent(Into, "into", &TOrvNode::StaticClass()))};
}

} // namespace

void InitDocuments(py::module_& m) {
    m.def("load_document", [](const std::string& path, py::handle into) {
        CheckReadable(path);
        auto [rootObj, root] = TargetNode(into);
        if (!into.is_none()) {
            Empty(*root);
            LifeOf(root)->keeps.erase("item");
        }
        TOrvExchange* ex = new TOrvExchange(nullptr);
        py::list warnings;
        try {
            ex->FileName = path;
            ex->LoadfromFile(root);
            for (const std::string& w : ex->Warnings()) warnings.append(w);
        } catch (...) {
            ex->Free();
            Empty(*root);
            throw;
        }
        ex->Free();
        return py::make_tuple(rootObj, warnings);
    }, py::arg("path"), py::arg("into") = py::none(),
       py::doc("Loads the scene document at path into a new node (or into the node into, emptied first; the children "
               "read belong to that node). Answers (node, warnings), the warnings a list of strings. A missing file "
               "raises FileNotFoundError, a document that does not load orvane.Error with the reader's message "
               "(nothing of it stays in the node)."));
    m.def("save_document", [](py::handle root, const std::string& path, const std::string& description,
                              int decimals, bool no_default_values) {
        auto* node = static_cast<TOrvNode*>(ArgComponent(root, "root", &TOrvNode::StaticClass()));
        if (!node) throw py::type_error("root: expected a Node, got None");
        if (path.empty()) throw py::value_error("path: expected a file name");
        if (decimals < 0 || decimals > 18) throw py::value_error("decimals: expected 0 to 18");
        TOrvExchange* ex = new TOrvExchange(nullptr);
        py::list warnings;
        try {
            ex->FileName = path;
            ex->FileDescription = description;
            ex->Decimals = decimals;
            ex->NoDefaultValues = no_default_values;
            ex->SavetoFile(node);
            for (const std::string& w : ex->Warnings()) warnings.append(w);
        } catch (...) {
            ex->Free();
            throw;
        }
        ex->Free();
        return warnings;
    }, py::arg("root"), py::arg("path"), py::arg("description") = "", py::arg("decimals") = 9,
       py::arg("no_default_values") = false,
       py::doc("Saves the node root with everything below it as a scene document at path (texture bitmaps beside "
               "it); answers the warnings as a list of strings. decimals: significant digits of numbers (2 to 18; "
               "the default 9 keeps single-precision values exactly, the library's own 0 means 2). Errors raise "
               "orvane.Error."));

    m.def("import_model", [](const std::string& path, py::handle into) {
        CheckReadable(path);
        auto [rootObj, root] = TargetNode(into);
        std::vector<std::string> warnings;
        OrvImportModel(path, root, &warnings);
        return py::make_tuple(rootObj, py::cast(warnings));
    }, py::arg("path"), py::arg("into") = py::none(),
       py::doc("Imports the model file at path (OBJ, STL, PLY, glTF 2, Collada, 3DS, FBX and the other formats of "
               "model_import_formats()) into a new node, or appended to the children of the node into; everything "
               "it makes belongs to that node. Answers (node, warnings). Errors raise orvane.Error naming the file; "
               "into is then as it was."));
    m.def("export_model", [](py::handle root, const std::string& path, const std::string& format) {
        auto* node = static_cast<TOrvNode*>(ArgComponent(root, "root", &TOrvNode::StaticClass()));
        if (!node) throw py::type_error("root: expected a Node, got None");
        std::vector<std::string> warnings;
        OrvExportModel(node, path, format, &warnings);
        return warnings;
    }, py::arg("root"), py::arg("path"), py::arg("format") = "",
       py::doc("Writes the tree below root as a model file: format gltf, glb, obj, stl or ply (empty: by the path's "
               "extension). Answers the warnings. Errors raise orvane.Error."));
    auto formats = [](const std::vector<TOrvModelFormat>& list) {
        std::vector<std::string> out;
        for (const TOrvModelFormat& f : list)
            if (std::find(out.begin(), out.end(), f.Extension) == out.end()) out.push_back(f.Extension);
        return out;
    };
    m.def("model_import_formats", [formats]() { return formats(OrvModelImportFormats()); },
          py::doc("The extensions (\".obj\") of the model formats import_model reads."));
    m.def("model_export_formats", [formats]() { return formats(OrvModelExportFormats()); },
          py::doc("The extensions of the model formats export_model writes."));
    Method(TOrvModel::StaticClass(), "load", [](const Handle& h) {
        auto* model = h.As<TOrvModel>();
        model->Load();
        py::list warnings;
        for (const std::string& w : model->Warnings()) warnings.append(w);
        return warnings;
    }, py::doc("Reads FileName into Node (the model's components belong to Node); answers the warnings."));
}

} // namespace orvpy
