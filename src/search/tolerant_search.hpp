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
#include <optional>
#include <span>
#include <vector>

#include "exact_search.hpp"
#include "key_map.hpp"
#include "order_key.hpp"
#include "pair_sort.hpp"
#include "../tolerant/tolerant_match.hpp"

namespace tembrolix {

// Asks whether a long computation must stop: `stop` returns true when an
// interruption is pending (in the Python module, the exception a signal
// handler raised). A null `stop` never stops.
struct SignalPoll {
  bool (*stop)(void* context) = nullptr;
  void* context = nullptr;
  bool operator()() const { return stop != nullptr && stop(context); }
};

// Items between two polls.
inline constexpr std::size_t poll_interval = 1024;

// How tolerant class ids are computed; `automatic` chooses by the data, the
// others are there to test that all three agree.
enum class RunMethod { automatic, dense_slots, distinct_keys, sorted_pairs };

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

template <class Index, class T>
std::optional<PositionVector> class_ids_sorted_pairs(std::span<const T> x, double ct, const SignalPoll* poll) {
  using Key = OrderKey<T>;
  const std::size_t n = x.size();
  std::vector<KeyIndexPair<Key, Index>> pairs = order_key_pairs<T, Index>(x, Index{0});
  sort_key_index_pairs(pairs);
  PositionVector ids(n);
  std::int64_t* out = ids.append(n);
  const TolerantMatch<T> match(ct);
  RunPolls polls(poll);
  std::size_t r = 0;
  while (r < n) {
    Key previous = pairs[r].key;
    Index smallest = pairs[r].index;
    std::size_t e = r + 1;
    for (; e < n; ++e) {
      const Key k = pairs[e].key;
      if (k != previous && !keys_match(match, previous, k)) break;
      smallest = pairs[e].index < smallest ? pairs[e].index : smallest;
      previous = k;
    }
    if (!polls.after_run(e - r)) return std::nullopt;
    for (std::size_t p = r; p < e; ++p) out[pairs[p].index] = static_cast<std::int64_t>(smallest);
    r = e;
  }
  return ids;
}

template <class Index, class T>
std::optional<PositionVector> class_ids_dense_slots(std::span<const OrderKey<T>> keys, const KeyRange<OrderKey<T>>& r,
                                                    double ct, const SignalPoll* poll) {
  using Key = OrderKey<T>;
  const std::size_t n = keys.size();
  struct Slot {
    Index first;  // 1 + the first position of the slot's key; later 1 + its class id
    Index count;  // items with the slot's key
  };
  ZeroedTable<Slot> slots(r.range + 1);
  for (std::size_t i = 0; i < n; ++i) {
    Slot& s = slots[dense_slot(keys[i], r.min)];
    if (s.first == 0) s.first = static_cast<Index>(i + 1);
    ++s.count;
  }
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
    for (std::size_t q = start; q <= last; ++q)
      if (slots[q].first != 0) slots[q].first = smallest;
  }
  PositionVector ids(n);
  std::int64_t* out = ids.append(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::int64_t>(slots[dense_slot(keys[i], r.min)].first - 1);
  return ids;
}

// The hashed pass gives up once more than this share of the items seen so
// far are distinct (checked every `distinct_check` items): sorting all pairs
// is then cheaper than numbering the keys and sorting nearly as many.
inline constexpr std::size_t distinct_check = 4096;

// Class ids over the distinct keys, or no value (without polling) when the
// keys turn out to be mostly distinct and `may_give_up` is set.
template <class Index, class T>
std::optional<PositionVector> class_ids_distinct_keys(std::span<const OrderKey<T>> keys, double ct,
                                                      const SignalPoll* poll, bool may_give_up, bool& gave_up) {
  using Key = OrderKey<T>;
  const std::size_t n = keys.size();
  gave_up = false;
  KeyIndexMap<Key, Index> numbers(n);
  OutputVector<Index> number_of(n);
  Index* item_number = number_of.append(n);
  std::vector<KeyIndexPair<Key, Index>> distinct;
  std::vector<Index> first;  // first position of each distinct key; later its class id
  std::vector<Index> count;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + prefetch_distance < n) numbers.prefetch(keys[i + prefetch_distance]);
    const Index fresh = static_cast<Index>(distinct.size());
    const Index number = numbers.insert_first(keys[i], fresh);
    if (number == fresh) {
      distinct.push_back({keys[i], fresh});
      first.push_back(static_cast<Index>(i));
      count.push_back(0);
    }
    ++count[number];
    item_number[i] = number;
    if (may_give_up && (i + 1) % distinct_check == 0 && 2 * distinct.size() > i + 1) {
      gave_up = true;
      return std::nullopt;
    }
  }
  sort_key_index_pairs(distinct);
  const TolerantMatch<T> match(ct);
  RunPolls polls(poll);
  const std::size_t u = distinct.size();
  std::size_t r = 0;
  while (r < u) {
    Key previous = distinct[r].key;
    // Numbers follow first positions, so the smallest number has the
    // smallest first position.
    Index smallest = distinct[r].index;
    std::size_t length = count[distinct[r].index];
    std::size_t e = r + 1;
    for (; e < u; ++e) {
      const Key k = distinct[e].key;
      if (!keys_match(match, previous, k)) break;
      smallest = distinct[e].index < smallest ? distinct[e].index : smallest;
      length += count[distinct[e].index];
      previous = k;
    }
    if (!polls.after_run(length)) return std::nullopt;
    const Index id = first[smallest];
    for (std::size_t p = r; p < e; ++p) count[distinct[p].index] = id;
    r = e;
  }
  PositionVector ids(n);
  std::int64_t* out = ids.append(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::int64_t>(count[item_number[i]]);
  return ids;
}

}  // namespace detail

// The class id of every item of x under tolerance ct > 0: the smallest
// position of its run. With a poll, the walk polls after runs (see
// RunPolls) and gives no value when the poll says stop.
template <class Index, class T>
std::optional<PositionVector> tolerant_class_ids_indexed(std::span<const T> x, double ct, const SignalPoll* poll,
                                                         RunMethod method = RunMethod::automatic) {
  using Key = OrderKey<T>;
  if (x.empty()) return PositionVector();
  if (method == RunMethod::sorted_pairs) return detail::class_ids_sorted_pairs<Index>(x, ct, poll);
  const OutputVector<Key> key_vector = order_keys(x);
  const std::span<const Key> keys(key_vector.data(), key_vector.size());
  const KeyRange<Key> r = dense_key_range(keys);
  if (method == RunMethod::dense_slots || (method == RunMethod::automatic && r.dense)) {
    check(r.dense, "dense slots need a small key range");
    return detail::class_ids_dense_slots<Index, T>(keys, r, ct, poll);
  }
  bool gave_up = false;
  std::optional<PositionVector> ids =
      detail::class_ids_distinct_keys<Index, T>(keys, ct, poll, method == RunMethod::automatic, gave_up);
  if (gave_up) return detail::class_ids_sorted_pairs<Index>(x, ct, poll);
  return ids;
}

template <class T>
std::optional<PositionVector> tolerant_class_ids(std::span<const T> x, double ct, const SignalPoll* poll) {
  return with_position_type(
      x.size(), [&]<class Index>(Index) { return tolerant_class_ids_indexed<Index>(x, ct, poll); });
}

// The buckets of tolerant index_of over the n items of x. Each chain lists
// its items in increasing position and never two with the same key. Whether
// a key is already in a chain is read off the chain while it is short and
// from an exact-key set once it is long, so building costs O(n) whatever
// the tolerance puts into one bucket.
template <class T, class Index>
class BucketChains {
 public:
  using Key = OrderKey<T>;
  static constexpr Index end = static_cast<Index>(~Index{0});
  // Chains up to this length are searched for a repeated key.
  static constexpr Index short_chain = 8;

  BucketChains(std::span<const T> x, std::uint32_t shift)
      : x_(x), shift_(shift), table_(x.size()), keys_(x.size()), next_(x.size()), tail_(x.size()), length_(x.size()) {
    keys_.append(x.size());
    next_.append(x.size());
    tail_.append(x.size());
    length_.append(x.size());
  }

  std::uint64_t bucket_of(Key key) const { return shift_ < 64 ? static_cast<std::uint64_t>(key) >> shift_ : 0; }

  void prefetch_bucket(std::uint64_t bucket) const { table_.prefetch(bucket); }

  // Appends item i to its bucket's chain unless an item of the chain has its
  // key. Items arrive in increasing position.
  void insert(Index i) {
    const Key key = order_key(x_[i]);
    keys_[i] = key;
    auto& slot = table_.slot_for(bucket_of(key));
    if (slot.stored == 0) {
      slot.key = bucket_of(key);
      slot.stored = static_cast<Index>(i + 1);
      next_[i] = end;
      tail_[i] = i;
      length_[i] = 1;
      return;
    }
    const Index head = static_cast<Index>(slot.stored - 1);
    if (length_[head] <= short_chain) {
      for (Index j = head; j != end; j = next_[j])
        if (keys_[j] == key) return;
    } else if (!seen().insert_if_absent(key, i)) {
      return;
    }
    next_[i] = end;
    next_[tail_[head]] = i;
    tail_[head] = i;
    if (++length_[head] == short_chain + 1)
      for (Index j = head; j != end; j = next_[j]) seen().insert_if_absent(keys_[j], j);
  }

  // The first item of a bucket's chain, or `end`.
  Index head(std::uint64_t bucket) const { return table_.find(bucket, end); }
  Index next(Index i) const { return next_[i]; }

 private:
  KeyIndexMap<Key, Index>& seen() {
    if (!seen_) seen_.emplace(x_.size());
    return *seen_;
  }

  std::span<const T> x_;
  std::uint32_t shift_;
  KeyIndexMap<std::uint64_t, Index> table_;
  OutputVector<Key> keys_;
  OutputVector<Index> next_;
  OutputVector<Index> tail_;    // at a chain's head: its last item
  OutputVector<Index> length_;  // at a chain's head: its length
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
  BucketChains<T, Index> chains(x, s);
  for (std::size_t i = 0; i < n; ++i) {
    if (i + prefetch_distance < n) chains.prefetch_bucket(chains.bucket_of(order_key(x[i + prefetch_distance])));
    chains.insert(static_cast<Index>(i));
  }
  using Bucket = std::uint64_t;
  // The neighbour of a key's bucket, or none: the upper one when the key
  // lies in the upper half of its bucket.
  auto neighbour = [s, &chains](OrderKey<T> k, Bucket& b) {
    const Bucket own = chains.bucket_of(k);
    const bool up = s != 0 && ((static_cast<std::uint64_t>(k) >> (s - 1)) & 1) != 0;
    if (up) {
      if (own == ~Bucket{0}) return false;
      b = own + 1;
    } else {
      if (own == 0) return false;
      b = own - 1;
    }
    return true;
  };
  const TolerantMatch<T> match(ct);
  PositionVector result(m);
  std::int64_t* out = result.append(m);
  for (std::size_t start = 0; start < m; start += poll_interval) {
    if (poll && (*poll)()) return std::nullopt;
    const std::size_t stop = m - start < poll_interval ? m : start + poll_interval;
    for (std::size_t j = start; j < stop; ++j) {
      if (j + prefetch_distance < m) {
        const OrderKey<T> ahead = order_key(y[j + prefetch_distance]);
        chains.prefetch_bucket(chains.bucket_of(ahead));
        Bucket nb;
        if (neighbour(ahead, nb)) chains.prefetch_bucket(nb);
      }
      const T v = y[j];
      const OrderKey<T> k = order_key(v);
      Index best = static_cast<Index>(n);
      // Chains run in increasing position: the first match in a chain is
      // its smallest, and nothing at or past `best` can improve it.
      for (Index c = chains.head(chains.bucket_of(k)); c != chains.end; c = chains.next(c)) {
        if (match(x[c], v)) {
          best = c;
          break;
        }
      }
      Bucket nb;
      if (neighbour(k, nb)) {
        for (Index c = chains.head(nb); c != chains.end && c < best; c = chains.next(c)) {
          if (match(x[c], v)) {
            best = c;
            break;
          }
        }
      }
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
