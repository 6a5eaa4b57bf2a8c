/*
 * Stores a set of enumeration values as one unsigned mask, bit n for value n, so union, difference
 * and intersection are each a single bitwise operation on the masks. A value whose number does not
 * fit the mask's width is ignored by insert and erase and never reported by contains.
 */
#pragma once
// A small set of enumeration values over a bit mask: bit n stands for value n.
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace vx {

template <typename E, typename Bits = uint32_t>
class TVXSet {
public:
  constexpr TVXSet() = default;
  constexpr TVXSet(std::initializer_list<E> values) {
    for (E v : values) insert(v);
  }
  static constexpr TVXSet FromBits(Bits b) { TVXSet s; s.bits_ = b; return s; }

  constexpr bool contains(E v) const { return in_range(v) && (bits_ & bit(v)) != 0; }
  constexpr void insert(E v) { if (in_range(v)) bits_ |= bit(v); }
  constexpr void erase(E v) { if (in_range(v)) bits_ &= static_cast<Bits>(~bit(v)); }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr Bits bits() const { return bits_; }
  constexpr bool operator==(const TVXSet&) const = default;
  constexpr TVXSet operator+(const TVXSet& o) const { return FromBits(bits_ | o.bits_); }
  constexpr TVXSet operator-(const TVXSet& o) const { return FromBits(bits_ & static_cast<Bits>(~o.bits_)); }
  constexpr TVXSet operator*(const TVXSet& o) const { return FromBits(bits_ & o.bits_); }

private:
  using U = std::underlying_type_t<E>;
  static constexpr bool in_range(E v) {
    // The cast through uint64_t turns a negative underlying value into a huge number, so it fails
    // the width test instead of shifting by a negative amount; with uint32_t only values 0 to 31
    // fit.
    return static_cast<uint64_t>(static_cast<U>(v)) < sizeof(Bits) * 8;
  }
  static constexpr Bits bit(E v) { return static_cast<Bits>(Bits{1} << static_cast<U>(v)); }
  Bits bits_ = 0;
};

}  // namespace vx
