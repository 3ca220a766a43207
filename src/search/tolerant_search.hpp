// Tolerant search: classes and firsts chain the items, sorted by order key,
// into runs of neighbours that match; tolerant index_of looks each item up
// in buckets of consecutive order keys.
//
// Runs. Sorted by key, a run grows while the next item matches the one
// before it, and every run is one class named by its smallest position. Equal
// keys always match, so a run never splits a group of equal keys: the runs
// over all items are the runs over the distinct keys, and a class id is the
// smallest first position among its distinct keys. Three ways reach the same
// runs:
//   - dense slots: when the key range is small (the dense table of exact
//     search) its occupied slots are the distinct keys already in order;
//   - distinct keys: when most items repeat, a hash pass numbers the
//     distinct keys and only those are sorted;
//   - sorted pairs: otherwise all (key, position) pairs are radix sorted
//     and the runs are read off directly.
// The first hashed pass gives up and falls back to sorted pairs as soon as
// most items it has seen are distinct.
//
// Buckets. index_of puts every item of x into bucket key >> s, s from
// bucket_shift, and keeps per bucket a chain of its items in position order
// without repeated keys. A lookup reads its own bucket and the neighbour on
// the side of the bucket half it falls in; the answer is the smallest
// matching position found there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <bit>
#include <optional>
#include <span>
#include <type_traits>

#include "exact_search.hpp"
#include "key_map.hpp"
#include "order_key.hpp"
#include "pair_sort.hpp"
#include "../tolerant/tolerant_match.hpp"

namespace tembrolix {

// Items between two polls.
inline constexpr std::size_t poll_interval = 1024;
// Items of x between two polls while index_of builds its chains.
inline constexpr std::size_t chain_poll_stride = std::size_t{1} << 16;

// How the runs are found; `automatic` chooses by the data, the others are
// there to test that all three agree.
enum class RunMethod { automatic, dense_slots, distinct_keys, sorted_pairs };

// What the runs give: every item's class id (classes), or the mask of the
// items that are the first of their class (firsts), which needs one write
// per run instead of one per item.
enum class RunOutput { class_ids, first_mask };

template <RunOutput What>
using RunResult = std::conditional_t<What == RunOutput::class_ids, PositionVector, MaskVector>;

namespace detail {

// The polls of the run walk: after every run, once the runs finished since
// the last poll hold poll_interval items or more. No poll means none.
class RunPolls {
 public:
  explicit RunPolls(const SignalPoll* poll) : poll_(poll) {}
  // False when the computation must stop.
  bool after_run(std::size_t length) {
    if (!poll_) return true;
    finished_ += length;
    if (finished_ < poll_interval) return true;
    if ((*poll_)()) return false;
    finished_ = 0;
    return true;
  }

 private:
  const SignalPoll* poll_;
  std::size_t finished_ = 0;
};

// Whether two adjacent distinct keys of a run belong together.
template <class T>
inline bool keys_match(const TolerantMatch<T>& match, OrderKey<T> a, OrderKey<T> b) {
  return match(decode_order_key<T>(a), decode_order_key<T>(b));
}

// The result vector before the runs: class ids start as every item's own
// position, so that only the items that are not the first of their run are
// written again (scattered writes are the dear part of the walk); the mask
// starts all false. Written in strides of poll_stride items with a poll
// after each, since the page faults of a large result take a while; no
// value when the poll said stop.
template <RunOutput What>
std::optional<RunResult<What>> run_result_start(std::size_t n, const SignalPoll* poll) {
  RunResult<What> result = search_result<RunResult<What>>(n);
  auto* out = result.append(n);
  for (std::size_t start = 0; start < n; start += poll_stride) {
    const std::size_t stop = n - start < poll_stride ? n : start + poll_stride;
    for (std::size_t i = start; i < stop; ++i) {
      if constexpr (What == RunOutput::class_ids)
        out[i] = static_cast<std::int64_t>(i);
      else
        out[i] = false;
    }
    if (stop < n && poll_says_stop(poll)) return std::nullopt;
  }
  return result;
}

// The largest distance in keys over which two items can still match: twice
// the half bucket of tolerant index_of, from the tolerance as the match
// holds it (rounded to the element type); no limit when that is 2^63 or more.
template <class T>
inline OrderKey<T> match_reach(const TolerantMatch<T>& match) {
  const std::uint32_t s = bucket_shift(static_cast<double>(match.ct), search_epsilon<T>);
  return s < 8 * sizeof(OrderKey<T>) - 1 ? static_cast<OrderKey<T>>(OrderKey<T>{1} << s)
                                          : static_cast<OrderKey<T>>(~OrderKey<T>{0});
}

// The runs of n items in key order, the i-th with key key_at(i) and
// position index_at(i), written into the started result.
template <RunOutput What, class T, class KeyAt, class IndexAt>
bool walk_runs(std::size_t n, KeyAt key_at, IndexAt index_at, double ct, const SignalPoll* poll,
               RunResult<What>& result) {
  using Key = OrderKey<T>;
  auto* out = result.data();
  const TolerantMatch<T> match(ct);
  // Keys farther apart than the reach never match, which an integer test
  // tells without decoding the two values.
  const Key reach = match_reach(match);
  RunPolls polls(poll);
  std::size_t r = 0;
  while (r < n) {
    Key previous = key_at(r);
    auto smallest = index_at(r);
    std::size_t e = r + 1;
    for (; e < n; ++e) {
      const Key k = key_at(e);
      if (k != previous && (static_cast<Key>(k - previous) > reach || !keys_match(match, previous, k))) break;
      smallest = index_at(e) < smallest ? index_at(e) : smallest;
      previous = k;
    }
    if (!polls.after_run(e - r)) return false;
    if constexpr (What == RunOutput::class_ids) {
      for (std::size_t p = r; p < e; ++p)
        if (index_at(p) != smallest) out[index_at(p)] = static_cast<std::int64_t>(smallest);
    } else {
      out[smallest] = true;
    }
    r = e;
  }
  return true;
}

template <RunOutput What, class Index, class T>
std::optional<RunResult<What>> runs_of_sorted_pairs(std::span<const T> x, double ct, const SignalPoll* poll) {
  using Key = OrderKey<T>;
  const std::size_t n = x.size();
  std::optional<PairVector<Key, Index>> built = order_key_pairs<T, Index>(x, Index{0}, poll);
  if (!built) return std::nullopt;
  PairVector<Key, Index>& pairs = *built;
  if (!sort_key_index_pairs(pairs, poll)) return std::nullopt;
  std::optional<RunResult<What>> started = run_result_start<What>(n, poll);
  if (!started) return std::nullopt;
  const auto key_at = [&](std::size_t i) { return pairs[i].key; };
  const auto index_at = [&](std::size_t i) { return pairs[i].index; };
  if (!walk_runs<What, T>(n, key_at, index_at, ct, poll, *started)) return std::nullopt;
  return started;
}

// Keys already in order (none smaller than the one before): the items are
// their own sorted pairs, so the runs are read off the keys as they lie.
template <RunOutput What, class T>
std::optional<RunResult<What>> runs_of_ordered_keys(std::span<const OrderKey<T>> keys, double ct,
                                                    const SignalPoll* poll) {
  std::optional<RunResult<What>> started = run_result_start<What>(keys.size(), poll);
  if (!started) return std::nullopt;
  const auto key_at = [&](std::size_t i) { return keys[i]; };
  const auto index_at = [](std::size_t i) { return i; };
  if (!walk_runs<What, T>(keys.size(), key_at, index_at, ct, poll, *started)) return std::nullopt;
  return started;
}

// Whether no key is smaller than the one before it.
template <class Key>
bool keys_in_order(std::span<const Key> keys) {
  bool ordered = true;
  for (std::size_t start = 1; start < keys.size() && ordered; start += 4096) {
    const std::size_t stop = keys.size() - start < 4096 ? keys.size() : start + 4096;
    for (std::size_t i = start; i < stop; ++i) ordered &= keys[i - 1] <= keys[i];
  }
  return ordered;
}

template <RunOutput What, class Index, class T>
std::optional<RunResult<What>> runs_of_dense_slots(std::span<const OrderKey<T>> keys, const KeyRange<OrderKey<T>>& r,
                                                   double ct, const SignalPoll* poll) {
  using Key = OrderKey<T>;
  const std::size_t n = keys.size();
  struct Slot {
    Index first;  // 1 + the first position of the slot's key; later 1 + its class id
    Index count;  // items with the slot's key
  };
  WorkArray<Slot> slots(r.range + 1);
  for (std::size_t i = 0; i < n; ++i) {
    Slot& s = slots[dense_slot(keys[i], r.min)];
    if (s.first == 0) s.first = static_cast<Index>(i + 1);
    ++s.count;
  }
  RunResult<What> result = search_result<RunResult<What>>(n);
  auto* out = result.append(n);
  if constexpr (What == RunOutput::first_mask)
    for (std::size_t i = 0; i < n; ++i) out[i] = false;
  const TolerantMatch<T> match(ct);
  RunPolls polls(poll);
  const std::size_t end = static_cast<std::size_t>(r.range) + 1;
  std::size_t j = 0;
  while (j < end) {
    if (slots[j].first == 0) {
      ++j;
      continue;
    }
    const std::size_t start = j;
    Key previous = static_cast<Key>(r.min + j);
    Index smallest = slots[j].first;
    std::size_t length = slots[j].count;
    std::size_t last = j;
    for (++j; j < end; ++j) {
      if (slots[j].first == 0) continue;
      const Key k = static_cast<Key>(r.min + j);
      if (!keys_match(match, previous, k)) break;
      smallest = slots[j].first < smallest ? slots[j].first : smallest;
      length += slots[j].count;
      previous = k;
      last = j;
    }
    if (!polls.after_run(length)) return std::nullopt;
    if constexpr (What == RunOutput::class_ids) {
      for (std::size_t q = start; q <= last; ++q)
        if (slots[q].first != 0) slots[q].first = smallest;
    } else {
      out[smallest - 1] = true;
    }
  }
  if constexpr (What == RunOutput::class_ids)
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::int64_t>(slots[dense_slot(keys[i], r.min)].first - 1);
  return result;
}

// The hashed pass gives up once more than half of the items seen so far
// are distinct (checked every `distinct_check` items): sorting all pairs is
// then cheaper than numbering the keys and sorting nearly as many.
inline constexpr std::size_t distinct_check = 4096;


// Runs over the distinct keys, or no value (without polling) when the keys
// turn out to be mostly distinct and `may_give_up` is set. The hashed pass
// is the one of exact classes: each item gets the first position of its
// key, and the items that are their own first position are the distinct
// keys, which alone are sorted. Class ids then go from first positions to
// run ids through one table indexed by first position.
template <RunOutput What, class Index, class T>
std::optional<RunResult<What>> runs_of_distinct_keys(std::span<const OrderKey<T>> keys, double ct,
                                                     const SignalPoll* poll, std::size_t room, bool may_give_up,
                                                     bool& gave_up) {
  using Key = OrderKey<T>;
  constexpr bool ids = What == RunOutput::class_ids;
  const std::size_t n = keys.size();
  gave_up = false;
  KeyIndexMap<Key, Index> firsts(room);
  // Sized for n distinct keys; the pages past the ones used stay untouched.
  WorkArray<KeyIndexPair<Key, Index>> all_distinct(n);
  // At a first position: the items with its key (they feed the poll
  // schedule), later its class id.
  WorkArray<Index> at_first(ids ? n : 0);
  RunResult<What> result = search_result<RunResult<What>>(n);
  auto* out = result.append(n);
  std::size_t u = 0;
  for (std::size_t block = 0; block < n; block += distinct_check) {
    const std::size_t stop = n - block < distinct_check ? n : block + distinct_check;
    for (std::size_t i = block; i < stop; ++i) {
      if (firsts.large() && i + prefetch_distance < n) firsts.prefetch(keys[i + prefetch_distance]);
      const Index f = firsts.insert_first(keys[i], static_cast<Index>(i));
      if (f == i) all_distinct[u++] = {keys[i], f};
      if constexpr (ids) {
        out[i] = static_cast<std::int64_t>(f);
        ++at_first[f];
      } else {
        out[i] = false;
      }
    }
    if (may_give_up && stop < n && 2 * u > stop) {
      gave_up = true;
      return std::nullopt;
    }
  }
  PairVector<Key, Index> distinct(u);
  std::copy(all_distinct.begin(), all_distinct.begin() + u, distinct.begin());
  if (!sort_key_index_pairs(distinct, poll)) return std::nullopt;
  const TolerantMatch<T> match(ct);
  RunPolls polls(poll);
  std::size_t r = 0;
  while (r < u) {
    Key previous = distinct[r].key;
    Index smallest = distinct[r].index;
    std::size_t length = ids ? at_first[smallest] : 0;
    std::size_t e = r + 1;
    for (; e < u; ++e) {
      const Key k = distinct[e].key;
      if (!keys_match(match, previous, k)) break;
      smallest = distinct[e].index < smallest ? distinct[e].index : smallest;
      if constexpr (ids) length += at_first[distinct[e].index];
      previous = k;
    }
    // firsts never polls, and classes counts its items.
    if (!polls.after_run(length)) return std::nullopt;
    if constexpr (ids) {
      for (std::size_t p = r; p < e; ++p) at_first[distinct[p].index] = smallest;
    } else {
      out[smallest] = true;
    }
    r = e;
  }
  if constexpr (ids)
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::int64_t>(at_first[static_cast<std::size_t>(out[i])]);
  return result;
}

}  // namespace detail

// The runs of x under tolerance ct > 0, as class ids (each item's smallest
// position of its run) or as the first-member mask. With a poll, the walk
// polls after runs (see RunPolls) and gives no value when the poll says
// stop.
template <RunOutput What, class Index, class T>
std::optional<RunResult<What>> tolerant_runs_indexed(std::span<const T> x, double ct, const SignalPoll* poll,
                                                     RunMethod method = RunMethod::automatic) {
  using Key = OrderKey<T>;
  if (x.empty()) return RunResult<What>();
  if (method == RunMethod::sorted_pairs) return detail::runs_of_sorted_pairs<What, Index>(x, ct, poll);
  const std::optional<WorkArray<Key>> key_vector = order_keys(x, poll);
  if (!key_vector) return std::nullopt;
  const std::span<const Key> keys(key_vector->data(), key_vector->size());
  if (method == RunMethod::automatic && detail::keys_in_order(keys))
    return detail::runs_of_ordered_keys<What, T>(keys, ct, poll);
  const KeyRange<Key> r = dense_key_range(keys);
  if (method == RunMethod::dense_slots || (method == RunMethod::automatic && r.dense)) {
    check(r.dense, "dense slots need a small key range");
    return detail::runs_of_dense_slots<What, Index, T>(keys, r, ct, poll);
  }
  // A sample of the keys tells whether hashing pays (most items repeat) and
  // how large the table should start.
  const bool automatic = method == RunMethod::automatic;
  const std::size_t sampled = distinct_in_sample(keys.size(), [&](std::size_t i) { return keys[i]; });
  if (automatic && keys.size() > size_sample && 2 * sampled > size_sample)
    return detail::runs_of_sorted_pairs<What, Index>(x, ct, poll);
  bool gave_up = false;
  std::optional<RunResult<What>> result = detail::runs_of_distinct_keys<What, Index, T>(
      keys, ct, poll, room_from_sample(keys.size(), sampled), automatic, gave_up);
  if (gave_up) return detail::runs_of_sorted_pairs<What, Index>(x, ct, poll);
  return result;
}

template <class Index, class T>
std::optional<PositionVector> tolerant_class_ids_indexed(std::span<const T> x, double ct, const SignalPoll* poll,
                                                         RunMethod method = RunMethod::automatic) {
  return tolerant_runs_indexed<RunOutput::class_ids, Index>(x, ct, poll, method);
}

template <class T>
std::optional<PositionVector> tolerant_class_ids(std::span<const T> x, double ct, const SignalPoll* poll) {
  return with_position_type(
      x.size(), [&]<class Index>(Index) { return tolerant_class_ids_indexed<Index>(x, ct, poll); });
}

// first_mask(tolerant_class_ids(x, ct)) without the class ids; never polls.
template <class T>
MaskVector tolerant_first_mask(std::span<const T> x, double ct) {
  return with_position_type(x.size(), [&]<class Index>(Index) {
    return std::move(*tolerant_runs_indexed<RunOutput::first_mask, Index>(x, ct, nullptr));
  });
}

// The buckets of tolerant index_of over the n items of x. Each chain lists
// its items in increasing position and never two with the same key.
//
// The table is an open-addressing hash table of buckets (linear probing,
// the seeded hash of key_map.hpp on the bucket id). A slot holds the key of
// its chain's first item, which names the bucket (key >> s) and stands for
// the item's value in comparisons (the decoded key equals the item but for
// the sign of zero and NaN payloads, which no match depends on), and the
// chain's second item: a lookup whose own bucket holds one item, or whose
// first item matches, reads nothing but the slot. In front of the table a
// bit filter of about 8 bits per item (hashed bucket ids, small enough to
// stay in cache) answers most lookups of absent buckets, which are the
// common case for the neighbouring bucket, without touching the table.
//
// Whether a key is already in a chain is read off the chain while it is
// short and from an exact-key set once it is long, so building costs O(n)
// however many items the tolerance puts into one bucket.
template <class T, class Index>
class BucketChains {
 public:
  using Key = OrderKey<T>;
  static constexpr Index end = static_cast<Index>(~Index{0});
  // Chains up to this length are searched for a repeated key.
  static constexpr Index short_chain = 8;

  struct Slot {
    Key head_key;
    Index head;    // 1 + the first item; 0 marks a free slot
    Index second;  // the second item, or end
  };

  // Chains for the items of x with a table that starts with room for
  // `room` buckets and doubles when it gets two-thirds full.
  BucketChains(std::span<const T> x, std::uint32_t shift, std::size_t room)
      : x_(x), shift_(shift), seed_(search_hash_seed()), keys_(x.size()), next_(x.size()), heads_(x.size()) {
    allocate(table_capacity(room));
  }

  bool large() const { return (mask_ + 1) * sizeof(Slot) > cached_table_bytes; }

  // Faults in the table's pages up front, polling (see touch_pages); false
  // when the poll said stop.
  bool touch_table(const SignalPoll* poll) const { return table_.touch_pages(poll); }

  std::uint64_t bucket_of(Key key) const { return shift_ < 64 ? static_cast<std::uint64_t>(key) >> shift_ : 0; }

  // A bucket id with its hash, computed once for the filter, the prefetch
  // and the probe.
  struct Probe {
    std::uint64_t bucket;
    std::uint64_t hash;
  };
  Probe probe(std::uint64_t bucket) const { return {bucket, search_hash(bucket, seed_)}; }

  // Whether the bucket may be in the table (false: surely not).
  bool may_hold(const Probe& p) const {
    const std::uint64_t bit = p.hash >> filter_shift_;
    return (filter_[bit >> 6] >> (bit & 63)) & 1;
  }

  void prefetch(const Probe& p) const {
    if (may_hold(p)) __builtin_prefetch(&table_[p.hash & mask_]);
  }
  // For building: the slot is read whether or not the bucket is there yet.
  void prefetch_tail(const Probe& p) const { __builtin_prefetch(&table_[p.hash & mask_]); }

  // The slot of a bucket, or null.
  const Slot* find(const Probe& p) const {
    if (!may_hold(p)) return nullptr;
    for (std::size_t j = p.hash & mask_;; j = (j + 1) & mask_) {
      const Slot& s = table_[j];
      if (s.head == 0) return nullptr;
      if (bucket_of(s.head_key) == p.bucket) return &s;
    }
  }

  // Appends item i to its bucket's chain unless an item of the chain has its
  // key. Items arrive in increasing position.
  void insert(Index i, Key key, const Probe& p) {
    const std::uint64_t bucket = p.bucket;
    std::size_t j = p.hash & mask_;
    while (table_[j].head != 0 && bucket_of(table_[j].head_key) != bucket) j = (j + 1) & mask_;
    Slot& slot = table_[j];
    if (slot.head == 0) {
      slot = {key, static_cast<Index>(i + 1), end};
      heads_[i] = {i, 1};
      mark(p.hash);
      if (++count_ > limit_) grow();
      return;
    }
    if (slot.head_key == key) return;
    const Index head = static_cast<Index>(slot.head - 1);
    ChainEnd& chain = heads_[head];
    if (chain.length <= short_chain) {
      for (Index c = slot.second; c != end; c = next_[c])
        if (keys_[c] == key) return;
    } else if (!seen().insert_if_absent(key, i)) {
      return;
    }
    keys_[i] = key;
    next_[i] = end;
    if (slot.second == end)
      slot.second = i;
    else
      next_[chain.tail] = i;
    chain.tail = i;
    if (++chain.length == short_chain + 1) {
      seen().insert_if_absent(slot.head_key, head);
      for (Index c = slot.second; c != end; c = next_[c]) seen().insert_if_absent(keys_[c], c);
    }
  }

  // Lowers best to the first item of the bucket's chain that matches v, if
  // one comes before best.
  template <class Match>
  void first_match(const Probe& p, T v, const Match& match, Index& best) const {
    const Slot* s = find(p);
    if (!s) return;
    const Index head = static_cast<Index>(s->head - 1);
    if (head >= best) return;
    if (match(decode_order_key<T>(s->head_key), v)) {
      best = head;
      return;
    }
    for (Index c = s->second; c != end && c < best; c = next_[c]) {
      if (match(x_[c], v)) {
        best = c;
        return;
      }
    }
  }

 private:
  struct ChainEnd {
    Index tail;    // the chain's last item
    Index length;  // its items
  };

  void mark(std::uint64_t hash) {
    const std::uint64_t bit = hash >> filter_shift_;
    filter_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
  }

  // A table of `capacity` slots and a filter of 4 bits per slot.
  void allocate(std::size_t capacity) {
    table_ = WorkArray<Slot>(capacity);
    mask_ = capacity - 1;
    limit_ = capacity / 3 * 2;
    const unsigned filter_bits = static_cast<unsigned>(std::bit_width(capacity)) + 1;
    filter_ = WorkArray<std::uint64_t>(std::size_t{1} << (filter_bits - 6));
    filter_shift_ = 64 - filter_bits;
  }

  void grow() {
    WorkArray<Slot> old = std::move(table_);
    allocate(2 * old.size());
    for (const Slot& s : old) {
      if (s.head == 0) continue;
      const std::uint64_t hash = search_hash(bucket_of(s.head_key), seed_);
      std::size_t j = hash & mask_;
      while (table_[j].head != 0) j = (j + 1) & mask_;
      table_[j] = s;
      mark(hash);
    }
  }

  KeyIndexMap<Key, Index>& seen() {
    if (!seen_) seen_.emplace(size_sample);
    return *seen_;
  }

  std::span<const T> x_;
  std::uint32_t shift_;
  std::uint64_t seed_;
  WorkArray<Slot> table_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
  std::size_t limit_ = 0;
  WorkArray<std::uint64_t> filter_;
  unsigned filter_shift_ = 0;
  WorkArray<Key> keys_;        // keys of the items after the first of each chain
  WorkArray<Index> next_;      // the item after each of those
  WorkArray<ChainEnd> heads_;  // at a chain's first item
  std::optional<KeyIndexMap<Key, Index>> seen_;
};

// For each item of y the smallest position of a matching item of x among
// its own bucket and the neighbouring one, or len(x). Polls before every
// poll_interval items of y and gives no value when the poll says stop.
template <class Index, class T>
std::optional<PositionVector> index_of_tolerant_indexed(std::span<const T> x, std::span<const T> y, double ct,
                                                        const SignalPoll* poll) {
  if (ct == 0) return index_of_exact(x, y);
  const std::size_t n = x.size(), m = y.size();
  const std::uint32_t s = bucket_shift(ct, search_epsilon<T>);
  using Chains = BucketChains<T, Index>;
  using Probe = typename Chains::Probe;
  Chains chains(x, s, room_from_sample(n, distinct_in_sample(n, [&](std::size_t i) {
                                         return s < 64 ? static_cast<std::uint64_t>(order_key(x[i])) >> s : 0;
                                       })));
  // Look-ahead rings: the probes of the item prefetch_distance ahead are
  // made (and prefetched) once and used when the loop gets there.
  constexpr std::size_t ring = 2 * prefetch_distance;
  static_assert((ring & (ring - 1)) == 0);
  if (poll && chains.large() && !chains.touch_table(poll)) return std::nullopt;
  {
    struct Ahead {
      OrderKey<T> key;
      Probe probe;
    };
    Ahead ahead[ring];
    auto make = [&](std::size_t i) {
      const OrderKey<T> k = order_key(x[i]);
      ahead[i & (ring - 1)] = {k, chains.probe(chains.bucket_of(k))};
    };
    for (std::size_t i = 0; i < n && i < prefetch_distance; ++i) make(i);
    for (std::size_t i = 0; i < n; ++i) {
      if (i + prefetch_distance < n) {
        make(i + prefetch_distance);
        if (chains.large()) chains.prefetch_tail(ahead[(i + prefetch_distance) & (ring - 1)].probe);
      }
      const Ahead& a = ahead[i & (ring - 1)];
      chains.insert(static_cast<Index>(i), a.key, a.probe);
      // Building the chains of tens of millions of items takes seconds.
      if (((i + 1) & (chain_poll_stride - 1)) == 0 && poll_says_stop(poll)) return std::nullopt;
    }
  }
  using Bucket = std::uint64_t;
  // The probes of a key's bucket and of its neighbour, if any: the upper
  // one when the key lies in the upper half of its bucket (bit s - 1 set),
  // else the lower.
  struct Lookup {
    Probe own, near;
    bool has_near;
  };
  auto lookup = [s, &chains](OrderKey<T> k) {
    Lookup l;
    const Bucket own = chains.bucket_of(k);
    l.own = chains.probe(own);
    const bool up = s != 0 && ((static_cast<std::uint64_t>(k) >> (s - 1)) & 1) != 0;
    l.has_near = up ? own != ~Bucket{0} : own != 0;
    if (l.has_near) l.near = chains.probe(up ? own + 1 : own - 1);
    return l;
  };
  const TolerantMatch<T> match(ct);
  PositionVector result = search_result<PositionVector>(m);
  std::int64_t* out = result.append(m);
  Lookup ahead[ring];
  auto make = [&](std::size_t j) {
    Lookup& l = ahead[j & (ring - 1)];
    l = lookup(order_key(y[j]));
    if (chains.large()) {
      chains.prefetch(l.own);
      if (l.has_near) chains.prefetch(l.near);
    }
  };
  for (std::size_t j = 0; j < m && j < prefetch_distance; ++j) make(j);
  for (std::size_t start = 0; start < m; start += poll_interval) {
    if (poll && (*poll)()) return std::nullopt;
    const std::size_t stop = m - start < poll_interval ? m : start + poll_interval;
    for (std::size_t j = start; j < stop; ++j) {
      if (j + prefetch_distance < m) make(j + prefetch_distance);
      const Lookup& l = ahead[j & (ring - 1)];
      const T v = y[j];
      Index best = static_cast<Index>(n);
      chains.first_match(l.own, v, match, best);
      if (l.has_near) chains.first_match(l.near, v, match, best);
      out[j] = static_cast<std::int64_t>(best);
    }
  }
  return result;
}

template <class T>
std::optional<PositionVector> index_of_tolerant(std::span<const T> x, std::span<const T> y, double ct,
                                                const SignalPoll* poll) {
  return with_position_type(
      x.size(), [&]<class Index>(Index) { return index_of_tolerant_indexed<Index>(x, y, ct, poll); });
}

// The element-type instances.
std::optional<PositionVector> tolerant_class_ids_float16(std::span<const float16> x, double ct, const SignalPoll* poll);
std::optional<PositionVector> tolerant_class_ids_float32(std::span<const float> x, double ct, const SignalPoll* poll);
std::optional<PositionVector> tolerant_class_ids_float64(std::span<const double> x, double ct, const SignalPoll* poll);
std::optional<PositionVector> index_of_tolerant_float16(std::span<const float16> x, std::span<const float16> y,
                                                        double ct, const SignalPoll* poll);
std::optional<PositionVector> index_of_tolerant_float32(std::span<const float> x, std::span<const float> y, double ct,
                                                        const SignalPoll* poll);
std::optional<PositionVector> index_of_tolerant_float64(std::span<const double> x, std::span<const double> y,
                                                        double ct, const SignalPoll* poll);

}  // namespace tembrolix
