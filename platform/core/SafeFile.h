// SafeFile: fw::WriteFileAtomically, the one way the library, the
// demonstration and the tools store a file (scene documents, texture
// bitmaps, PNGs, form descriptions, model exports).
//
//     fw::WriteFileAtomically("out/scene.xml", bytes);                  // whole file or nothing
//     fw::WriteFileAtomically(path, bytes, "Bitmap.SaveToFile");        // names the call in errors
//
// The bytes go to a temporary file in the target's folder, which is written,
// flushed to the disk (fsync), closed with every result checked and then
// renamed over the target; the folder is synced after the rename. A reader
// therefore sees the old file or the new one, never a part. When any step
// fails the temporary is removed, the previous file stays byte-identical (no
// file appears where there was none) and fw::Exception is raised naming the
// call, the file and the system's reason:
//
//     Bitmap.SaveToFile: "out/scene0.bmp": cannot write the file: No space left on device
//
// A symbolic link is followed: the file it names is replaced and the link
// stays. The new file keeps the permissions of the one it replaces (a new
// one gets 0666 less the umask). A target that exists and is neither a
// regular file nor a folder (a device such as /dev/full, a FIFO with a
// reader) has no folder entry to swap: it is written in place, without
// blocking for a reader, and every result is checked just the same. A
// folder is refused.
//
// Files that belong together (a scene document and its bitmaps) are staged
// as PendingFiles and put in place as one with CommitTogether: either every
// target holds its new bytes or every target holds what it held before.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace fw {

void WriteFileAtomically(const std::string& path, std::string_view bytes,
                         const char* call = "WriteFileAtomically");

class PendingFile {
public:
    // Writes, syncs and closes the temporary (raises as above; nothing is
    // left behind then).
    PendingFile(const std::string& path, std::string_view bytes, const char* call = "WriteFileAtomically");
    ~PendingFile();                         // removes the temporary unless committed
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    // Renames the temporary over the target and syncs the folder (raises as
    // above; the old file then stays). Once only.
    void Commit();
    const std::string& Path() const { return path_; }

private:
    friend void CommitTogether(const std::vector<PendingFile*>& files);
    std::string path_;   // as given, for messages
    std::string target_; // through links
    std::string temp_;   // empty when written in place or committed
    std::string call_;
};

// Puts every file in place, in order, as one commit. The old file of each
// target is kept under a hidden second name in its folder (a hard link, so
// the target never goes missing) until all the renames are done and the
// folders are synced; then the old files are removed. When any step fails,
// every target already replaced gets its old file back (a target that did
// not exist is removed again), every temporary of the group is removed, no
// second name is left, and fw::Exception is raised as by Commit. A file
// written in place (a device, a FIFO) was written when it was staged and
// takes no part. Each file once only.
void CommitTogether(const std::vector<PendingFile*>& files);

// Test hook: makes the Nth system call of the given step from now on fail
// with the given errno (1 is the next one), once, in every later
// WriteFileAtomically of the process. Tests use it where no small full
// filesystem can be mounted; production code never calls it.
// Link is the second name CommitTogether keeps for an old file.
enum class WriteStep { Create, Write, Sync, Close, Rename, Link };
void InjectWriteFailure(WriteStep step, int nth, int error);
void ClearWriteFailure();

} // namespace fw
