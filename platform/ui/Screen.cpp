// The cursor table, the program's cursor resources and shell open.
#include "platform/ui/Screen.h"

#include <spawn.h>      // posix_spawnp
#include <sys/wait.h>   // waitpid

#include <cstring>
#include <memory>
#include <vector>

#include "platform/core/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/detail/Backend.h"

extern char** environ;

namespace fw {

namespace {

// Resources live as long as the process: handles are plain pointers.
std::vector<std::unique_ptr<CursorResource>>& Resources() {
    static auto* r = new std::vector<std::unique_ptr<CursorResource>>();
    return *r;
}

CursorResource* FindResource(std::string_view name) {
    for (auto& r : Resources())
        if (SameText(r->name, name)) return r.get();
    return nullptr;
}

HCURSOR BuiltIn(const char* name, TCursorShape shape) {
    RegisterCursorResource(name, shape);
    return FindResource(name);
}

} // namespace

void RegisterCursorResource(const std::string& name, TCursorShape shape) {
    if (CursorResource* r = FindResource(name)) {
        r->shape = shape;
        return;
    }
    auto r = std::make_unique<CursorResource>();
    r->name = name;
    r->shape = shape;
    Resources().push_back(std::move(r));
}

HCURSOR LoadCursorA(HINSTANCE /*instance*/, const char* name) {
    if (!name) return nullptr;
    Screen();   // the built-in resources exist from here on
    return FindResource(name);
}

ScreenObject::ScreenObject() {
    RegisterCursorResource("CURHAND", csHand);
    Cursors[crNone] = BuiltIn("#none", csNone);
    Cursors[crArrow] = BuiltIn("#arrow", csArrow);
    Cursors[crCross] = BuiltIn("#cross", csCross);
    Cursors[crIBeam] = BuiltIn("#ibeam", csIBeam);
    Cursors[crSizeNESW] = BuiltIn("#sizenesw", csSizeNESW);
    Cursors[crSizeNS] = BuiltIn("#sizens", csSizeNS);
    Cursors[crSizeNWSE] = BuiltIn("#sizenwse", csSizeNWSE);
    Cursors[crSizeWE] = BuiltIn("#sizewe", csSizeWE);
    Cursors[crHourGlass] = BuiltIn("#wait", csWait);
    Cursors[crNo] = BuiltIn("#no", csNo);
    Cursors[crHelp] = BuiltIn("#help", csHelp);
    Cursors[crHandPoint] = BuiltIn("#hand", csHand);
    Cursors[crSizeAll] = BuiltIn("#sizeall", csSizeAll);
}

TCursorShape ScreenObject::ShapeOf(TCursor cursor) const {
    if (cursor == crDefault) return csArrow;
    auto it = Cursors.find(cursor);
    if (it == Cursors.end() || !it->second) return csArrow;
    return it->second->shape;
}

int32_t ScreenObject::Width() const {
    int w = 0, h = 0;
    detail::CurrentBackend().ScreenSize(w, h);
    return w;
}

int32_t ScreenObject::Height() const {
    int w = 0, h = 0;
    detail::CurrentBackend().ScreenSize(w, h);
    return h;
}

ScreenObject& Screen() {
    static ScreenObject* screen = new ScreenObject();
    return *screen;
}

// =============================================================================
// [SECTION] Shell
// =============================================================================

namespace {
std::vector<pid_t>& Children() {
    static auto* c = new std::vector<pid_t>();
    return *c;
}
// Collects the openers that have finished, so none stays a zombie.
void ReapChildren() {
    auto& c = Children();
    for (size_t i = 0; i < c.size();) {
        int status = 0;
        if (waitpid(c[i], &status, WNOHANG) != 0) c.erase(c.begin() + long(i));
        else ++i;
    }
}
} // namespace

bool ShellOpen(const std::string& address) {
    ReapChildren();
    if (address.empty() || address.find('\0') != std::string::npos) return false;
    std::string program = "xdg-open";
    std::string arg = address;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    Children().push_back(pid);
    return true;
}

intptr_t ShellExecuteA(HWND /*parent*/, const char* verb, const char* file, const char* /*parameters*/,
                       const char* /*directory*/, int /*showCmd*/) {
    if (verb && *verb && !SameText(verb, "open")) return 31;
    if (!file) return 2;
    return ShellOpen(file) ? 42 : 2;
}

} // namespace fw
