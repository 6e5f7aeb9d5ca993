// orvane-render, the real program run as a child process: its images against
// the same documents loaded and rendered here, and its errors and exit codes.
#include <gtest/gtest.h>

#include <stb_image.h>   // reads the written PNG back (the implementation is in the library)

#include <GL/gl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>  // mkfifo
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "OrvAttr.h"
#include "OrvCam.h"
#include "OrvExchange.h"
#include "OrvLight.h"
#include "OrvObj.h"
#include "platform/gfx/Bitmap.h"
#include "support/DesktopProgram.h"
#include "support/SceneFixture.h"
#include "support/SphereDocument.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A "Class.Method: " of the library in a message meant for the user.
bool NamesALibraryCall(const std::string& Text) {
    // A class name, ".", a method name (a file name's short lower-case extension is none)
    static const std::regex call("(^|[^A-Za-z0-9_])[A-Z][A-Za-z0-9_]*\\.([A-Za-z_]*[A-Z][A-Za-z0-9_]*|[a-z_]{5,}): ");
    return std::regex_search(Text, call);
}

const std::string kRender = std::string(ORVANE_BINARY_DIR) + "/tools/orvane-render";
const std::string kScenes = std::string(ORVANE_SOURCE_DIR) + "/tests/data/scenes";
constexpr int kW = 160, kH = 120;

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs orvane-render with these arguments to its end.
Outcome Render(const orvtest::TempDir& dir, const std::vector<std::string>& args) {
    static int n = 0;
    const std::string out = dir.File("stdout" + std::to_string(n++) + ".txt");
    Outcome r;
    orvtest::ChildProgram p(kRender, args, out);
    EXPECT_TRUE(p.Started());
    r.status = p.WaitExit(60000);
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    r.out = s.str();
    r.err = p.Errors();
    return r;
}

// An image as colour values (red in the low byte), rows top first.
struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> px;
    uint32_t At(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
};

Image ReadPNG(const std::string& file) {
    Image img;
    int comps = 0;
    stbi_uc* data = stbi_load(file.c_str(), &img.width, &img.height, &comps, 3);
    if (!data) return {};
    img.px.resize(size_t(img.width) * size_t(img.height));
    for (size_t i = 0; i < img.px.size(); ++i)
        img.px[i] = data[i * 3] | data[i * 3 + 1] << 8 | uint32_t(data[i * 3 + 2]) << 16;
    stbi_image_free(data);
    return img;
}

int Channel(uint32_t c, int i) { return int(c >> (8 * i) & 0xFF); }

// The largest difference of one channel between the images, and how many
// pixels differ by more than one level.
void Compare(const Image& a, const orvtest::SceneFixture& b, int& worst, int& off) {
    worst = 0;
    off = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            int d = 0;
            for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(Channel(a.At(x, y), i) - Channel(b.Pixel(x, y), i)));
            worst = std::max(worst, d);
            off += d > 1;
        }
}

bool AnyLight(const TOrvNode& node) {
    for (int i = 0; i < node.Count(); ++i) {
        TOrvRender* r = node.Items(i);
        if (!r || !r->Enabled()) continue;
        if (dynamic_cast<TOrvLight*>(r)) return true;
        if (auto* n = dynamic_cast<TOrvNode*>(r); n && AnyLight(*n)) return true;
    }
    return false;
}

// The scene as orvane-render is documented to show it: the document loaded
// into a node; a perspective camera of 45 degrees looking down -z, placed by
// Place; lighting on and, for a document without lights, one directional
// light at the eye shining along the view.
struct Expected {
    orvtest::SceneFixture fixture{kW, kH};
    TOrvNode* root;
    TOrvAttributes* lighting;
    TOrvLight* eye;
    bool lit = true;

    Expected() {
        root = new TOrvNode(fixture.Form());
        lighting = new TOrvAttributes(fixture.Form());
        lighting->SetLighting(true);
        lighting->SetLightTwoSide(true);
        eye = new TOrvLight(fixture.Form());
        eye->SetKind(lkDirection);
    }
    void Load(const std::string& file) {
        auto* exchange = new TOrvExchange(fixture.Form());
        exchange->FileName = file;
        exchange->LoadfromFile(root);
        exchange->Free();
        lit = !AnyLight(*root);
    }
    TOrvCamera& Camera() { return *fixture.Camera(); }
    bool Draw(bool lighting_ = true) {
        return fixture.Render([&](TOrvView* v) {
            if (lighting_) {
                lighting->Render(v);
                if (lit) {
                    glPushMatrix();
                    glLoadIdentity();
                    eye->Render(v);
                    glPopMatrix();
                }
            }
            root->Render(v);
        });
    }
};

// Camera at Eye looking down -z.
void PlaceLookingDown(TOrvCamera& camera, double x, double y, double z) {
    camera.Transformation()->SetOrder(toRotTraSca);
    camera.Transformation()->Translation()->SetAsMathVector({-x, -y, -z});
}

TEST(ToolsRender, EveryStoredSceneMatchesTheSceneLoadedAndRenderedHere) {
    orvtest::TempDir dir;
    std::vector<std::string> docs;
    for (const auto& e : fs::directory_iterator(kScenes))
        if (e.path().extension() == ".xml") docs.push_back(e.path().string());
    ASSERT_GE(docs.size(), 3u);
    std::vector<std::string> args = docs;
    args.insert(args.end(), {"-o", dir.File("out/"), "--size", std::to_string(kW) + "x" + std::to_string(kH)});
    const Outcome r = Render(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;

    for (const std::string& doc : docs) {
        SCOPED_TRACE(doc);
        const Image got = ReadPNG(dir.File("out/" + fs::path(doc).stem().string() + ".png"));
        ASSERT_EQ(got.width, kW);
        ASSERT_EQ(got.height, kH);
        Expected want;
        ASSERT_TRUE(want.fixture.Active());
        want.Load(doc);
        PlaceLookingDown(want.Camera(), 0, 0, 2);
        want.Camera().ViewAll(want.root->GetBounds(), 0.05, double(kW) / kH);
        ASSERT_TRUE(want.Draw());
        int worst = 0, off = 0;
        Compare(got, want.fixture, worst, off);
        EXPECT_LE(worst, 1) << off << " pixels differ by more than one level";
        if (const char* keep = std::getenv("ORVANE_TEST_SHOTS"); keep && worst > 1) {
            fw::gfx::Bitmap b(kW, kH);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) b.SetPixel(x, y, want.fixture.Pixel(x, y));
            b.SaveToPNG(std::string(keep) + "/render-want-" + fs::path(doc).stem().string() + ".png");
            fs::copy_file(dir.File("out/" + fs::path(doc).stem().string() + ".png"),
                          std::string(keep) + "/render-got-" + fs::path(doc).stem().string() + ".png",
                          fs::copy_options::overwrite_existing);
        }
        // Not an empty picture: the scene is in it.
        int lit = 0;
        for (uint32_t p : got.px) lit += p != 0;
        EXPECT_GT(lit, kW * kH / 20);
    }
}

TEST(ToolsRender, CameraLookAtBackgroundAndNoLightAsAsked) {
    orvtest::TempDir dir;
    const std::string doc = kScenes + "/demo.xml";
    struct Case {
        std::vector<std::string> args;
        double eye[3];
        bool lighting;
        uint32_t background;
    } cases[] = {
        {{"--camera", "0.2,0.1,3.5"}, {0.2, 0.1, 3.5}, true, 0},
        {{"--camera", "0,0,4", "--look-at", "0,0,-2", "--background", "204080"}, {0, 0, 4}, true, 0x804020},
        {{"--camera", "0,0,3", "--no-light"}, {0, 0, 3}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::vector<std::string> args{doc, "-o", dir.File("cam.png"), "--size", std::to_string(kW) + "x" + std::to_string(kH)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = Render(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        const Image got = ReadPNG(dir.File("cam.png"));
        ASSERT_EQ(got.width, kW);
        Expected want;
        want.Load(doc);
        want.fixture.View()->SetBackgroundColor(c.background);
        PlaceLookingDown(want.Camera(), c.eye[0], c.eye[1], c.eye[2]);
        if (c.eye[0] != 0 || c.eye[1] != 0) {
            // Looking at the middle of the bounds: turned towards it.
            const TOrvBoundingBox box = want.root->GetBounds();
            const TOrvMathVector m = box.Center();
            const double dx = m.X - c.eye[0], dy = m.Y - c.eye[1], dz = m.Z - c.eye[2];
            TOrvRotation* rot = want.Camera().Transformation()->Rotation();
            rot->SetX(float(std::atan2(-dy, std::hypot(dx, dz)) * 180 / M_PI));
            rot->SetY(float(std::atan2(dx, -dz) * 180 / M_PI));
        }
        // The clipping planes keep the whole scene.
        want.Camera().SetViewNear(0.01f);
        want.Camera().SetViewFar(100.0f);
        ASSERT_TRUE(want.Draw(c.lighting));
        int worst = 0, off = 0;
        Compare(got, want.fixture, worst, off);
        EXPECT_LE(worst, 1) << off << " pixels differ by more than one level";
        if (c.background) {
            EXPECT_EQ(got.At(0, 0), c.background);   // the corner shows past the box
        }
    }
}

TEST(ToolsRender, FitKeepsTheDirectionOfTheCameraAsked) {
    orvtest::TempDir dir;
    const std::string doc = kScenes + "/demo.xml", size = std::to_string(kW) + "x" + std::to_string(kH);
    // From far out along z, fitted: the same picture as the default fit.
    ASSERT_EQ(Render(dir, {doc, "-o", dir.File("default.png"), "--size", size}).status, 0);
    ASSERT_EQ(Render(dir, {doc, "-o", dir.File("far.png"), "--size", size, "--camera", "0,0,40", "--fit"}).status, 0);
    // Unfitted from there the scene is small.
    ASSERT_EQ(Render(dir, {doc, "-o", dir.File("small.png"), "--size", size, "--camera", "0,0,40"}).status, 0);
    const Image def = ReadPNG(dir.File("default.png")), far = ReadPNG(dir.File("far.png")), small = ReadPNG(dir.File("small.png"));
    ASSERT_EQ(far.width, kW);
    int worst = 0, litDefault = 0, litSmall = 0;
    for (size_t i = 0; i < def.px.size(); ++i) {
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(Channel(def.px[i], c) - Channel(far.px[i], c)));
        litDefault += def.px[i] != 0;
        litSmall += small.px[i] != 0;
    }
    EXPECT_LE(worst, 1);
    EXPECT_LT(litSmall, litDefault / 10);
}

TEST(ToolsRender, ErrorsGiveTheirExitCodeAndAPlainMessage) {
    orvtest::TempDir dir;
    const std::string good = kScenes + "/demo.xml";
    std::ofstream(dir.File("bad.xml"), std::ios::binary)
        << "<ORVGL version=\"x\">\r\n  <Objects name=\"N\">\r\n    <TORVSPHERE name=\"S\" Radius=\"1,5\"/>\r\n  </Objects>\r\n</ORVGL>\r\n";
    fs::create_directory(dir.File("folder.xml"));
    std::ofstream(dir.File("plain.xml")) << "just text\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{dir.File("missing.xml")}, 3, "\"" + dir.File("missing.xml") + "\": no such file"},
        {{dir.File("folder.xml")}, 3, "is a folder, not a scene document"},
        {{dir.File("bad.xml"), "-o", dir.File("bad.png")}, 4, "line 3, element TORVSPHERE, key \"Radius\": \"1,5\" is not a valid floating point value"},
        {{dir.File("plain.xml")}, 4, "expected a scene document"},
        {{good, "-o", dir.File("no/such/folder/x.png")}, 5, "\"" + dir.File("no/such/folder/x.png") + "\" cannot be written"},
        {{good, "--bogus"}, 2, "unknown option \"--bogus\""},
        {{good, "--size", "0x10"}, 2, "--size needs WIDTHxHEIGHT"},
        {{good, "--camera", "1,2"}, 2, "--camera needs a point x,y,z"},
        {{good, "--background", "red"}, 2, "--background needs a colour"},
        {{"-o", dir.File("x.png")}, 2, "no scene document named"},
        {{good, dir.File("demo.xml"), "-o", dir.File("same") + "/"}, 2, "would both be written to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const Outcome r = Render(dir, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find("orvane-render: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(NamesALibraryCall(r.err)) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir.File("bad.png")));

    // With several documents the good ones are still written; the status is the first failure's.
    const Outcome r = Render(dir, {dir.File("missing.xml"), dir.File("bad.xml"), good, "-o", dir.File("many/")});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(fs::exists(dir.File("many/demo.png")));
    EXPECT_FALSE(fs::exists(dir.File("many/bad.png")));

    // The reader's warnings are printed, and the image is still made.
    std::ofstream(dir.File("warn.xml"), std::ios::binary)
        << "<ORVGL version=\"x\">\r\n  <Objects name=\"N\">\r\n    <TORVTEXTURE name=\"T\" Bitmap=\"broken.bmp\"/>\r\n"
           "    <TORVSPHERE name=\"S\"/>\r\n  </Objects>\r\n</ORVGL>\r\n";
    std::ofstream(dir.File("broken.bmp")) << "not a bitmap";
    const Outcome warned = Render(dir, {dir.File("warn.xml"), "-o", dir.File("warn.png")});
    EXPECT_EQ(warned.status, 0) << warned.err;
    EXPECT_NE(warned.err.find("orvane-render: warning: " + dir.File("warn.xml") + ": line 3, element TORVTEXTURE, "
                              "key \"Bitmap\": expected a bitmap file"),
              std::string::npos)
        << warned.err;
    EXPECT_FALSE(NamesALibraryCall(warned.err)) << warned.err;
    EXPECT_TRUE(fs::exists(dir.File("warn.png")));
    EXPECT_EQ(Render(dir, {dir.File("warn.xml"), "-o", dir.File("warn.png"), "--quiet"}).err, "");

    const Outcome help = Render(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit status:"), std::string::npos);
}

// Output names the system refuses, documents that are no regular files, one
// output file for several documents: refused at once, in plain words.
TEST(ToolsRender, NamesTheSystemRefusesAndFilesThatAreNoDocumentsAreRefusedAtOnce) {
    orvtest::TempDir dir;
    const std::string good = kScenes + "/demo.xml";
    const std::string fifo = dir.File("pipe.xml");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string deep = dir.Path();
    while (deep.size() < 4200) deep += "/" + std::string(200, 'd');
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {"a FIFO", {fifo, "-o", dir.File("pipe.png")}, 3, "\"" + fifo + "\" is a FIFO, not a scene document"},
        {"a device", {"/dev/null", "-o", dir.File("null.png")}, 3, "\"/dev/null\" is a device, not a scene document"},
        {"a 300-byte name", {good, "-o", dir.File(std::string(296, 'n') + ".png")}, 5,
         "a part of the output name is 300 bytes long; the system allows 255"},
        {"a path over 4096 bytes", {good, "-o", deep + "/x.png"}, 5, "; the system allows 4095"},
        {"a file as folder", {good, "-o", good + "/x.png"}, 5, "\"" + good + "\" is not a folder"},
        {"a full disk", {good, "-o", "/dev/full"}, 5, "\"/dev/full\" cannot be written: No space left on device"},
        {"one file for two documents", {good, kScenes + "/every_class.xml", "-o", dir.File("two.png")}, 2,
         "-o \"" + dir.File("two.png") + "\" names one file, but 2 documents are given: name a folder for their images"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        const Outcome r = Render(dir, c.args);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find("orvane-render: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(NamesALibraryCall(r.err)) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(fs::exists(dir.File("two.png")));
    EXPECT_TRUE(fs::is_fifo(fifo));

    // An existing folder takes the images of several documents
    fs::create_directory(dir.File("images"));
    const Outcome r = Render(dir, {good, kScenes + "/every_class.xml", "-o", dir.File("images"), "--size", "32x32"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "wrote " + dir.File("images") + "/demo.png\nwrote " + dir.File("images") + "/every_class.png\n");
}

// --strict: a warning of the reader, or an image of nothing but the
// background, gives status 7; the image is written all the same.
TEST(ToolsRender, StrictTurnsEveryWarningIntoItsOwnExitStatus) {
    orvtest::TempDir dir;
    std::ofstream(dir.File("typo.xml"), std::ios::binary)
        << "<ORVGL version=\"x\">\r\n  <Objects name=\"N\">\r\n    <TORVSPHER name=\"S\"/>\r\n"
           "    <TORVSPHERE name=\"T\" Radius=\"1\"/>\r\n  </Objects>\r\n</ORVGL>\r\n";
    std::ofstream(dir.File("empty.xml"), std::ios::binary)
        << "<ORVGL version=\"x\">\r\n  <Objects name=\"N\">\r\n  </Objects>\r\n</ORVGL>\r\n";
    const std::string good = kScenes + "/demo.xml";
    struct Case {
        std::string document;
        bool strict;
        int status;
        std::string warning;
    } cases[] = {
        {dir.File("typo.xml"), false, 0, "line 3, element TORVSPHER: no class is registered under this name"},
        {dir.File("typo.xml"), true, 7, "line 3, element TORVSPHER: no class is registered under this name"},
        {dir.File("empty.xml"), false, 0, "the image holds nothing but the background"},
        {dir.File("empty.xml"), true, 7, "the image holds nothing but the background"},
        {good, true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document + (c.strict ? " --strict" : ""));
        const std::string png = dir.File("out.png");
        fs::remove(png);
        std::vector<std::string> args{c.document, "-o", png, "--size", "48x32"};
        if (c.strict) args.push_back("--strict");
        const Outcome r = Render(dir, args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(fs::exists(png));
        EXPECT_EQ(r.out, "wrote " + png + "\n");
        if (c.warning.empty()) EXPECT_EQ(r.err, "");
        else EXPECT_NE(r.err.find("orvane-render: warning: " + c.document + ": " + c.warning), std::string::npos) << r.err;
    }
    // --quiet: neither warnings nor "wrote" lines, the status stays
    const Outcome q = Render(dir, {dir.File("typo.xml"), "-o", dir.File("q.png"), "--strict", "--quiet"});
    EXPECT_EQ(q.status, 7);
    EXPECT_EQ(q.err, "");
    EXPECT_EQ(q.out, "");
}

extern "C" char** environ;

TEST(ToolsRender, AProgressBarOnlyWhenStandardErrorIsATerminal) {
    orvtest::TempDir dir;
    // Big enough for the reader to report progress many times.
    const std::string doc = dir.File("many.xml");
    orvtest::WriteSphereDocument(doc, 400);

    // Standard error on a pseudo-terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    std::vector<std::string> words{kRender, doc, "-o", dir.File("tty.png"), "--size", "32x32"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, slave.c_str(), O_RDWR | O_NOCTTY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, kRender.c_str(), &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    std::string tty;
    int status = 0;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) > 0 && (p.revents & POLLIN)) {
            char buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) tty.append(buf, size_t(n));
        }
        if (waitpid(pid, &status, WNOHANG) == pid) break;
    }
    for (;;) {   // what is left
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN)) break;
        char buf[4096];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        tty.append(buf, size_t(n));
    }
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << tty;
    EXPECT_NE(tty.find("loading " + doc + " ["), std::string::npos) << tty;
    EXPECT_NE(tty.find("] 100%"), std::string::npos) << tty;
    EXPECT_NE(tty.find("#"), std::string::npos) << tty;

    // Standard error into a file: nothing but what went wrong (here nothing).
    const Outcome r = Render(dir, {doc, "-o", dir.File("file.png"), "--size", "32x32"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

} // namespace
