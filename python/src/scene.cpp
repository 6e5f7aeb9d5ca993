// Methods beyond the published properties: node lists, primitive-object
// geometry as numpy arrays, texture images, bounds, view-all and
// transformations.
#include <cstring>
#include <optional>

#include "OrvBounds.h"
#include "OrvCam.h"
#include "OrvClass.h"
#include "OrvComp.h"
#include "OrvGeom.h"
#include "OrvObj.h"
#include "OrvPrimClasses.h"
#include "OrvPrimitiveObj.h"
#include "OrvShape.h"
#include "OrvTex.h"
#include "orvpy.h"
#include "platform/gfx/Bitmap.h"

namespace orvpy {

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// --- Node ---------------------------------------------------------------------

int32_t NodeIndex(TOrvNode* n, int64_t i, const char* arg, bool end = false) {
    const int64_t count = n->Count();
    if (i < 0) i += count;
    if (i < 0 || i > count || (!end && i == count))
        throw py::index_error(std::string(arg) + ": index " + std::to_string(i) + " is outside the node's " +
                              std::to_string(count) + " children");
    return static_cast<int32_t>(i);
}

TOrvRender* ArgRender(py::handle v, const char* arg) {
    fw::Component* c = ArgComponent(v, arg, &TOrvRender::StaticClass());
    if (!c) throw py::type_error(std::string(arg) + ": expected a render component (a node, shape, light...), got None");
    return static_cast<TOrvRender*>(c);
}

// A Python-created child lives as long as it is in the list of a node
// Python sees.
void KeepChild(TOrvNode* n, TOrvRender* item) { Keep(n, "item", item, false); }

void InitNode(py::module_&) {
    const fw::ClassInfo& N = TOrvNode::StaticClass();
    Method(N, "add", [](const Handle& h, py::handle item) {
        auto* n = h.As<TOrvNode>();
        TOrvRender* r = ArgRender(item, "item");
        const int32_t i = n->Add(r);
        KeepChild(n, r);
        return i;
    }, py::arg("item"), py::doc("Appends item linked (its Node becomes this node; it leaves the node it was in). "
                                "Answers its index. Raises orvane.Error for a link that would make a cycle."));
    Method(N, "insert", [](const Handle& h, int64_t index, py::handle item) {
        auto* n = h.As<TOrvNode>();
        TOrvRender* r = ArgRender(item, "item");
        n->Insert(NodeIndex(n, index, "index", true), r);
        KeepChild(n, r);
    }, py::arg("index"), py::arg("item"), py::doc("Links item at index (0..len); it leaves the node it was in."));
    Method(N, "add_indirect", [](const Handle& h, py::handle item) {
        auto* n = h.As<TOrvNode>();
        TOrvRender* r = ArgRender(item, "item");
        const int32_t i = n->AddIndirect(r);
        KeepChild(n, r);
        return i;
    }, py::arg("item"), py::doc("Appends item without linking it: rendered here too, its Node unchanged. Answers "
                                "its index."));
    Method(N, "remove", [](const Handle& h, py::handle item) {
        auto* n = h.As<TOrvNode>();
        TOrvRender* r = ArgRender(item, "item");
        const int32_t i = n->Remove(r);
        if (i >= 0) Unkeep(n, "item", r);
        return i;
    }, py::arg("item"), py::doc("Takes out the first occurrence of item; answers its former index or -1."));
    Method(N, "delete", [](const Handle& h, int64_t index) {
        auto* n = h.As<TOrvNode>();
        TOrvRender* r = n->Items(NodeIndex(n, index, "index"));
        n->Delete(NodeIndex(n, index, "index"));
        if (r) Unkeep(n, "item", r);
    }, py::arg("index"), py::doc("Takes out the child at index."));
    Method(N, "clear", [](const Handle& h) {
        auto* n = h.As<TOrvNode>();
        n->Clear();
        LifeOf(n)->keeps.erase("item");
    }, py::doc("Takes out every child (children the node owns stay owned)."));
    Method(N, "move", [](const Handle& h, int64_t from, int64_t to) {
        auto* n = h.As<TOrvNode>();
        n->Move(NodeIndex(n, from, "cur_index"), static_cast<int32_t>(to));
    }, py::arg("cur_index"), py::arg("new_index"), py::doc("Moves a child to new_index (clamped)."));
    Method(N, "exchange", [](const Handle& h, int64_t a, int64_t b) {
        auto* n = h.As<TOrvNode>();
        n->Exchange(NodeIndex(n, a, "index1"), NodeIndex(n, b, "index2"));
    }, py::arg("index1"), py::arg("index2"));
    Method(N, "index_of", [](const Handle& h, py::handle item) {
        return h.As<TOrvNode>()->IndexOf(ArgRender(item, "item"));
    }, py::arg("item"));
    Method(N, "indirect", [](const Handle& h, int64_t index) {
        auto* n = h.As<TOrvNode>();
        return n->Indirect(NodeIndex(n, index, "index"));
    }, py::arg("index"), py::doc("True when the child at index was added indirectly."));
    Method(N, "__len__", [](const Handle& h) { return h.As<TOrvNode>()->Count(); });
    Method(N, "__getitem__", [](const Handle& h, int64_t index) {
        auto* n = h.As<TOrvNode>();
        return Wrap(n->Items(NodeIndex(n, index, "index")));
    });
    Method(N, "__iter__", [](const Handle& h) {
        auto* n = h.As<TOrvNode>();
        py::list items;
        for (int32_t i = 0; i < n->Count(); ++i) items.append(Wrap(n->Items(i)));
        return py::iter(items);
    });
    Method(N, "count_all_items", [](const Handle& h) { return h.As<TOrvNode>()->CountAllItems(); },
           py::doc("Leaves below this node (a child node counts its own leaves)."));
    Method(N, "find", [](const Handle& h, const std::string& name) -> py::object {
        // Depth first through the children, then the components the node owns.
        std::vector<TOrvNode*> todo{h.As<TOrvNode>()};
        std::vector<TOrvNode*> seen;
        while (!todo.empty()) {
            TOrvNode* n = todo.back();
            todo.pop_back();
            if (std::find(seen.begin(), seen.end(), n) != seen.end()) continue;
            seen.push_back(n);
            for (int32_t i = 0; i < n->Count(); ++i) {
                TOrvRender* r = n->Items(i);
                if (!r) continue;
                if (r->Name() == name) return Wrap(r);
                if (auto* child = dynamic_cast<TOrvNode*>(r)) todo.insert(todo.begin(), child);
            }
        }
        return py::none();
    }, py::arg("name"), py::doc("The first component named name below this node, or None."));
}

// --- Render, bounds, view-all ---------------------------------------------------

py::object BoxTuple(const TOrvBoundingBox& b) {
    if (!b.Valid) return py::none();
    return py::make_tuple(py::make_tuple(b.Min.X, b.Min.Y, b.Min.Z), py::make_tuple(b.Max.X, b.Max.Y, b.Max.Z));
}

void InitRenderComponent() {
    const fw::ClassInfo& R = TOrvRender::StaticClass();
    Method(R, "bounds", [](const Handle& h) { return BoxTuple(h.As<TOrvRender>()->GetBounds()); },
           py::doc("The axis-aligned box ((min x, y, z), (max x, y, z)) of what the component draws, in the "
                   "coordinates it is rendered in (its own transformation applied); None when it draws nothing "
                   "the CPU knows of (lights, materials, a disabled component)."));
    Method(R, "local_bounds", [](const Handle& h) { return BoxTuple(h.As<TOrvRender>()->GetLocalBounds()); },
           py::doc("The box in the component's own coordinates, before its transformation; None when empty."));
    Method(R, "invalidate_bounds", [](const Handle& h) { h.As<TOrvRender>()->InvalidateBounds(); },
           py::doc("Drops every cached box: call it after editing built geometry by hand."));

    const fw::ClassInfo& C = TOrvCamera::StaticClass();
    Method(C, "view_all", [](const Handle& h, py::handle root, double margin, double aspect) {
        auto* cam = h.As<TOrvCamera>();
        if (margin < 0 || margin >= 0.5) throw py::value_error("margin: expected a fraction from 0 up to 0.5");
        cam->ViewAll(static_cast<TOrvRender*>(ArgComponent(root, "root", &TOrvRender::StaticClass())), margin, aspect);
    }, py::arg("root"), py::arg("margin") = 0.05, py::arg("aspect") = 0.0,
       py::doc("Places the camera so that root's bounds fill the view, leaving margin (a fraction of the view on each "
               "side) free; the viewing direction stays, only the translation (and an orthographic camera's extent) "
               "and the clipping planes change. aspect: width / height of the image (0: the last one rendered). An "
               "empty scene changes nothing."));
    Method(C, "look_at", [](const Handle& h, std::array<double, 3> eye, std::array<double, 3> target,
                            std::array<double, 3> up) {
        h.As<TOrvCamera>()->LookAt({eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]},
                                   {up[0], up[1], up[2]});
    }, py::arg("eye"), py::arg("target"), py::arg("up") = std::array<double, 3>{0, 1, 0},
       py::doc("Puts the eye at eye looking at target, up pointing up in the image as far as the viewing "
               "direction allows (an up along the viewing direction asks for no roll)."));
}

// --- Primitive objects ------------------------------------------------------------

TOrvPrimitiveObj* BuiltObj(const Handle& h) {
    auto* o = h.As<TOrvPrimitiveObj>();
    if (!o->Initialized()) o->Init();
    return o;
}

// One of the per-point arrays as an (N, width) array, copied.
py::array ReadPoints(const TOrvPrimitivePoints& pts, int sel) {
    const py::ssize_t n = pts.Count();
    if (sel == 3) {
        py::array_t<float> a({n, py::ssize_t(4)});
        const float* src = pts.Colors();
        if (src && n) std::memcpy(a.mutable_data(), src, size_t(n) * 4 * sizeof(float));
        else std::memset(a.mutable_data(), 0, size_t(n) * 4 * sizeof(float));
        return a;
    }
    py::array_t<double> a({n, py::ssize_t(3)});
    const TOrvMathVector* src = sel == 0 ? pts.Vertices() : sel == 1 ? pts.Normals() : pts.TexCoords();
    if (src && n) std::memcpy(a.mutable_data(), src, size_t(n) * sizeof(TOrvMathVector));
    else std::memset(a.mutable_data(), 0, size_t(n) * sizeof(TOrvMathVector));
    return a;
}

// A numeric array of shape (N, Width) (Width 2 is taken for texture
// coordinates, the third component 0); dtype and shape are checked, the
// argument named.
py::array CheckArray(py::handle v, const char* arg, int width, py::ssize_t n, bool allow2) {
    if (!py::isinstance<py::array>(v) && !py::isinstance<py::sequence>(v))
        throw py::type_error(std::string(arg) + ": expected an array of shape (N, " + std::to_string(width) + ")");
    py::array a = py::array::ensure(v);
    if (!a) throw py::type_error(std::string(arg) + ": expected a numeric array");
    const char kind = a.dtype().kind();
    if (kind != 'f' && kind != 'i' && kind != 'u')
        throw py::type_error(std::string(arg) + ": expected a numeric array, got dtype " +
                             std::string(py::str(a.dtype())));
    if (a.ndim() != 2 || (a.shape(1) != width && !(allow2 && a.shape(1) == 2)))
        throw py::value_error(std::string(arg) + ": expected shape (N, " + std::to_string(width) + ")" +
                              (allow2 ? " or (N, 2)" : "") + ", got " + std::string(py::str(py::getattr(a, "shape"))));
    if (n >= 0 && a.shape(0) != n)
        throw py::value_error(std::string(arg) + ": expected " + std::to_string(n) + " rows (one per vertex), got " +
                              std::to_string(a.shape(0)));
    return a;
}

void CopyVectors(TOrvPrimitivePoints& pts, int sel, py::array a) {
    const TOrvMathVector* dst = sel == 0 ? pts.Vertices() : sel == 1 ? pts.Normals() : pts.TexCoords();
    if (!dst || a.shape(0) == 0) return;
    // The list's own storage, which it hands to OpenGL as it is: written in one
    // pass with the point grid already dropped (SetCount), so no linked write
    // is pending and nothing else caches the values.
    auto* out = reinterpret_cast<double*>(const_cast<TOrvMathVector*>(dst));
    const py::ssize_t n = a.shape(0);
    if (a.shape(1) == 3) {
        Doubles d = Doubles::ensure(a);
        std::memcpy(out, d.data(), size_t(n) * 3 * sizeof(double));
    } else {
        Doubles d = Doubles::ensure(a);
        const double* in = d.data();
        for (py::ssize_t i = 0; i < n; ++i) {
            out[3 * i] = in[2 * i];
            out[3 * i + 1] = in[2 * i + 1];
            out[3 * i + 2] = 0;
        }
    }
}

void SetPoints(const Handle& h, py::handle vertices, py::handle normals, py::handle texcoords, py::handle colors) {
    auto* o = h.As<TOrvPrimitiveObj>();
    py::array v = CheckArray(vertices, "vertices", 3, -1, false);
    const py::ssize_t n = v.shape(0);
    if (n > INT32_MAX / 2) throw py::value_error("vertices: too many points for a point list");
    std::optional<py::array> nr, tx, co;
    if (!normals.is_none()) nr = CheckArray(normals, "normals", 3, n, false);
    if (!texcoords.is_none()) tx = CheckArray(texcoords, "texcoords", 3, n, true);
    if (!colors.is_none()) co = CheckArray(colors, "colors", 4, n, false);
    TOrvPrimitivePoints& pts = *o->Points();
    TOrvArrays define{daVertex, daNormal, daTexture, daFlag};
    if (co) define.Include(daColor);
    pts.SetCount(0);
    pts.SetDefineArrays(define);
    TOrvArrays render = pts.RenderArrays();
    render.Include(daVertex);
    render.Include(daNormal);
    if (co) render.Include(daColor);
    else render.Exclude(daColor);
    pts.SetRenderArrays(render);
    pts.SetCount(static_cast<int32_t>(n));
    CopyVectors(pts, 0, v);
    if (nr) CopyVectors(pts, 1, *nr);
    if (tx) CopyVectors(pts, 2, *tx);
    if (co && n) {
        auto f = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(*co);
        std::memcpy(const_cast<float*>(pts.Colors()), f.data(), size_t(n) * 4 * sizeof(float));
    }
    o->SetInitialized(true);
    o->InvalidateBounds();
    o->Changed();
}

// Primitive modes by name, as OpenGL numbers them.
const char* const kModes[] = {"points", "lines", "line_loop", "line_strip", "triangles",
                              "triangle_strip", "triangle_fan", "quads", "quad_strip", "polygon"};

int32_t ModeArg(py::handle v) {
    if (py::isinstance<py::str>(v)) {
        const std::string s = v.cast<std::string>();
        for (int i = 0; i < 10; ++i)
            if (s == kModes[i]) return i;
        throw py::value_error("mode: expected one of points, lines, line_loop, line_strip, triangles, triangle_strip, "
                              "triangle_fan, quads, quad_strip, polygon (or 0..9), got '" + s + "'");
    }
    if (!PyLong_Check(v.ptr())) throw py::type_error("mode: expected a mode name or number");
    const int64_t m = v.cast<int64_t>();
    if (m < 0 || m > 9) throw py::value_error("mode: expected 0..9 (GL_POINTS..GL_POLYGON), got " + std::to_string(m));
    return static_cast<int32_t>(m);
}

int32_t AddPrimitive(const Handle& h, py::handle mode, py::handle indices) {
    auto* o = h.As<TOrvPrimitiveObj>();
    const int32_t m = ModeArg(mode);
    if (!py::isinstance<py::array>(indices) && !py::isinstance<py::sequence>(indices))
        throw py::type_error("indices: expected an array of integers");
    py::array a = py::array::ensure(indices);
    if (!a) throw py::type_error("indices: expected an array of integers");
    if (a.size() == 0) a = py::array_t<int32_t>(0);
    const char kind = a.dtype().kind();
    if (kind != 'i' && kind != 'u')
        throw py::type_error("indices: expected integers, got dtype " + std::string(py::str(a.dtype())));
    if (a.ndim() != 1) throw py::value_error("indices: expected a one-dimensional array, got " +
                                             std::to_string(a.ndim()) + " dimensions");
    auto idx = py::array_t<int64_t, py::array::c_style | py::array::forcecast>::ensure(a);
    const int64_t count = o->Points()->Count();
    const int64_t* in = idx.data();
    const py::ssize_t n = idx.size();
    if (n > INT32_MAX) throw py::value_error("indices: too many indices for one primitive array");
    for (py::ssize_t i = 0; i < n; ++i)
        if (in[i] < 0 || in[i] >= count)
            throw py::value_error("indices: index " + std::to_string(in[i]) + " at position " + std::to_string(i) +
                                  " is outside the " + std::to_string(count) + " points (set the points first)");
    const int32_t k = o->AddPrimitiveArray(m);
    TOrvPrimitiveArray* arr = o->GetPrimitive(k);
    arr->SetCount(static_cast<int32_t>(n));
    if (n) {
        auto* out = const_cast<int32_t*>(arr->Indices());
        for (py::ssize_t i = 0; i < n; ++i) out[i] = static_cast<int32_t>(in[i]);
    }
    o->SetInitialized(true);
    o->Changed();
    return k;
}

void InitPrimitiveObj() {
    const fw::ClassInfo& P = TOrvPrimitiveObj::StaticClass();
    Method(P, "set_points", &SetPoints, py::arg("vertices"), py::arg("normals") = py::none(),
           py::arg("texcoords") = py::none(), py::arg("colors") = py::none(),
           py::doc("Replaces the point list: vertices (N, 3), normals (N, 3), texture coordinates (N, 3) or (N, 2), "
                   "colours (N, 4) as red, green, blue, alpha from 0 to 1; any numeric dtype, copied in bulk. The "
                   "geometry counts as built from then on (a shape rebuilds it after a change of its own "
                   "parameters). Without normals, call calc_normals after adding the primitives."));
    Method(P, "add_primitive", &AddPrimitive, py::arg("mode"), py::arg("indices"),
           py::doc("Appends a primitive array of mode (a name such as 'triangles' or GL_POINTS..GL_POLYGON as 0..9) "
                   "with indices (one-dimensional, integers into the points); answers its index."));
    Method(P, "primitive", [](const Handle& h, int64_t i) {
        TOrvPrimitiveObj* o = BuiltObj(h);
        TOrvPrimitiveArray* a = i >= 0 && i < o->GetPrimitiveCount() ? o->GetPrimitive(int32_t(i)) : nullptr;
        if (!a) throw py::index_error("index: no primitive array " + std::to_string(i) + " (there are " +
                                      std::to_string(o->GetPrimitiveCount()) + ")");
        py::array_t<int32_t> idx(a->Count());
        if (a->Count()) std::memcpy(idx.mutable_data(), a->Indices(), size_t(a->Count()) * sizeof(int32_t));
        return py::make_tuple(py::str(a->Type() >= 0 && a->Type() < 10 ? kModes[a->Type()] : "?"), idx);
    }, py::arg("index"), py::doc("(mode name, indices) of primitive array index, built first when stale."));
    Method(P, "primitive_count", [](const Handle& h) { return BuiltObj(h)->GetPrimitiveCount(); });
    Method(P, "clear_primitives", [](const Handle& h) {
        auto* o = h.As<TOrvPrimitiveObj>();
        o->ClearPrimitives();
        o->SetInitialized(true);
        o->Changed();
    });
    Method(P, "build", [](const Handle& h) { h.As<TOrvPrimitiveObj>()->Init(); },
           py::doc("Builds the geometry now (a shape from its parameters), discarding hand edits."));
    Method(P, "calc_normals", [](const Handle& h) {
        auto* o = h.As<TOrvPrimitiveObj>();
        o->CalcNormals();
        o->Changed();
    }, py::doc("Smooth per-vertex normals from the enabled primitive arrays."));
    auto prop = [&](const char* name, int sel, const char* doc) {
        py::object cls = ClassFor(P);
        py::object property = py::module_::import("builtins").attr("property");
        cls.attr(name) = property(py::cpp_function([sel](const Handle& h) { return ReadPoints(*BuiltObj(h)->Points(), sel); }),
                                  py::none(), py::none(), doc);
    };
    prop("vertices", 0, "The positions of the points in use, (N, 3) float64, a copy (built first when stale).");
    prop("normals", 1, "The normals, (N, 3) float64, a copy.");
    prop("texcoords", 2, "The texture coordinates, (N, 3) float64, a copy.");
    prop("colors", 3, "The colours, (N, 4) float32 (zeros without a colour array), a copy.");
    Method(P, "point_count", [](const Handle& h) { return BuiltObj(h)->Points()->Count(); });
}

// --- Textures ----------------------------------------------------------------------

void InitTexture() {
    const fw::ClassInfo& T = TOrvTexture::StaticClass();
    Method(T, "set_image", [](const Handle& h, py::handle image) {
        auto* t = h.As<TOrvTexture>();
        if (!py::isinstance<py::array>(image)) throw py::type_error("image: expected a numpy array (H, W, 3 or 4), uint8");
        py::array a = py::reinterpret_borrow<py::array>(image);
        if (a.dtype().kind() != 'u' || a.dtype().itemsize() != 1)
            throw py::type_error("image: expected dtype uint8, got " + std::string(py::str(a.dtype())));
        if (a.ndim() != 3 || (a.shape(2) != 3 && a.shape(2) != 4) || a.shape(0) < 1 || a.shape(1) < 1)
            throw py::value_error("image: expected shape (H, W, 3) or (H, W, 4), got " +
                                  std::string(py::str(py::getattr(a, "shape"))));
        auto px = py::array_t<uint8_t, py::array::c_style | py::array::forcecast>::ensure(a);
        const int hgt = int(a.shape(0)), wid = int(a.shape(1)), ch = int(a.shape(2));
        fw::gfx::Bitmap rgb(wid, hgt), alpha;
        if (ch == 4) alpha = fw::gfx::Bitmap(wid, hgt);
        const uint8_t* in = px.data();
        for (int y = 0; y < hgt; ++y) {
            uint8_t* row = rgb.ScanLine(y);
            uint8_t* arow = ch == 4 ? alpha.ScanLine(y) : nullptr;
            for (int x = 0; x < wid; ++x) {
                const uint8_t* p = in + (size_t(y) * wid + x) * ch;
                row[3 * x] = p[2];
                row[3 * x + 1] = p[1];
                row[3 * x + 2] = p[0];
                if (arow) arow[3 * x] = arow[3 * x + 1] = arow[3 * x + 2] = p[3];
            }
        }
        rgb.Changed();
        t->SetBitmap(&rgb);
        if (ch == 4) {
            alpha.Changed();
            t->SetAlphaBitmap(&alpha);
        }
    }, py::arg("image"), py::doc("The texture's image from a uint8 array (H, W, 3) or (H, W, 4), row 0 at the top; "
                                 "the fourth channel becomes the alpha. Sizes that are not powers of two are scaled "
                                 "at the first rendering."));
    Method(T, "image", [](const Handle& h) {
        auto* t = h.As<TOrvTexture>();
        const fw::gfx::Bitmap* b = t->Bitmap();
        const int wid = b->Width(), hgt = b->Height();
        py::array_t<uint8_t> a({py::ssize_t(hgt), py::ssize_t(wid), py::ssize_t(3)});
        uint8_t* out = a.mutable_data();
        const int bpp = b->BytesPerPixel();
        for (int y = 0; y < hgt; ++y) {
            const uint8_t* row = b->ScanLine(y);
            for (int x = 0; x < wid; ++x) {
                out[(size_t(y) * wid + x) * 3] = row[bpp * x + 2];
                out[(size_t(y) * wid + x) * 3 + 1] = row[bpp * x + 1];
                out[(size_t(y) * wid + x) * 3 + 2] = row[bpp * x];
            }
        }
        return a;
    }, py::doc("The texture's bitmap as a uint8 array (H, W, 3), row 0 at the top."));
}

} // namespace

void InitScene(py::module_& m) {
    InitNode(m);
    InitRenderComponent();
    InitPrimitiveObj();
    InitTexture();
}

} // namespace orvpy
