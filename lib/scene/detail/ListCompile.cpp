#include "detail/ListCompile.h"

#include <algorithm> // std::find()

namespace orv::detail {

namespace {
ListCompile* gCurrent = nullptr; // window thread only
} // namespace

ListCompile::ListCompile() : FOuter(gCurrent) { gCurrent = this; }

ListCompile::~ListCompile() { gCurrent = FOuter; }

ListCompile* ListCompile::Current() { return gCurrent; }

void ListCompile::Called(const SharedListRef& Ref) {
    if (Ref && std::find(FCalled.begin(), FCalled.end(), Ref) == FCalled.end()) FCalled.push_back(Ref);
}

std::vector<SharedListRef> ListCompile::TakeCalled() {
    std::vector<SharedListRef> called;
    called.swap(FCalled);
    return called;
}

} // namespace orv::detail
