// Safe saves: every writer of the library on a full disk, on /dev/full and
// with each system call failing, must raise naming the file and the reason
// and leave the old file byte-identical with nothing new beside it.
//
// The full disk is real when the suite runs as root (a 64 KiB tmpfs mounted
// for each test); otherwise, and on every run, each step of the write is
// made to fail through the writer's failure injection.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <vector>
#include <string>

#include "OrvExchange.h"
#include "OrvModel.h"
#include "OrvObj.h"
#include "OrvShape.h"
#include "OrvTex.h"
#include "platform/core/Component.h"
#include "platform/core/Exception.h"
#include "platform/core/SafeFile.h"
#include "platform/core/Text.h"
#include "platform/gfx/Bitmap.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using orvtest::ReadFile;
using orvtest::WriteFile;

namespace {

std::set<std::string> Listing(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

fw::gfx::Bitmap Pattern(int w, int h, uint32_t seed) {
    fw::gfx::Bitmap b(w, h, fw::gfx::pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, (seed * 2654435761u + uint32_t(x * 131 + y * 7)) & 0xFFFFFF);
    return b;
}

// A scene of one textured object and its bitmap, saved through the exchange.
struct TexturedScene {
    fw::Component owner{nullptr};
    TOrvNode* root = new TOrvNode(&owner);
    TOrvTexture* texture = new TOrvTexture(&owner);
    TOrvExchange* exchange = new TOrvExchange(&owner);
    explicit TexturedScene(uint32_t seed) {
        texture->SetName("Texture" + std::to_string(seed));
        const fw::gfx::Bitmap b = Pattern(40, 40, seed);
        texture->SetBitmap(&b);
        root->Add(texture);
    }
    void Save(const std::string& file) {
        exchange->FileName = file;
        exchange->SavetoFile(root);
    }
};

// One writer: what it writes to `file` (its first file; `extra` lists the
// other files it writes beside it, by name in the same folder).
struct Writer {
    const char* name;
    std::function<void(const std::string& file, int variant)> write; // variant 0: the old content, 1: new
    std::vector<std::string> extra;
    std::string ext = ".bin";   // of the file names written
};

// The message names the file, or for a scene document the bitmap beside it
// that could not be written.
bool NamesTheFile(const std::string& message, const std::string& target) {
    const std::string stem = target.substr(0, target.rfind('.'));
    for (const std::string& name : {target, stem + "0.bmp", stem + ".mtl"})
        if (message.find("\"" + name + "\"") != std::string::npos) return true;
    return false;
}

void ExportBoxes(const std::string& file, int variant) {
    fw::Component owner(nullptr);
    auto* root = new TOrvNode(&owner);
    for (int i = 0; i <= variant * 20; ++i) {
        auto* box = new TOrvBox(&owner);
        box->Transformation()->Translation()->SetX(float(i));
        root->Add(box);
    }
    OrvExportModel(root, file);
}

std::string Bytes(int variant) { return std::string(variant ? 3000 : 700, variant ? 'n' : 'o'); }

const std::vector<Writer>& Writers() {
    static const std::vector<Writer> writers = {
        {"WriteFileAtomically", [](const std::string& f, int v) { fw::WriteFileAtomically(f, Bytes(v)); }, {}},
        {"StringList", [](const std::string& f, int v) {
             fw::StringList l;
             l.SetText(Bytes(v));
             l.SaveToFile(f);
         }, {}},
        {"MemoryStream", [](const std::string& f, int v) {
             fw::MemoryStream m;
             m.WriteString(Bytes(v));
             m.SaveToFile(f);
         }, {}},
        {"BitmapBMP", [](const std::string& f, int v) { Pattern(20 + v * 10, 20, v).SaveToFile(f); }, {}},
        {"BitmapPNG", [](const std::string& f, int v) { Pattern(20 + v * 30, 20, v + 5).SaveToPNG(f); }, {}},
        // The document and its bitmap: neither may change when the save fails
        {"SceneDocument", [](const std::string& f, int v) { TexturedScene(v + 1).Save(f); }, {"old0.bmp"}},
        // Model exports: one file, and a model with its material file
        {"ModelSTL", [](const std::string& f, int v) { ExportBoxes(f, v); }, {}, ".stl"},
        {"ModelOBJ", [](const std::string& f, int v) { ExportBoxes(f, v); }, {"old.mtl"}, ".obj"},
    };
    return writers;
}

// The folder a test writes in: a small full disk of its own when the suite
// runs as root, a plain temporary folder otherwise.
class Disk {
public:
    Disk() {
        mounted_ = geteuid() == 0;
        if (!mounted_) return;
        if (::mount("tmpfs", dir_.Path().c_str(), "tmpfs", 0, "size=64k") != 0)
            error_ = std::string("mount of a 64 KiB tmpfs failed: ") + std::strerror(errno);
        mounted_ = error_.empty();
    }
    ~Disk() {
        if (mounted_) ::umount2(dir_.Path().c_str(), MNT_DETACH);
    }
    bool Real() const { return mounted_; }
    const std::string& Error() const { return error_; }
    std::string File(const std::string& name) const { return dir_.File(name); }
    const std::string& Path() const { return dir_.Path(); }
    // Fills the rest of the disk with one file.
    void Fill() const {
        const int fd = ::open(File("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(512, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        const std::string byte(1, 'f');
        while (::write(fd, byte.data(), 1) > 0) {
        }
        ::close(fd);
    }

private:
    orvtest::TempDir dir_;
    bool mounted_ = false;
    std::string error_;
};

// Runs the writer onto the old file and onto a new name, expecting both to
// fail with `reason`, and checks that nothing on the disk changed.
void ExpectFailedSavesLeaveTheDisk(const Writer& w, const Disk& disk, const std::function<void()>& breakIt,
                                   const std::string& reason) {
    const std::string old = disk.File("old" + w.ext);
    const std::string oldBytes = ReadFile(old);
    std::map<std::string, std::string> extras;
    for (const std::string& e : w.extra) extras[e] = ReadFile(disk.File(e));
    const std::set<std::string> before = Listing(disk.Path());

    for (const std::string& target : {old, disk.File("new" + w.ext)}) {
        SCOPED_TRACE(target);
        breakIt();
        try {
            w.write(target, 1);
            ADD_FAILURE() << w.name << ": a failed save reported success";
        } catch (const fw::Exception& e) {
            const std::string m = e.what();
            EXPECT_TRUE(NamesTheFile(m, target)) << m;
            EXPECT_NE(m.find(reason), std::string::npos) << m;
        }
        fw::ClearWriteFailure();
        EXPECT_EQ(ReadFile(old), oldBytes) << w.name << ": the old file was damaged";
        for (const auto& [name, bytes] : extras)
            EXPECT_EQ(ReadFile(disk.File(name)), bytes) << w.name << ": " << name << " was damaged";
        EXPECT_EQ(Listing(disk.Path()), before) << w.name << ": a file was left behind or removed";
    }
}

class SafeSaves : public ::testing::TestWithParam<Writer> {};

TEST_P(SafeSaves, AFullDiskLeavesTheOldFileAndNothingElse) {
    Disk disk;
    if (geteuid() == 0) {
        ASSERT_TRUE(disk.Real()) << disk.Error();
    }
    if (!disk.Real()) GTEST_SKIP() << "not root: the failure injection cases stand in for a full disk";
    GetParam().write(disk.File("old" + GetParam().ext), 0);
    disk.Fill();
    ExpectFailedSavesLeaveTheDisk(GetParam(), disk, [] {}, std::strerror(ENOSPC));
}

TEST_P(SafeSaves, EachFailingStepLeavesTheOldFileAndNothingElse) {
    struct Case {
        fw::WriteStep step;
        int nth;
        int error;
    };
    const Writer& w = GetParam();
    std::vector<Case> cases = {{fw::WriteStep::Create, 1, EACCES},
                               {fw::WriteStep::Write, 1, ENOSPC},
                               {fw::WriteStep::Sync, 1, EIO},
                               {fw::WriteStep::Close, 1, EDQUOT},
                               {fw::WriteStep::Rename, 1, EXDEV}};
    // The document failing after its bitmap was written, or after the
    // bitmap was put in place (the bitmap gets its old bytes back)
    if (!w.extra.empty()) {
        cases.push_back({fw::WriteStep::Create, 2, ENOSPC});
        cases.push_back({fw::WriteStep::Write, 2, ENOSPC});
        cases.push_back({fw::WriteStep::Rename, 2, EXDEV});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE("step " + std::to_string(static_cast<int>(c.step)) + ", call " + std::to_string(c.nth));
        orvtest::TempDir dir;
        const std::string old = dir.File("old" + w.ext);
        w.write(old, 0);
        const std::string oldBytes = ReadFile(old);
        std::map<std::string, std::string> extras;
        for (const std::string& e : w.extra) extras[e] = ReadFile(dir.File(e));
        const std::set<std::string> before = Listing(dir.Path());
        for (const std::string& target : {old, dir.File("new" + w.ext)}) {
            fw::InjectWriteFailure(c.step, c.nth, c.error);
            try {
                w.write(target, 1);
                ADD_FAILURE() << w.name << ": a failed save reported success";
            } catch (const fw::Exception& e) {
                const std::string m = e.what();
                EXPECT_TRUE(NamesTheFile(m, target)) << m;
                EXPECT_NE(m.find(std::strerror(c.error)), std::string::npos) << m;
            }
            fw::ClearWriteFailure();
            EXPECT_EQ(ReadFile(old), oldBytes) << w.name << ": the old file was damaged";
            for (const auto& [name, bytes] : extras)
                EXPECT_EQ(ReadFile(dir.File(name)), bytes) << w.name << ": " << name << " was damaged";
            EXPECT_EQ(Listing(dir.Path()), before) << w.name << ": a file was left behind or removed";
        }
    }
}

TEST_P(SafeSaves, ASaveReplacesTheFileAndLeavesNoTemporary) {
    orvtest::TempDir dir;
    const Writer& w = GetParam();
    const std::string file = dir.File("old" + w.ext);
    w.write(file, 0);
    const std::string first = ReadFile(file);
    const std::set<std::string> before = Listing(dir.Path());
    w.write(file, 1);
    EXPECT_NE(ReadFile(file), first);
    EXPECT_EQ(Listing(dir.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, SafeSaves, ::testing::ValuesIn(Writers()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST(SafeFile, DevFullReportsTheFullDisk) {
    for (const std::string& bytes : {std::string("x"), std::string(5000, 'y')}) {
        try {
            fw::WriteFileAtomically("/dev/full", bytes);
            ADD_FAILURE() << "a write to /dev/full reported success";
        } catch (const fw::Exception& e) {
            EXPECT_STREQ(e.what(), "WriteFileAtomically: \"/dev/full\": cannot write the file: No space left on device");
        }
    }
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(SafeFile, AFifoWithoutAReaderFailsAtOnce) {
    orvtest::TempDir dir;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(fw::WriteFileAtomically(fifo, "data"), fw::Exception);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(SafeFile, AFolderOrAMissingFolderIsRefusedWithTheReason) {
    orvtest::TempDir dir;
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {dir.Path(), "cannot create the file: Is a directory"},
        {dir.File("no/such/folder/f.bin"), "cannot create the file: No such file or directory"},
        {dir.File(std::string(300, 'a')), "cannot create the file: File name too long"},
    };
    for (const Case& c : cases) {
        try {
            fw::WriteFileAtomically(c.path, "bytes", "Test.Save");
            ADD_FAILURE() << c.path;
        } catch (const fw::Exception& e) {
            EXPECT_EQ(std::string(e.what()), "Test.Save: \"" + c.path + "\": " + c.message);
        }
    }
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{});
}

TEST(SafeFile, ALinkStaysAndTheFileItNamesIsReplacedWithItsPermissions) {
    orvtest::TempDir dir;
    const std::string file = dir.File("real.txt");
    const std::string link = dir.File("link.txt");
    WriteFile(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    fs::create_symlink("real.txt", link);
    fw::WriteFileAtomically(link, "new");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(file), "new");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"link.txt", "real.txt"}));
}

TEST(SafeFile, APendingFileLeavesNothingUntilCommitted) {
    orvtest::TempDir dir;
    const std::string file = dir.File("a.txt");
    {
        fw::PendingFile pending(file, "abc");
        EXPECT_FALSE(fs::exists(file));
    }
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{});
    fw::PendingFile pending(file, "abc");
    pending.Commit();
    EXPECT_EQ(ReadFile(file), "abc");
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"a.txt"});
}

} // namespace

namespace {

// A document with its bitmaps, saved over an older one: the group commit
// either puts every file in place or leaves every file as it was.
class GroupCommit : public ::testing::Test {
protected:
    // Saves a node of `textures` textures, each bitmap from `seed`.
    void Save(int textures, uint32_t seed) {
        fw::Component owner(nullptr);
        auto* root = new TOrvNode(&owner);
        for (int i = 0; i < textures; ++i) {
            auto* texture = new TOrvTexture(&owner);
            texture->SetName("T" + std::to_string(i));
            const fw::gfx::Bitmap b = Pattern(8 + i, 8, seed + uint32_t(i));
            texture->SetBitmap(&b);
            root->Add(texture);
        }
        auto* exchange = new TOrvExchange(&owner);
        exchange->FileName = dir.File("scene.xml");
        exchange->SavetoFile(root);
    }
    std::map<std::string, std::string> Contents() const {
        std::map<std::string, std::string> files;
        for (const std::string& name : Listing(dir.Path())) files[name] = ReadFile(dir.File(name));
        return files;
    }
    orvtest::TempDir dir;
};

// Two old bitmaps and the document, replaced by three bitmaps and a new
// document: each step of the commit failing leaves the three old files
// byte for byte and nothing else (no third bitmap, no temporary, no second
// name of an old file).
TEST_F(GroupCommit, AFailureAnywhereLeavesEveryOldFile) {
    struct Case {
        const char* what;
        fw::WriteStep step;
        int nth;
        int error;
        const char* call;
        std::string file; // named in the message
    };
    const char* doc = "TOrvExchange.SavetoFile";
    const char* bmp = "TOrvTexture.WriteValues";
    const Case cases[] = {
        {"the document's rename, after the bitmaps", fw::WriteStep::Rename, 4, EXDEV, doc, "scene.xml"},
        {"the new bitmap's rename", fw::WriteStep::Rename, 3, EIO, bmp, "scene2.bmp"},
        {"the second bitmap's rename", fw::WriteStep::Rename, 2, EACCES, bmp, "scene1.bmp"},
        {"keeping the document's old file", fw::WriteStep::Link, 3, ENOSPC, doc, "scene.xml"},
        {"keeping the first bitmap's old file", fw::WriteStep::Link, 1, EIO, bmp, "scene0.bmp"},
    };
    Save(2, 1);
    const std::map<std::string, std::string> before = Contents();
    ASSERT_EQ(before.size(), 3u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fw::InjectWriteFailure(c.step, c.nth, c.error);
        try {
            Save(3, 100);
            ADD_FAILURE() << "a failed save reported success";
        } catch (const fw::Exception& e) {
            EXPECT_EQ(std::string(e.what()), std::string(c.call) + ": \"" + dir.File(c.file) +
                                                 "\": cannot replace the file: " + std::strerror(c.error));
        }
        fw::ClearWriteFailure();
        EXPECT_EQ(Contents(), before);
    }
    // And the same save without a failure puts all four in place
    Save(3, 100);
    const std::map<std::string, std::string> after = Contents();
    ASSERT_EQ(after.size(), 4u);
    for (const auto& [name, bytes] : before) EXPECT_NE(after.at(name), bytes) << name;
}

// Where the folder has no hard links, the old files are moved aside instead,
// with the same result.
TEST_F(GroupCommit, WithoutHardLinksTheOldFilesAreMovedAside) {
    Save(1, 1);
    const std::map<std::string, std::string> before = Contents();
    fw::InjectWriteFailure(fw::WriteStep::Link, 1, EPERM);
    Save(2, 7);
    fw::ClearWriteFailure();
    const std::map<std::string, std::string> after = Contents();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_NE(after.at("scene0.bmp"), before.at("scene0.bmp"));
    EXPECT_NE(after.at("scene.xml"), before.at("scene.xml"));
}

} // namespace
