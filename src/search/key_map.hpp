// The hash table of the search functions: an open-addressing map from an
// unsigned key (an order key or a bucket id) to a position, with linear
// probing in a power-of-two table kept at most two-thirds full (it doubles
// when it would get fuller).
//
// The hash multiplies the key, xored with a per-process seed, by a 64-bit odd
// constant and folds the 128-bit product (high half xor low half), so every
// key bit reaches every hash bit; float bit patterns are never used as their
// own hash (whole numbers differ only in their top bits and would collide in
// a table indexed by the low bits). The seed changes where entries sit, never
// what a lookup finds, and the search routines never walk the table, so no
// result depends on it.
//
// The table comes zeroed (work_memory.hpp): a slot holds position + 1, and 0
// marks it free. Tables are sized from a sample of the keys: a table sized
// for a million items that receives a thousand keys would cost more in
// fresh pages and cache misses than the search itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "work_memory.hpp"

namespace tembrolix {

// The process's hash seed, drawn once.
std::uint64_t search_hash_seed();

inline std::uint64_t search_hash(std::uint64_t key, std::uint64_t seed) {
  const unsigned __int128 p = static_cast<unsigned __int128>(key ^ seed) * 0x9e3779b97f4a7c15u;
  return static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64);
}

// Tables up to this size stay in a core's cache; larger ones are worth
// prefetching into.
inline constexpr std::size_t cached_table_bytes = std::size_t{1} << 18;

// The capacity of a table for `room` entries at most two-thirds full.
inline std::size_t table_capacity(std::size_t room) {
  std::size_t capacity = 16;
  while (capacity < room + room / 2 + 1) capacity *= 2;
  return capacity;
}

template <class Key, class Index>
class KeyIndexMap {
 public:
  struct Slot {
    Key key;
    Index stored;  // position + 1; 0 marks a free slot
  };

  // A table with room for `room` entries; it doubles whenever it gets more
  // than two-thirds full.
  explicit KeyIndexMap(std::size_t room) : seed_(search_hash_seed()) { allocate(table_capacity(room)); }
  KeyIndexMap(const KeyIndexMap&) = delete;
  KeyIndexMap& operator=(const KeyIndexMap&) = delete;
  KeyIndexMap(KeyIndexMap&&) noexcept = default;

  // Whether the table has outgrown the cache.
  bool large() const { return (mask_ + 1) * sizeof(Slot) > cached_table_bytes; }

  // Brings the key's home slot towards the cache ahead of its use.
  void prefetch(Key key) const { __builtin_prefetch(&slots_[home(key)]); }

  // Inserts key -> index unless the key is present; returns the position
  // stored for the key (index for a new key, the earlier one otherwise).
  Index insert_first(Key key, Index index) {
    Slot& s = slot_for(key);
    if (s.stored != 0) return static_cast<Index>(s.stored - 1);
    s = {key, static_cast<Index>(index + 1)};
    if (++count_ > limit_) grow();
    return index;
  }

  // Like insert_first, telling whether the key was new.
  bool insert_if_absent(Key key, Index index) {
    Slot& s = slot_for(key);
    if (s.stored != 0) return false;
    s = {key, static_cast<Index>(index + 1)};
    if (++count_ > limit_) grow();
    return true;
  }

  // The position stored for the key, or `absent`.
  Index find(Key key, Index absent) const {
    const Slot& s = slot_for(key);
    return s.stored == 0 ? absent : static_cast<Index>(s.stored - 1);
  }

 private:
  std::size_t home(Key key) const { return static_cast<std::size_t>(search_hash(key, seed_)) & mask_; }

  // The slot of `key`: its entry, or the free slot where it would go.
  Slot& slot_for(Key key) const {
    std::size_t j = home(key);
    while (true) {
      Slot& s = slots_[j];
      if (s.stored == 0 || s.key == key) return s;
      j = (j + 1) & mask_;
    }
  }

  void allocate(std::size_t capacity) {
    memory_ = ZeroedBlock(capacity * sizeof(Slot));
    slots_ = static_cast<Slot*>(memory_.data());
    mask_ = capacity - 1;
    limit_ = capacity / 3 * 2;
  }

  void grow() {
    ZeroedBlock old = std::move(memory_);
    const Slot* from = static_cast<const Slot*>(old.data());
    const std::size_t old_capacity = mask_ + 1;
    allocate(2 * old_capacity);
    for (std::size_t j = 0; j < old_capacity; ++j) {
      if (from[j].stored == 0) continue;
      std::size_t k = home(from[j].key);
      while (slots_[k].stored != 0) k = (k + 1) & mask_;
      slots_[k] = from[j];
    }
  }

  ZeroedBlock memory_;
  Slot* slots_ = nullptr;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
  std::size_t limit_ = 0;
  std::uint64_t seed_;
};

// Keys sampled to size a table before it is filled.
inline constexpr std::size_t size_sample = 4096;

// The distinct values among the first size_sample of n items (value(i) the
// i-th), counted in a table of the sample's size.
template <class Value>
std::size_t distinct_in_sample(std::size_t n, Value&& value) {
  const std::size_t m = n < size_sample ? n : size_sample;
  KeyIndexMap<std::uint64_t, std::uint32_t> seen(m);
  std::size_t distinct = 0;
  for (std::size_t i = 0; i < m; ++i)
    distinct += seen.insert_if_absent(static_cast<std::uint64_t>(value(i)), static_cast<std::uint32_t>(i));
  return distinct;
}

// Room for the distinct values of n items: all n when the sample is mostly
// distinct (so that a spread input never rehashes), otherwise a few times
// the sample's count, grown as needed (so that a million repeats of a
// thousand values fill a table that stays in cache).
inline std::size_t room_from_sample(std::size_t n, std::size_t distinct) {
  if (n <= size_sample || 2 * distinct > size_sample) return n;
  const std::size_t room = 4 * distinct;
  return room < n ? room : n;
}

template <class Key>
std::size_t expected_distinct(std::span<const Key> keys) {
  return room_from_sample(keys.size(), distinct_in_sample(keys.size(), [&](std::size_t i) { return keys[i]; }));
}

// Items looked ahead for prefetching in the hashed loops: enough to cover a
// memory miss at a few nanoseconds of work per item.
inline constexpr std::size_t prefetch_distance = 16;

}  // namespace tembrolix
