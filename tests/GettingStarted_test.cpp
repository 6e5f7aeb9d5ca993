// docs/getting-started.md's complete program, as the page shows it: the build
// takes it from the page (docs/examples), and here it runs in a folder of its
// own. It must print what the page says it prints, write a document that
// loads back whole, and a picture that shows the scene and the label.
#include <gtest/gtest.h>

#include <stb_image.h>   // reads the written PNG back (the implementation is in the library)

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "OrvExchange.h"
#include "OrvObj.h"
#include "platform/ui/Application.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

const std::string kPage = std::string(ORVANE_SOURCE_DIR) + "/docs/getting-started.md";
const std::string kProgram = std::string(ORVANE_BINARY_DIR) + "/docs/examples/first_scene";

// The body of the first fenced block whose fence and first lines are
// `Opening` (the fence's line, then the start of the body).
std::string Block(const std::string& text, const std::string& opening) {
    const size_t at = text.find(opening);
    if (at == std::string::npos) return "";
    const size_t body = at + opening.find('\n') + 1;
    const size_t end = text.find("\n```", body);
    if (end == std::string::npos) return "";
    return text.substr(body, end + 1 - body);
}

struct Outcome {
    int status = -1;
    std::string out, err;
};

Outcome RunProgram(const std::string& folder) {
    char* argv[] = {const_cast<char*>(kProgram.c_str()), nullptr};
    const std::string out = folder + "/.stdout", err = folder + "/.stderr";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, folder.c_str());
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Outcome r;
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv, environ) == 0) {
        int st = 0;
        waitpid(pid, &st, 0);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    r.out = orvtest::ReadFile(out);
    r.err = orvtest::ReadFile(err);
    return r;
}

TEST(GettingStarted, TheCompleteProgramRunsAsThePageShowsIt) {
    const std::string page = orvtest::ReadFile(kPage);
    const std::string program = Block(page, "```cpp\n// first_scene.cpp:");
    ASSERT_FALSE(program.empty()) << kPage << " holds no cpp block starting with // first_scene.cpp:";
    // What the build compiled is the page's text.
    EXPECT_EQ(orvtest::ReadFile(std::string(ORVANE_BINARY_DIR) + "/docs/examples/first_scene.cpp"), program);
    const std::string expected = Block(page, "```text\n");
    ASSERT_FALSE(expected.empty());

    orvtest::TempDir dir;
    const Outcome r = RunProgram(dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");

    // The document loads back whole, without a warning.
    setenv("ORVANE_HEADLESS", "1", 1);
    fw::App().Initialize();
    fw::Component owner(nullptr);
    auto* node = new TOrvNode(&owner);
    auto* exchange = new TOrvExchange(&owner);
    exchange->FileName = dir.File("first_scene.xml");
    exchange->LoadfromFile(node);
    EXPECT_EQ(node->Count(), 6);
    EXPECT_TRUE(exchange->Warnings().empty()) << exchange->Warnings().front();

    // The picture: the lit red sphere in the middle, the lit blue box on the
    // right, the white label at the top left, black around them.
    int w = 0, h = 0, comps = 0;
    stbi_uc* px = stbi_load(dir.File("first_scene.png").c_str(), &w, &h, &comps, 3);
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    auto at = [&](int x, int y) { return std::vector<int>{px[(y * w + x) * 3], px[(y * w + x) * 3 + 1], px[(y * w + x) * 3 + 2]}; };
    const std::vector<int> sphere = at(160, 100), box = at(255, 120), corner = at(5, 235);
    EXPECT_GT(sphere[0], 120);
    EXPECT_LT(sphere[1] + sphere[2], 40) << "the sphere is red";
    EXPECT_GT(box[2], 120);
    EXPECT_LT(box[0] + box[1], 40) << "the box is blue";
    EXPECT_EQ(corner, (std::vector<int>{0, 0, 0}));
    int white = 0, lit = 0;
    for (int y = 8; y < 28; ++y)
        for (int x = 8; x < 100; ++x) {
            const std::vector<int> c = at(x, y);
            if (c[0] + c[1] + c[2] > 0) ++lit;
            if (c == std::vector<int>{255, 255, 255}) ++white;
        }
    EXPECT_GT(white, 40) << "the label is drawn in white";
    EXPECT_LT(lit, 92 * 20 / 2) << "the label is text, not a box";
    stbi_image_free(px);
}

} // namespace
