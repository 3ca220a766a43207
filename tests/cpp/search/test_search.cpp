// Order keys, the pair sort, tolerant_match, bucket_shift and the exact and
// tolerant search routines, against straightforward references: the runs of
// a std::stable_sort walk for classes and a scan of all items for index_of.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "search/search.hpp"
#include "tolerant/tolerant_match.hpp"

namespace tembrolix {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

template <class T>
std::vector<T> cast(const std::vector<double>& v) {
  std::vector<T> out;
  for (double d : v) out.push_back(static_cast<T>(d));
  return out;
}

template <class T>
std::span<const T> view(const std::vector<T>& v) {
  return {v.data(), v.size()};
}

template <class V>
std::vector<std::int64_t> positions(const V& v) {
  return std::vector<std::int64_t>(v.begin(), v.end());
}

template <class V>
std::vector<bool> bools(const V& v) {
  return std::vector<bool>(v.begin(), v.end());
}

// ---------------------------------------------------------------------------
// References.

// Classes by the sorted-run rule, with the library's stable sort replaced by
// std::stable_sort.
template <class T>
std::vector<std::int64_t> reference_classes(const std::vector<T>& x, double ct) {
  const std::size_t n = x.size();
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return order_key(x[a]) < order_key(x[b]); });
  const TolerantMatch<T> match(ct);
  auto same = [&](T a, T b) { return ct == 0 ? order_key(a) == order_key(b) : match(a, b); };
  std::vector<std::int64_t> ids(n);
  for (std::size_t r = 0; r < n;) {
    std::size_t e = r + 1, smallest = order[r];
    while (e < n && same(decode_order_key<T>(order_key(x[order[e - 1]])), decode_order_key<T>(order_key(x[order[e]])))) {
      smallest = std::min(smallest, order[e]);
      ++e;
    }
    for (std::size_t p = r; p < e; ++p) ids[order[p]] = static_cast<std::int64_t>(smallest);
    r = e;
  }
  return ids;
}

// The first item of x that matches, or len(x).
template <class T>
std::vector<std::int64_t> reference_index_of(const std::vector<T>& x, const std::vector<T>& y, double ct) {
  const TolerantMatch<T> match(ct);
  std::vector<std::int64_t> out;
  for (T v : y) {
    std::size_t i = 0;
    while (i < x.size() && !(ct == 0 ? order_key(x[i]) == order_key(v) : match(x[i], v))) ++i;
    out.push_back(static_cast<std::int64_t>(i));
  }
  return out;
}

std::vector<bool> mask_of(const std::vector<std::int64_t>& ids) {
  std::vector<bool> m;
  for (std::size_t k = 0; k < ids.size(); ++k) m.push_back(ids[k] == static_cast<std::int64_t>(k));
  return m;
}

// Random items with many exact repeats and many near repeats (a few ulps or
// a relative 1e-15..1e-3 apart), with zeros of both signs, infinities and
// NaNs of both signs mixed in.
template <class T>
std::vector<T> messy_data(std::size_t n, std::uint64_t seed, int bases = 40) {
  std::mt19937_64 rng(seed);
  std::vector<double> base;
  for (int b = 0; b < bases; ++b) base.push_back(std::ldexp(std::uniform_real_distribution<double>(-1, 1)(rng), int(rng() % 20) - 10));
  std::vector<T> x;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t r = rng();
    T v;
    switch (r % 16) {
      case 0: v = static_cast<T>(0.0); break;
      case 1: v = static_cast<T>(-0.0); break;
      case 2: v = static_cast<T>((r >> 8) & 1 ? inf : -inf); break;
      case 3: v = static_cast<T>((r >> 8) & 1 ? nan : -nan); break;
      case 4: case 5: case 6: {
        // A few ulps away from a base.
        T b = static_cast<T>(base[(r >> 8) % base.size()]);
        for (int k = int((r >> 20) % 5); k > 0; --k) b = std::bit_cast<T>(static_cast<OrderKey<T>>(std::bit_cast<OrderKey<T>>(b) + 1));
        v = b;
        break;
      }
      case 7: case 8: {
        const double rel = std::pow(10.0, -double((r >> 8) % 13) - 3);
        v = static_cast<T>(base[(r >> 20) % base.size()] * (1 + rel));
        break;
      }
      default: v = static_cast<T>(base[(r >> 8) % base.size()]);
    }
    x.push_back(v);
  }
  return x;
}

// Items a few dozen ulps around one value, most of them repeated: a key
// range small enough for the dense table.
template <class T>
std::vector<T> clustered_data(std::size_t n, std::uint64_t seed, double around = 1.7) {
  std::mt19937_64 rng(seed);
  const OrderKey<T> base = std::bit_cast<OrderKey<T>>(static_cast<T>(around));
  std::vector<T> x;
  for (std::size_t i = 0; i < n; ++i) x.push_back(std::bit_cast<T>(static_cast<OrderKey<T>>(base + rng() % 60)));
  return x;
}

// The element type wrapped: GoogleTest names typed tests through typeid,
// and the runtime carries no type_info for _Float16 itself.
template <class T>
struct Element {
  using type = T;
};
template <class E>
struct Typed : ::testing::Test {};
using ElementTypes = ::testing::Types<Element<float16>, Element<float>, Element<double>>;
TYPED_TEST_SUITE(Typed, ElementTypes);

// ---------------------------------------------------------------------------
// Order keys.

TEST(OrderKey, FixedKeys) {
  EXPECT_EQ(order_key(inf), 0xfff0000000000000u);
  EXPECT_EQ(order_key(static_cast<float>(inf)), 0xff800000u);
  EXPECT_EQ(order_key(static_cast<float16>(inf)), 0xfc00u);
  EXPECT_EQ(order_key(0.0), 0x8000000000000000u);
  EXPECT_EQ(order_key(-0.0), 0x8000000000000000u);
  EXPECT_EQ(order_key(-0.0f), 0x80000000u);
  EXPECT_EQ(order_key(static_cast<float16>(-0.0)), 0x8000u);
  for (std::uint64_t bits : {0x7ff8000000000000u, 0xfff8000000000000u, 0x7ff0000000000001u, 0xffffffffffffffffu})
    EXPECT_EQ(order_key(std::bit_cast<double>(bits)), ~std::uint64_t{0});
  for (std::uint32_t bits : {0x7fc00000u, 0xffc00001u, 0x7f800001u}) EXPECT_EQ(order_key(std::bit_cast<float>(bits)), 0xffffffffu);
  for (std::uint16_t bits : {0x7e00, 0xfc01, 0x7c01, 0xffff}) EXPECT_EQ(order_key(std::bit_cast<float16>(bits)), 0xffffu);
}

template <class T>
void check_key_order() {
  // Every value from -inf to +inf in order, subnormals included.
  std::vector<double> v = {-inf, -1e300, -65504, -3.5, -1, -1e-5, -6e-8, -1e-310, -5e-324, 0.0,
                           5e-324, 1e-310, 6e-8, 1e-5, 1, 3.5, 65504, 1e300, inf};
  std::vector<T> t = cast<T>(v);
  for (std::size_t i = 1; i < t.size(); ++i) {
    if (t[i] == t[i - 1]) {
      EXPECT_EQ(order_key(t[i]), order_key(t[i - 1])) << i;
    } else {
      EXPECT_LT(order_key(t[i - 1]), order_key(t[i])) << i;
    }
  }
  for (T a : t) {
    const T back = decode_order_key<T>(order_key(a));
    EXPECT_EQ(std::bit_cast<OrderKey<T>>(back), std::bit_cast<OrderKey<T>>(static_cast<T>(a + static_cast<T>(0))));
  }
  EXPECT_LT(order_key(static_cast<T>(inf)), order_key(static_cast<T>(nan)));
  const T decoded_nan = decode_order_key<T>(static_cast<OrderKey<T>>(~OrderKey<T>{0}));
  EXPECT_NE(decoded_nan, decoded_nan);
}

TEST(OrderKey, MonotoneAndDecodes) {
  check_key_order<double>();
  check_key_order<float>();
  check_key_order<float16>();
}

// ---------------------------------------------------------------------------
// Pair sort.

template <class Key>
void check_pair_sort(std::size_t n, std::uint64_t seed, Key (*make)(std::mt19937_64&)) {
  std::mt19937_64 rng(seed);
  PairVector<Key, std::uint32_t> pairs(n);
  std::vector<KeyIndexPair<Key, std::uint32_t>> expected;
  for (std::size_t i = 0; i < n; ++i) {
    pairs[i] = {make(rng), static_cast<std::uint32_t>(i)};
    expected.push_back(pairs[i]);
  }
  std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.key < b.key; });
  sort_key_index_pairs(pairs);
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_EQ(pairs[i].key, expected[i].key) << "n=" << n << " i=" << i;
    ASSERT_EQ(pairs[i].index, expected[i].index) << "n=" << n << " i=" << i;
  }
}

TEST(PairSort, StableAcrossRegimes) {
  for (std::size_t n : {0, 1, 2, 20, 21, 255, 256, 5000, 40000}) {
    // Few distinct keys, so equal keys must keep their order.
    check_pair_sort<std::uint64_t>(n, n, [](std::mt19937_64& r) { return std::uint64_t{r() % 7} * 0x0101010101010101u; });
    check_pair_sort<std::uint32_t>(n, n + 1, [](std::mt19937_64& r) { return static_cast<std::uint32_t>(r() % 50); });
    check_pair_sort<std::uint16_t>(n, n + 2, [](std::mt19937_64& r) { return static_cast<std::uint16_t>(r()); });
    // Keys that differ only in their highest byte (all other passes skipped).
    check_pair_sort<std::uint64_t>(n, n + 3, [](std::mt19937_64& r) { return (r() % 256) << 56 | 0x00abcdef12345678u; });
    check_pair_sort<std::uint64_t>(n, n + 4, [](std::mt19937_64& r) { return r(); });
    // Most keys in a narrow range and a few far away: the split recurses.
    check_pair_sort<std::uint64_t>(n, n + 6, [](std::mt19937_64& r) {
      return r() % 1000 == 0 ? r() : 0x4000000000000000u + r() % 100000;
    });
    check_pair_sort<std::uint32_t>(n, n + 7, [](std::mt19937_64& r) { return static_cast<std::uint32_t>(r() % 3 ? r() % 64 : r()); });
    // Powers of two: the split peels a few keys off per level.
    check_pair_sort<std::uint64_t>(n, n + 8, [](std::mt19937_64& r) { return std::uint64_t{1} << (r() % 64); });
    // One key for all: every pass skipped.
    check_pair_sort<std::uint32_t>(n, n + 5, [](std::mt19937_64&) { return 0xdeadbeefu; });
  }
}

// Pairs already in order, in strictly descending order, descending with ties
// (which must not be reversed) and nearly in order: the shortcut gives what
// the sort it skips gives, for every size regime.
TEST(PairSort, OrderedInputMatchesTheSort) {
  for (std::size_t n : {2, 21, 256, 5000, 40000}) {
    std::mt19937_64 rng(n);
    std::vector<std::uint64_t> up(n);
    for (auto& k : up) k = rng() % (4 * n);
    std::sort(up.begin(), up.end());
    std::vector<std::uint64_t> down_distinct(n), down_ties(up.rbegin(), up.rend()), near(up);
    for (std::size_t i = 0; i < n; ++i) down_distinct[i] = 3 * (n - i);
    down_ties[n / 2] = down_ties[n / 2 - 1];
    std::swap(near[n / 3], near[n / 3 + 1 < n ? n / 3 + 1 : 0]);
    near[n - 1] = 0;
    for (const auto* keys : {&up, &down_distinct, &down_ties, &near}) {
      PairVector<std::uint64_t, std::uint32_t> pairs(n), sorted(n), scratch(n);
      for (std::size_t i = 0; i < n; ++i) pairs[i] = sorted[i] = {(*keys)[i], static_cast<std::uint32_t>(i)};
      sort_key_index_pairs(pairs);
      detail::sort_pairs(sorted.data(), scratch.data(), n);
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(pairs[i].key, sorted[i].key) << "n=" << n << " i=" << i;
        ASSERT_EQ(pairs[i].index, sorted[i].index) << "n=" << n << " i=" << i;
      }
    }
  }
}

// Sorted input skips the dense table and the map of the exact search and
// the sort of the tolerant one; results stay those of the sorted-run rule,
// with repeats, -0.0 beside +0.0 and NaNs at the end.
TYPED_TEST(Typed, SortedInputGivesTheSameClasses) {
  using T = typename TypeParam::type;
  std::mt19937_64 rng(11);
  std::vector<double> values;
  for (int i = 0; i < 3000; ++i) values.push_back(static_cast<double>(rng() % 5000) / 8.0 - 300.0);
  values.push_back(0.0);
  values.push_back(-0.0);
  std::vector<T> x = cast<T>(values);
  std::sort(x.begin(), x.end(), [](T a, T b) { return order_key(a) < order_key(b); });
  x.push_back(static_cast<T>(nan));
  x.push_back(static_cast<T>(nan));
  std::vector<T> descending(x.rbegin(), x.rend());
  std::vector<T> distinct;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (i == 0 || order_key(x[i]) != order_key(x[i - 1])) distinct.push_back(x[i]);
  std::vector<T> distinct_down(distinct.rbegin(), distinct.rend());
  for (const auto* data : {&x, &descending, &distinct, &distinct_down}) {
    for (double ct : {0.0, 1e-3}) {
      const std::vector<std::int64_t> expected = reference_classes(*data, ct);
      EXPECT_EQ(positions(*search_classes(view(*data), ct, SignalPoll{})), expected) << ct;
      EXPECT_EQ(bools(search_firsts(view(*data), ct)), mask_of(expected)) << ct;
    }
  }
}

// ---------------------------------------------------------------------------
// tolerant_match and bucket_shift.

struct MatchCase {
  double a, b, ct;
  bool f64, f32, f16;
};

TEST(TolerantMatch, Table) {
  const MatchCase cases[] = {
      {1.0, 1.08, 0.1, true, true, true},
      {1.0, 1.16, 0.1, false, false, false},
      {nan, -nan, 0.5, true, true, true},
      {nan, inf, 0.5, false, false, false},
      {nan, 1.0, 0.5, false, false, false},
      {inf, inf, 0.5, true, true, true},
      {-inf, inf, 0.5, false, false, false},
      {0.0, -0.0, 1e-9, true, true, true},
      {1.0, 1.0 + 5e-10, 1e-9, true, true, true},    // equal once rounded to float32 and float16
      {1.0, 1.001, 1e-9, false, false, false},      // float16: ct rounded to 0
      {-2.0, -2.0009765625, 1e-3, true, true, true},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(tolerant_match_float64(c.a, c.b, c.ct), c.f64) << c.a << " " << c.b << " " << c.ct;
    EXPECT_EQ(tolerant_match_float64(c.b, c.a, c.ct), c.f64) << "symmetric";
    EXPECT_EQ(tolerant_match_float32(static_cast<float>(c.a), static_cast<float>(c.b), c.ct), c.f32)
        << c.a << " " << c.b << " " << c.ct;
    EXPECT_EQ(tolerant_match_float16(std::bit_cast<std::uint16_t>(static_cast<float16>(c.a)),
                                     std::bit_cast<std::uint16_t>(static_cast<float16>(c.b)), c.ct),
              c.f16)
        << c.a << " " << c.b << " " << c.ct;
  }
}

template <class E>
struct TypedMatch : ::testing::Test {};
TYPED_TEST_SUITE_P(TypedMatch);

// The ends of each type's range (from bit patterns: the library has no
// numeric_limits for _Float16).
TYPED_TEST_P(TypedMatch, Extremes) {
  using T = typename TypeParam::type;
  using Key = OrderKey<T>;
  const TolerantMatch<T> half(0.5), most(0.999), quarter(0.25), more_than_half(0.6);
  const Key infinity_bits = static_cast<Key>(~key_sign_bit<Key> & order_key(static_cast<T>(inf)));
  const T infinity = std::bit_cast<T>(infinity_bits), big = std::bit_cast<T>(static_cast<Key>(infinity_bits - 1));
  const T sub = std::bit_cast<T>(Key{1}), zero = static_cast<T>(0.0);
  EXPECT_FALSE(half(infinity, big));
  EXPECT_FALSE(half(big, infinity));
  EXPECT_TRUE(half(infinity, infinity));
  EXPECT_FALSE(most(big, static_cast<T>(-big)));  // the difference overflows
  EXPECT_TRUE(most(big, static_cast<T>(big * static_cast<T>(0.5))));
  // ct * sub rounds up to sub itself above ct = 0.5, down to 0 below it.
  EXPECT_TRUE(more_than_half(zero, sub));
  EXPECT_FALSE(quarter(zero, sub));
  EXPECT_FALSE(half(static_cast<T>(nan), infinity));
}

REGISTER_TYPED_TEST_SUITE_P(TypedMatch, Extremes);
INSTANTIATE_TYPED_TEST_SUITE_P(Types, TypedMatch, ElementTypes);
TEST(TolerantMatch, Float16RoundsCtOnceFromFloat64) {
  // ct = 2^-11 (1 + 2^-11 + 2^-30) lies just above a float16 tie: directly it
  // rounds up to 2^-11 (1 + 2^-10); through float32 it would become the tie
  // itself and round to even, 2^-11.
  const double ct = 0x1p-11 * (1 + 0x1p-11 + 0x1p-30);
  EXPECT_EQ(TolerantMatch<float16>(ct).ct, 0x1p-11 * (1 + 0x1p-10));
  EXPECT_EQ(static_cast<double>(static_cast<float16>(static_cast<float>(ct))), 0x1p-11);
}

TEST(BucketShift, Examples) {
  EXPECT_EQ(bucket_shift(1e-14, 0x1p-52), 9u);
  EXPECT_EQ(bucket_shift(1e-14, 0x1p-23), 3u);
  EXPECT_EQ(bucket_shift(1e-14, 0x1p-10), 3u);
  EXPECT_EQ(bucket_shift(1e-3, 0x1p-10), 4u);
  EXPECT_EQ(bucket_shift(1e-6, 0x1p-23), 7u);
  EXPECT_EQ(bucket_shift(0.1, 0x1p-52), 52u);
  EXPECT_EQ(bucket_shift(0.999, 0x1p-52), 64u);
  // q = 2^53 - 1: two rounded additions of 1 stay at 2^53, doubling gives 2^54.
  EXPECT_EQ(bucket_shift(1.0 / 3.0, 0x1p-52), 54u);
}

// ---------------------------------------------------------------------------
// Exact search.



template <class T>
std::vector<std::int64_t> exact_classes(const std::vector<T>& x) {
  return positions(*search_classes(view(x), 0, SignalPoll{}));
}

TEST(ExactSearch, Examples) {
  const std::vector<double> a = {nan, 1.0, -nan};
  EXPECT_EQ(exact_classes(a), (std::vector<std::int64_t>{0, 1, 0}));
  EXPECT_EQ(bools(search_firsts(view(a), 0)), (std::vector<bool>{true, true, false}));
  const std::vector<double> zeros = {0.0, -0.0, inf, -inf, 2.0};
  EXPECT_EQ(exact_classes(zeros), (std::vector<std::int64_t>{0, 0, 2, 3, 4}));
  const std::vector<double> y = {-0.0, -inf, nan, 2.0, 3.0, 0.0};
  EXPECT_EQ(positions(*search_index_of(view(zeros), view(y), 0, SignalPoll{})),
            (std::vector<std::int64_t>{0, 3, 5, 4, 5, 0}));
  const std::vector<double> twice = {7.0, 1.0, 7.0};
  EXPECT_EQ(positions(index_of_exact_float64(view(twice), view(std::vector<double>{7.0, 1.0}))),
            (std::vector<std::int64_t>{0, 1}));
  // Map path (far keys), dense path (range 0), the float64 sign quirk (keys
  // two apart, signed range overflowing: map path).
  EXPECT_EQ(exact_classes(std::vector<float>{1.0f, 2.0f, 1.0f}), (std::vector<std::int64_t>{0, 1, 0}));
  const std::vector<std::uint64_t> quirk = {order_key(-5e-324), order_key(0.0)};
  EXPECT_FALSE(dense_key_range(view(quirk)).dense);
  EXPECT_EQ(exact_classes(std::vector<double>{-5e-324, 0.0, -5e-324}), (std::vector<std::int64_t>{0, 1, 0}));
  std::vector<float> same(3000, 2.5f);
  const std::vector<std::uint32_t> same_keys(3000, order_key(2.5f));
  EXPECT_TRUE(dense_key_range(view(same_keys)).dense);
  EXPECT_EQ(exact_classes(same), std::vector<std::int64_t>(3000, 0));
  // Empty inputs.
  const std::vector<double> none;
  EXPECT_TRUE(exact_classes(none).empty());
  EXPECT_TRUE(search_firsts(view(none), 0).empty());
  EXPECT_EQ(positions(*search_index_of(view(none), view(y), 0, SignalPoll{})), std::vector<std::int64_t>(6, 0));
  EXPECT_TRUE(search_index_of(view(y), view(none), 0, SignalPoll{})->empty());
}

TEST(ExactSearch, FirstMask) {
  PositionVector ids(4);
  for (std::int64_t v : {5, 5, 7, 6}) ids.push_back(v);
  EXPECT_EQ(bools(first_mask(std::move(ids), 5)), (std::vector<bool>{true, false, true, false}));
  EXPECT_TRUE(first_mask(PositionVector()).empty());
}

TEST(ExactSearch, DenseRangeLimit) {
  // The limit is max(2n, 1024): 1023 apart is dense for two keys, 1024 is not.
  EXPECT_TRUE(dense_key_range(view(std::vector<std::uint32_t>{5, 5 + 1023})).dense);
  EXPECT_FALSE(dense_key_range(view(std::vector<std::uint32_t>{5, 5 + 1024})).dense);
  std::vector<std::uint32_t> many(2000, 7);
  many[0] = 7 + 3999;
  EXPECT_TRUE(dense_key_range(view(many)).dense);
  many[0] = 7 + 4000;
  EXPECT_FALSE(dense_key_range(view(many)).dense);
}

// Exact classes, firsts and index_of against the references, on data that
// takes the map (spread) and on data that takes the dense table (one base
// value and its neighbours), with 32- and 64-bit positions.
TYPED_TEST(Typed, ExactMatchesReference) {
  using T = typename TypeParam::type;
  using Key = OrderKey<T>;
  for (int shape = 0; shape < 2; ++shape) {
    const std::vector<T> x = shape == 0 ? messy_data<T>(3000, 1) : clustered_data<T>(3000, 2);
    std::vector<T> y = shape == 0 ? messy_data<T>(500, 3) : clustered_data<T>(500, 4);
    if (shape == 1) y.insert(y.end(), {static_cast<T>(0.0), static_cast<T>(-1.7), static_cast<T>(3.0)});
    std::vector<Key> keys;
    for (T v : x) keys.push_back(order_key(v));
    const std::vector<std::int64_t> expected = reference_classes(x, 0);
    const std::vector<std::int64_t> expected_index = reference_index_of(x, y, 0);
    EXPECT_EQ(dense_key_range(view(keys)).dense, shape == 1);
    EXPECT_EQ(positions(classes_exact_indexed<std::uint32_t>(view(keys))), expected);
    EXPECT_EQ(positions(classes_exact_indexed<std::uint64_t>(view(keys))), expected);
    EXPECT_EQ(bools(firsts_exact_indexed<std::uint32_t>(view(keys))), mask_of(expected));
    EXPECT_EQ(bools(firsts_exact_indexed<std::uint64_t>(view(keys))), mask_of(expected));
    std::vector<Key> ykeys;
    for (T v : y) ykeys.push_back(order_key(v));
    EXPECT_EQ(positions(index_of_exact_keys_indexed<std::uint32_t>(view(keys), view(ykeys))), expected_index);
    EXPECT_EQ(positions(index_of_exact_keys_indexed<std::uint64_t>(view(keys), view(ykeys))), expected_index);
    EXPECT_EQ(positions(*search_index_of(view(x), view(y), 0, SignalPoll{})), expected_index);
  }
}

// Keys mostly in order, with items out of place that repeat an earlier
// record, repeat an earlier item out of place, or are new.
TYPED_TEST(Typed, ExactFirstsOfNearlyOrderedKeys) {
  using T = typename TypeParam::type;
  std::vector<T> x = messy_data<T>(3000, 5);
  std::stable_sort(x.begin(), x.end(), [](T a, T b) { return order_key(a) < order_key(b); });
  std::mt19937 rng(9);
  for (std::size_t i = 50; i + 50 < x.size(); i += 97) std::swap(x[i], x[i + 1 + rng() % 40]);
  for (std::size_t i = 100; i < x.size(); i += 211) x[i] = x[rng() % i];
  for (std::size_t i = 150; i < x.size(); i += 307) x[i] = x[i - 100 + rng() % 100];
  std::vector<OrderKey<T>> keys;
  for (T v : x) keys.push_back(order_key(v));
  if (!dense_key_range(view(keys)).dense) {
    EXPECT_TRUE(items_outside_ordered_run(view(keys), 16).has_value());
  }
  const std::vector<std::int64_t> expected = reference_classes(x, 0);
  EXPECT_EQ(bools(firsts_exact_indexed<std::uint32_t>(view(keys))), mask_of(expected));
  EXPECT_EQ(bools(firsts_exact_indexed<std::uint64_t>(view(keys))), mask_of(expected));
}

// Tables are sized from the first 4096 keys; repeats there and distinct
// keys later make every table (first-index map, distinct-key numbering,
// bucket table, exact-key set) grow several times on the way.
TYPED_TEST(Typed, TablesGrowPastTheirSample) {
  using T = typename TypeParam::type;
  const std::vector<T> distinct = messy_data<T>(20000, 60, 12000);
  std::vector<T> x;
  for (std::size_t i = 0; i < 4096; ++i) x.push_back(distinct[i % 20]);
  x.insert(x.end(), distinct.begin() + 20, distinct.end());
  const std::vector<T> y = messy_data<T>(400, 61, 12000);
  std::vector<OrderKey<T>> keys;
  for (T v : x) keys.push_back(order_key(v));
  const std::vector<std::int64_t> exact = reference_classes(x, 0);
  EXPECT_EQ(positions(classes_exact_indexed<std::uint32_t>(view(keys))), exact);
  EXPECT_EQ(bools(firsts_exact_indexed<std::uint32_t>(view(keys))), mask_of(exact));
  EXPECT_EQ(positions(*search_index_of(view(x), view(y), 0, SignalPoll{})), reference_index_of(x, y, 0));
  for (double ct : {1e-6, 0.999}) {
    EXPECT_EQ(positions(*tolerant_class_ids_indexed<std::uint32_t>(view(x), ct, nullptr, RunMethod::distinct_keys)),
              reference_classes(x, ct));
    EXPECT_EQ(positions(*search_index_of(view(x), view(y), ct, SignalPoll{})), reference_index_of(x, y, ct)) << ct;
  }
}

TEST(Positions, WideFromTwoToThe32MinusOne) {
  EXPECT_FALSE(needs_wide_positions(0xfffffffeu));
  EXPECT_TRUE(needs_wide_positions(0xffffffffu));
  EXPECT_TRUE(needs_wide_positions(std::size_t{1} << 33));
}

// ---------------------------------------------------------------------------
// Tolerant search.

TEST(TolerantSearch, Examples) {
  const std::vector<double> x = {1.0, 1.08, 1.16, 5.0};
  EXPECT_EQ(positions(*tolerant_class_ids_float64(view(x), 0.1, nullptr)), (std::vector<std::int64_t>{0, 0, 0, 3}));
  EXPECT_EQ(bools(search_firsts(view(x), 0.1)), (std::vector<bool>{true, false, false, true}));
  const std::vector<double> three = {1.0, 1.08, 1.16};
  EXPECT_EQ(positions(*index_of_tolerant_float64(view(three), view(std::vector<double>{1.16}), 0.1, nullptr)),
            (std::vector<std::int64_t>{1}));
  const std::vector<double> nans = {nan, 2.0, -nan};
  EXPECT_EQ(positions(*tolerant_class_ids_float64(view(nans), 0.5, nullptr)), (std::vector<std::int64_t>{0, 1, 0}));
  const std::vector<double> specials = {inf, 1.7976931348623157e308, nan, -0.0, 1e308, -1e308};
  const std::vector<double> probe = {nan, inf, 0.0, -1e308, 1.7976931348623157e308};
  EXPECT_EQ(positions(*index_of_tolerant_float64(view(specials), view(probe), 0.5, nullptr)),
            (std::vector<std::int64_t>{2, 0, 3, 5, 1}));
  EXPECT_EQ(positions(*tolerant_class_ids_float64(view(std::vector<double>{inf, nan, 1.7976931348623157e308}), 0.9,
                                                  nullptr)),
            (std::vector<std::int64_t>{0, 1, 2}));
  // 0 and the smallest subnormal: one class for ct > 0.5 only.
  const std::vector<double> tiny = {0.0, 5e-324};
  EXPECT_EQ(positions(*tolerant_class_ids_float64(view(tiny), 0.6, nullptr)), (std::vector<std::int64_t>{0, 0}));
  EXPECT_EQ(positions(*tolerant_class_ids_float64(view(tiny), 0.25, nullptr)), (std::vector<std::int64_t>{0, 1}));
  // float16 with ct rounding to 0: only equal items match.
  const std::vector<float16> h = cast<float16>({1.0, 1.0009765625, 1.0});
  EXPECT_EQ(positions(*tolerant_class_ids_float16(view(h), 1e-9, nullptr)), (std::vector<std::int64_t>{0, 1, 0}));
  EXPECT_EQ(positions(*index_of_tolerant_float16(view(h), view(h), 1e-9, nullptr)), (std::vector<std::int64_t>{0, 1, 0}));
  // Empty inputs; ct = 0 in index_of_tolerant is the exact search.
  const std::vector<double> none;
  EXPECT_TRUE(tolerant_class_ids_float64(view(none), 0.1, nullptr)->empty());
  EXPECT_EQ(positions(*index_of_tolerant_float64(view(none), view(x), 0.1, nullptr)), std::vector<std::int64_t>(4, 0));
  EXPECT_TRUE(index_of_tolerant_float64(view(x), view(none), 0.1, nullptr)->empty());
  EXPECT_EQ(positions(*index_of_tolerant_float64(view(three), view(std::vector<double>{1.08}), 0, nullptr)),
            (std::vector<std::int64_t>{1}));
}

// The three ways to the runs agree with the reference, for both position
// widths; index_of agrees with the scan over all items.
TYPED_TEST(Typed, TolerantMatchesReference) {
  using T = typename TypeParam::type;
  for (double ct : {1e-14, 1e-6, 1e-3, 0.1, 0.999}) {
    for (int bases : {40, 1}) {
      std::vector<T> x = messy_data<T>(2500, 10 + bases, bases);
      const std::vector<T> y = messy_data<T>(700, 20 + bases, bases);
      const std::vector<std::int64_t> expected = reference_classes(x, ct);
      for (RunMethod method : {RunMethod::automatic, RunMethod::distinct_keys, RunMethod::sorted_pairs}) {
        EXPECT_EQ(positions(*tolerant_class_ids_indexed<std::uint32_t>(view(x), ct, nullptr, method)), expected)
            << "ct=" << ct << " method=" << int(method);
        EXPECT_EQ(positions(*tolerant_class_ids_indexed<std::uint64_t>(view(x), ct, nullptr, method)), expected)
            << "ct=" << ct << " method=" << int(method);
        EXPECT_EQ(bools(*tolerant_runs_indexed<RunOutput::first_mask, std::uint32_t>(view(x), ct, nullptr, method)),
                  mask_of(expected))
            << "ct=" << ct << " method=" << int(method);
      }
      // Already in key order: the runs are read off the keys as they lie.
      std::vector<T> ordered = x;
      std::stable_sort(ordered.begin(), ordered.end(), [](T a, T b) { return order_key(a) < order_key(b); });
      const std::vector<std::int64_t> ordered_expected = reference_classes(ordered, ct);
      EXPECT_EQ(positions(*tolerant_class_ids_indexed<std::uint32_t>(view(ordered), ct, nullptr)), ordered_expected)
          << "ct=" << ct;
      EXPECT_EQ(bools(*tolerant_runs_indexed<RunOutput::first_mask, std::uint32_t>(view(ordered), ct, nullptr)),
                mask_of(ordered_expected))
          << "ct=" << ct;
      const std::vector<std::int64_t> expected_index = reference_index_of(x, y, ct);
      EXPECT_EQ(positions(*index_of_tolerant_indexed<std::uint32_t>(view(x), view(y), ct, nullptr)), expected_index)
          << "ct=" << ct;
      EXPECT_EQ(positions(*index_of_tolerant_indexed<std::uint64_t>(view(x), view(y), ct, nullptr)), expected_index)
          << "ct=" << ct;
      EXPECT_EQ(positions(*index_of_tolerant_indexed<std::uint32_t>(view(x), view(x), ct, nullptr)),
                reference_index_of(x, x, ct));
    }
    // Mostly distinct items, enough that the hashed pass gives up and the
    // pairs are sorted after all; every tenth item a near repeat.
    std::vector<T> spread = messy_data<T>(6000, 50, 3000);
    for (std::size_t i = 10; i < spread.size(); i += 10) spread[i] = static_cast<T>(spread[i - 7] * static_cast<T>(1 + ct / 2));
    const std::vector<std::int64_t> spread_expected = reference_classes(spread, ct);
    EXPECT_EQ(positions(*tolerant_class_ids_indexed<std::uint32_t>(view(spread), ct, nullptr)), spread_expected);
    EXPECT_EQ(bools(search_firsts(view(spread), ct)), mask_of(spread_expected));
    // Repeats at the start and distinct items later: the hashed pass starts
    // and gives up on the way.
    std::vector<T> late;
    for (std::size_t i = 0; i < 4096; ++i) late.push_back(spread[i % 300]);
    late.insert(late.end(), spread.begin() + 300, spread.end());
    EXPECT_EQ(positions(*tolerant_class_ids_indexed<std::uint32_t>(view(late), ct, nullptr)), reference_classes(late, ct));
    // Items a few ulps apart: a small key range, dense slots.
    const std::vector<T> near = clustered_data<T>(2000, 30);
    std::vector<OrderKey<T>> keys;
    for (T v : near) keys.push_back(order_key(v));
    ASSERT_TRUE(dense_key_range(view(keys)).dense);
    const std::vector<std::int64_t> expected = reference_classes(near, ct);
    EXPECT_EQ(positions(*tolerant_class_ids_indexed<std::uint32_t>(view(near), ct, nullptr, RunMethod::dense_slots)),
              expected);
    EXPECT_EQ(positions(*tolerant_class_ids_indexed<std::uint64_t>(view(near), ct, nullptr, RunMethod::dense_slots)),
              expected);
    EXPECT_EQ(bools(*tolerant_runs_indexed<RunOutput::first_mask, std::uint32_t>(view(near), ct, nullptr,
                                                                                  RunMethod::dense_slots)),
              mask_of(expected));
  }
}

// A run may span more than the tolerance, while index_of asks for a match
// of the item itself.
TEST(TolerantSearch, RunsChainButLookupsDoNot) {
  std::vector<double> x;
  for (int i = 0; i < 300; ++i) x.push_back(1.0 + 0.05 * i);  // neighbours match at ct = 0.1, the ends do not
  EXPECT_EQ(positions(*tolerant_class_ids_float64(view(x), 0.1, nullptr)), std::vector<std::int64_t>(300, 0));
  EXPECT_EQ(positions(*index_of_tolerant_float64(view(x), view(x), 0.1, nullptr)), reference_index_of(x, x, 0.1));
}

// ---------------------------------------------------------------------------
// Polling.

struct PollCounter {
  int calls = 0;
  int stop_at = -1;  // the call (1-based) that says stop
  static bool stop(void* self) {
    auto* c = static_cast<PollCounter*>(self);
    return ++c->calls == c->stop_at;
  }
  SignalPoll poll() { return SignalPoll{&PollCounter::stop, this}; }
};

TEST(Polling, ClassesAfterRuns) {
  struct Case {
    std::vector<double> x;
    int polls;
  };
  std::vector<double> lone(3000), one_run(200000, 4.0), few(1000);
  for (std::size_t i = 0; i < lone.size(); ++i) lone[i] = double(i);  // 3000 runs of one item
  for (std::size_t i = 0; i < few.size(); ++i) few[i] = double(i);
  for (std::size_t i = 0; i < one_run.size(); i += 3) one_run[i] = 4.0 * (1 + 1e-12);
  const Case cases[] = {{lone, 2}, {one_run, 1}, {few, 0}};
  for (const Case& c : cases) {
    for (RunMethod method : {RunMethod::automatic, RunMethod::distinct_keys, RunMethod::sorted_pairs}) {
      PollCounter counter;
      const SignalPoll poll = counter.poll();
      ASSERT_TRUE(tolerant_class_ids_indexed<std::uint32_t>(view(c.x), 1e-9, &poll, method).has_value());
      EXPECT_EQ(counter.calls, c.polls) << c.x.size() << " method=" << int(method);
    }
  }
  // Dense slots poll the same way.
  std::vector<float16> h(5000);
  for (std::size_t i = 0; i < h.size(); ++i) h[i] = std::bit_cast<float16>(static_cast<std::uint16_t>(0x3c00 + i % 3000));
  PollCounter counter;
  const SignalPoll poll = counter.poll();
  ASSERT_TRUE(tolerant_class_ids_indexed<std::uint32_t>(view(h), 1e-9, &poll, RunMethod::dense_slots).has_value());
  EXPECT_EQ(counter.calls, 4);  // 5000 items in runs of one or two: at 1024, 2048, 3072, 4096 or just past them
  // A poll that says stop ends the call without a result; firsts never polls.
  PollCounter stopper{0, 2};
  const SignalPoll stopping = stopper.poll();
  EXPECT_FALSE(search_classes(view(lone), 1e-9, stopping).has_value());
  EXPECT_EQ(stopper.calls, 2);
  PollCounter exact;
  EXPECT_TRUE(search_classes(view(lone), 0, exact.poll()).has_value());
  EXPECT_EQ(exact.calls, 0);
}

// The scan that finds pairs already in order polls every poll_stride pairs
// like the sort it replaces, and a stop ends it with false.
TEST(Polling, OrderedPairScan) {
  const std::size_t n = 2 * detail::poll_stride + 5;
  for (const bool descending : {false, true}) {
    PairVector<std::uint32_t, std::uint32_t> pairs(n);
    for (std::size_t i = 0; i < n; ++i)
      pairs[i] = {static_cast<std::uint32_t>(descending ? n - i : i), static_cast<std::uint32_t>(i)};
    PollCounter counter;
    const SignalPoll poll = counter.poll();
    ASSERT_TRUE(sort_key_index_pairs(pairs, &poll));
    EXPECT_EQ(counter.calls, 2) << descending;
    EXPECT_EQ(pairs[0].index, descending ? n - 1 : 0);
    PollCounter stopper{0, 1};
    const SignalPoll stopping = stopper.poll();
    EXPECT_FALSE(sort_key_index_pairs(pairs, &stopping));
    EXPECT_EQ(stopper.calls, 1);
  }
}

TEST(Polling, IndexOfBeforeChunks) {
  const std::vector<double> x = {1.0, 2.0};
  for (auto [m, polls] : {std::pair{0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {2049, 3}}) {
    const std::vector<double> y(static_cast<std::size_t>(m), 2.0);
    PollCounter counter;
    ASSERT_TRUE(search_index_of(view(x), view(y), 1e-9, counter.poll()).has_value());
    EXPECT_EQ(counter.calls, polls) << m;
  }
  // The first poll comes before any lookup; stopping gives no result.
  PollCounter stopper{0, 1};
  EXPECT_FALSE(search_index_of(view(x), view(std::vector<double>(5, 1.0)), 1e-9, stopper.poll()).has_value());
  PollCounter exact;
  EXPECT_TRUE(search_index_of(view(x), view(std::vector<double>(5000, 1.0)), 0, exact.poll()).has_value());
  EXPECT_EQ(exact.calls, 0);
}

// ---------------------------------------------------------------------------
// Buckets.

// With ct = 0.999 every float64 lands in bucket 0 (s = 64), and float16 keys
// all fall into bucket 0 once s >= 16: one long chain, with repeated keys
// kept out of it, still gives the first match.
TYPED_TEST(Typed, OneBucketForAll) {
  using T = typename TypeParam::type;
  const std::vector<T> x = messy_data<T>(3000, 40);
  const std::vector<T> y = messy_data<T>(300, 41);
  for (double ct : {0.999, 0.5}) {
    EXPECT_EQ(positions(*index_of_tolerant_indexed<std::uint32_t>(view(x), view(y), ct, nullptr)),
              reference_index_of(x, y, ct))
        << ct;
  }
}

// The result vectors and work tables of the search functions: memory that
// cannot be had is an AllocationFailure (MemoryError) naming what it was for
// and its size, never the end of the process; the vector keeps what it had.
TEST(Allocation, FailuresNameWhatAndHowLarge) {
  auto failure = [](auto&& allocate) -> std::string {
    try {
      allocate();
    } catch (const AllocationFailure& e) {
      return e.what();
    }
    return "no failure";
  };
  // More elements than bytes can count: the size saturates, nothing is asked.
  PositionVector v = search_result<PositionVector>(3);
  v.push_back(7);
  EXPECT_EQ(failure([&] { v.reserve_or_throw(SIZE_MAX, "a search result"); }),
            "could not allocate 18446744073709551615 bytes for a search result");
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0], 7);
  EXPECT_EQ(v.capacity(), 3u);
  EXPECT_EQ(failure([] { WorkArray<std::uint64_t> table(SIZE_MAX / 4); }),
            "could not allocate 18446744073709551615 bytes for the work tables of a search");
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer ends the process on an impossible request
  EXPECT_EQ(failure([] { search_result<MaskVector>(SIZE_MAX); }),
            "could not allocate 18446744073709551615 bytes for a search result");
  EXPECT_EQ(failure([] { search_result<PositionVector>(std::size_t{1} << 60); }),
            "could not allocate 9223372036854775808 bytes for a search result");
  EXPECT_EQ(failure([] { WorkArray<std::uint64_t> table(std::size_t{1} << 59); }),
            "could not allocate 4611686018427387904 bytes for the work tables of a search");
#endif
}

}  // namespace
}  // namespace tembrolix
