// The C++ side of bench/python_bench.py: the same work done without Python,
// in the same process, for the benchmark's ratios.
#include <chrono>
#include <cmath>

#include "OrvCam.h"
#include "OrvOffscreen.h"
#include "OrvPrimClasses.h"
#include "OrvPrimitiveObj.h"
#include "orvpy.h"
#include "platform/gfx/Bitmap.h"

namespace orvpy {

namespace {
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

void InitBench(py::module_& m) {
    py::module_ b = m.def_submodule("_bench", "C++ baselines for bench/python_bench.py.");
    b.def("render_frames", [](py::handle root, py::handle camera, int width, int height, int frames) {
        auto* r = static_cast<TOrvRender*>(ArgComponent(root, "root", &TOrvRender::StaticClass()));
        auto* c = static_cast<TOrvCamera*>(ArgComponent(camera, "camera", &TOrvCamera::StaticClass()));
        TOrvRenderOptions o;
        o.Width = width;
        o.Height = height;
        fw::gfx::Bitmap image;
        const double t0 = Now();
        for (int i = 0; i < frames; ++i) OrvRenderToBitmap(r, c, {}, o, image);
        return Now() - t0;
    }, "Seconds for frames calls of OrvRenderToBitmap of root through camera (no lights, no samples).");
    b.def("fill_points", [](py::handle obj, int n) {
        // The values the benchmark's numpy arrays hold: vertex (i, i/2, i/4) * 1e-6,
        // normal (0, 0, 1), one GL_POINTS array over all of them.
        auto* o = HandleOf(obj, "obj").As<TOrvPrimitiveObj>();
        const double t0 = Now();
        TOrvPrimitivePoints& pts = *o->Points();
        pts.SetCount(0);
        pts.SetCount(n);
        for (int i = 0; i < n; ++i) {
            const double x = i * 1e-6;
            pts.SetVectorUnlinked(i, 0, {x, x / 2, x / 4});
            pts.SetVectorUnlinked(i, 1, {0, 0, 1});
        }
        o->ClearPrimitives();
        TOrvPrimitiveArray* a = o->GetPrimitive(o->AddPrimitiveArray(0));
        a->SetCount(n);
        for (int i = 0; i < n; ++i) a->SetIndices(i, i);
        o->SetInitialized(true);
        o->Changed();
        return Now() - t0;
    }, "Seconds to fill obj with n points and one GL_POINTS array through the point list's own calls.");
}

} // namespace orvpy
