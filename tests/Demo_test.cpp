// The bouncing-ball form, headless: the real form description, view, picking
// and timer on a virtual clock, with input injected as a user gives it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MainForm.h"
#include "OrvExchange.h"
#include "Session.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/Headless.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

class DemoForm : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("ORVANE_HEADLESS", "1", 1);
        fw::App().Initialize();
    }
    void SetUp() override {
        clock_ = std::make_unique<VirtualClock>();
        form = fw::MakeForm<TForm1>(&fw::App());
        form->Show();
        Step(); // first frame: the sphere builds and starts the ball
    }
    void TearDown() override {
        fw::headless::ClearInput();
        form->Free();
        clock_.reset();
    }
    // One timer tick and the frame it asks for. The frame comes first (the
    // previous tick invalidated the view), then the idle processing ticks.
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            clock_->Advance(VirtualClock::kFrequency / 30 + 1);
            fw::App().ProcessMessages();
        }
    }
    TOrvTranslation* P() { return form->OrvSphere1->Transformation()->Translation(); }
    double R() { return form->OrvSphere1->Radius(); }
    void Press(int x, int y) {
        fw::headless::InjectMouseDown(*form->OrvView1, fw::mbLeft, {}, x, y);
        Step();
    }
    void Release(int x, int y) {
        fw::headless::InjectMouseUp(*form->OrvView1, fw::mbLeft, {}, x, y);
        Step();
    }
    void Move(int x, int y) {
        fw::headless::InjectMouseMove(*form->OrvView1, fw::TShiftState{fw::ssLeft}, x, y);
        Step();
    }
    void BallPoint(int& x, int& y) { WindowPointOf(*form, P()->GetAsMathVector(), x, y); }
    // Holds the ball still, resting on the floor, so that ticks leave it where it is.
    void Park(float x, float z) {
        P()->SetValues(x, float(R() - 1), z);
        form->velocity = {0, 0, 0};
    }
    fw::gfx::Bitmap Frame() {
        fw::gfx::Bitmap b(form->OrvView1->ClientWidth(), form->OrvView1->ClientHeight());
        EXPECT_TRUE(form->OrvView1->GetImage(&b));
        return b;
    }

    TForm1* form = nullptr;
    std::unique_ptr<VirtualClock> clock_;
};

void ExpectVec(const TOrvMathVector& v, double x, double y, double z) {
    EXPECT_NEAR(v.X, x, 1e-9);
    EXPECT_NEAR(v.Y, y, 1e-9);
    EXPECT_NEAR(v.Z, z, 1e-9);
}

TEST_F(DemoForm, BallStartsWithItsVelocityAfterTheFirstRender) {
    // The sphere built its geometry at the first frame; the first tick then moved it once.
    ExpectVec(form->velocity, -0.05, 0.025 - 0.01, -0.04);
    EXPECT_EQ(form->OrvNode1->Count(), 5);
    EXPECT_EQ(form->OrvNode1->Items(0), form->OrvLight1);
    EXPECT_EQ(form->OrvNode1->Items(1), form->OrvBox1);
    EXPECT_EQ(form->OrvNode1->Items(2), form->OrvRectangle1);
    EXPECT_EQ(form->OrvNode1->Items(3), form->OrvLight2);
    EXPECT_EQ(form->OrvNode1->Items(4), form->OrvSphere1);
    // The view has its design size, which the throw divides by.
    EXPECT_EQ(form->OrvView1->Width(), 486);
    EXPECT_EQ(form->OrvView1->Height(), 476);
}

TEST_F(DemoForm, ClicksOnBoxOrFloorDoNotGrab) {
    // A point on the left wall and one on the floor at the far end, away from the ball.
    struct Case { TOrvMathVector target; const char* what; };
    const Case cases[] = {{{-1.0, 0.0, 0.5}, "OrvBox1"}, {{0.7, 0.7, -2.0}, "OrvRectangle1"}};
    for (const Case& c : cases) {
        int x, y;
        WindowPointOf(*form, c.target, x, y);
        fw::Persistent* obj = nullptr;
        form->OrvView1->GetObj(x, y, obj);
        ASSERT_NE(obj, nullptr) << c.what;
        EXPECT_EQ(static_cast<fw::Component*>(form->FindComponent(c.what)), dynamic_cast<fw::Component*>(obj)) << c.what;
        TOrvMathVector before = form->velocity;
        Press(x, y);
        EXPECT_FALSE(form->dragging) << c.what;
        Release(x, y);
        // Only the timer changed the velocity (gravity), nothing else.
        EXPECT_DOUBLE_EQ(form->velocity.X, before.X) << c.what;
        EXPECT_DOUBLE_EQ(form->velocity.Z, before.Z) << c.what;
    }
}

TEST_F(DemoForm, ClickAndReleaseWithoutMovementDropsTheBall) {
    int x, y;
    BallPoint(x, y);
    Press(x, y);
    ASSERT_TRUE(form->dragging);
    Release(x, y);
    EXPECT_FALSE(form->dragging);
    // The tick after the release applied gravity once.
    ExpectVec(form->velocity, 0.0, -0.01, -0.05);
}

TEST_F(DemoForm, TheBallFollowsTheMouseAndIsThrownWithTheLastMovesDelta) {
    Park(0.0f, 0.0f);
    P()->SetY(0.0f);
    Step();
    int x, y;
    BallPoint(x, y);
    Press(x, y);
    ASSERT_TRUE(form->dragging);
    Move(x + 5, y - 3);
    Move(x + 17, y - 12);
    // While held, the timer does not move the ball and each frame puts it under the mouse.
    int bx, by;
    BallPoint(bx, by);
    EXPECT_NEAR(bx, x + 17, 1);
    EXPECT_NEAR(by, y - 12, 1);
    Release(x + 17, y - 12);
    // 12 pixels right and 9 up in the last move, as shares of the view per tick;
    // the tick after the release applied gravity once.
    ExpectVec(form->velocity, 12.0 / 486, 9.0 / 476 - 0.01, -0.05);
}

TEST_F(DemoForm, DraggingPastTheSideWallsKeepsTheBallInside) {
    int x, y;
    BallPoint(x, y);
    Press(x, y);
    ASSERT_TRUE(form->dragging);
    Move(x + 2000, y - 2000);
    EXPECT_NEAR(P()->X(), 1 - R(), 1e-6);
    EXPECT_NEAR(P()->Y(), 1 - R(), 1e-6);
    Move(x - 2000, y + 2000);
    EXPECT_NEAR(P()->X(), R() - 1, 1e-6);
    EXPECT_NEAR(P()->Y(), R() - 1, 1e-6);
    Release(x - 2000, y + 2000);
}

TEST_F(DemoForm, WallMirrorsAndDamps) {
    P()->SetValues(0.65f, 0.0f, 0.0f);
    form->velocity = {0.1, 0.0, 0.0};
    form->OrvTimer1Timer(form->OrvTimer1, 1);
    EXPECT_NEAR(P()->X(), 0.65, 1e-6);
    EXPECT_NEAR(form->velocity.X, -0.09, 1e-12);
}

TEST_F(DemoForm, BallComesToRestOnTheFloorAndSlidesOn) {
    Step(30 * 40);
    EXPECT_EQ(form->velocity.Y, 0.0);
    EXPECT_NEAR(P()->Y(), R() - 1, 1e-6);
    float x = P()->X(), z = P()->Z();
    Step(3);
    EXPECT_TRUE(P()->X() != x || P()->Z() != z);
    EXPECT_NEAR(P()->Y(), R() - 1, 1e-6);
    EXPECT_EQ(form->velocity.Y, 0.0);
}

TEST_F(DemoForm, FloorShadeFollowsTheBallsDepth) {
    // Rendered through the view's frame with the ball parked at each depth.
    struct Case { double z; uint32_t diffuse; };
    const Case cases[] = {
        {-0.5, 0xFFFFFF},
        {0.0, 0xFFFFFF},                   // z <= 0: white
        {0.85, 127 * 0x010101u},           // halfway: floor(127.5)
        {1.7, 0x000000},                   // z = 2 - R: black
    };
    for (const Case& c : cases) {
        Park(0.0f, float(c.z));
        Step();
        EXPECT_EQ(form->OrvMaterial2->ColorDiffuse()->Color(), c.diffuse) << "z " << c.z;
    }
}

// The demonstration's scene saved with its references and every digit
// renders the same picture when it is loaded back; saved as the format's
// defaults it comes back without its attributes and materials.
TEST_F(DemoForm, ASceneSavedWithItsReferencesReloadsIntoTheSamePicture) {
    Park(0.25f, -0.5f);
    Step();
    const fw::gfx::Bitmap before = Frame();
    orvtest::TempDir dir;
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "with references" : "defaults");
        auto* exchange = new TOrvExchange(form);
        exchange->FileName = dir.File(whole ? "whole.xml" : "plain.xml");
        exchange->WriteReferences = whole;
        exchange->Decimals = whole ? 17 : 0;
        exchange->SavetoFile(form->OrvNode1);
        auto* loaded = new TOrvNode(form);
        exchange->LoadfromFile(loaded);
        EXPECT_TRUE(exchange->Warnings().empty()) << exchange->Warnings().front();
        const TOrvViewRenderEvent own = form->OrvView1->OnRender;
        form->OrvView1->OnRender = [loaded](TOrvView* v) { loaded->Render(v); };
        const fw::gfx::Bitmap after = Frame();
        form->OrvView1->OnRender = own;
        ASSERT_EQ(after.Width(), before.Width());
        int differ = 0;
        for (int y = 0; y < before.Height(); ++y)
            for (int x = 0; x < before.Width(); ++x) differ += before.Pixel(x, y) != after.Pixel(x, y);
        if (whole) EXPECT_EQ(differ, 0);
        else EXPECT_GT(differ, before.Width() * before.Height() / 20);
        loaded->Free();
        exchange->Free();
    }
}

TEST_F(DemoForm, DetailSwitchRestartsTheBall) {
    struct Level { fw::MenuItem* item; int slices, boxX, boxY, boxZ, rect; };
    const Level levels[] = {{form->Lowdetail1, 16, 5, 5, 5, 5}, {form->Highdetail1, 32, 20, 10, 20, 10}};
    for (const Level& l : levels) {
        form->velocity = {0.3, 0.3, 0.3};
        fw::headless::ClickMenuItem(*l.item);
        Step();
        EXPECT_TRUE(l.item->Checked());
        EXPECT_NE(form->Lowdetail1->Checked(), form->Highdetail1->Checked());
        EXPECT_EQ(form->OrvSphere1->Slices(), l.slices);
        EXPECT_EQ(form->OrvBox1->DetailX(), l.boxX);
        EXPECT_EQ(form->OrvBox1->DetailY(), l.boxY);
        EXPECT_EQ(form->OrvBox1->DetailZ(), l.boxZ);
        EXPECT_EQ(form->OrvRectangle1->DetailX(), l.rect);
        EXPECT_EQ(form->OrvRectangle1->DetailY(), l.rect);
        // Rebuilt at the frame, moved once by the tick.
        EXPECT_NEAR(form->velocity.X, -0.05, 1e-12) << l.slices;
        EXPECT_NEAR(form->velocity.Z, -0.04, 1e-12) << l.slices;
    }
}

TEST_F(DemoForm, TransparencyAndGridSwitches) {
    Park(0.0f, 0.0f);
    Step();
    // Blending adds the ball's colour to the walls behind it; opaque, it covers them.
    int bx, by;
    BallPoint(bx, by);
    auto disc = [&](const fw::gfx::Bitmap& b) {
        long sum = 0;
        for (int y = by - 8; y <= by + 8; ++y)
            for (int x = bx - 8; x <= bx + 8; ++x) {
                const uint32_t p = b.Pixel(x, y);
                sum += (p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16 & 0xFF);
            }
        return sum;
    };
    const long blended = disc(Frame());
    fw::headless::ClickMenuItem(*form->Transparency1);
    Step();
    EXPECT_FALSE(form->Transparency1->Checked());
    EXPECT_EQ(form->OrvAttributes2->Transparency(), tmNone);
    fw::gfx::Bitmap filled = Frame();
    EXPECT_LT(disc(filled), blended);

    fw::headless::ClickMenuItem(*form->Showgrid1);
    Step();
    EXPECT_TRUE(form->Showgrid1->Checked());
    EXPECT_EQ(form->OrvAttributes1->PolygonMode(), pmLine);
    EXPECT_EQ(form->OrvAttributes2->PolygonMode(), pmFill);
    fw::gfx::Bitmap grid = Frame();

    // The walls turn into lines: many more black pixels; the ball stays filled.
    auto dark = [](const fw::gfx::Bitmap& b) {
        int n = 0;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) n += (b.Pixel(x, y) & 0xFFFFFF) == 0;
        return n;
    };
    EXPECT_GT(dark(grid), dark(filled) + filled.Width() * filled.Height() / 4);
    for (int y = by - 8; y <= by + 8; y += 4)
        for (int x = bx - 8; x <= bx + 8; x += 4) EXPECT_NE(grid.Pixel(x, y) & 0xFFFFFF, 0u) << x << "," << y;

    // Both switch back.
    fw::headless::ClickMenuItem(*form->Transparency1);
    fw::headless::ClickMenuItem(*form->Showgrid1);
    Step();
    EXPECT_EQ(form->OrvAttributes2->Transparency(), tmAddAlpha);
    EXPECT_EQ(form->OrvAttributes1->PolygonMode(), pmFill);
}

// The program as a user starts it: in a folder of the user's, with the
// user's arguments; what it prints and how it ends.
struct Outcome {
    int status = -1;
    std::string out, err;
};

Outcome Start(const std::string& folder, const std::vector<std::string>& words, const std::vector<std::string>& env = {}) {
    std::vector<std::string> w = words;
    std::vector<char*> argv;
    for (std::string& a : w) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> e = env;
    for (char** p = environ; *p; ++p) e.push_back(*p);
    std::vector<char*> envp;
    for (std::string& v : e) envp.push_back(v.data());
    envp.push_back(nullptr);
    const std::string out = folder + "/.stdout", err = folder + "/.stderr";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, folder.c_str());
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Outcome r;
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0) {
        int st = 0;
        waitpid(pid, &st, 0);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    r.out = orvtest::ReadFile(out);
    r.err = orvtest::ReadFile(err);
    return r;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

const std::string kProgram = std::string(ORVANE_BINARY_DIR) + "/demo/orvane-bounce";

TEST(DemoProgram, RelativePathsAreTheCallersThroughRunShToo) {
    // ./run.sh must not move the program to the repository's folder.
    for (const std::string& launcher : {kProgram, std::string(ORVANE_SOURCE_DIR) + "/run.sh"}) {
        orvtest::TempDir dir;
        orvtest::WriteFile(dir.File("session.txt"), "run 0.1\nframe\n");
        const Outcome r = Start(dir.Path(), {launcher, "--headless", "--out", "frames", "--script", "session.txt"},
                            {"ORVANE_RUN_BUILD=" ORVANE_BINARY_DIR});
        EXPECT_EQ(r.status, 0) << launcher << "\n" << r.err;
        EXPECT_TRUE(Exists(dir.File("frames/frame-001.png"))) << launcher << "\n" << r.out;
    }
}

TEST(DemoProgram, BadArgumentsAreNamedInPlainWordsBeforeTheSessionStarts) {
    orvtest::TempDir dir;
    orvtest::WriteFile(dir.File("empty.txt"), "");
    orvtest::WriteFile(dir.File("comments.txt"), "# nothing to do\n\n");
    orvtest::WriteFile(dir.File("ok.txt"), "run 0.1\nframe\n");
    orvtest::WriteFile(dir.File("plain-file"), "x");
    // A PNG's signature holds a line end, as a script line would, then
    // control bytes; the program itself holds NUL bytes.
    orvtest::WriteFile(dir.File("frame.png"), std::string("\x89PNG\r\n\x1a\nrun 1\n", 14));
    orvtest::WriteFile(dir.File("nul.txt"), std::string("run 0.1\n\0frame\n", 15));
    ::mkdir(dir.File("a-folder").c_str(), 0755);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {{"--script", "a-folder"}, 2, "cannot read the script \"a-folder\": it is a folder"},
        {{"--script", "missing.txt"}, 2, "cannot read the script \"missing.txt\": No such file"},
        {{"--script", "empty.txt"}, 2, "the script \"empty.txt\" holds no commands"},
        {{"--script", "comments.txt"}, 2, "the script \"comments.txt\" holds no commands"},
        {{"--script", "frame.png"}, 2, "the script \"frame.png\" cannot be run: it is not a text file (byte 6 is 0x1a)"},
        {{"--script", "nul.txt"}, 2, "the script \"nul.txt\" cannot be run: it is not a text file (byte 8 is 0x00)"},
        {{"--script", kProgram}, 2, "the script \"" + kProgram + "\" cannot be run: it is not a text file"},
        // A folder that exists but takes no files (even for root), and a
        // folder below a plain file.
        {{"--script", "ok.txt", "--out", "/proc/self"}, 1, "cannot use the folder \"/proc/self\" for frames"},
        {{"--script", "ok.txt", "--out", "plain-file/frames"}, 1, "cannot use the folder \"plain-file/frames\""},
        {{"--frames", "x"}, 2, "--frames needs a whole number from 0 up, not \"x\""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words{kProgram, "--headless"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        const Outcome r = Start(dir.Path(), words);
        EXPECT_EQ(r.status, c.status) << c.says << "\n" << r.err;
        EXPECT_NE(r.err.find("orvane-bounce: " + c.says), std::string::npos) << r.err;
        // No library texts, no function names; the session never started.
        for (const char* inner : {"basic_filebuf", "::", "LoadFromFile", "SaveToPNG"})
            EXPECT_EQ(r.err.find(inner), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Writing frames"), std::string::npos) << r.out;
        EXPECT_FALSE(Exists(dir.File("orvane-frames"))) << c.says;
    }
}

} // namespace
