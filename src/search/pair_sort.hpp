// The stable sort of (key, position) pairs by key alone. Pairs are built in
// position order, so the sorted vector has keys ascending and, among equal
// keys, positions ascending.
//
// Short vectors use insertion sort (up to 20 pairs) or the library's merge
// sort (up to 255); longer ones a least-significant-digit radix sort on the
// key's bytes: one scan counts every byte position at once, and a byte that
// all keys share costs no pass (the exponent bytes of clustered data, the
// low bytes of whole numbers).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "order_key.hpp"

namespace tembrolix {

// Pairs of every item with index = start + position.
template <class T, class Index>
std::vector<KeyIndexPair<OrderKey<T>, Index>> order_key_pairs(std::span<const T> x, Index start) {
  std::vector<KeyIndexPair<OrderKey<T>, Index>> pairs(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) pairs[i] = {order_key(x[i]), static_cast<Index>(start + i)};
  return pairs;
}

namespace detail {

template <class Pair>
void insertion_sort_pairs(Pair* p, std::size_t n) {
  for (std::size_t i = 1; i < n; ++i) {
    const Pair moving = p[i];
    std::size_t j = i;
    // Past every key that is greater, not greater or equal: equal keys keep
    // their order.
    while (j > 0 && p[j - 1].key > moving.key) {
      p[j] = p[j - 1];
      --j;
    }
    p[j] = moving;
  }
}

template <class Pair>
void radix_sort_pairs(std::vector<Pair>& pairs) {
  using Key = decltype(Pair::key);
  constexpr std::size_t bytes = sizeof(Key);
  const std::size_t n = pairs.size();
  std::vector<Pair> scratch(n);
  std::vector<std::size_t> counts(bytes * 256, 0);
  for (const Pair& p : pairs) {
    Key k = p.key;
    for (std::size_t b = 0; b < bytes; ++b) {
      ++counts[b * 256 + (k & 0xff)];
      k = static_cast<Key>(k >> 8);
    }
  }
  Pair* from = pairs.data();
  Pair* to = scratch.data();
  for (std::size_t b = 0; b < bytes; ++b) {
    std::size_t* c = &counts[b * 256];
    if (std::any_of(c, c + 256, [n](std::size_t v) { return v == n; })) continue;
    std::size_t sum = 0;
    for (std::size_t v = 0; v < 256; ++v) {
      const std::size_t here = c[v];
      c[v] = sum;
      sum += here;
    }
    const unsigned shift = static_cast<unsigned>(8 * b);
    for (std::size_t i = 0; i < n; ++i) {
      const Pair p = from[i];
      to[c[(p.key >> shift) & 0xff]++] = p;
    }
    std::swap(from, to);
  }
  if (from != pairs.data()) pairs.swap(scratch);
}

}  // namespace detail

// Sorts by key, equal keys in their incoming order.
template <class Key, class Index>
void sort_key_index_pairs(std::vector<KeyIndexPair<Key, Index>>& pairs) {
  const std::size_t n = pairs.size();
  if (n < 2) return;
  if (n <= 20) {
    detail::insertion_sort_pairs(pairs.data(), n);
  } else if (n <= 255) {
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const KeyIndexPair<Key, Index>& a, const KeyIndexPair<Key, Index>& b) { return a.key < b.key; });
  } else {
    detail::radix_sort_pairs(pairs);
  }
}

// The element-type instances, 32-bit positions.
using KeyIndexPair16 = KeyIndexPair<std::uint16_t, std::uint32_t>;
using KeyIndexPair32 = KeyIndexPair<std::uint32_t, std::uint32_t>;
using KeyIndexPair64 = KeyIndexPair<std::uint64_t, std::uint32_t>;

std::vector<KeyIndexPair16> order_key_pairs_float16(std::span<const float16> x, std::uint32_t start);
std::vector<KeyIndexPair32> order_key_pairs_float32(std::span<const float> x, std::uint32_t start);
std::vector<KeyIndexPair64> order_key_pairs_float64(std::span<const double> x, std::uint32_t start);
std::vector<KeyIndexPair16> sort_key_index_pairs_float16(std::vector<KeyIndexPair16> pairs);
std::vector<KeyIndexPair32> sort_key_index_pairs_float32(std::vector<KeyIndexPair32> pairs);
std::vector<KeyIndexPair64> sort_key_index_pairs_float64(std::vector<KeyIndexPair64> pairs);

}  // namespace tembrolix
