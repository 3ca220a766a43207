// Exact search on order keys: two items are one class, or match, exactly
// when their keys are equal. A key range below max(2n, 1024) uses a dense
// table with one slot per key in the range; any other uses a first-index
// hash map. Both are filled from the first item on and keep the first
// position a key is seen at, which is the smallest one, so no slot is ever
// compared or overwritten (classes and firsts read their answer while
// filling). The two give the same results; the choice only affects speed
// and memory. The hashed loops prefetch the slots of keys a few items ahead
// once the table has outgrown the cache.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <span>

#include "key_map.hpp"
#include "work_memory.hpp"
#include "order_key.hpp"

namespace tembrolix {

// Result vectors: positions as int64 (the result arrays' type; every value
// is at most len(x)) and first-member masks.
using PositionVector = OutputVector<std::int64_t>;
using MaskVector = OutputVector<bool>;

// An empty result vector with room for n elements. The search functions are
// entry points: memory they cannot have is a MemoryError for the caller, not
// the end of the process.
template <class Vector>
Vector search_result(std::size_t n) {
  Vector v;
  v.reserve_or_throw(n, "a search result");
  return v;
}

// Where the dense table applies: min and max of the keys are taken as signed
// 64-bit numbers (16- and 32-bit keys zero-extended, 64-bit keys
// reinterpreted, so the keys of positive float64 values are all negative)
// and range = max - min must not overflow and stay below max(2n, 1024).
// float64 items of both signs therefore always take the map, however close
// their keys are as unsigned numbers.
template <class Key>
struct KeyRange {
  bool dense = false;
  Key min = 0;
  std::uint64_t range = 0;
};

template <class Key>
KeyRange<Key> dense_key_range(std::span<const Key> keys) {
  KeyRange<Key> r;
  const std::size_t n = keys.size();
  if (n == 0) return r;
  auto as_signed = [](Key k) {
    if constexpr (sizeof(Key) == 8)
      return static_cast<std::int64_t>(k);
    else
      return static_cast<std::int64_t>(static_cast<std::uint64_t>(k));
  };
  std::int64_t lo = as_signed(keys[0]), hi = lo;
  for (std::size_t i = 1; i < n; ++i) {
    const std::int64_t k = as_signed(keys[i]);
    lo = k < lo ? k : lo;
    hi = k > hi ? k : hi;
  }
  std::int64_t range;
  if (__builtin_sub_overflow(hi, lo, &range) || range < 0) return r;
  const std::uint64_t limit = 2 * static_cast<std::uint64_t>(n) > 1024 ? 2 * static_cast<std::uint64_t>(n) : 1024;
  if (static_cast<std::uint64_t>(range) >= limit) return r;
  r.dense = true;
  r.min = static_cast<Key>(lo);
  r.range = static_cast<std::uint64_t>(range);
  return r;
}

// The slot of a key in a dense table: key - min in wrapping 64-bit arithmetic.
template <class Key>
inline std::uint64_t dense_slot(Key key, Key min) {
  return static_cast<std::uint64_t>(key) - static_cast<std::uint64_t>(min);
}

// The first-index map of the keys of x: key -> smallest position.
template <class Key, class Index>
KeyIndexMap<Key, Index> build_first_index_map(std::span<const Key> keys) {
  const std::size_t n = keys.size();
  KeyIndexMap<Key, Index> map(expected_distinct(keys));
  for (std::size_t i = 0; i < n; ++i) {
    if (map.large() && i + prefetch_distance < n) map.prefetch(keys[i + prefetch_distance]);
    map.insert_first(keys[i], static_cast<Index>(i));
  }
  return map;
}

// Whether the keys never descend or never ascend. Sorted input is common
// (time series, the result of an earlier sort); in either direction its
// equal keys stand together, so it needs neither a table nor a map.
// Unsorted input ends the scan within the first few items.
template <class Key>
bool keys_monotone(std::span<const Key> keys) {
  const std::size_t n = keys.size();
  if (n < 2) return true;
  std::size_t i = 1;
  while (i < n && keys[i] == keys[i - 1]) ++i;
  if (i == n) return true;
  if (keys[i] > keys[i - 1]) {
    for (; i < n; ++i)
      if (keys[i] < keys[i - 1]) return false;
  } else {
    for (; i < n; ++i)
      if (keys[i] > keys[i - 1]) return false;
  }
  return true;
}

// Keys mostly in order split into a run in order and the others: an item
// joins the run when its key is above the run's last and not above the next
// item's (a key moved ahead stays out, and so does one moved back); an item
// with the run's last key repeats it.
enum class RunPlace { joins, repeats_last, outside };

template <class Key>
inline RunPlace place_in_ordered_run(std::span<const Key> keys, std::size_t i, bool run_empty, Key last) {
  const Key k = keys[i];
  if (!run_empty && k == last) return RunPlace::repeats_last;
  return (run_empty || k > last) && (i + 1 == keys.size() || k <= keys[i + 1]) ? RunPlace::joins : RunPlace::outside;
}

// How many items stay out of the run, or none when their share of the items
// seen so far, after a block of 4096, exceeds 1 in `share`.
template <class Key>
std::optional<std::size_t> items_outside_ordered_run(std::span<const Key> keys, std::size_t share) {
  std::size_t m = 0;
  bool empty = true;
  Key last{};
  for (std::size_t start = 0; start < keys.size(); start += 4096) {
    const std::size_t stop = keys.size() - start < 4096 ? keys.size() : start + 4096;
    for (std::size_t i = start; i < stop; ++i) {
      const RunPlace place = place_in_ordered_run(keys, i, empty, last);
      if (place == RunPlace::joins) {
        last = keys[i];
        empty = false;
      }
      m += place == RunPlace::outside;
    }
    if (m > stop / share) return std::nullopt;
  }
  return m;
}

// firsts of keys mostly in order: an item joining the run is first unless
// an earlier item outside has its key (a small map); one repeating the run's
// last is not; an item outside is first unless the run so far (ascending,
// so a binary search tells) or an earlier item outside has its key.
template <class Index, class Key>
void firsts_of_nearly_ordered(std::span<const Key> keys, std::size_t outside, bool* out) {
  WorkArray<Key> run(keys.size());
  KeyIndexMap<Key, Index> others(outside);
  // No stored position is all ones: the map keeps 1 + the position.
  constexpr Index absent = static_cast<Index>(~Index{0});
  std::size_t r = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const Key k = keys[i];
    switch (place_in_ordered_run(keys, i, r == 0, r ? run[r - 1] : Key{})) {
      case RunPlace::joins:
        run[r++] = k;
        out[i] = outside == 0 || others.find(k, absent) == absent;
        break;
      case RunPlace::repeats_last:
        out[i] = false;
        break;
      case RunPlace::outside:
        out[i] = !std::binary_search(run.begin(), run.begin() + r, k) && others.insert_if_absent(k, static_cast<Index>(i));
        break;
    }
  }
}

// Up to this share of the items outside the run, firsts takes the way of the run.
inline constexpr std::size_t nearly_ordered_share = 16;

// Whether each item is the first of its key.
template <class Index, class Key>
MaskVector firsts_exact_indexed(std::span<const Key> keys) {
  const std::size_t n = keys.size();
  MaskVector mask = search_result<MaskVector>(n);
  bool* out = mask.append(n);
  if (keys_monotone(keys)) {
    for (std::size_t i = 0; i < n; ++i) out[i] = i == 0 || keys[i] != keys[i - 1];
    return mask;
  }
  const KeyRange<Key> r = dense_key_range(keys);
  if (r.dense) {
    WorkArray<bool> seen(r.range + 1);
    for (std::size_t i = 0; i < n; ++i) {
      bool& s = seen[dense_slot(keys[i], r.min)];
      out[i] = !s;
      s = true;
    }
  } else if (const std::optional<std::size_t> others = items_outside_ordered_run(keys, nearly_ordered_share)) {
    firsts_of_nearly_ordered<Index>(keys, *others, out);
  } else {
    KeyIndexMap<Key, Index> map(expected_distinct(keys));
    for (std::size_t i = 0; i < n; ++i) {
      if (map.large() && i + prefetch_distance < n) map.prefetch(keys[i + prefetch_distance]);
      out[i] = map.insert_if_absent(keys[i], static_cast<Index>(i));
    }
  }
  return mask;
}

// Each item's class id: the smallest position with its key.
template <class Index, class Key>
PositionVector classes_exact_indexed(std::span<const Key> keys) {
  const std::size_t n = keys.size();
  PositionVector ids = search_result<PositionVector>(n);
  std::int64_t* out = ids.append(n);
  if (keys_monotone(keys)) {
    // Each run of equal keys takes the position of its first item.
    std::size_t first = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (keys[i] != keys[first]) first = i;
      out[i] = static_cast<std::int64_t>(first);
    }
    return ids;
  }
  const KeyRange<Key> r = dense_key_range(keys);
  if (r.dense) {
    // dense_class_lookup: each slot holds 1 + the first position of its key.
    WorkArray<Index> first(r.range + 1);
    for (std::size_t i = 0; i < n; ++i) {
      Index& s = first[dense_slot(keys[i], r.min)];
      if (s == 0) s = static_cast<Index>(i + 1);
      out[i] = static_cast<std::int64_t>(s - 1);
    }
  } else {
    // hashed_class_lookup, built and read in one pass.
    KeyIndexMap<Key, Index> map(expected_distinct(keys));
    for (std::size_t i = 0; i < n; ++i) {
      if (map.large() && i + prefetch_distance < n) map.prefetch(keys[i + prefetch_distance]);
      out[i] = static_cast<std::int64_t>(map.insert_first(keys[i], static_cast<Index>(i)));
    }
  }
  return ids;
}

// For each key of y the smallest position of x with that key, or len(x).
template <class Index, class Key>
PositionVector index_of_exact_keys_indexed(std::span<const Key> x_keys, std::span<const Key> y_keys) {
  const std::size_t n = x_keys.size(), m = y_keys.size();
  PositionVector result = search_result<PositionVector>(m);
  std::int64_t* out = result.append(m);
  const std::int64_t none = static_cast<std::int64_t>(n);
  if (n == 0) {
    for (std::size_t j = 0; j < m; ++j) out[j] = 0;
    return result;
  }
  const KeyRange<Key> r = dense_key_range(x_keys);
  if (r.dense) {
    WorkArray<Index> first(r.range + 1);
    for (std::size_t i = 0; i < n; ++i) {
      Index& s = first[dense_slot(x_keys[i], r.min)];
      if (s == 0) s = static_cast<Index>(i + 1);
    }
    // A key below min wraps to a huge slot number, so one comparison covers
    // both sides of the range.
    for (std::size_t j = 0; j < m; ++j) {
      const std::uint64_t d = dense_slot(y_keys[j], r.min);
      const Index s = d > r.range ? Index{0} : first[d];
      out[j] = s == 0 ? none : static_cast<std::int64_t>(s - 1);
    }
  } else {
    // hashed_index_lookup
    const KeyIndexMap<Key, Index> map = build_first_index_map<Key, Index>(x_keys);
    const Index absent = static_cast<Index>(n);
    for (std::size_t j = 0; j < m; ++j) {
      if (map.large() && j + prefetch_distance < m) map.prefetch(y_keys[j + prefetch_distance]);
      out[j] = static_cast<std::int64_t>(map.find(y_keys[j], absent));
    }
  }
  return result;
}

// The same with the position width that len(x) needs.
template <class Key>
MaskVector firsts_exact(std::span<const Key> keys) {
  return with_position_type(keys.size(), [&]<class Index>(Index) { return firsts_exact_indexed<Index>(keys); });
}

template <class Key>
PositionVector classes_exact(std::span<const Key> keys) {
  return with_position_type(keys.size(), [&]<class Index>(Index) { return classes_exact_indexed<Index>(keys); });
}

template <class Key>
PositionVector index_of_exact_keys(std::span<const Key> x_keys, std::span<const Key> y_keys) {
  return with_position_type(x_keys.size(),
                            [&]<class Index>(Index) { return index_of_exact_keys_indexed<Index>(x_keys, y_keys); });
}

// The keys of x and of y, then the search on keys.
template <class T>
PositionVector index_of_exact(std::span<const T> x, std::span<const T> y) {
  const WorkArray<OrderKey<T>> xk = order_keys(x);
  const WorkArray<OrderKey<T>> yk = order_keys(y);
  return index_of_exact_keys(std::span<const OrderKey<T>>(xk.data(), xk.size()),
                             std::span<const OrderKey<T>>(yk.data(), yk.size()));
}

// Entry k is true when class id k equals start + k.
MaskVector first_mask(PositionVector&& class_ids, std::size_t start = 0);

// The element-type instances.
MaskVector firsts_exact_float16(std::span<const std::uint16_t> keys);
MaskVector firsts_exact_float32(std::span<const std::uint32_t> keys);
MaskVector firsts_exact_float64(std::span<const std::uint64_t> keys);
PositionVector classes_exact_float16(std::span<const std::uint16_t> keys);
PositionVector classes_exact_float32(std::span<const std::uint32_t> keys);
PositionVector classes_exact_float64(std::span<const std::uint64_t> keys);
PositionVector index_of_exact_float16(std::span<const float16> x, std::span<const float16> y);
PositionVector index_of_exact_float32(std::span<const float> x, std::span<const float> y);
PositionVector index_of_exact_float64(std::span<const double> x, std::span<const double> y);

}  // namespace tembrolix
