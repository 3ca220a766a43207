// The hash table of the search functions: an open-addressing map from an
// unsigned key (an order key or a bucket id) to a position, with linear
// probing in a power-of-two table kept at most two-thirds full.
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
// marks it free, so a map sized for a million items that receives a
// thousand keys never clears the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "work_memory.hpp"

namespace tembrolix {

// The process's hash seed, drawn once.
std::uint64_t search_hash_seed();

inline std::uint64_t search_hash(std::uint64_t key, std::uint64_t seed) {
  const unsigned __int128 p = static_cast<unsigned __int128>(key ^ seed) * 0x9e3779b97f4a7c15u;
  return static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64);
}

template <class Key, class Index>
class KeyIndexMap {
 public:
  struct Slot {
    Key key;
    Index stored;  // position + 1; 0 marks a free slot
  };

  // A table with room for `room` entries without growing (it never grows).
  explicit KeyIndexMap(std::size_t room) : seed_(search_hash_seed()) {
    std::size_t capacity = 16;
    const std::size_t wanted = room + room / 2 + 1;
    while (capacity < wanted) capacity *= 2;
    memory_ = ZeroedBlock(capacity * sizeof(Slot));
    slots_ = static_cast<Slot*>(memory_.data());
    mask_ = capacity - 1;
  }
  KeyIndexMap(const KeyIndexMap&) = delete;
  KeyIndexMap& operator=(const KeyIndexMap&) = delete;
  KeyIndexMap(KeyIndexMap&& other) noexcept
      : memory_(std::move(other.memory_)), slots_(std::exchange(other.slots_, nullptr)), mask_(other.mask_),
        seed_(other.seed_) {}

  std::size_t home(Key key) const { return static_cast<std::size_t>(search_hash(key, seed_)) & mask_; }

  // Brings the key's home slot towards the cache ahead of its use.
  void prefetch(Key key) const { __builtin_prefetch(&slots_[home(key)]); }

  // The slot of `key`: its entry, or the free slot where it would go.
  Slot& slot_for(Key key) const {
    std::size_t j = home(key);
    while (true) {
      Slot& s = slots_[j];
      if (s.stored == 0 || s.key == key) return s;
      j = (j + 1) & mask_;
    }
  }

  // Inserts key -> index unless the key is present; returns the position
  // stored for the key (index for a new key, the earlier one otherwise).
  Index insert_first(Key key, Index index) {
    Slot& s = slot_for(key);
    if (s.stored == 0) {
      s.key = key;
      s.stored = static_cast<Index>(index + 1);
      return index;
    }
    return static_cast<Index>(s.stored - 1);
  }

  // Like insert_first, telling whether the key was new.
  bool insert_if_absent(Key key, Index index) {
    Slot& s = slot_for(key);
    if (s.stored != 0) return false;
    s.key = key;
    s.stored = static_cast<Index>(index + 1);
    return true;
  }

  // The position stored for the key, or `absent`.
  Index find(Key key, Index absent) const {
    const Slot& s = slot_for(key);
    return s.stored == 0 ? absent : static_cast<Index>(s.stored - 1);
  }

  // Replaces the position of a present key.
  void assign(Key key, Index index) { slot_for(key).stored = static_cast<Index>(index + 1); }

 private:
  ZeroedBlock memory_;
  Slot* slots_ = nullptr;
  std::size_t mask_ = 0;
  std::uint64_t seed_;
};

// Items looked ahead for prefetching in the hashed loops: enough to cover a
// memory miss at a few nanoseconds of work per item.
inline constexpr std::size_t prefetch_distance = 16;

}  // namespace tembrolix
