// orvane-render's views, antialiasing, transparency, turntables, parallel
// jobs and folders, run as a child process on a scene whose sides can be
// told apart: a white cube with a red arm along +x, a tall green one along
// +y and a blue one along +z, rendered without lighting (plain colours).
#include <gtest/gtest.h>

#include <stb_image.h>   // reads the written PNG back (the implementation is in the library)

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/DesktopProgram.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

const std::string kRender = std::string(ORVANE_BINARY_DIR) + "/tools/orvane-render";
const std::string kView = std::string(ORVANE_BINARY_DIR) + "/tools/orvane-view";
const std::string kScenes = std::string(ORVANE_SOURCE_DIR) + "/tests/data/scenes";
constexpr int kW = 160, kH = 120;

struct Outcome {
    int status = -1;
    std::string out, err;
};

Outcome RunProgram(const orvtest::TempDir& dir, const std::string& program, const std::vector<std::string>& args) {
    static int n = 0;
    const std::string out = dir.File("stdout" + std::to_string(n++) + ".txt");
    Outcome r;
    orvtest::ChildProgram p(program, args, out, {"ORVANE_HEADLESS=1"});
    EXPECT_TRUE(p.Started());
    r.status = p.WaitExit(120000);
    r.out = orvtest::ReadFile(out);
    r.err = p.Errors();
    return r;
}

Outcome Render(const orvtest::TempDir& dir, std::vector<std::string> args) {
    return RunProgram(dir, kRender, args);
}

// An image as RGBA bytes, rows top first.
struct Image {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> px;
    const uint8_t* At(int x, int y) const { return &px[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    bool Is(int x, int y, uint32_t rgb) const {
        const uint8_t* p = At(x, y);
        return p[0] == (rgb & 0xFF) && p[1] == (rgb >> 8 & 0xFF) && p[2] == (rgb >> 16 & 0xFF);
    }
};

Image ReadPNG(const std::string& file) {
    Image img;
    stbi_uc* data = stbi_load(file.c_str(), &img.width, &img.height, &img.channels, 4);
    if (!data) return {};
    img.px.assign(data, data + size_t(img.width) * size_t(img.height) * 4);
    stbi_image_free(data);
    return img;
}

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

// Where a colour shows: its pixel count and the middle of its pixels,
// relative to the middle of the image (x right, y up), in pixels.
struct Spot {
    int count = 0;
    double x = 0, y = 0;
};

Spot Find(const Image& img, uint32_t rgb) {
    Spot s;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.Is(x, y, rgb)) {
                ++s.count;
                s.x += x + 0.5 - img.width / 2.0;
                s.y += img.height / 2.0 - (y + 0.5);
            }
    if (s.count) {
        s.x /= s.count;
        s.y /= s.count;
    }
    return s;
}

// A box of W x H x D around (X, Y, Z) (a box stands on its origin, its
// depth in front of it).
std::string Box(const char* name, double x, double y, double z, double w, double h, double d, const char* colour) {
    y -= h / 2;
    z -= d / 2;
    std::ostringstream s;
    s << "    <TORVBOX name=\"" << name << "\" Width=\"" << w << "\" Height=\"" << h << "\" Depth=\"" << d
      << "\" Faces=\"bfFront,bfLeft,bfRight,bfBack,bfTop,bfBottom\">\r\n"
      << "      <Transformation>\r\n        <Translation P=\"" << x << "," << y << "," << z << "\"/>\r\n"
      << "      </Transformation>\r\n      <Color Color=\"" << colour << "\"/>\r\n    </TORVBOX>\r\n";
    return s.str();
}

// The scene of this file.
std::string WriteArms(const orvtest::TempDir& dir, const std::string& name = "arms.xml") {
    const std::string file = dir.File(name);
    std::ofstream(file, std::ios::binary) << "<ORVGL version=\"x\">\r\n  <Objects name=\"N\">\r\n"
                                          << Box("Cube", 0, 0, 0, 1, 1, 1, "00FFFFFF")
                                          << Box("X", 1.1, 0, 0, 1.2, 0.4, 0.4, "000000FF")
                                          << Box("Y", 0, 1.3, 0, 0.4, 1.6, 0.4, "0000FF00")
                                          << Box("Z", 0, 0, 0.95, 0.4, 0.4, 0.9, "00FF0000")
                                          << "  </Objects>\r\n</ORVGL>\r\n";
    return file;
}

std::vector<std::string> Args(const std::string& doc, const std::string& out, std::vector<std::string> more) {
    std::vector<std::string> a{doc, "-o", out, "--size", std::to_string(kW) + "x" + std::to_string(kH), "--no-light"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// Each named view and turn shows the arms where that side of the scene
// puts them, seen from the white cube: 'c' on it (the arm points at the
// eye), 'l', 'r', 'u', 'd' left, right, up, down of it, '-' hidden.
TEST(ToolsRenderOptions, ViewsAndTurnsShowTheSidesOfTheScene) {
    orvtest::TempDir dir;
    const std::string doc = WriteArms(dir);
    struct Case {
        std::vector<std::string> args;
        char red, green, blue;
    } cases[] = {
        {{}, 'r', 'u', 'c'},
        {{"--view", "front"}, 'r', 'u', 'c'},
        {{"--view", "back"}, 'l', 'u', '-'},
        {{"--view", "right"}, 'c', 'u', 'l'},
        {{"--view", "left"}, '-', 'u', 'r'},
        {{"--view", "top"}, 'r', 'c', 'd'},
        {{"--view", "bottom"}, 'r', '-', 'u'},
        {{"--azimuth", "90"}, 'c', 'u', 'l'},
        {{"--azimuth", "-90"}, '-', 'u', 'r'},
        {{"--elevation", "90"}, 'r', 'c', 'd'},
        {{"--view", "right", "--azimuth", "90"}, 'l', 'u', '-'},
    };
    for (const Case& c : cases) {
        std::string name = "default";
        for (const std::string& a : c.args) name += " " + a;
        SCOPED_TRACE(name);
        const Outcome r = Render(dir, Args(doc, dir.File("v.png"), c.args));
        ASSERT_EQ(r.status, 0) << r.err;
        const Image img = ReadPNG(dir.File("v.png"));
        ASSERT_EQ(img.width, kW);
        const std::pair<uint32_t, char> arms[] = {{kRed, c.red}, {kGreen, c.green}, {kBlue, c.blue}};
        const Spot cube = Find(img, kWhite);
        ASSERT_GT(cube.count, 30);
        for (const auto& [colour, where] : arms) {
            Spot s = Find(img, colour);
            s.x -= cube.x;
            s.y -= cube.y;
            SCOPED_TRACE("colour " + std::to_string(colour) + " at " + std::to_string(s.x) + ", " + std::to_string(s.y) +
                         " in " + std::to_string(s.count) + " pixels");
            if (where == '-') {
                EXPECT_LT(s.count, 20);
                continue;
            }
            ASSERT_GT(s.count, 30);
            // Perspective moves the near end of an arm pointing at the eye
            // off the middle of the cube, a little.
            const double far = 10, near = 20;
            switch (where) {
            case 'c': EXPECT_LT(std::hypot(s.x, s.y), near); break;
            case 'l': EXPECT_LT(s.x, -far); break;
            case 'r': EXPECT_GT(s.x, far); break;
            case 'u': EXPECT_GT(s.y, far); break;
            case 'd': EXPECT_LT(s.y, -far); break;
            }
        }
    }
    // iso: all three arms, red to the right, blue to the left, green up.
    ASSERT_EQ(Render(dir, Args(doc, dir.File("iso.png"), {"--view", "iso"})).status, 0);
    const Image iso = ReadPNG(dir.File("iso.png"));
    EXPECT_GT(Find(iso, kRed).x, 12);
    EXPECT_LT(Find(iso, kBlue).x, -12);
    EXPECT_GT(Find(iso, kGreen).y, 12);
    EXPECT_GT(Find(iso, kWhite).count, 100);
}

TEST(ToolsRenderOptions, TransparentBackgroundAndAntialiasedEdges) {
    orvtest::TempDir dir;
    const std::string doc = WriteArms(dir);
    ASSERT_EQ(Render(dir, Args(doc, dir.File("t.png"), {"--transparent", "--background", "102030"})).status, 0);
    const Image t = ReadPNG(dir.File("t.png"));
    EXPECT_EQ(t.channels, 4);
    EXPECT_EQ(t.At(0, 0)[3], 0);
    EXPECT_EQ(t.At(kW - 1, kH - 1)[3], 0);
    ASSERT_EQ(Render(dir, Args(doc, dir.File("o.png"), {"--background", "102030"})).status, 0);
    const Image o = ReadPNG(dir.File("o.png"));
    int opaque = 0, same = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (o.Is(x, y, kWhite) || o.Is(x, y, kRed)) {
                ++opaque;
                same += t.At(x, y)[3] == 255 && t.Is(x, y, o.Is(x, y, kWhite) ? kWhite : kRed);
            }
    EXPECT_GT(opaque, 100);
    EXPECT_EQ(same, opaque);
    EXPECT_TRUE(o.Is(0, 0, 0x302010));
    int transparent = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) transparent += t.At(x, y)[3] == 0;
    EXPECT_GT(transparent, kW * kH / 3);

    // The white cube's outline: two values without samples, blends with them.
    const auto levels = [&](const std::vector<std::string>& more) {
        EXPECT_EQ(Render(dir, Args(doc, dir.File("aa.png"), more)).status, 0);
        const Image img = ReadPNG(dir.File("aa.png"));
        std::set<int> values;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                if (img.At(x, y)[1] == img.At(x, y)[2] && img.At(x, y)[0] == img.At(x, y)[1]) values.insert(img.At(x, y)[0]);
        return values;
    };
    EXPECT_EQ(levels({}), (std::set<int>{0, 255}));
    for (const char* samples : {"2", "4", "8"}) {
        SCOPED_TRACE(samples);
        EXPECT_GE(levels({"--samples", samples}).size(), 4u);
    }
    // Alpha follows the coverage along antialiased edges.
    ASSERT_EQ(Render(dir, Args(doc, dir.File("ta.png"), {"--transparent", "--samples", "4"})).status, 0);
    const Image ta = ReadPNG(dir.File("ta.png"));
    std::set<int> alphas;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) alphas.insert(ta.At(x, y)[3]);
    EXPECT_GE(alphas.size(), 4u);
}

TEST(ToolsRenderOptions, TurntableWritesNumberedImagesAround) {
    orvtest::TempDir dir;
    const std::string doc = WriteArms(dir);
    const Outcome r = Render(dir, Args(doc, dir.File("turn.png"), {"--turntable", "4"}));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string wrote;
    for (int k = 1; k <= 4; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "turn-%04d.png", k);
        EXPECT_TRUE(fs::exists(dir.File(name))) << name;
        wrote += "wrote " + dir.File(name) + "\n";
    }
    EXPECT_EQ(r.out, wrote);
    EXPECT_FALSE(fs::exists(dir.File("turn-0005.png")));
    EXPECT_FALSE(fs::exists(dir.File("turn.png")));
    // The first from the front, the last a quarter turn short of it (from
    // the left): the arm towards the eye comes round from +z to -x.
    const Image first = ReadPNG(dir.File("turn-0001.png")), last = ReadPNG(dir.File("turn-0004.png"));
    EXPECT_LT(std::hypot(Find(first, kBlue).x - Find(first, kWhite).x, Find(first, kBlue).y - Find(first, kWhite).y), 20);
    EXPECT_GT(Find(first, kRed).x, Find(first, kWhite).x + 10);
    EXPECT_GT(Find(last, kBlue).x, Find(last, kWhite).x + 10);
    EXPECT_LT(Find(last, kRed).count, 20);
    // Half way round: from the back, the red arm on the left.
    const Image third = ReadPNG(dir.File("turn-0003.png"));
    // A turntable of one image is the plain view.
    ASSERT_EQ(Render(dir, Args(doc, dir.File("one.png"), {"--turntable", "1"})).status, 0);
    ASSERT_EQ(Render(dir, Args(doc, dir.File("plain.png"), {})).status, 0);
    EXPECT_EQ(orvtest::ReadFile(dir.File("one-0001.png")), orvtest::ReadFile(dir.File("plain.png")));
    EXPECT_LT(Find(third, kRed).x, Find(third, kWhite).x - 10);
}

TEST(ToolsRenderOptions, JobsWriteTheSameBytesAsOneAtATime) {
    orvtest::TempDir dir;
    std::vector<std::string> docs;
    for (int i = 0; i < 5; ++i) docs.push_back(WriteArms(dir, "arms" + std::to_string(i) + ".xml"));
    docs.push_back(kScenes + "/demo.xml");
    std::ofstream(dir.File("broken.xml")) << "just text\n";
    docs.insert(docs.begin() + 2, dir.File("broken.xml"));
    const auto run = [&](const std::string& out, const std::string& jobs) {
        std::vector<std::string> args = docs;
        args.insert(args.end(), {"-o", dir.File(out), "--size", "96x64", "--samples", "4", "--jobs", jobs});
        return Render(dir, args);
    };
    const Outcome one = run("one", "1"), four = run("four", "4");
    EXPECT_EQ(one.status, 4) << one.err;   // the broken document's
    EXPECT_EQ(four.status, one.status) << four.err;
    EXPECT_NE(one.err.find("broken.xml"), std::string::npos) << one.err;
    std::string outFour = four.out;
    for (size_t p; (p = outFour.find("/four/")) != std::string::npos;) outFour.replace(p, 6, "/one/");
    EXPECT_EQ(outFour, one.out);
    int compared = 0;
    for (const std::string& doc : docs) {
        const std::string name = fs::path(doc).stem().string() + ".png";
        if (name == "broken.png") continue;
        ASSERT_TRUE(fs::exists(dir.File("one/" + name))) << name;
        EXPECT_EQ(orvtest::ReadFile(dir.File("one/" + name)), orvtest::ReadFile(dir.File("four/" + name))) << name;
        ++compared;
    }
    EXPECT_EQ(compared, 6);
}

TEST(ToolsRenderOptions, FoldersHeadlightCameraFitAndVersion) {
    orvtest::TempDir dir;
    fs::create_directory(dir.File("in"));
    WriteArms(dir, "in/b.xml");
    WriteArms(dir, "in/a.XML");
    std::ofstream(dir.File("in/notes.txt")) << "not a scene\n";
    const Outcome folder = Render(dir, {dir.File("in"), "-o", dir.File("out"), "--size", "64x48"});
    ASSERT_EQ(folder.status, 0) << folder.err;
    EXPECT_EQ(folder.out, "wrote " + dir.File("out/a.png") + "\nwrote " + dir.File("out/b.png") + "\n");
    EXPECT_FALSE(fs::exists(dir.File("out/notes.png")));
    fs::create_directory(dir.File("empty"));
    const Outcome empty = Render(dir, {dir.File("empty")});
    EXPECT_EQ(empty.status, 3);
    EXPECT_NE(empty.err.find("is a folder"), std::string::npos) << empty.err;

    // A document lit by its own light from behind: nearly black, unless the
    // headlight is added.
    const std::string doc = kScenes + "/demo.xml";
    const auto brightness = [&](const std::vector<std::string>& more) {
        std::vector<std::string> a{doc, "-o", dir.File("h.png"), "--size", "64x48", "--view", "iso"};
        a.insert(a.end(), more.begin(), more.end());
        EXPECT_EQ(Render(dir, a).status, 0);
        const Image img = ReadPNG(dir.File("h.png"));
        double sum = 0;
        for (size_t i = 0; i < img.px.size(); i += 4) sum += img.px[i] + img.px[i + 1] + img.px[i + 2];
        return sum / double(img.px.size());
    };
    EXPECT_GT(brightness({"--headlight"}), 2 * brightness({}) + 10);

    // --camera with --look-at and --fit: the bounds (here those of one
    // cube) centred in the frame, whatever point the camera looked at.
    const std::string cube = dir.File("cube.xml");
    std::ofstream(cube, std::ios::binary) << "<ORVGL version=\"x\">\r\n  <Objects name=\"N\">\r\n"
                                          << Box("Cube", 0, 0, 0, 1, 1, 1, "00FFFFFF") << "  </Objects>\r\n</ORVGL>\r\n";
    ASSERT_EQ(Render(dir, Args(cube, dir.File("fit.png"), {"--camera", "6,2,-5", "--look-at", "0.4,0.3,0", "--fit"})).status, 0);
    const Image fit = ReadPNG(dir.File("fit.png"));
    int left = kW, right = -1, top = kH, bottom = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (fit.At(x, y)[0] | fit.At(x, y)[1] | fit.At(x, y)[2]) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0);
    // Tight on one axis, and the same room on both sides of each.
    EXPECT_NEAR(left, kW - 1 - right, 6);
    EXPECT_NEAR(top, kH - 1 - bottom, 6);
    EXPECT_TRUE(left < 12 || top < 12) << left << " " << top;

    for (const std::string& program : {kRender, kView}) {
        const Outcome v = RunProgram(dir, program, {"--version"});
        EXPECT_EQ(v.status, 0);
        EXPECT_EQ(v.out, fs::path(program).filename().string() + " 3.0 (build 164)\n");
    }
}

} // namespace
