#include "detail/SharedBlocks.h"

namespace orv::detail {

uint64_t HashBytes(const void* Data, size_t Size, uint64_t Seed) {
    const auto* p = static_cast<const unsigned char*>(Data);
    uint64_t h = Seed;
    size_t i = 0;
    for (; i + 8 <= Size; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x100000001b3ull;
        h ^= h >> 29;
    }
    for (; i < Size; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

} // namespace orv::detail

