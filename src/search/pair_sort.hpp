// The stable sort of (key, position) pairs by key alone. Pairs are built in
// position order, so the sorted vector has keys ascending and, among equal
// keys, positions ascending.
//
// Short vectors use insertion sort (up to 20 pairs) or the library's merge
// sort (up to 255); longer ones a least-significant-digit radix sort on the
// key's bytes: one scan counts every byte position at once, and a byte that
// all keys share costs no pass (the exponent bytes of clustered data, the
// low bytes of whole numbers). Vectors too large for the cache, whose byte
// passes would each stream the whole vector through memory, take a
// most-significant-digit radix sort on key - min instead; it adapts its
// digits to each part (the one binade that holds half of uniform data
// splits again) and touches memory a few times in all.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>
#include <span>
#include "order_key.hpp"
#include "signal_poll.hpp"
#include "work_memory.hpp"

namespace tembrolix {

// Pairs of every item with index = start + position.
template <class Key, class Index>
using PairVector = WorkArray<KeyIndexPair<Key, Index>>;

template <class T, class Index>
PairVector<OrderKey<T>, Index> order_key_pairs(std::span<const T> x, Index start) {
  PairVector<OrderKey<T>, Index> pairs(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) pairs[i] = {order_key(x[i]), static_cast<Index>(start + i)};
  return pairs;
}

// The same, with the pages of a large vector faulted in first under the
// poll (see touch_pages); no value when the poll said stop.
template <class T, class Index>
std::optional<PairVector<OrderKey<T>, Index>> order_key_pairs(std::span<const T> x, Index start,
                                                               const SignalPoll* poll) {
  PairVector<OrderKey<T>, Index> pairs(x.size());
  if (poll && !pairs.touch_pages(poll)) return std::nullopt;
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

// Least-significant-digit radix sort of p[0, n) on the key's bytes, tmp
// holding room for n pairs; the result ends in p.
template <class Pair>
void radix_sort_pairs(Pair* p, Pair* tmp, std::size_t n) {
  using Key = decltype(Pair::key);
  constexpr std::size_t bytes = sizeof(Key);
  std::size_t counts[bytes * 256] = {};
  for (std::size_t i = 0; i < n; ++i) {
    Key k = p[i].key;
    for (std::size_t b = 0; b < bytes; ++b) {
      ++counts[b * 256 + (k & 0xff)];
      k = static_cast<Key>(k >> 8);
    }
  }
  Pair* from = p;
  Pair* to = tmp;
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
      const Pair q = from[i];
      to[c[(q.key >> shift) & 0xff]++] = q;
    }
    std::swap(from, to);
  }
  if (from != p) std::memcpy(static_cast<void*>(p), from, n * sizeof(Pair));
}

// Up to this many pairs (and as many of scratch) stay in a core's cache
// through every radix pass.
inline constexpr std::size_t pairs_in_cache = std::size_t{1} << 14;

// Larger vectors: a most-significant-digit radix sort on key - min, with a
// digit of about log2(n) - 2 bits (at most 11) per level, so that parts
// soon hold a handful of pairs and end in insertion sorts. Every level
// distributes stably and equal keys stay in one part, so the result is the
// stable order. Levels alternate between the two buffers: `a` holds the
// pairs, the result ends in `b` when into_b, else in `a`.
//
// With a poll (only the top level gets one), the passes over the pairs poll
// every poll_stride pairs and the parts are sorted with a poll between
// them; false when the poll said stop (the order is then unfinished).
inline constexpr std::size_t poll_stride = std::size_t{1} << 20;

template <class Pair>
bool split_sort_pairs(Pair* a, Pair* b, std::size_t n, bool into_b, const SignalPoll* poll = nullptr) {
  using Key = decltype(Pair::key);
  if (n <= 32) {
    insertion_sort_pairs(a, n);
    if (into_b) std::memcpy(static_cast<void*>(b), a, n * sizeof(Pair));
    return true;
  }
  // The passes below in strides, with a poll after each.
  auto strided = [poll, n](auto&& body) {
    for (std::size_t start = 0; start < n; start += poll_stride) {
      const std::size_t stop = n - start < poll_stride ? n : start + poll_stride;
      for (std::size_t i = start; i < stop; ++i) body(i);
      if (stop < n && poll_says_stop(poll)) return false;
    }
    return true;
  };
  Key lo = a[0].key, hi = lo;
  if (!strided([&](std::size_t i) {
        lo = a[i].key < lo ? a[i].key : lo;
        hi = a[i].key > hi ? a[i].key : hi;
      }))
    return false;
  if (lo == hi) {
    if (into_b) std::memcpy(static_cast<void*>(b), a, n * sizeof(Pair));
    return true;
  }
  constexpr unsigned most_bits = 11;
  const unsigned wanted = static_cast<unsigned>(std::bit_width(n)) - 2;
  const unsigned bits = wanted < most_bits ? wanted : most_bits;
  const unsigned width = static_cast<unsigned>(std::bit_width(static_cast<std::uint64_t>(static_cast<Key>(hi - lo))));
  const unsigned shift = width > bits ? width - bits : 0;
  const std::size_t parts = (static_cast<std::size_t>(static_cast<Key>(hi - lo)) >> shift) + 1;
  // Part bounds and fill positions: on the stack for the many small levels,
  // on the heap for the few large ones (deep recursions stay small).
  constexpr std::size_t stack_parts = 256;
  std::size_t on_stack[2 * stack_parts + 1];
  std::vector<std::size_t> on_heap(parts > stack_parts ? 2 * parts + 1 : 0);
  std::size_t* start = parts > stack_parts ? on_heap.data() : on_stack;
  std::size_t* next = start + parts + 1;
  std::fill(start, start + parts + 1, std::size_t{0});
  if (!strided([&](std::size_t i) { ++start[(static_cast<Key>(a[i].key - lo) >> shift) + 1]; })) return false;
  for (std::size_t d = 0; d < parts; ++d) start[d + 1] += start[d];
  std::copy(start, start + parts, next);
  if (!strided([&](std::size_t i) { b[next[static_cast<Key>(a[i].key - lo) >> shift]++] = a[i]; })) return false;
  std::size_t since_poll = 0;
  for (std::size_t d = 0; d < parts; ++d) {
    const std::size_t m = start[d + 1] - start[d];
    if (m) split_sort_pairs(b + start[d], a + start[d], m, !into_b);
    since_poll += m;
    if (since_poll >= poll_stride) {
      since_poll = 0;
      if (poll_says_stop(poll)) return false;
    }
  }
  return true;
}

// Sorts p[0, n) by key, equal keys in their incoming order; tmp has room
// for n pairs. Only vectors larger than the cache poll (see
// split_sort_pairs); false when the poll said stop.
template <class Pair>
bool sort_pairs(Pair* p, Pair* tmp, std::size_t n, const SignalPoll* poll = nullptr) {
  if (n < 2) return true;
  if (n <= 20) {
    insertion_sort_pairs(p, n);
  } else if (n <= 255) {
    std::stable_sort(p, p + n, [](const Pair& a, const Pair& b) { return a.key < b.key; });
  } else if (n <= pairs_in_cache || sizeof(Pair::key) <= 2) {
    radix_sort_pairs(p, tmp, n);
  } else {
    return split_sort_pairs(p, tmp, n, false, poll);
  }
  return true;
}

// Pairs that already stand in key order (sorted data, or data sorted the
// other way) cost one pass and no scratch. Built in position order, pairs
// whose keys never descend are their own stable order; pairs whose keys
// strictly descend are it reversed (with an equal key among them, reversing
// would swap equal keys, so those are sorted as usual). Any other input
// leaves the scan at its first step against both directions, in practice
// within the first few pairs. With a poll, the scan polls every poll_stride
// pairs as the sort's passes do.
enum class PairOrder { unordered, ordered, stopped };

template <class Pair>
PairOrder put_ordered_pairs_in_order(Pair* p, std::size_t n, const SignalPoll* poll) {
  std::size_t next_poll = poll_stride;
  auto poll_stops = [&](std::size_t i) {
    if (i != next_poll || i >= n) return false;
    next_poll += poll_stride;
    return poll_says_stop(poll);
  };
  std::size_t i = 1;
  for (; i < n && !(p[i].key < p[i - 1].key); ++i)
    if (poll_stops(i)) return PairOrder::stopped;
  if (i >= n) return PairOrder::ordered;
  if (i > 1) return PairOrder::unordered;
  for (; i < n && p[i].key < p[i - 1].key; ++i)
    if (poll_stops(i)) return PairOrder::stopped;
  if (i < n) return PairOrder::unordered;
  std::reverse(p, p + n);
  return PairOrder::ordered;
}

}  // namespace detail

// Sorts by key, equal keys in their incoming order: pairs already in order
// (or in strictly descending order) are left (or reversed); otherwise
// insertion sort up to 20 pairs, merge sort up to 255, byte-wise radix sort
// beyond (split first by the top digits when the pairs outgrow the cache).
// The scan for order and the large sorts poll between their strides of
// about a million pairs; false when the poll said stop.
template <class Key, class Index>
bool sort_key_index_pairs(PairVector<Key, Index>& pairs, const SignalPoll* poll = nullptr) {
  const std::size_t n = pairs.size();
  const detail::PairOrder order = detail::put_ordered_pairs_in_order(pairs.data(), n, poll);
  if (order != detail::PairOrder::unordered) return order == detail::PairOrder::ordered;
  if (n <= 255) return detail::sort_pairs(pairs.data(), static_cast<KeyIndexPair<Key, Index>*>(nullptr), n);
  WorkArray<KeyIndexPair<Key, Index>> scratch(n);
  return detail::sort_pairs(pairs.data(), scratch.data(), n, poll);
}

// The element-type instances, 32-bit positions.
using KeyIndexPair16 = KeyIndexPair<std::uint16_t, std::uint32_t>;
using KeyIndexPair32 = KeyIndexPair<std::uint32_t, std::uint32_t>;
using KeyIndexPair64 = KeyIndexPair<std::uint64_t, std::uint32_t>;

using PairVector16 = PairVector<std::uint16_t, std::uint32_t>;
using PairVector32 = PairVector<std::uint32_t, std::uint32_t>;
using PairVector64 = PairVector<std::uint64_t, std::uint32_t>;

PairVector16 order_key_pairs_float16(std::span<const float16> x, std::uint32_t start);
PairVector32 order_key_pairs_float32(std::span<const float> x, std::uint32_t start);
PairVector64 order_key_pairs_float64(std::span<const double> x, std::uint32_t start);
void sort_key_index_pairs_float16(PairVector16& pairs);
void sort_key_index_pairs_float32(PairVector32& pairs);
void sort_key_index_pairs_float64(PairVector64& pairs);

}  // namespace tembrolix
