// Copy-on-write storage for built geometry, and the pools that let equal
// geometry be held once.
//
//   CowVector<T>  (declared in OrvPrimClasses.h, which holds its blocks in
//                 them) a std::vector<T> behind a shared pointer.
//   Intern        replaces a block by an equal block from the process-wide
//                 pool of its element type (or enters it there), so every
//                 point list holding the same values holds one block. A
//                 pooled block is shared with the pool, so the next write
//                 through any holder copies it.
//   SweepPools    (detail/PrimitiveList.h) drops pooled blocks nobody else
//                 holds any more. Interning sweeps by itself whenever a pool has doubled since its last
//                 sweep, so unused blocks live at most as long as the pool
//                 takes to double.
//
// Window thread only, like the rest of the geometry.
#pragma once
#include <algorithm> // std::max()
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator> // std::next()
#include <memory>
#include <unordered_map>
#include <vector>


namespace orv::detail {

// 64-bit FNV-1a over Size bytes, folded 8 bytes at a time.
uint64_t HashBytes(const void* Data, size_t Size, uint64_t Seed = 0xcbf29ce484222325ull);

// The pool of one element type: blocks by the hash of their bytes.
template <class T>
class BlockPool {
public:
    static BlockPool& Instance() {
        static BlockPool* pool = new BlockPool; // outlives every holder (never destroyed)
        return *pool;
    }

    void Intern(std::shared_ptr<std::vector<T>>& Block) {
        if (!Block || Block->empty()) return;
        const size_t bytes = Block->size() * sizeof(T);
        const uint64_t h = HashBytes(Block->data(), bytes);
        auto range = FBlocks.equal_range(h);
        for (auto it = range.first; it != range.second; ++it) {
            const auto& b = it->second;
            if (b == Block) return;
            if (b->size() == Block->size() && std::memcmp(b->data(), Block->data(), bytes) == 0) {
                Block = b;
                return;
            }
        }
        FBlocks.emplace(h, Block);
        if (FBlocks.size() >= FNextSweep) Sweep();
    }

    void Sweep() {
        for (auto it = FBlocks.begin(); it != FBlocks.end();)
            it = it->second.use_count() <= 1 ? FBlocks.erase(it) : std::next(it);
        FNextSweep = std::max<size_t>(1024, 2 * FBlocks.size());
    }
    size_t Count() const { return FBlocks.size(); }

private:
    std::unordered_multimap<uint64_t, std::shared_ptr<std::vector<T>>> FBlocks;
    size_t FNextSweep = 1024;
};

} // namespace orv::detail

