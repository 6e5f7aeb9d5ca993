#include "platform/core/SafeFile.h"

#include <cerrno>
#include <cstring>    // std::strerror
#include <fcntl.h>    // open(), O_* flags
#include <sys/stat.h> // stat(), fchmod()
#include <unistd.h>   // write(), fsync(), close(), unlink(), getpid()

#include <algorithm>
#include <atomic>
#include <cstdio>   // rename()
#include <cstdlib>  // realpath()
#include <memory>

#include "platform/core/Exception.h"

namespace fw {

namespace {

// ---- The test hook

struct Injection {
    WriteStep step = WriteStep::Create;
    int countdown = 0; // 0: disarmed
    int error = 0;
};
Injection gInjection;

// True (with errno set) when the armed failure hits this call of the step.
bool Injected(WriteStep step) {
    if (gInjection.countdown <= 0 || gInjection.step != step) return false;
    if (--gInjection.countdown > 0) return false;
    errno = gInjection.error;
    return true;
}

// ---- System calls, each with its failure

int OpenFile(const char* path, int flags, mode_t mode) {
    if (Injected(WriteStep::Create)) return -1;
    int fd;
    do fd = ::open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Writes everything, across short writes and interruptions; false with errno.
bool WriteAll(int fd, std::string_view bytes) {
    constexpr size_t kChunk = size_t(1) << 20; // one write call per MiB
    size_t done = 0;
    while (done < bytes.size()) {
        if (Injected(WriteStep::Write)) return false;
        const size_t n = std::min(kChunk, bytes.size() - done);
        const ssize_t w = ::write(fd, bytes.data() + done, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) {
            errno = EIO;
            return false;
        }
        done += size_t(w);
    }
    return true;
}

bool SyncFile(int fd) {
    if (Injected(WriteStep::Sync)) return false;
    if (::fsync(fd) == 0) return true;
    // Devices and pipes have nothing to sync
    return errno == EINVAL || errno == EROFS;
}

bool CloseFile(int fd) {
    const bool injected = Injected(WriteStep::Close);
    const int saved = errno;
    // close() releases the descriptor even when it reports an error; it is
    // never retried (on Linux the number may already belong to another file)
    if (::close(fd) != 0 && !injected) return false;
    if (injected) errno = saved;
    return !injected;
}

bool RenameFile(const std::string& from, const std::string& to) {
    if (Injected(WriteStep::Rename)) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// A second name for a file, by a hard link; false with errno.
bool LinkFile(const std::string& from, const std::string& to) {
    if (Injected(WriteStep::Link)) return false;
    return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0;
}

[[noreturn]] void Fail(const char* call, const std::string& path, const char* what, int error) {
    throw Exception(std::string(call) + ": \"" + path + "\": " + what + ": " + std::strerror(error));
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file a path names, through any symbolic links (the path itself when
// it is no link or the link leads nowhere yet).
std::string ResolveLinks(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
}

// A device or FIFO: written where it is, never replaced.
void WriteInPlace(const std::string& path, std::string_view bytes, const char* call) {
    // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of
    // waiting for one; the writes themselves block again
    const int fd = OpenFile(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) Fail(call, path, "cannot open the file", errno);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!WriteAll(fd, bytes) || !SyncFile(fd)) {
        const int e = errno;
        ::close(fd);
        Fail(call, path, "cannot write the file", e);
    }
    if (!CloseFile(fd)) Fail(call, path, "cannot write the file", errno);
}

std::atomic<unsigned> gTempCounter{0};

// A hidden name beside the target, unique in this process: folder/.name.pid.n.ext
std::string HiddenName(const std::string& target, const char* ext) {
    const size_t slash = target.find_last_of('/');
    // Cut so that the name stays within the folder's name limit
    const std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
    return FolderOf(target) + "/." + base + "." + std::to_string(::getpid()) + "." +
           std::to_string(gTempCounter.fetch_add(1)) + "." + ext;
}

// Makes the rename of a folder's entries durable; false with errno.
bool SyncFolder(const std::string& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return true; // a folder that cannot be opened for reading has nothing we can sync
    const bool synced = ::fsync(dir) == 0 || errno == EINVAL || errno == EROFS;
    const int e = errno;
    ::close(dir);
    errno = e;
    return synced;
}

// Keeps the file at target under a second, hidden name until a group commit
// is done: a hard link, so the target stays where it is; where the
// filesystem has no hard links the file is moved aside (`moved`). Empty,
// with errno, when neither works; the target is unchanged then.
std::string KeepOldFile(const std::string& target, bool& moved) {
    moved = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string old = HiddenName(target, "old");
        if (LinkFile(target, old)) return old;
        if (errno == EEXIST) continue;
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK) return "";
        struct stat st {};
        if (::lstat(old.c_str(), &st) == 0) continue; // never over another file
        if (::rename(target.c_str(), old.c_str()) != 0) return "";
        moved = true;
        return old;
    }
    errno = EEXIST;
    return "";
}

} // namespace

void InjectWriteFailure(WriteStep step, int nth, int error) { gInjection = Injection{step, nth, error}; }

void ClearWriteFailure() { gInjection = Injection{}; }

void WriteFileAtomically(const std::string& path, std::string_view bytes, const char* call) {
    PendingFile(path, bytes, call).Commit();
}

PendingFile::PendingFile(const std::string& path, std::string_view bytes, const char* call)
    : path_(path), call_(call) {
    if (path.empty()) Fail(call, path, "cannot create the file", ENOENT);
    target_ = ResolveLinks(path);

    struct stat old {};
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    // A name too long, a loop of links, a file used as a folder: no temporary helps
    if (!exists && errno != ENOENT) Fail(call, path, "cannot create the file", errno);
    if (exists && S_ISDIR(old.st_mode)) Fail(call, path, "cannot create the file", EISDIR);
    if (exists && !S_ISREG(old.st_mode)) {
        WriteInPlace(target_, bytes, call);
        return;
    }

    // The temporary: a hidden name beside the target, created exclusively
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = HiddenName(target_, "tmp");
        fd = OpenFile(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) Fail(call, path, "cannot create the file", errno);

    auto discard = [&](const char* what, int error) {
        ::unlink(temp.c_str());
        Fail(call, path, what, error);
    };
    // The replacement keeps the old file's permissions (and owner, where allowed)
    if (exists) {
        ::fchmod(fd, old.st_mode & 07777);
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) { /* another owner is not ours to give */ }
    }
    if (!WriteAll(fd, bytes) || !SyncFile(fd)) {
        const int e = errno;
        ::close(fd);
        discard("cannot write the file", e);
    }
    if (!CloseFile(fd)) discard("cannot write the file", errno);
    temp_ = temp;
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : path_(std::move(other.path_)), target_(std::move(other.target_)), temp_(std::move(other.temp_)),
      call_(std::move(other.call_)) {
    other.temp_.clear();
}

PendingFile::~PendingFile() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void PendingFile::Commit() {
    if (temp_.empty()) return; // written in place, or committed already
    if (!RenameFile(temp_, target_)) {
        const int e = errno;
        ::unlink(temp_.c_str());
        temp_.clear();
        Fail(call_.c_str(), path_, "cannot replace the file", e);
    }
    temp_.clear();
    // The rename itself reaches the disk with the folder
    if (!SyncFolder(FolderOf(target_))) Fail(call_.c_str(), path_, "cannot write the file's folder", errno);
}

void CommitTogether(const std::vector<PendingFile*>& files) {
    struct Replaced {
        PendingFile* file;
        std::string old; // its old file's second name; empty when the target was new
    };
    std::vector<Replaced> replaced;
    std::vector<std::string> folders;
    for (PendingFile* f : files)
        if (f && !f->temp_.empty() && std::find(folders.begin(), folders.end(), FolderOf(f->target_)) == folders.end())
            folders.push_back(FolderOf(f->target_));

    // Every target back as it was, every temporary gone; then raises
    auto undo = [&](PendingFile* f, const char* what, int error) {
        for (auto r = replaced.rbegin(); r != replaced.rend(); ++r) {
            // A failed rename back keeps the old file under its second name: nothing is lost
            if (r->old.empty()) ::unlink(r->file->target_.c_str());
            else ::rename(r->old.c_str(), r->file->target_.c_str());
        }
        for (PendingFile* p : files)
            if (p && !p->temp_.empty()) {
                ::unlink(p->temp_.c_str());
                p->temp_.clear();
            }
        for (const std::string& folder : folders) SyncFolder(folder);
        Fail(f->call_.c_str(), f->path_, what, error);
    };

    for (PendingFile* f : files) {
        if (!f || f->temp_.empty()) continue; // written in place, or committed already
        std::string old;
        bool moved = false;
        struct stat st {};
        if (::lstat(f->target_.c_str(), &st) == 0) {
            old = KeepOldFile(f->target_, moved);
            if (old.empty()) undo(f, "cannot replace the file", errno);
        }
        if (!RenameFile(f->temp_, f->target_)) {
            const int e = errno;
            // A link names the target's own file, which a rename back would keep twice
            if (moved) ::rename(old.c_str(), f->target_.c_str());
            else if (!old.empty()) ::unlink(old.c_str());
            undo(f, "cannot replace the file", e);
        }
        f->temp_.clear();
        replaced.push_back({f, old});
    }
    // The renames reach the disk with their folders before the old files go
    for (const std::string& folder : folders)
        if (!SyncFolder(folder)) {
            const int e = errno;
            for (PendingFile* f : files)
                if (f && FolderOf(f->target_) == folder) undo(f, "cannot write the file's folder", e);
        }
    for (const Replaced& r : replaced)
        if (!r.old.empty()) ::unlink(r.old.c_str());
}

} // namespace fw
