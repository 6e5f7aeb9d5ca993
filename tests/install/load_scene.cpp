// A program outside the project: loads a scene document into a node and
// prints how many items the node holds. Run it as
//   load_scene DOCUMENT EXPECTED
// it exits 0 when the node holds EXPECTED items.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <orvane/OrvExchange.h>
#include <orvane/OrvObj.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: load_scene DOCUMENT EXPECTED\n");
        return 2;
    }
    auto* owner = new fw::Component(nullptr);
    auto* scene = new TOrvNode(owner);
    auto* exchange = new TOrvExchange(owner);
    exchange->FileName = argv[1];
    int status = 0;
    try {
        exchange->LoadfromFile(scene);
        const int expected = std::atoi(argv[2]);
        std::printf("%s: %d items\n", argv[1], int(scene->Count()));
        if (scene->Count() != expected) {
            std::fprintf(stderr, "expected %d items, found %d\n", expected, int(scene->Count()));
            status = 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    owner->Free();
    return status;
}
