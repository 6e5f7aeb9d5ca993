#include "common/Messages.h"

#include <fcntl.h>    // open() for the read probe
#include <limits.h>   // PATH_MAX, NAME_MAX
#include <sys/stat.h> // stat(): no std::filesystem call that could throw
#include <unistd.h>   // close()

#include <cctype>
#include <cerrno>
#include <cstring> // strerror()

#include "platform/gfx/Bitmap.h"

namespace orvtool {

namespace {

bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Length of a "Class.Method: " call name at Pos (0 when there is none).
// A class name starts with a capital; a method name has a capital or at
// least five letters, so a file name ("scene.xml: ") is never taken for one.
size_t CallNameAt(const std::string& S, size_t Pos) {
    size_t i = Pos;
    if (i >= S.size() || !std::isupper(static_cast<unsigned char>(S[i]))) return 0;
    while (i < S.size() && IdentChar(S[i])) ++i;
    if (i >= S.size() || S[i] != '.') return 0;
    ++i;
    const size_t method = i;
    bool capital = false;
    while (i < S.size() && IdentChar(S[i])) capital |= std::isupper(static_cast<unsigned char>(S[i++])) != 0;
    if (i == method || S.compare(i, 2, ": ") != 0) return 0;
    if (!capital && i - method < 5) return 0;
    return i + 2 - Pos;
}

std::string FolderOf(const std::string& Path) {
    const size_t slash = Path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : Path.substr(0, slash);
}

const char* KindOf(mode_t Mode) {
    if (S_ISFIFO(Mode)) return "a FIFO";
    if (S_ISCHR(Mode) || S_ISBLK(Mode)) return "a device";
    if (S_ISSOCK(Mode)) return "a socket";
    return "not a regular file";
}

} // namespace

std::string PlainMessage(const std::string& Message, const std::string& File) {
    std::string out;
    size_t i = 0;
    const std::string quoted = "\"" + File + "\"";
    while (i < Message.size()) {
        const bool wordStart = i == 0 || !IdentChar(Message[i - 1]);
        const size_t call = wordStart ? CallNameAt(Message, i) : 0;
        if (call == 0) {
            out += Message[i++];
            continue;
        }
        i += call;
        // The file the tool already names
        if (!File.empty() && Message.compare(i, quoted.size(), quoted) == 0) {
            const size_t after = i + quoted.size();
            if (Message.compare(after, 2, ", ") == 0 || Message.compare(after, 2, ": ") == 0) i = after + 2;
        }
    }
    return out;
}

std::string WriteFailureReason(const std::string& Message, const std::string& File) {
    std::string plain = PlainMessage(Message, File);
    for (const char* step : {"cannot create the file: ", "cannot write the file: ", "cannot replace the file: "})
        if (plain.rfind(step, 0) == 0) return plain.substr(std::strlen(step));
    return plain;
}

bool CheckOutputFile(const std::string& File, std::string& Why) {
    if (File.empty()) {
        Why = "the output name is empty";
        return false;
    }
    if (File.size() >= PATH_MAX) {
        Why = "the output name is " + std::to_string(File.size()) + " bytes long; the system allows " +
              std::to_string(PATH_MAX - 1);
        return false;
    }
    size_t start = 0;
    while (start < File.size()) {
        size_t end = File.find('/', start);
        if (end == std::string::npos) end = File.size();
        if (end - start > NAME_MAX) {
            Why = "a part of the output name is " + std::to_string(end - start) + " bytes long; the system allows " +
                  std::to_string(NAME_MAX);
            return false;
        }
        start = end + 1;
    }
    const std::string folder = FolderOf(File);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        Why = "its folder \"" + folder + "\" cannot be reached: " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        Why = "\"" + folder + "\" is not a folder";
        return false;
    }
    if (::stat(File.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        Why = "it is a folder";
        return false;
    }
    return true;
}

bool CheckInputFile(const std::string& File, std::string& Why, bool& Missing) {
    Missing = true;
    struct stat st {};
    if (::stat(File.c_str(), &st) != 0) {
        const int e = errno;
        Why = e == ENOENT ? "\"" + File + "\": no such file" : "\"" + File + "\" cannot be reached: " + std::strerror(e);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        Why = "\"" + File + "\" is a folder, not a scene document";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        Why = "\"" + File + "\" is " + KindOf(st.st_mode) + ", not a scene document";
        return false;
    }
    // Opened without waiting, should the name have become a FIFO since
    const int fd = ::open(File.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        Why = "\"" + File + "\" cannot be read: " + std::strerror(errno);
        return false;
    }
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) {
        Why = "\"" + File + "\" is not a regular file, not a scene document";
        return false;
    }
    Missing = false;
    return true;
}

bool OnlyBackground(const fw::gfx::Bitmap& Image, uint32_t Background) {
    for (int y = 0; y < Image.Height(); ++y)
        for (int x = 0; x < Image.Width(); ++x)
            if ((Image.Pixel(x, y) & 0xFFFFFF) != (Background & 0xFFFFFF)) return false;
    return true;
}

} // namespace orvtool
