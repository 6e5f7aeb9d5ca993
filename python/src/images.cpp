// PNG files from and into numpy images: saved through the framework's bitmap
// (its safe file writing), read with stb_image.
#include <cstring>

#include "orvpy.h"
#include "platform/core/Exception.h"
#include "platform/gfx/Bitmap.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace orvpy {

void InitImages(py::module_& m) {
    m.def("save_png", [](const std::string& path, py::handle image) {
        if (!py::isinstance<py::array>(image)) throw py::type_error("image: expected a numpy array (H, W, 3 or 4), uint8");
        py::array a = py::reinterpret_borrow<py::array>(image);
        if (a.dtype().kind() != 'u' || a.dtype().itemsize() != 1)
            throw py::type_error("image: expected dtype uint8, got " + std::string(py::str(a.dtype())));
        if (a.ndim() != 3 || (a.shape(2) != 3 && a.shape(2) != 4) || a.shape(0) < 1 || a.shape(1) < 1 ||
            a.shape(0) > 65535 || a.shape(1) > 65535)
            throw py::value_error("image: expected shape (H, W, 3) or (H, W, 4), got " +
                                  std::string(py::str(py::getattr(a, "shape"))));
        auto px = py::array_t<uint8_t, py::array::c_style | py::array::forcecast>::ensure(a);
        const int h = int(a.shape(0)), w = int(a.shape(1)), ch = int(a.shape(2));
        fw::gfx::Bitmap b = fw::gfx::Bitmap::FromRgbRows(px.data(), w, h, ch);
        py::gil_scoped_release release;
        b.SaveToPNG(path);
    }, py::arg("path"), py::arg("image"),
       py::doc("Writes a uint8 image (H, W, 3) or (H, W, 4), row 0 at the top, as a PNG file (RGB or RGBA). Errors "
               "raise orvane.Error naming the file."));
    m.def("read_png", [](const std::string& path) {
        int w = 0, h = 0, ch = 0;
        uint8_t* data = nullptr;
        {
            py::gil_scoped_release release;
            data = stbi_load(path.c_str(), &w, &h, &ch, 0);
        }
        if (!data) throw fw::Exception("\"" + path + "\" is not a readable PNG file: " + stbi_failure_reason());
        const int out = ch == 4 || ch == 2 ? 4 : 3;
        py::array_t<uint8_t> a({py::ssize_t(h), py::ssize_t(w), py::ssize_t(out)});
        uint8_t* o = a.mutable_data();
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            const uint8_t* p = data + i * ch;
            if (ch >= 3) {
                o[0] = p[0], o[1] = p[1], o[2] = p[2];
                if (out == 4) o[3] = p[3];
            } else {
                o[0] = o[1] = o[2] = p[0];
                if (out == 4) o[3] = p[1];
            }
            o += out;
        }
        stbi_image_free(data);
        return a;
    }, py::arg("path"), py::doc("Reads a PNG file as a uint8 array (H, W, 3) or, with alpha, (H, W, 4)."));
}

} // namespace orvpy
