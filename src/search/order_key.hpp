// Order keys: the unsigned integers of a float's width whose unsigned order
// is the numeric order of the floats. Negative values have all bits flipped,
// non-negative ones only the sign bit set; -0.0 is first made +0.0 and every
// NaN becomes all ones, above the key of +inf. Equal keys mean equal items
// (all NaNs being one item), so exact search is integer search on keys.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>

#include "../slice/kernel_frame.hpp"
#include "work_memory.hpp"

namespace tembrolix {

template <class T>
struct OrderKeyTraits;
template <>
struct OrderKeyTraits<float16> {
  using Key = std::uint16_t;
};
template <>
struct OrderKeyTraits<float> {
  using Key = std::uint32_t;
};
template <>
struct OrderKeyTraits<double> {
  using Key = std::uint64_t;
};

template <class T>
using OrderKey = typename OrderKeyTraits<T>::Key;

template <class Key>
inline constexpr Key key_sign_bit = static_cast<Key>(Key{1} << (8 * sizeof(Key) - 1));

// The key of a value's bit pattern b once -0.0 has become +0.0: NOT b for a
// negative value, b with the sign bit set otherwise. Written as one xor so
// that loops over arrays vectorise.
template <class Key>
inline Key key_from_bits(Key b) {
  const Key negative = static_cast<Key>(0) - static_cast<Key>(b >> (8 * sizeof(Key) - 1));
  return static_cast<Key>(b ^ (negative | key_sign_bit<Key>));
}

inline std::uint16_t order_key(float16 v) {
  std::uint16_t b = std::bit_cast<std::uint16_t>(v);
  if ((b & 0x7fff) > 0x7c00) return 0xffff;
  // v + 0.0 in float16 changes nothing but -0.0.
  if (b == 0x8000) b = 0;
  return key_from_bits(b);
}

inline std::uint32_t order_key(float v) {
  if (v != v) return 0xffffffffu;
  return key_from_bits(std::bit_cast<std::uint32_t>(v + 0.0f));
}

inline std::uint64_t order_key(double v) {
  if (v != v) return 0xffffffffffffffffu;
  return key_from_bits(std::bit_cast<std::uint64_t>(v + 0.0));
}

// The value of a key: all ones decodes to a NaN, any other key to the value
// it was made from (with -0.0 read as +0.0).
template <class T>
inline T decode_order_key(OrderKey<T> key) {
  using Key = OrderKey<T>;
  const Key bits = (key & key_sign_bit<Key>) ? static_cast<Key>(key & ~key_sign_bit<Key>) : static_cast<Key>(~key);
  return std::bit_cast<T>(bits);
}

// The keys of every item, in item order.
template <class T>
void order_keys(std::span<const T> x, OrderKey<T>* keys) {
  for (std::size_t i = 0; i < x.size(); ++i) keys[i] = order_key(x[i]);
}

template <class T>
WorkArray<OrderKey<T>> order_keys(std::span<const T> x) {
  WorkArray<OrderKey<T>> keys(x.size());
  order_keys(x, keys.data());
  return keys;
}

// The same, with the pages of a large result faulted in first under the
// poll (see touch_pages); no value when the poll said stop.
template <class T>
std::optional<WorkArray<OrderKey<T>>> order_keys(std::span<const T> x, const SignalPoll* poll) {
  WorkArray<OrderKey<T>> keys(x.size());
  if (poll && !keys.touch_pages(poll)) return std::nullopt;
  order_keys(x, keys.data());
  return keys;
}

// An item's key and its position. Positions are 32-bit while the items fit
// (fewer than 2^32 - 1), 64-bit beyond.
template <class Key, class Index>
struct KeyIndexPair {
  Key key;
  Index index;
};

// Whether n items need 64-bit positions: all ones marks "none" in 32-bit
// position vectors, so 2^32 - 1 items or more take the wide form.
inline bool needs_wide_positions(std::size_t n) { return n >= std::size_t{0xffffffffu}; }

// Runs f with a value of the position type that n items need.
template <class F>
decltype(auto) with_position_type(std::size_t n, F&& f) {
  if (needs_wide_positions(n)) [[unlikely]]
    return f(std::uint64_t{});
  return f(std::uint32_t{});
}

}  // namespace tembrolix
