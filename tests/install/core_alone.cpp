// The framework's core linked on its own, without the library or the rest of
// the framework: it links only when platform/core names nothing above it. A
// class registered through an installed hook is found by name, and a hook
// installed twice is one hook.
#include <cstdio>

#include "platform/core/Persistent.h"

namespace {
int runs = 0;
void RegisterHere() {
    ++runs;
    fw::RegisterClass(fw::Persistent::StaticClass());
}
} // namespace

int main() {
    if (fw::FindClass("TPersistent")) {
        std::fprintf(stderr, "found a class before any registration\n");
        return 1;
    }
    fw::InstallRegistration(&RegisterHere);
    fw::InstallRegistration(&RegisterHere);
    if (fw::FindClass("tpersistent") != &fw::Persistent::StaticClass() || !fw::FindClass("TPERSISTENT")) {
        std::fprintf(stderr, "the installed registration was not run\n");
        return 1;
    }
    if (runs != 2) { // one hook, run by each of the two lookups
        std::fprintf(stderr, "expected the hook twice (once per lookup), ran %d times\n", runs);
        return 1;
    }
    std::printf("platform/core links alone\n");
    return 0;
}
