#include "platform/core/SafeFile.h"

#include <cerrno>
#include <cstring>    // std::strerror
#include <fcntl.h>    // open(), O_* flags
#include <sys/stat.h> // stat(), fchmod()
#include <unistd.h>   // write(), fsync(), close(), unlink(), getpid()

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
    const std::string folder = FolderOf(target_);
    const size_t slash = target_.find_last_of('/');
    // Cut so that the temporary's name stays within the folder's name limit
    const std::string base = target_.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + "/." + base + "." + std::to_string(::getpid()) + "." +
               std::to_string(gTempCounter.fetch_add(1)) + ".tmp";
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
    const std::string folder = FolderOf(target_);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        const bool synced = ::fsync(dir) == 0 || errno == EINVAL || errno == EROFS;
        const int e = errno;
        ::close(dir);
        if (!synced) Fail(call_.c_str(), path_, "cannot write the file's folder", e);
    }
}

} // namespace fw
