// Big models: a generated mesh of 1,000,000 triangles (and 100,000 for the
// growth) written as binary PLY, binary STL, GLB and OBJ into a temporary
// folder by the benchmark itself.
//
// In the same process, alternating with the baseline in each round (the order
// reversed every other round):
//   import   OrvImportModel of the file, against the model library's own
//            Assimp::Importer::ReadFile of the same file with the same
//            post-processing steps (OrvModelImportSteps(): smooth normals where
//            the file has none, validate): ratio <= 1.3
//   frame    one frame of the imported model (lit, in a 256 x 256 headless
//            view), against raw OpenGL drawing the same triangle list (float
//            client arrays of the same points and normals, one
//            glDrawElements): ratio <= 1.05
//   memory   what the imported model holds once the import returned, and the
//            peak during the import (the model library's scene included), in
//            a child process per file, against the file's triangle data as
//            float arrays (positions, 12 bytes a point, and three 32-bit
//            indices a triangle; STL: three corners and a normal, 48 bytes a
//            triangle): held <= 2
//   growth   100,000 -> 1,000,000 triangles for import and frame (linear is 10)
// Every figure is the median of the rounds with the spread (min..max).
#include <sys/wait.h> // waitpid
#include <unistd.h>   // fork, pipe

#include <GL/gl.h>

#include <assimp/Importer.hpp> // the baseline
#include <assimp/scene.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "OrvAttr.h"
#include "OrvLight.h"
#include "OrvModel.h"
#include "OrvObj.h"
#include "OrvPrimitiveObj.h"
#include "support/SceneFixture.h"

namespace {

using orvbench::Sample;
using orvbench::Time;
using Folder = orvbench::TempFolder;

// =============================================================================
// The mesh and its files
// =============================================================================

// A wavy sheet of W x H quads, two triangles each, seen from +z.
struct Mesh {
    std::vector<float> points; // x, y, z
    std::vector<uint32_t> triangles;
    size_t PointCount() const { return points.size() / 3; }
    size_t TriangleCount() const { return triangles.size() / 3; }
};

Mesh MakeMesh(size_t triangles) {
    const size_t w = size_t(std::sqrt(double(triangles) / 2.0));
    const size_t h = (triangles / 2 + w - 1) / w;
    Mesh m;
    m.points.reserve((w + 1) * (h + 1) * 3);
    for (size_t j = 0; j <= h; ++j)
        for (size_t i = 0; i <= w; ++i) {
            const float x = float(i) / float(w) * 2 - 1, y = float(j) / float(h) * 2 - 1;
            m.points.insert(m.points.end(), {x, y, 0.05f * std::sin(9 * x) * std::cos(7 * y)});
        }
    for (size_t j = 0; j < h && m.TriangleCount() < triangles; ++j)
        for (size_t i = 0; i < w && m.TriangleCount() < triangles; ++i) {
            const uint32_t a = uint32_t(j * (w + 1) + i), b = a + 1, c = a + uint32_t(w + 1), d = c + 1;
            m.triangles.insert(m.triangles.end(), {a, b, d, a, d, c});
        }
    return m;
}

void WritePly(const Mesh& m, const std::string& file) {
    std::ofstream out(file, std::ios::binary);
    out << "ply\nformat binary_little_endian 1.0\nelement vertex " << m.PointCount()
        << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << m.TriangleCount()
        << "\nproperty list uchar int vertex_indices\nend_header\n";
    out.write(reinterpret_cast<const char*>(m.points.data()), std::streamsize(m.points.size() * 4));
    std::string faces;
    faces.reserve(m.TriangleCount() * 13);
    for (size_t t = 0; t < m.TriangleCount(); ++t) {
        faces += char(3);
        faces.append(reinterpret_cast<const char*>(&m.triangles[3 * t]), 12);
    }
    out << faces;
}

void WriteStl(const Mesh& m, const std::string& file) {
    std::string bytes(80, '\0');
    const uint32_t n = uint32_t(m.TriangleCount());
    bytes.append(reinterpret_cast<const char*>(&n), 4);
    bytes.reserve(84 + size_t(n) * 50);
    for (size_t t = 0; t < n; ++t) {
        const float* p[3];
        for (int k = 0; k < 3; ++k) p[k] = &m.points[3 * size_t(m.triangles[3 * t + k])];
        const float u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const float v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        float nrm[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const float len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
        for (float& c : nrm) c = len > 0 ? c / len : 0;
        bytes.append(reinterpret_cast<const char*>(nrm), 12);
        for (int k = 0; k < 3; ++k) bytes.append(reinterpret_cast<const char*>(p[k]), 12);
        bytes.append(2, '\0');
    }
    std::ofstream(file, std::ios::binary) << bytes;
}

void WriteGlb(const Mesh& m, const std::string& file) {
    const size_t posBytes = m.points.size() * 4, ixBytes = m.triangles.size() * 4;
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (size_t i = 0; i < m.points.size(); ++i) {
        lo[i % 3] = std::min(lo[i % 3], m.points[i]);
        hi[i % 3] = std::max(hi[i % 3], m.points[i]);
    }
    char json[2048];
    std::snprintf(json, sizeof json,
                  "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
                  "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}],"
                  "\"buffers\":[{\"byteLength\":%zu}],\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":%zu},"
                  "{\"buffer\":0,\"byteOffset\":%zu,\"byteLength\":%zu}],\"accessors\":[{\"bufferView\":0,"
                  "\"componentType\":5126,\"count\":%zu,\"type\":\"VEC3\",\"min\":[%g,%g,%g],\"max\":[%g,%g,%g]},"
                  "{\"bufferView\":1,\"componentType\":5125,\"count\":%zu,\"type\":\"SCALAR\"}]}",
                  posBytes + ixBytes, posBytes, posBytes, ixBytes, m.PointCount(), lo[0], lo[1], lo[2], hi[0], hi[1],
                  hi[2], m.triangles.size());
    std::string js = json;
    while (js.size() % 4) js += ' ';
    const uint32_t jsLen = uint32_t(js.size()), binLen = uint32_t(posBytes + ixBytes);
    const uint32_t total = 12 + 8 + jsLen + 8 + binLen;
    std::ofstream out(file, std::ios::binary);
    const uint32_t header[3] = {0x46546C67, 2, total}, jsonChunk[2] = {jsLen, 0x4E4F534A}, binChunk[2] = {binLen, 0x004E4942};
    out.write(reinterpret_cast<const char*>(header), 12);
    out.write(reinterpret_cast<const char*>(jsonChunk), 8);
    out << js;
    out.write(reinterpret_cast<const char*>(binChunk), 8);
    out.write(reinterpret_cast<const char*>(m.points.data()), std::streamsize(posBytes));
    out.write(reinterpret_cast<const char*>(m.triangles.data()), std::streamsize(ixBytes));
}

void WriteObj(const Mesh& m, const std::string& file) {
    std::string text;
    text.reserve(m.PointCount() * 40 + m.TriangleCount() * 30);
    char line[96];
    for (size_t i = 0; i < m.PointCount(); ++i) {
        const int n = std::snprintf(line, sizeof line, "v %.6g %.6g %.6g\n", m.points[3 * i], m.points[3 * i + 1],
                                    m.points[3 * i + 2]);
        text.append(line, size_t(n));
    }
    for (size_t t = 0; t < m.TriangleCount(); ++t) {
        const int n = std::snprintf(line, sizeof line, "f %u %u %u\n", m.triangles[3 * t] + 1, m.triangles[3 * t + 1] + 1,
                                    m.triangles[3 * t + 2] + 1);
        text.append(line, size_t(n));
    }
    std::ofstream(file, std::ios::binary) << text;
}

// =============================================================================
// Memory in a child process
// =============================================================================

long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n + 1);
    return -1;
}

// Bytes the import holds after it returned and at its peak, measured in a
// fresh child (the peak counter reset first); {-1, -1} when it cannot tell.
std::pair<double, double> ImportMemory(const std::string& file) {
    int fd[2];
    if (pipe(fd) != 0) return {-1, -1};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        // Held: the allocator's bytes in use; peak: the resident high-water
        // mark (freed memory stays in the process, see KeepFreedMemory)
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5"; // VmHWM := VmRSS
        const long before = StatusKb("VmRSS:");
        const size_t used = mallinfo2().uordblks;
        auto* node = new TOrvNode(nullptr);
        OrvImportModel(file, node);
        const double held = double(mallinfo2().uordblks) - double(used);
        const long peak = StatusKb("VmHWM:");
        double out[2] = {held, double(peak - before) * 1024};
        if (write(fd[1], out, sizeof out) != ssize_t(sizeof out)) _exit(1);
        _exit(0);
    }
    close(fd[1]);
    double in[2] = {-1, -1};
    if (read(fd[0], in, sizeof in) != ssize_t(sizeof in)) in[0] = in[1] = -1;
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {in[0], in[1]};
}

// =============================================================================
// The figures
// =============================================================================

struct Format {
    const char* name;
    const char* ext;
    void (*write)(const Mesh&, const std::string&);
};
const Format kFormats[] = {{"binary PLY", "ply", WritePly},
                           {"binary STL", "stl", WriteStl},
                           {"GLB", "glb", WriteGlb},
                           {"OBJ", "obj", WriteObj}};

struct Figures {
    Sample import[4], readFile[4];
    Sample frame, rawFrame, rawDoubleFrame;
    double held[4] = {}, peak[4] = {}, data[4] = {};
};

void PrintRow(const char* what, const Sample& s) {
    std::printf("  %-44s %9.2f ms  (%.2f .. %.2f)\n", what, s.Median() * 1e3, s.Min() * 1e3, s.Max() * 1e3);
}

void Verdict(const char* what, double value, double target) {
    std::printf("  %-44s %6.2f   target <= %.2f  %s\n", what, value, target, value <= target ? "met" : "missed");
}

void MeasureImports(Figures& f, const Folder& dir, size_t size, int round) {
    for (int k = 0; k < 4; ++k) {
        const std::string file = dir.File(std::to_string(size) + "." + kFormats[k].ext);
        auto ours = [&] {
            f.import[k].t.push_back(Time([&] {
                auto* node = new TOrvNode(nullptr);
                OrvImportModel(file, node);
                while (node->ComponentCount() > 0) node->Components(node->ComponentCount() - 1)->Free();
                node->Free();
            }));
        };
        auto theirs = [&] {
            f.readFile[k].t.push_back(Time([&] {
                Assimp::Importer importer;
                const aiScene* s = importer.ReadFile(file, OrvModelImportSteps());
                if (!s) std::printf("  ReadFile failed: %s\n", importer.GetErrorString());
            }));
        };
        if (round % 2 == 0) ours(), theirs();
        else theirs(), ours();
    }
}

// The frame of the imported PLY against raw GL of the same triangles.
void MeasureFrames(Figures& f, const Mesh& m, const std::string& file, int rounds) {
    orvtest::SceneFixture scene(256, 256);
    auto* attr = new TOrvAttributes(scene.Owner());
    attr->SetLighting(true);
    auto* light = new TOrvLight(scene.Owner());
    light->SetKind(lkDirection);
    auto* node = new TOrvNode(scene.Owner());
    OrvImportModel(file, node);
    // The raw side: the imported points and normals as floats, the file's triangles
    TOrvPrimitiveObj* obj = nullptr;
    for (fw::Component* c : node->OwnedComponents())
        if (auto* o = dynamic_cast<TOrvPrimitiveObj*>(c)) obj = o;
    std::vector<float> normals(m.points.size());
    for (size_t i = 0; i < m.PointCount(); ++i) {
        const TOrvMathVector n = obj->Points()->GetVector(int32_t(i), 1);
        normals[3 * i] = float(n.X), normals[3 * i + 1] = float(n.Y), normals[3 * i + 2] = float(n.Z);
    }
    scene.Camera()->Transformation()->Translation()->SetValues(0, 0, -1.5f);
    const auto library = [&](TOrvView* v) {
        attr->Render(v);
        light->Render(v);
        node->Render(v);
    };
    const auto raw = [&](TOrvView* v) {
        attr->Render(v);
        light->Render(v);
        // Lighting on, the default material, float client arrays
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, m.points.data());
        glNormalPointer(GL_FLOAT, 0, normals.data());
        glDrawElements(GL_TRIANGLES, GLsizei(m.triangles.size()), GL_UNSIGNED_INT, m.triangles.data());
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    };
    // For reference: the same draw from the library's own double arrays
    const auto rawDouble = [&](TOrvView* v) {
        attr->Render(v);
        light->Render(v);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_DOUBLE, 0, obj->Points()->Vertices());
        glNormalPointer(GL_DOUBLE, 0, obj->Points()->Normals());
        glDrawElements(GL_TRIANGLES, GLsizei(m.triangles.size()), GL_UNSIGNED_INT, m.triangles.data());
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    };
    constexpr int kBlock = 5;
    scene.Render(library), scene.Render(raw), scene.Render(rawDouble); // warm
    for (int r = 0; r < rounds; ++r) {
        auto block = [&](Sample& s, const std::function<void(TOrvView*)>& draw) {
            std::vector<double> t;
            for (int i = 0; i < kBlock; ++i) t.push_back(Time([&] { scene.Render(draw); }));
            s.t.push_back(orvbench::Median(t));
        };
        if (r % 2 == 0) block(f.frame, library), block(f.rawFrame, raw), block(f.rawDoubleFrame, rawDouble);
        else block(f.rawDoubleFrame, rawDouble), block(f.rawFrame, raw), block(f.frame, library);
    }
}

} // namespace

int main(int argc, char** argv) {
    orvbench::KeepFreedMemory();
    const size_t smallN = argc > 1 ? size_t(std::atol(argv[1])) : 100'000;
    const size_t largeN = argc > 2 ? size_t(std::atol(argv[2])) : 1'000'000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    if (smallN < 2 || largeN < 2 || rounds < 1) {
        std::fprintf(stderr, "usage: bench_models [small-triangles large-triangles rounds]\n");
        return 2;
    }
    Folder dir("orvane-models");
    Figures small, large;
    std::vector<Mesh> meshes;
    for (size_t n : {smallN, largeN}) {
        meshes.push_back(MakeMesh(n));
        for (const Format& fmt : kFormats) fmt.write(meshes.back(), dir.File(std::to_string(n) + "." + fmt.ext));
    }

    /* Import: both sizes alternate, each against ReadFile in the same round */
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) MeasureImports(small, dir, smallN, r), MeasureImports(large, dir, largeN, r);
        else MeasureImports(large, dir, largeN, r), MeasureImports(small, dir, smallN, r);
    }
    MeasureFrames(small, meshes[0], dir.File(std::to_string(smallN) + ".ply"), rounds);
    MeasureFrames(large, meshes[1], dir.File(std::to_string(largeN) + ".ply"), rounds);
    for (int k = 0; k < 4; ++k) {
        const Mesh& m = meshes[1];
        const auto [held, peak] = ImportMemory(dir.File(std::to_string(largeN) + "." + kFormats[k].ext));
        large.held[k] = held;
        large.peak[k] = peak;
        large.data[k] = k == 1 ? double(m.TriangleCount()) * 48 : double(m.PointCount()) * 12 + double(m.TriangleCount()) * 12;
    }

    std::printf("Models: a wavy sheet, %zu and %zu triangles; %d rounds, medians (min .. max).\n"
                "The machine is shared: figures move between runs.\n",
                meshes[0].TriangleCount(), meshes[1].TriangleCount(), rounds);
    for (Figures* f : {&small, &large}) {
        const size_t n = f == &small ? meshes[0].TriangleCount() : meshes[1].TriangleCount();
        std::printf("\n%zu triangles\n", n);
        for (int k = 0; k < 4; ++k) {
            PrintRow((std::string("OrvImportModel, ") + kFormats[k].name).c_str(), f->import[k]);
            PrintRow("  baseline: Assimp::Importer::ReadFile", f->readFile[k]);
        }
        PrintRow("frame of the imported model", f->frame);
        PrintRow("  baseline: raw GL, the same triangle list", f->rawFrame);
        PrintRow("  reference: raw GL from the library's doubles", f->rawDoubleFrame);
    }
    std::printf("\ntargets at %zu triangles (ratios of medians)\n", meshes[1].TriangleCount());
    for (int k = 0; k < 4; ++k)
        Verdict((std::string("import / ReadFile, ") + kFormats[k].name).c_str(),
                large.import[k].Median() / large.readFile[k].Median(), 1.3);
    Verdict("frame / raw GL", large.frame.Median() / large.rawFrame.Median(), 1.05);
    std::printf("  %-44s %6.2f   (reference)\n", "frame / raw GL from the same double arrays",
                large.frame.Median() / large.rawDoubleFrame.Median());
    for (int k = 0; k < 4; ++k) {
        std::printf("  memory, %-10s held %6.1f MB, peak %6.1f MB, triangle data %6.1f MB\n", kFormats[k].name,
                    large.held[k] / 1e6, large.peak[k] / 1e6, large.data[k] / 1e6);
        Verdict((std::string("  held / triangle data, ") + kFormats[k].name).c_str(), large.held[k] / large.data[k],
                2.0);
        std::printf("  %-44s %6.2f   (reference)\n", (std::string("  peak / triangle data, ") + kFormats[k].name).c_str(),
                    large.peak[k] / large.data[k]);
    }
    std::printf("\ngrowth %zu -> %zu triangles (linear is %.0f)\n", meshes[0].TriangleCount(), meshes[1].TriangleCount(),
                double(meshes[1].TriangleCount()) / double(meshes[0].TriangleCount()));
    for (int k = 0; k < 4; ++k)
    {
        Verdict((std::string("import, ") + kFormats[k].name).c_str(), large.import[k].Median() / small.import[k].Median(),
                12);
        std::printf("  %-44s %6.2f   (reference)\n", (std::string("  ReadFile alone, ") + kFormats[k].name).c_str(),
                    large.readFile[k].Median() / small.readFile[k].Median());
    }
    Verdict("frame", large.frame.Median() / small.frame.Median(), 12);
    return 0;
}
