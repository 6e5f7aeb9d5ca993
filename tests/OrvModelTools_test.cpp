// The tools with model files: orvane-render renders models and folders of
// them, lists the formats, and reports a broken model as a document that
// does not load.
#include <gtest/gtest.h>

#include <stb_image.h> // reads the written PNG back (the implementation is in the library)

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/DesktopProgram.h"
#include "support/TempDir.h"

namespace {

const std::string kRender = std::string(ORVANE_BINARY_DIR) + "/tools/orvane-render";
const std::string kView = std::string(ORVANE_BINARY_DIR) + "/tools/orvane-view";

struct Outcome {
    int status = -1;
    std::string out, err;
};

Outcome RunTool(const std::string& program, const orvtest::TempDir& dir, const std::vector<std::string>& args) {
    static int n = 0;
    const std::string out = dir.File("stdout" + std::to_string(n++) + ".txt");
    Outcome r;
    orvtest::ChildProgram p(program, args, out);
    EXPECT_TRUE(p.Started());
    r.status = p.WaitExit(60000);
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    r.out = s.str();
    r.err = p.Errors();
    return r;
}

// Pixels brighter than a dark grey in a PNG file; -1 when it cannot be read.
int LitPixels(const std::string& file) {
    int w = 0, h = 0, comps = 0;
    stbi_uc* data = stbi_load(file.c_str(), &w, &h, &comps, 3);
    if (!data) return -1;
    int lit = 0;
    for (int i = 0; i < w * h; ++i) lit += data[3 * i] + data[3 * i + 1] + data[3 * i + 2] > 96;
    stbi_image_free(data);
    return lit;
}

const char* kTriangleObj = "v -1 -1 0\nv 1 -1 0\nv 0 1 0\nf 1 2 3\n";
const char* kSquarePly = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                         "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
                         "-1 -1 0\n1 -1 0\n1 1 0\n-1 1 0\n4 0 1 2 3\n";

TEST(OrvModelTools, BothToolsListTheFormatsTheyReadAndWrite) {
    orvtest::TempDir dir;
    for (const std::string& program : {kRender, kView}) {
        const Outcome r = RunTool(program, dir, {"--formats"});
        EXPECT_EQ(r.status, 0) << program << r.err;
        const size_t read = r.out.find("Read:"), written = r.out.find("Written:");
        ASSERT_NE(read, std::string::npos) << r.out;
        ASSERT_NE(written, std::string::npos) << r.out;
        for (const char* ext : {"  .xml", "  .obj", "  .gltf", "  .glb", "  .dae", "  .fbx"})
            EXPECT_NE(r.out.find(ext, read), std::string::npos) << ext;
        EXPECT_NE(r.out.find("  .stl", written), std::string::npos);
        EXPECT_EQ(r.out.find("  .dae", written), std::string::npos);
    }
}

TEST(OrvModelTools, RenderDrawsModelsAndFoldersOfThem) {
    orvtest::TempDir dir;
    std::filesystem::create_directory(dir.File("models"));
    orvtest::WriteFile(dir.File("models/triangle.obj"), kTriangleObj);
    orvtest::WriteFile(dir.File("models/square.ply"), kSquarePly);
    orvtest::WriteFile(dir.File("models/notes.txt"), "not a model");
    std::filesystem::create_directory(dir.File("out"));
    const Outcome r = RunTool(kRender, dir, {dir.File("models"), "-o", dir.File("out/"), "--size", "80x60"});
    EXPECT_EQ(r.status, 0) << r.err;
    const int triangle = LitPixels(dir.File("out/triangle.png"));
    const int square = LitPixels(dir.File("out/square.png"));
    EXPECT_GT(triangle, 300);
    EXPECT_GT(square, triangle); // the fitted square fills more of the image
    EXPECT_FALSE(std::filesystem::exists(dir.File("out/notes.png")));
}

TEST(OrvModelTools, ABrokenModelDoesNotLoadAndTheOthersStillRender) {
    orvtest::TempDir dir;
    orvtest::WriteFile(dir.File("broken.glb"), "glTF\x02\0\0\0 not really");
    orvtest::WriteFile(dir.File("ok.obj"), kTriangleObj);
    const Outcome r = RunTool(kRender, dir, {dir.File("broken.glb"), dir.File("ok.obj"), "-o", dir.File("out/")});
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("broken.glb"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("does not load"), std::string::npos) << r.err;
    EXPECT_GT(LitPixels(dir.File("out/ok.png")), 300);
}

} // namespace
