// The display list a render is compiling now, and the shared lists that the
// draws inside it call.
//
// A cached component's list may call lists that several components share
// (the geometry-only lists of primitive objects, geometry/detail/
// GeometryLists.h). Those must live as long as any list that calls them:
// while a list compiles, each draw that calls a shared list reports the
// list's reference here, and the component keeps the references with its
// own list (TOrvRender::ClearCache drops both together).
//
// The shared lists themselves are compiled before the component's list
// opens (lists do not nest): TOrvRender::PrepareCompile walks what DoRender
// will draw and collects their references, held until the list is closed, so
// that only the lists the draws called outlive the compile. Anything not
// prepared draws inline, so the walk only saves memory, never decides the
// picture.
//
// Window thread only.
#pragma once
#include <memory>
#include <vector>

namespace orv::detail {

using SharedListRef = std::shared_ptr<void>;

class ListCompile {
public:
    ListCompile();
    ~ListCompile();
    ListCompile(const ListCompile&) = delete;
    ListCompile& operator=(const ListCompile&) = delete;

    // The innermost list being compiled, or null.
    static ListCompile* Current();

    // A draw inside the list calls Ref's list.
    void Called(const SharedListRef& Ref);
    // The lists the draws called, each once; the ListCompile holds none after.
    std::vector<SharedListRef> TakeCalled();

private:
    std::vector<SharedListRef> FCalled;
    ListCompile* FOuter;
};

} // namespace orv::detail
