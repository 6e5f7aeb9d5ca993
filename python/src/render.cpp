// Off-screen rendering into numpy arrays, picking and the canvas.
//
// A stage does the rendering: a headless form holding a view of the image's
// size, a perspective camera of its own for scenes rendered without one, a
// light at the eye and the lighting attributes. Everything is drawn in the
// view's own context and read back with glReadPixels before the frame ends.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

#include "OrvAttr.h"
#include "OrvCam.h"
#include "OrvCanvasView.h"
#include "OrvLight.h"
#include "OrvObj.h"
#include "OrvOffscreen.h"
#include "OrvView.h"
#include "orvpy.h"
#include "platform/core/Exception.h"
#include "platform/ui/Application.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gl/Wgl.h"
#include "platform/ui/Forms.h"

namespace orvpy {

namespace {

// =============================================================================
// [SECTION] Canvas
// =============================================================================

uint32_t ColorArg(py::handle v, const char* arg) {
    if (PyLong_Check(v.ptr())) {
        const int64_t c = v.cast<int64_t>();
        if (c < 0 || c > 0xFFFFFF)
            throw py::value_error(std::string(arg) + ": a colour value goes from 0 to 0xFFFFFF (red in the low byte)");
        return uint32_t(c);
    }
    if (py::isinstance<py::sequence>(v) && !py::isinstance<py::str>(v) && py::len(v) == 3) {
        uint32_t c = 0;
        int shift = 0;
        for (py::handle part : v) {
            if (!PyFloat_Check(part.ptr()) && !PyLong_Check(part.ptr()))
                throw py::type_error(std::string(arg) + ": expected (r, g, b) numbers from 0 to 1");
            const double d = part.cast<double>();
            if (!(d >= 0 && d <= 1)) throw py::value_error(std::string(arg) + ": colour parts go from 0 to 1");
            c |= uint32_t(std::lround(d * 255)) << shift;
            shift += 8;
        }
        return c;
    }
    throw py::type_error(std::string(arg) + ": expected a colour value (int, red in the low byte) or (r, g, b)");
}

float AlphaArg(double a, const char* arg) {
    if (!(a >= 0 && a <= 1)) throw py::value_error(std::string(arg) + ": alpha goes from 0 to 1");
    return float(a);
}

int32_t Coord(double v, const char* arg) {
    if (!std::isfinite(v) || std::fabs(v) > 1e9) throw py::value_error(std::string(arg) + ": expected a finite pixel coordinate");
    return int32_t(std::lround(v));
}

// Canvas operations recorded in Python and replayed over the frame, in window
// pixels: (0, 0) the top left, y down.
struct Canvas {
    std::vector<std::function<void(TOrvCanvas&)>> ops;
};

void InitCanvas(py::module_& m) {
    py::class_<Canvas> c(m, "Canvas",
                         "2D drawing over a rendered frame: lines, rectangles, ellipses, polygons and text in window "
                         "pixels ((0, 0) the top left). Record the operations, then pass the canvas to render(); each "
                         "call draws as the library's TOrvCanvas does, after the scene.");
    c.def(py::init<>());
    c.def("pen", [](Canvas& k, py::object color, std::optional<double> width, std::optional<double> alpha) {
        std::optional<uint32_t> col;
        if (!color.is_none()) col = ColorArg(color, "color");
        std::optional<float> a;
        if (alpha) a = AlphaArg(*alpha, "alpha");
        if (width && !(*width > 0 && *width < 1000)) throw py::value_error("width: expected a pen width from 0 to 1000");
        k.ops.push_back([col, width, a](TOrvCanvas& cv) {
            if (col) cv.Pen()->SetColor(*col);
            if (width) cv.Pen()->SetWidth(float(*width));
            if (a) cv.Pen()->SetAlpha(*a);
        });
        return &k;
    }, py::arg("color") = py::none(), py::arg("width") = py::none(), py::arg("alpha") = py::none(),
       py::return_value_policy::reference, py::doc("The pen lines and outlines draw with."));
    c.def("brush", [](Canvas& k, py::object color, std::optional<double> alpha) {
        std::optional<uint32_t> col;
        if (!color.is_none()) col = ColorArg(color, "color");
        std::optional<float> a;
        if (alpha) a = AlphaArg(*alpha, "alpha");
        k.ops.push_back([col, a](TOrvCanvas& cv) {
            if (col) cv.Brush()->SetColor(*col);
            if (a) cv.Brush()->SetAlpha(*a);
        });
        return &k;
    }, py::arg("color") = py::none(), py::arg("alpha") = py::none(), py::return_value_policy::reference,
       py::doc("The brush fills and frames draw with."));
    c.def("font", [](Canvas& k, std::optional<std::string> name, std::optional<int> size, py::object color,
                     std::optional<bool> bold, std::optional<double> alpha) {
        std::optional<uint32_t> col;
        if (!color.is_none()) col = ColorArg(color, "color");
        if (size && (*size < 1 || *size > 1000)) throw py::value_error("size: expected a font size from 1 to 1000 pixels");
        std::optional<float> a;
        if (alpha) a = AlphaArg(*alpha, "alpha");
        k.ops.push_back([name, size, col, bold, a](TOrvCanvas& cv) {
            TOrvFont* f = cv.Font();
            if (name) f->SetName(*name);
            if (size) f->SetSize(*size);
            if (col) f->SetColor(*col);
            if (bold) {
                fw::TFontStyles s = f->Style();
                if (*bold) s.Include(fw::fsBold);
                else s.Exclude(fw::fsBold);
                f->SetStyle(s);
            }
            if (a) f->SetAlpha(*a);
        });
        return &k;
    }, py::arg("name") = py::none(), py::arg("size") = py::none(), py::arg("color") = py::none(),
       py::arg("bold") = py::none(), py::arg("alpha") = py::none(), py::return_value_policy::reference,
       py::doc("The font text draws with (size in pixels)."));
    c.def("transparency", [](Canvas& k, const std::string& mode) {
        int v = -1;
        for (int i = 0; i < 5; ++i)
            if (mode == TOrvTransparencyModeStr[i]) v = i;
        if (v < 0) throw py::value_error("mode: expected tmNone, tmAlpha, tmAddAlpha, tmAddColor or tmSubColor");
        k.ops.push_back([v](TOrvCanvas& cv) { cv.SetTransparency(TOrvTransparencyMode(v)); });
        return &k;
    }, py::arg("mode"), py::return_value_policy::reference, py::doc("How the canvas blends: tmAlpha mixes by alpha."));
    c.def("antialiasing", [](Canvas& k, bool on) {
        k.ops.push_back([on](TOrvCanvas& cv) { cv.SetAntialiasing(on); });
        return &k;
    }, py::arg("on"), py::return_value_policy::reference);
    c.def("move_to", [](Canvas& k, double x, double y) {
        const int32_t X = Coord(x, "x"), Y = Coord(y, "y");
        k.ops.push_back([X, Y](TOrvCanvas& cv) { cv.MoveTo(X, Y); });
        return &k;
    }, py::arg("x"), py::arg("y"), py::return_value_policy::reference);
    c.def("line_to", [](Canvas& k, double x, double y) {
        const int32_t X = Coord(x, "x"), Y = Coord(y, "y");
        k.ops.push_back([X, Y](TOrvCanvas& cv) { cv.LineTo(X, Y); });
        return &k;
    }, py::arg("x"), py::arg("y"), py::return_value_policy::reference, py::doc("A line with the pen from the pen position."));
    auto rect = [&](const char* name, void (*fn)(TOrvCanvas&, const fw::TRect&), const char* doc) {
        c.def(name, [fn](Canvas& k, double x1, double y1, double x2, double y2) {
            const fw::TRect r{Coord(x1, "x1"), Coord(y1, "y1"), Coord(x2, "x2"), Coord(y2, "y2")};
            k.ops.push_back([fn, r](TOrvCanvas& cv) { fn(cv, r); });
            return &k;
        }, py::arg("x1"), py::arg("y1"), py::arg("x2"), py::arg("y2"), py::return_value_policy::reference, py::doc(doc));
    };
    rect("rectangle", [](TOrvCanvas& cv, const fw::TRect& r) { cv.Rectangle(r); }, "Filled with the brush, outlined with the pen.");
    rect("fill_rect", [](TOrvCanvas& cv, const fw::TRect& r) { cv.FillRect(r); }, "Filled with the brush.");
    rect("frame_rect", [](TOrvCanvas& cv, const fw::TRect& r) { cv.FrameRect(r); }, "A one-pixel frame in the brush colour.");
    c.def("ellipse", [](Canvas& k, double x1, double y1, double x2, double y2, double start, double sweep, int segments) {
        const fw::TRect r{Coord(x1, "x1"), Coord(y1, "y1"), Coord(x2, "x2"), Coord(y2, "y2")};
        if (!std::isfinite(start) || !std::isfinite(sweep)) throw py::value_error("start, sweep: expected finite angles");
        k.ops.push_back([r, start, sweep, segments](TOrvCanvas& cv) { cv.Ellipse(r, start, sweep, segments); });
        return &k;
    }, py::arg("x1"), py::arg("y1"), py::arg("x2"), py::arg("y2"), py::arg("start") = 0.0, py::arg("sweep") = 360.0,
       py::arg("segments") = 0, py::return_value_policy::reference,
       py::doc("The ellipse in the rectangle, or a pie slice from start over sweep degrees (0 the bottom middle)."));
    c.def("polygon", [](Canvas& k, py::array_t<double, py::array::c_style | py::array::forcecast> points) {
        if (points.ndim() != 2 || points.shape(1) != 2)
            throw py::value_error("points: expected shape (N, 2), got " + std::string(py::str(py::getattr(points, "shape"))));
        std::vector<TPointDouble> pts;
        for (py::ssize_t i = 0; i < points.shape(0); ++i) pts.push_back({points.at(i, 0), points.at(i, 1)});
        k.ops.push_back([pts](TOrvCanvas& cv) { cv.Polygon(pts); });
        return &k;
    }, py::arg("points"), py::return_value_policy::reference, py::doc("Filled with the brush, outlined with the pen."));
    c.def("text", [](Canvas& k, double x, double y, const std::string& text) {
        const int32_t X = Coord(x, "x"), Y = Coord(y, "y");
        k.ops.push_back([X, Y, text](TOrvCanvas& cv) { cv.TextOut(X, Y, text); });
        return &k;
    }, py::arg("x"), py::arg("y"), py::arg("text"), py::return_value_policy::reference,
       py::doc("Text in the font; (x, y) is the start of its base line."));
    c.def("__len__", [](const Canvas& k) { return k.ops.size(); });
}

// =============================================================================
// [SECTION] Stage
// =============================================================================

// Picking needs a view: a headless form holding a view of the image's size,
// remade when the size changes.
class Stage {
public:
    static Stage& Get(int w, int h) {
        static Stage* stage = nullptr;
        if (stage && (stage->w_ != w || stage->h_ != h)) {
            delete stage;
            stage = nullptr;
        }
        if (!stage) stage = new Stage(w, h);
        return *stage;
    }

    Stage(int w, int h) : w_(w), h_(h) {
        setenv("ORVANE_HEADLESS", "1", 1);   // the package opens no windows; only before the backend is chosen
        fw::App().Initialize();
        form_ = new fw::Form(nullptr);
        form_->SetBounds(0, 0, w, h);
        view_ = new TOrvView(form_);
        view_->SetParent(form_);
        view_->SetBounds(0, 0, w, h);
        form_->Show();
        view_->HandleNeeded();
    }
    ~Stage() { form_->Free(); }

    TOrvView* View() const { return view_; }
    bool Active() const { return view_->Active(); }

private:
    int w_, h_;
    fw::Form* form_ = nullptr;
    TOrvView* view_ = nullptr;
};

bool HasLight(TOrvRender* r, int depth = 0) {
    if (!r || !r->Enabled() || depth > OrvMaxNodeDepth) return false;
    if (dynamic_cast<TOrvLight*>(r)) return true;
    if (auto* n = dynamic_cast<TOrvNode*>(r))
        for (int32_t i = 0; i < n->Count(); ++i)
            if (HasLight(n->Items(i), depth + 1)) return true;
    return false;
}

void CheckSize(int w, int h) {
    if (w < 1 || w > 16384) throw py::value_error("width: expected 1 to 16384 pixels, got " + std::to_string(w));
    if (h < 1 || h > 16384) throw py::value_error("height: expected 1 to 16384 pixels, got " + std::to_string(h));
}

struct RenderArgs {
    TOrvRender* root = nullptr;
    TOrvCamera* camera = nullptr;
    int width = 0, height = 0, samples = 0;
    bool transparent = false;
    int headlight = -1;   // -1: when the scene has no light
    uint32_t background = 0;
    const Canvas* canvas = nullptr;
    std::vector<TOrvRender*> lights;
};

// The canvas's view over an off-screen frame: window pixels of the image's
// size, drawn in the context current at the time.
class OverlayView : public TOrvCanvasView {
public:
    using TOrvCanvasView::TOrvCanvasView;
    TOrvMathVector WinFrom3D(const TOrvMathVector&) override { return {0, 0, 0}; }
    fw::gl::HDC GetHDC() const override { return fw::gl::wglGetCurrentDC(); }
    int32_t GetNextID(fw::Persistent*, int32_t) override { return 0; }
};

// What every off-screen frame draws besides the scene: the render state and
// the light at the eye, and the canvas, made once.
struct Rig {
    fw::Component* owner = new fw::Component(nullptr);
    TOrvNode* node = new TOrvNode(owner);
    TOrvAttributes* attributes = new TOrvAttributes(owner);
    TOrvLight* light = new TOrvLight(owner);
    TOrvPerspectiveCamera* camera = new TOrvPerspectiveCamera(owner);
    OverlayView* overlay = nullptr;
    fw::gfx::Bitmap image;   // reused: a frame of the same size allocates nothing
    Rig() {
        attributes->SetLighting(true);
        attributes->SetLightTwoSide(true);
        light->SetKind(lkDirection);
    }
    static Rig& Get() {
        static Rig* rig = new Rig();   // lives with the process, as the off-screen context does
        return *rig;
    }
    OverlayView* Overlay(int w, int h) {
        if (!overlay) {
            setenv("ORVANE_HEADLESS", "1", 1);   // the package opens no windows; only before the backend is chosen
            fw::App().Initialize();
            overlay = new OverlayView(owner);
        }
        overlay->SetBounds(0, 0, w, h);
        return overlay;
    }
    // The camera the frame is seen through: Given, or the rig's own fitted to
    // Root looking down -z.
    TOrvCamera* CameraFor(TOrvCamera* given, TOrvRender* root, double aspect) {
        if (given) return given;
        TOrvTransformation* t = camera->Transformation();
        t->Rotation()->SetAsMathVector({0, 0, 0});
        t->Translation()->SetAsMathVector({0, 0, -2});
        camera->SetViewNear(0.1f);
        camera->SetViewFar(10.0f);
        if (root) camera->ViewAll(root, 0.05, aspect);
        return camera;
    }
};

// Renders into an H x W x 4 uint8 array, row 0 at the top, through the
// library's off-screen call.
py::array_t<uint8_t> RenderArray(const RenderArgs& a) {
    CheckSize(a.width, a.height);
    int samples = a.samples == 1 ? 0 : a.samples;
    if (samples != 0 && samples != 2 && samples != 4 && samples != 8)
        throw py::value_error("samples: expected 0, 1, 2, 4 or 8 samples a pixel, got " + std::to_string(a.samples));
    Rig& rig = Rig::Get();
    TOrvCamera* cam = rig.CameraFor(a.camera, a.root, double(a.width) / a.height);
    const bool headlight = a.headlight < 0 ? a.lights.empty() && !HasLight(a.root) : a.headlight != 0;
    OverlayView* overlay = a.canvas && !a.canvas->ops.empty() ? rig.Overlay(a.width, a.height) : nullptr;
    TOrvRender* root = a.root;
    std::exception_ptr failure;
    // The rig's node draws the eye light in eye coordinates, the scene, then
    // the canvas over it.
    rig.node->OnRender = [&](TOrvCustomView* v) {
        if (headlight) {
            rig.attributes->Render(v);
            glPushMatrix();
            glLoadIdentity();
            rig.light->Render(v);
            glPopMatrix();
        }
        if (root) root->Render(v);
        if (overlay) {
            try {
                for (const auto& op : a.canvas->ops) op(*overlay->Canvas());
            } catch (...) {
                failure = std::current_exception();
            }
        }
    };
    TOrvRenderOptions o;
    o.Width = a.width;
    o.Height = a.height;
    o.Samples = samples;
    o.Transparent = a.transparent;
    o.BackgroundColor = a.background;
    fw::gfx::Bitmap& image = rig.image;
    try {
        OrvRenderToBitmap(rig.node, cam, a.lights, o, image);
    } catch (...) {
        rig.node->OnRender = nullptr;
        throw;
    }
    rig.node->OnRender = nullptr;
    if (failure) std::rethrow_exception(failure);
    py::array_t<uint8_t> img({py::ssize_t(a.height), py::ssize_t(a.width), py::ssize_t(4)});
    uint8_t* out = img.mutable_data();
    const int bpp = image.BytesPerPixel();
    for (int y = 0; y < a.height; ++y) {
        const uint8_t* row = image.ScanLine(y);
        for (int x = 0; x < a.width; ++x, row += bpp, out += 4) {
            out[0] = row[2];
            out[1] = row[1];
            out[2] = row[0];
            out[3] = bpp == 4 ? row[3] : 255;
        }
    }
    return img;
}

} // namespace

void InitRender(py::module_& m) {
    InitCanvas(m);
    m.def("_render", [](py::handle root, int width, int height, py::handle camera, int samples, bool transparent,
                        py::handle headlight, py::handle background, py::handle canvas, py::handle lights) {
        RenderArgs a;
        a.root = static_cast<TOrvRender*>(ArgComponent(root, "root", &TOrvRender::StaticClass()));
        a.camera = static_cast<TOrvCamera*>(ArgComponent(camera, "camera", &TOrvCamera::StaticClass()));
        a.width = width;
        a.height = height;
        a.samples = samples;
        a.transparent = transparent;
        a.headlight = headlight.is_none() ? -1 : (PyObject_IsTrue(headlight.ptr()) ? 1 : 0);
        a.background = ColorArg(background, "background");
        if (!canvas.is_none()) {
            if (!py::isinstance<Canvas>(canvas)) throw py::type_error("canvas: expected an orvane.Canvas");
            a.canvas = &canvas.cast<Canvas&>();
        }
        if (!lights.is_none()) {
            if (!py::isinstance<py::iterable>(lights)) throw py::type_error("lights: expected a list of Light components");
            for (py::handle l : lights)
                a.lights.push_back(static_cast<TOrvRender*>(ArgComponent(l, "lights", &TOrvRender::StaticClass())));
        }
        return RenderArray(a);
    });
    m.def("_pick", [](py::handle root, double x, double y, int width, int height, py::handle camera) -> py::object {
        CheckSize(width, height);
        auto* r = static_cast<TOrvRender*>(ArgComponent(root, "root", &TOrvRender::StaticClass()));
        auto* c = static_cast<TOrvCamera*>(ArgComponent(camera, "camera", &TOrvCamera::StaticClass()));
        if (!std::isfinite(x) || !std::isfinite(y)) throw py::value_error("x, y: expected finite pixel coordinates");
        Stage& stage = Stage::Get(width, height);
        if (!stage.Active()) throw fw::Exception("no OpenGL context is available (EGL)");
        TOrvCamera* cam = Rig::Get().CameraFor(c, r, double(width) / height);
        TOrvView* v = stage.View();
        v->SetCamera(cam);
        // One frame for the camera's matrices and the scene's built geometry,
        // as the image the point was taken from had them.
        v->OnRender = [r](TOrvView* view) {
            if (r) r->Render(view);
        };
        v->RenderScene();
        TOrvRayHit hit;
        bool found = false;
        try {
            found = v->RayPick(int32_t(std::lround(x)), int32_t(std::lround(y)), r, hit);
        } catch (...) {
            v->OnRender = nullptr;
            v->SetCamera(nullptr);
            throw;
        }
        v->OnRender = nullptr;
        v->SetCamera(nullptr);
        if (!found || !hit.Obj) return py::none();
        auto* comp = dynamic_cast<fw::Component*>(hit.Obj);
        return py::make_tuple(Wrap(comp), py::make_tuple(hit.Point.X, hit.Point.Y, hit.Point.Z), hit.Num);
    });
}

} // namespace orvpy
