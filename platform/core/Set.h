// A small set of enumeration values held as a bit mask (bit i = ordinal i),
// the way the library's set types (TOrvDrawValues, TOrvBufferType, ...) behave.
#pragma once
#include <cstdint>
#include <initializer_list>

namespace fw {

template <class E>
class Set {
public:
    constexpr Set() = default;
    constexpr Set(std::initializer_list<E> values) {
        for (E e : values) bits_ |= Bit(e);
    }
    constexpr explicit Set(int64_t mask) : bits_(static_cast<uint32_t>(mask)) {}
    constexpr explicit operator int64_t() const { return bits_; }

    constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr uint32_t Mask() const { return bits_; }
    constexpr Set& Include(E e) { bits_ |= Bit(e); return *this; }
    constexpr Set& Exclude(E e) { bits_ &= ~Bit(e); return *this; }
    constexpr Set operator+(Set o) const { return Set(int64_t(bits_ | o.bits_)); }
    constexpr Set operator-(Set o) const { return Set(int64_t(bits_ & ~o.bits_)); }
    constexpr Set operator*(Set o) const { return Set(int64_t(bits_ & o.bits_)); }
    constexpr bool operator==(const Set&) const = default;

private:
    static constexpr uint32_t Bit(E e) { return uint32_t(1) << static_cast<int>(e); }
    uint32_t bits_ = 0;
};

} // namespace fw
