#include "detail/PrimitiveList.h"

#include <algorithm> // std::max()
#include <cstring>   // std::memcmp()
#include <iterator>  // std::next()
#include <unordered_map>

#include "detail/DrawPlan.h"
#include "detail/SharedBlocks.h"

namespace orv::detail {

PrimitiveList::PrimitiveList() = default;
PrimitiveList::~PrimitiveList() = default;

std::shared_ptr<PrimitiveList> PrimitiveList::Clone() const {
    auto copy = std::make_shared<PrimitiveList>();
    copy->Arrays.reserve(Arrays.size());
    for (const auto& a : Arrays) {
        auto c = std::make_unique<TOrvPrimitiveArray>(a->Type());
        c->Assign(a.get());
        c->SetTextured(a->Textured());
        copy->Arrays.push_back(std::move(c));
    }
    return copy;
}

namespace {

uint64_t HashList(const PrimitiveList& L) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const auto& a : L.Arrays) {
        const int64_t head[4] = {a->Type(), a->Count(), a->Size(),
                                 (a->Enabled() ? 1 : 0) | (a->Textured() ? 2 : 0)};
        h = HashBytes(head, sizeof head, h);
        const TOrvTexture* t = a->Texture();
        h = HashBytes(&t, sizeof t, h);
        if (a->Size() > 0) h = HashBytes(a->Indices(), sizeof(int32_t) * static_cast<size_t>(a->Size()), h);
    }
    return h;
}

bool SameArrays(const PrimitiveList& A, const PrimitiveList& B) {
    if (A.Arrays.size() != B.Arrays.size()) return false;
    for (size_t i = 0; i < A.Arrays.size(); ++i) {
        const TOrvPrimitiveArray& a = *A.Arrays[i];
        const TOrvPrimitiveArray& b = *B.Arrays[i];
        if (a.Type() != b.Type() || a.Count() != b.Count() || a.Size() != b.Size() || a.Enabled() != b.Enabled() ||
            a.Textured() != b.Textured() || a.Texture() != b.Texture())
            return false;
        if (a.Size() > 0 && std::memcmp(a.Indices(), b.Indices(), sizeof(int32_t) * static_cast<size_t>(a.Size())) != 0)
            return false;
    }
    return true;
}

class ListPool {
public:
    static ListPool& Instance() {
        static ListPool* pool = new ListPool; // outlives every holder (never destroyed)
        return *pool;
    }
    void Intern(std::shared_ptr<PrimitiveList>& List) {
        const uint64_t h = HashList(*List);
        auto range = FLists.equal_range(h);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == List) return;
            if (SameArrays(*it->second, *List)) {
                List = it->second;
                return;
            }
        }
        FLists.emplace(h, List);
        if (FLists.size() >= FNextSweep) Sweep();
    }
    void Sweep() {
        for (auto it = FLists.begin(); it != FLists.end();)
            it = it->second.use_count() <= 1 ? FLists.erase(it) : std::next(it);
        FNextSweep = std::max<size_t>(1024, 2 * FLists.size());
    }

private:
    std::unordered_multimap<uint64_t, std::shared_ptr<PrimitiveList>> FLists;
    size_t FNextSweep = 1024;
};

} // namespace

void InternList(std::shared_ptr<PrimitiveList>& List) {
    if (List && !List->Arrays.empty()) ListPool::Instance().Intern(List);
}

void SweepPools() {
    ListPool::Instance().Sweep();
    BlockPool<TOrvMathVector>::Instance().Sweep();
    BlockPool<float>::Instance().Sweep();
    BlockPool<uint8_t>::Instance().Sweep();
}

} // namespace orv::detail
