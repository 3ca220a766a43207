// Chunk reductions and running reductions of add, multiply, fmax and fmin.
//
// Float sums and products: 32 independent lanes, lane L taking the elements at
// positions L mod 32 of the full blocks of 32, then a fixed tree over the
// lanes (pair-chain for sums, eight groups for products) and a fixed tail
// (float64: groups of 8; float32: one group of 16, groups of 4; then singles).
// The order of every rounding is fixed, so the vectorised builds and the plain
// one give the same bits. No compensation: these are plain sums, blocked.
//
// fmax and fmin: maximumNumber and minimumNumber are associative and
// commutative in value, so any order does; the lanes start at NaN so that a
// chunk without a number gives NaN and loses to any running value.
//
// Running reductions: the first element, then blocks of four whose local
// prefixes p1 = a, p2 = a+b, p3 = p2+c, p4 = p2+(c+d) are each combined with the
// running value r; r then moves on by p4.
#include "slice/reductions.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include <emmintrin.h>

#include "slice/add_multiply.hpp"
#include "slice/float16_path.hpp"
#include "slice/fmax_fmin.hpp"

namespace tembrolix {

namespace {

__extension__ typedef __int128 int128;

constexpr std::size_t lanes = 32;

// The elements of a strided chunk, read where they lie: x[i] is the element
// i steps of `step` bytes from `base`. The blocked sums and products below
// take it or a plain pointer, with the same operations in the same order.
template <class F>
struct StridedRun {
  const char* base;
  std::intptr_t step;
  F operator[](std::size_t i) const {
    F v;
    std::memcpy(&v, base + static_cast<std::intptr_t>(i) * step, sizeof v);
    return v;
  }
};

// S[L] = S[L] op x[32 b + L] over `blocks` full blocks.
template <class F, class Op, class X>
[[gnu::always_inline]] inline void fold_lanes(X x, std::size_t blocks, F* __restrict s, Op op) {
  F acc[lanes];
  for (std::size_t l = 0; l < lanes; ++l) acc[l] = s[l];
  for (std::size_t b = 0; b < blocks; ++b)
    for (std::size_t l = 0; l < lanes; ++l) acc[l] = op(acc[l], x[lanes * b + l]);
  for (std::size_t l = 0; l < lanes; ++l) s[l] = acc[l];
}

// One lane vector of a strided chunk at p: its elements at the step, each
// loaded singly, or (Even, a step of two elements) picked from the two
// vectors of 32 bytes that hold them and the elements between, which reads
// one element's width past the last of them.
template <class F, bool Even, class V>
[[gnu::always_inline]] inline void strided_vector(const char* p, std::intptr_t step, V& t) {
  constexpr std::size_t width = 32 / sizeof(F);
  if constexpr (Even) {
    V a, b;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, p + sizeof a, sizeof b);
    if constexpr (width == 8)
      t = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
    else
      t = __builtin_shufflevector(a, b, 0, 2, 4, 6);
  } else {
#pragma GCC unroll 8
    for (std::size_t j = 0; j < width; ++j) {
      F v;
      std::memcpy(&v, p + static_cast<std::intptr_t>(j) * step, sizeof v);
      t[j] = v;
    }
  }
}

// acc[k] = acc[k] op (lane vector k) over `blocks` blocks from p (one stream)
// or from p and q side by side (two streams, two sets of lanes).
template <class F, bool Even, class Op, class V, std::size_t N>
[[gnu::always_inline]] inline void fold_blocks(const char*& p, std::intptr_t step, std::size_t blocks, V (&acc)[N]) {
  constexpr std::intptr_t width = 32 / sizeof(F);
  for (std::size_t b = 0; b < blocks; ++b) {
#pragma GCC unroll 8
    for (std::size_t k = 0; k < N; ++k) {
      V t;
      strided_vector<F, Even>(p, step, t);
      // Add and Multiply written out, their operators on the lane vectors.
      if constexpr (std::is_same_v<Op, Add>)
        acc[k] = acc[k] + t;
      else
        acc[k] = acc[k] * t;
      p += width * step;
    }
  }
}

template <class F, bool Even, class Op, class V, std::size_t N>
[[gnu::always_inline]] inline void fold_blocks_pair(const char*& p, const char*& q, std::intptr_t step,
                                                    std::size_t blocks, V (&ax)[N], V (&ay)[N]) {
  constexpr std::intptr_t width = 32 / sizeof(F);
  for (std::size_t b = 0; b < blocks; ++b) {
#pragma GCC unroll 8
    for (std::size_t k = 0; k < N; ++k) {
      V t, u;
      strided_vector<F, Even>(p, step, t);
      strided_vector<F, Even>(q, step, u);
      if constexpr (std::is_same_v<Op, Add>) {
        ax[k] = ax[k] + t;
        ay[k] = ay[k] + u;
      } else {
        ax[k] = ax[k] * t;
        ay[k] = ay[k] * u;
      }
      p += width * step;
      q += width * step;
    }
  }
}

// The same over a strided chunk, the lanes held as vectors of 32 bytes (lane
// L still takes the elements at positions L mod 32, with the same operation:
// the same sums). With a step of two elements every block but the last is
// picked from whole vectors; the last, whose reads would pass the chunk's
// last element, is loaded singly.
template <class F, class Op>
[[gnu::always_inline]] inline void fold_lanes(StridedRun<F> x, std::size_t blocks, F* __restrict s, Op) {
  static_assert(std::is_same_v<Op, Add> || std::is_same_v<Op, Multiply>);
  typedef F V __attribute__((vector_size(32)));
  V acc[lanes / (32 / sizeof(F))];
  std::memcpy(acc, s, sizeof acc);
  const char* p = x.base;
  if (x.step == static_cast<std::intptr_t>(2 * sizeof(F)) && blocks > 1) {
    fold_blocks<F, true, Op>(p, x.step, blocks - 1, acc);
    fold_blocks<F, false, Op>(p, x.step, 1, acc);
  } else {
    fold_blocks<F, false, Op>(p, x.step, blocks, acc);
  }
  std::memcpy(s, acc, sizeof acc);
}

// E = S0 S1 S4 S6 ... S30, O = S2 S3 S5 S7 ... S31, result E op O.
template <class F, class Op>
inline F pair_chain_tree(const F* s, Op op) {
  F e = op(s[0], s[1]);
  for (std::size_t k = 4; k < lanes; k += 2) e = op(e, s[k]);
  F o = op(s[2], s[3]);
  for (std::size_t k = 5; k < lanes; k += 2) o = op(o, s[k]);
  return op(e, o);
}

// Groups 0-1, 2-3, 4-6, 7-10, 11-15, 16-21, 22-28, 29-31, each left to right,
// then the groups left to right.
template <class F, class Op>
inline F eight_group_tree(const F* s, Op op) {
  static constexpr std::size_t bounds[9] = {0, 2, 4, 7, 11, 16, 22, 29, 32};
  F result{};
  for (std::size_t g = 0; g < 8; ++g) {
    F group = s[bounds[g]];
    for (std::size_t k = bounds[g] + 1; k < bounds[g + 1]; ++k) group = op(group, s[k]);
    result = g == 0 ? group : op(result, group);
  }
  return result;
}

// The full blocks of a float or double chunk, combined by the kernel's tree;
// the start value when there is no full block.
template <class F, class Op, bool PairChain, class X>
[[gnu::always_inline]] inline F blocked_lanes(X x, std::size_t count, F start, Op op) {
  const std::size_t blocks = count / lanes;
  if (blocks == 0) return start;
  F s[lanes];
  if constexpr (std::is_pointer_v<X>) {
    // The lanes start in registers rather than in s, which would be filled
    // first (a block store) only to be read back at once.
    // Lane L is element L of vector L / width, as in the strided form.
    static_assert(std::is_same_v<Op, Add> || std::is_same_v<Op, Multiply>);
    typedef F V __attribute__((vector_size(32)));
    constexpr std::size_t width = 32 / sizeof(F);
    V acc[lanes / width];
#pragma GCC unroll 8
    for (std::size_t k = 0; k < lanes / width; ++k)
      for (std::size_t j = 0; j < width; ++j) acc[k][j] = start;
    for (std::size_t b = 0; b < blocks; ++b) {
#pragma GCC unroll 8
      for (std::size_t k = 0; k < lanes / width; ++k) {
        V t;
        std::memcpy(&t, x + lanes * b + width * k, sizeof t);
        if constexpr (std::is_same_v<Op, Add>)
          acc[k] = acc[k] + t;
        else
          acc[k] = acc[k] * t;
      }
    }
#pragma GCC unroll 8
    for (std::size_t k = 0; k < lanes / width; ++k) std::memcpy(s + width * k, &acc[k], sizeof acc[k]);
  } else {
    for (std::size_t l = 0; l < lanes; ++l) s[l] = start;
    fold_lanes(x, blocks, s, op);
  }
  return PairChain ? pair_chain_tree(s, op) : eight_group_tree(s, op);
}

// The elements after the full blocks, r being the blocks' result.
template <class Op, class X>
[[gnu::always_inline]] inline double tail_float64(X x, std::size_t count, double r, double start, Op op) {
  std::size_t p = lanes * (count / lanes);
  const std::size_t rest = count - p;
  if (rest >= 8) {
    double t[8] = {r, start, start, start, start, start, start, start};
    for (std::size_t g = 0; g < rest / 8; ++g)
      for (std::size_t l = 0; l < 8; ++l) t[l] = op(t[l], x[p + 8 * g + l]);
    r = op(op(op(op(t[0], t[2]), t[4]), t[6]), op(op(op(t[1], t[3]), t[5]), t[7]));
    p += 8 * (rest / 8);
  }
  for (; p < count; ++p) r = op(r, x[p]);
  return r;
}

template <class Op, bool PairChain, class X>
[[gnu::always_inline]] inline double reduce_float64(X x, std::size_t count, double start, Op op) {
  return tail_float64(x, count, blocked_lanes<double, Op, PairChain>(x, count, start, op), start, op);
}

// Combines four lanes: sums as (W0 + W1) + (W2 + W3), products as
// (W0 W2)(W1 W3).
template <class Op>
inline float combine_four(const float* w, Op op, bool product) {
  return product ? op(op(w[0], w[2]), op(w[1], w[3])) : op(op(w[0], w[1]), op(w[2], w[3]));
}

template <class Op, bool PairChain, class X>
[[gnu::always_inline]] inline float tail_float32(X x, std::size_t count, float r, float start, Op op) {
  constexpr bool product = !PairChain;
  std::size_t p = lanes * (count / lanes);
  if (count - p >= 16) {
    float t[16];
    t[0] = op(r, x[p]);
    for (std::size_t l = 1; l < 16; ++l) t[l] = op(start, x[p + l]);
    float w[4];
    for (std::size_t l = 0; l < 4; ++l) w[l] = op(op(op(t[l], t[4 + l]), t[8 + l]), t[12 + l]);
    r = combine_four(w, op, product);
    p += 16;
  }
  if (count - p >= 4) {
    float u[4] = {r, start, start, start};
    const std::size_t groups = (count - p) / 4;
    for (std::size_t g = 0; g < groups; ++g)
      for (std::size_t l = 0; l < 4; ++l) u[l] = op(u[l], x[p + 4 * g + l]);
    r = combine_four(u, op, product);
    p += 4 * groups;
  }
  for (; p < count; ++p) r = op(r, x[p]);
  return r;
}

template <class Op, bool PairChain, class X>
[[gnu::always_inline]] inline float reduce_float32(X x, std::size_t count, float start, Op op) {
  return tail_float32<Op, PairChain>(x, count, blocked_lanes<float, Op, PairChain>(x, count, start, op), start, op);
}

// Strided runs of many chunks. One stream from memory keeps too few reads in
// flight to reach the memory's bandwidth, so the full chunks go two at a time,
// chunk k with chunk k + h (h: half the full chunks of the call), their lane
// vectors folded side by side; each chunk's lanes see the same operations in
// the same order as in the single form, then the same tree and tail.
template <class F, class Op>
[[gnu::always_inline]] inline void fold_lanes_pair(StridedRun<F> x, StridedRun<F> y, std::size_t blocks,
                                                   F* __restrict sx, F* __restrict sy, Op) {
  static_assert(std::is_same_v<Op, Add> || std::is_same_v<Op, Multiply>);
  typedef F V __attribute__((vector_size(32)));
  V ax[lanes / (32 / sizeof(F))], ay[lanes / (32 / sizeof(F))];
  std::memcpy(ax, sx, sizeof ax);
  std::memcpy(ay, sy, sizeof ay);
  const char* p = x.base;
  const char* q = y.base;
  if (x.step == static_cast<std::intptr_t>(2 * sizeof(F)) && blocks > 1) {
    fold_blocks_pair<F, true, Op>(p, q, x.step, blocks - 1, ax, ay);
    fold_blocks_pair<F, false, Op>(p, q, x.step, 1, ax, ay);
  } else {
    fold_blocks_pair<F, false, Op>(p, q, x.step, blocks, ax, ay);
  }
  std::memcpy(sx, ax, sizeof ax);
  std::memcpy(sy, ay, sizeof ay);
}

template <class F, class Op, bool PairChain>
[[gnu::always_inline]] inline F finish_chunk(StridedRun<F> x, std::size_t count, const F* s, F start, Op op) {
  const F r = PairChain ? pair_chain_tree(s, op) : eight_group_tree(s, op);
  if constexpr (std::is_same_v<F, double>)
    return tail_float64(x, count, r, start, op);
  else
    return tail_float32<Op, PairChain>(x, count, r, start, op);
}

template <class F, class Op, bool PairChain>
[[gnu::always_inline]] inline void reduce_strided_chunks(const char* data, std::intptr_t step, std::size_t count,
                                                         F* results, F start, Op op) {
  const std::size_t full = count / chunk_size;
  const std::size_t half = full / 2;
  const std::intptr_t chunk_span = static_cast<std::intptr_t>(chunk_size) * step;
  for (std::size_t k = 0; k < half; ++k) {
    const StridedRun<F> x{data + static_cast<std::intptr_t>(k) * chunk_span, step};
    const StridedRun<F> y{data + static_cast<std::intptr_t>(k + half) * chunk_span, step};
    F sx[lanes], sy[lanes];
    for (std::size_t l = 0; l < lanes; ++l) sx[l] = sy[l] = start;
    fold_lanes_pair(x, y, chunk_size / lanes, sx, sy, op);
    results[k] = finish_chunk<F, Op, PairChain>(x, chunk_size, sx, start, op);
    results[k + half] = finish_chunk<F, Op, PairChain>(y, chunk_size, sy, start, op);
  }
  for (std::size_t k = 2 * half; k * chunk_size < count; ++k) {
    const std::size_t n = count - k * chunk_size < chunk_size ? count - k * chunk_size : chunk_size;
    const StridedRun<F> x{data + static_cast<std::intptr_t>(k) * chunk_span, step};
    if constexpr (std::is_same_v<F, double>)
      results[k] = reduce_float64<Op, PairChain>(x, n, start, op);
    else
      results[k] = reduce_float32<Op, PairChain>(x, n, start, op);
  }
}

// float16 chunks widened piece by piece into float32 lanes, eight-group tree,
// the elements after the last full block folded singly, rounded once.
constexpr std::size_t widen_piece = 32 * lanes;

template <class Op>
[[gnu::always_inline]] inline float16 reduce_float16(const float16* x, std::size_t count, float start, Op op) {
  alignas(32) float w[widen_piece];
  float s[lanes];
  for (std::size_t l = 0; l < lanes; ++l) s[l] = start;
  const std::size_t blocks = count / lanes;
  const std::size_t full = lanes * blocks;
  for (std::size_t at = 0; at < full; at += widen_piece) {
    const std::size_t n = full - at < widen_piece ? full - at : widen_piece;
    widen_float16_run(x + at, w, n);
    fold_lanes(w, n / lanes, s, op);
  }
  float r = blocks ? eight_group_tree(s, op) : start;
  for (std::size_t p = full; p < count; ++p) r = op(r, static_cast<float>(x[p]));
  return static_cast<float16>(r);
}

// fmax and fmin in any order: lanes, then a tree, then the tail.
template <class F, class Op>
[[gnu::always_inline]] inline F extremum(const F* x, std::size_t count, F start, Op op) {
  F s[lanes];
  for (std::size_t l = 0; l < lanes; ++l) s[l] = start;
  const std::size_t blocks = count / lanes;
  fold_lanes(x, blocks, s, op);
  for (std::size_t width = lanes / 2; width > 0; width /= 2)
    for (std::size_t l = 0; l < width; ++l) s[l] = op(s[l], s[l + width]);
  F r = s[0];
  for (std::size_t p = lanes * blocks; p < count; ++p) r = op(r, x[p]);
  return r;
}

template <class Op>
[[gnu::always_inline]] inline float16 extremum_float16(const float16* x, std::size_t count, Op op) {
  alignas(32) float w[widen_piece];
  float r = std::numeric_limits<float>::quiet_NaN();
  for (std::size_t at = 0; at < count; at += widen_piece) {
    const std::size_t n = count - at < widen_piece ? count - at : widen_piece;
    widen_float16_run(x + at, w, n);
    r = op(r, extremum(w, n, std::numeric_limits<float>::quiet_NaN(), op));
  }
  return static_cast<float16>(r);
}

// Running reductions in the working type W (float for float16 data).
template <class W, class T, class Op>
[[gnu::always_inline]] inline void accumulate(const T* x, std::size_t count, bool has_initial, T initial,
                                              OutputVector<T>& out, Op op) {
  if (count == 0) return;
  T* __restrict o = out.append(count);
  W r = has_initial ? op(static_cast<W>(initial), static_cast<W>(x[0])) : static_cast<W>(x[0]);
  o[0] = static_cast<T>(r);
  std::size_t i = 1;
  for (; i + 4 <= count; i += 4) {
    const W a = static_cast<W>(x[i]), b = static_cast<W>(x[i + 1]);
    const W c = static_cast<W>(x[i + 2]), d = static_cast<W>(x[i + 3]);
    const W p2 = op(a, b);
    const W p3 = op(p2, c);
    const W p4 = op(p2, op(c, d));
    o[i] = static_cast<T>(op(r, a));
    o[i + 1] = static_cast<T>(op(r, p2));
    o[i + 2] = static_cast<T>(op(r, p3));
    r = op(r, p4);
    o[i + 3] = static_cast<T>(r);
  }
  for (; i < count; ++i) {
    r = op(r, static_cast<W>(x[i]));
    o[i] = static_cast<T>(r);
  }
}

// Running extrema of float32 and float64: the blocks of four of accumulate,
// where a block whose four elements and running value are all numbers other
// than zero takes plain comparisons. On such operands maximumNumber and
// minimumNumber are the plain larger or smaller value (equal operands have
// equal bits), so every output keeps its bits; a NaN or a zero sends the
// block through the rule.
template <class F, bool Max, class Op>
[[gnu::always_inline]] inline void accumulate_extremum(const F* x, std::size_t count, bool has_initial, F initial,
                                                       OutputVector<F>& out, Op op) {
  if (count == 0) return;
  F* __restrict o = out.append(count);
  // v > m ? v : m (v < m ? v : m), as the one instruction: written as a
  // conditional, g++ makes some of them branches, which random data defeats.
  auto plain = [](F m, F v) {
    if constexpr (std::is_same_v<F, double>)
      return _mm_cvtsd_f64(Max ? _mm_max_sd(_mm_set_sd(v), _mm_set_sd(m)) : _mm_min_sd(_mm_set_sd(v), _mm_set_sd(m)));
    else
      return _mm_cvtss_f32(Max ? _mm_max_ss(_mm_set_ss(v), _mm_set_ss(m)) : _mm_min_ss(_mm_set_ss(v), _mm_set_ss(m)));
  };
  // A number other than zero: the magnitude's bits in [1, those of infinity].
  auto ordinary = [](F v) {
    const auto bits = detail::float_bits(v);
    using Bits = decltype(bits);
    constexpr Bits magnitude = ~Bits{0} >> 1;
    constexpr Bits infinity = std::bit_cast<Bits>(std::numeric_limits<F>::infinity());
    return static_cast<Bits>((bits & magnitude) - 1) < infinity;
  };
  F r = has_initial ? op(initial, x[0]) : x[0];
  o[0] = r;
  std::size_t i = 1;
  for (; i + 4 <= count; i += 4) {
    const F a = x[i], b = x[i + 1], c = x[i + 2], d = x[i + 3];
    // The block's local prefixes, then the running value through them.
    const auto block = [a, b, c, d](auto pair, F s, F* __restrict to) {
      const F p2 = pair(a, b);
      const F p3 = pair(p2, c);
      const F p4 = pair(p2, pair(c, d));
      to[0] = pair(s, a);
      to[1] = pair(s, p2);
      to[2] = pair(s, p3);
      return pair(s, p4);
    };
    r = ordinary(a) & ordinary(b) & ordinary(c) & ordinary(d) & ordinary(r) ? block(plain, r, o + i) : block(op, r, o + i);
    o[i + 3] = r;
  }
  for (; i < count; ++i) {
    r = op(r, x[i]);
    o[i] = r;
  }
}

constexpr double nan64 = std::numeric_limits<double>::quiet_NaN();
constexpr float nan32 = std::numeric_limits<float>::quiet_NaN();
constexpr std::int64_t int64_min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();

}  // namespace

// Sums and products.

TEMBROLIX_VECTOR_CLONES ReduceResult<double> add_reduce_float64(const double* data, std::size_t count) {
  return {true, reduce_float64<Add, true>(data, count, 0.0, Add{})};
}
TEMBROLIX_VECTOR_CLONES ReduceResult<double> multiply_reduce_float64(const double* data, std::size_t count) {
  return {true, reduce_float64<Multiply, false>(data, count, 1.0, Multiply{})};
}
TEMBROLIX_VECTOR_CLONES ReduceResult<float> add_reduce_float32(const float* data, std::size_t count) {
  return {true, reduce_float32<Add, true>(data, count, 0.0f, Add{})};
}
TEMBROLIX_VECTOR_CLONES ReduceResult<float> multiply_reduce_float32(const float* data, std::size_t count) {
  return {true, reduce_float32<Multiply, false>(data, count, 1.0f, Multiply{})};
}
TEMBROLIX_VECTOR_CLONES ReduceResult<double> add_reduce_float64_strided(const char* data, std::intptr_t step,
                                                                        std::size_t count) {
  return {true, reduce_float64<Add, true>(StridedRun<double>{data, step}, count, 0.0, Add{})};
}
TEMBROLIX_VECTOR_CLONES ReduceResult<double> multiply_reduce_float64_strided(const char* data, std::intptr_t step,
                                                                             std::size_t count) {
  return {true, reduce_float64<Multiply, false>(StridedRun<double>{data, step}, count, 1.0, Multiply{})};
}
TEMBROLIX_VECTOR_CLONES ReduceResult<float> add_reduce_float32_strided(const char* data, std::intptr_t step,
                                                                      std::size_t count) {
  return {true, reduce_float32<Add, true>(StridedRun<float>{data, step}, count, 0.0f, Add{})};
}
TEMBROLIX_VECTOR_CLONES ReduceResult<float> multiply_reduce_float32_strided(const char* data, std::intptr_t step,
                                                                           std::size_t count) {
  return {true, reduce_float32<Multiply, false>(StridedRun<float>{data, step}, count, 1.0f, Multiply{})};
}
TEMBROLIX_VECTOR_CLONES void add_reduce_float64_strided_chunks(const char* data, std::intptr_t step, std::size_t count,
                                                               double* sums) {
  reduce_strided_chunks<double, Add, true>(data, step, count, sums, 0.0, Add{});
}
TEMBROLIX_VECTOR_CLONES void multiply_reduce_float64_strided_chunks(const char* data, std::intptr_t step,
                                                                    std::size_t count, double* products) {
  reduce_strided_chunks<double, Multiply, false>(data, step, count, products, 1.0, Multiply{});
}
TEMBROLIX_VECTOR_CLONES void add_reduce_float32_strided_chunks(const char* data, std::intptr_t step, std::size_t count,
                                                               float* sums) {
  reduce_strided_chunks<float, Add, true>(data, step, count, sums, 0.0f, Add{});
}
TEMBROLIX_VECTOR_CLONES void multiply_reduce_float32_strided_chunks(const char* data, std::intptr_t step,
                                                                    std::size_t count, float* products) {
  reduce_strided_chunks<float, Multiply, false>(data, step, count, products, 1.0f, Multiply{});
}
TEMBROLIX_VECTOR_CLONES ReduceResult<float16> add_reduce_float16(const float16* data, std::size_t count) {
  return {true, reduce_float16(data, count, 0.0f, Add{})};
}
TEMBROLIX_VECTOR_CLONES ReduceResult<float16> multiply_reduce_float16(const float16* data, std::size_t count) {
  return {true, reduce_float16(data, count, 1.0f, Multiply{})};
}

// The exact sum: each element offset by 2^63 into an unsigned value (its bits
// with the top one flipped), split into halves of 32 bits that are summed
// apart in 64 bits (2^31 elements at a time, so neither sum can overflow),
// gathered into a 128-bit total from which the n offsets are taken again.
// Unsigned halves need only logical shifts, which vectorise; the signed
// high half would need an arithmetic 64-bit shift, which AVX2 lacks.
//
// Chunks of up to 4096 elements all within [-2^51, 2^51), the common case,
// take a shorter way: their exact sum lies within int64, so it is the
// wrapping sum, and one OR of every x + 2^51 shows whether they all are.
TEMBROLIX_VECTOR_CLONES ReduceResult<std::int64_t> add_reduce_int64(const std::int64_t* data, std::size_t count) {
  constexpr std::uint64_t half_range = std::uint64_t{1} << 51;
  if (count <= chunk_size) {
    // Four vectors of four lanes, written as such: left to the vectoriser,
    // the lanes come out interleaved through shuffles. Four, so that loads
    // keep streaming while the additions of one vector wait for the last.
    typedef std::uint64_t Lanes __attribute__((vector_size(32)));
    const Lanes offset = {half_range, half_range, half_range, half_range};
    Lanes sums[4] = {}, spreads[4] = {};
    const std::size_t full = count - count % 16;
    for (std::size_t i = 0; i < full; i += 16) {
      for (std::size_t v = 0; v < 4; ++v) {
        Lanes u;
        std::memcpy(&u, data + i + 4 * v, sizeof u);
        sums[v] += u;
        spreads[v] |= u + offset;
      }
    }
    const Lanes all_sums = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    const Lanes all_spreads = spreads[0] | spreads[1] | spreads[2] | spreads[3];
    std::uint64_t sum = all_sums[0] + all_sums[1] + all_sums[2] + all_sums[3];
    std::uint64_t spread = all_spreads[0] | all_spreads[1] | all_spreads[2] | all_spreads[3];
    for (std::size_t i = full; i < count; ++i) {
      const auto u = static_cast<std::uint64_t>(data[i]);
      sum += u;
      spread |= u + half_range;
    }
    if (spread >> 52 == 0) return {true, static_cast<std::int64_t>(sum)};
  }
  constexpr std::size_t sub_chunk = std::size_t{1} << 31;
  constexpr std::uint64_t offset = std::uint64_t{1} << 63;
  int128 total = 0;
  for (std::size_t at = 0; at < count; at += sub_chunk) {
    const std::size_t n = count - at < sub_chunk ? count - at : sub_chunk;
    const std::int64_t* __restrict x = data + at;
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t u = static_cast<std::uint64_t>(x[i]) ^ offset;
      high += u >> 32;
      low += u & 0xffffffffu;
    }
    total += (static_cast<int128>(high) << 32) + static_cast<int128>(low) - (static_cast<int128>(n) << 63);
  }
  const bool fits = total >= int64_min && total <= int64_max;
  return {fits, static_cast<std::int64_t>(static_cast<std::uint64_t>(total))};
}

// Two halves of the run at once, four vectors of four lanes each, every
// element loaded once and added once: two streams from memory keep more reads
// in flight than one, and each lane's additions wait only for its own
// previous one. A short run (a row of a matrix reduced along its rows, one
// call a row) goes as one stream: its second half would start within the
// pages that the first is reading, out of step with the prefetcher, which
// follows one row into the next (1000 by 1000 int64, rows: 0.86 of NumPy's
// speed as two streams, 1.02 as one).
TEMBROLIX_VECTOR_CLONES std::int64_t wrapping_add_reduce_int64(const std::int64_t* data, std::size_t count) {
  typedef std::uint64_t Lanes __attribute__((vector_size(32)));
  constexpr std::size_t vectors = 4;
  constexpr std::size_t block = 4 * vectors;
  constexpr std::size_t short_run = 16384;
  if (count < short_run) {
    Lanes a = {}, b = {}, c = {}, d = {};
    const std::size_t full = count - count % block;
    for (std::size_t i = 0; i < full; i += block) {
      Lanes u, v, w, x;
      std::memcpy(&u, data + i, sizeof u);
      std::memcpy(&v, data + i + 4, sizeof v);
      std::memcpy(&w, data + i + 8, sizeof w);
      std::memcpy(&x, data + i + 12, sizeof x);
      a += u;
      b += v;
      c += w;
      d += x;
    }
    const Lanes all = (a + b) + (c + d);
    std::uint64_t sum = (all[0] + all[1]) + (all[2] + all[3]);
    for (std::size_t i = full; i < count; ++i) sum += static_cast<std::uint64_t>(data[i]);
    return static_cast<std::int64_t>(sum);
  }
  const std::size_t half = count / 2 - count / 2 % block;
  const std::int64_t* second = data + half;
  Lanes first_sums[vectors] = {}, second_sums[vectors] = {};
  for (std::size_t i = 0; i < half; i += block) {
#pragma GCC unroll 4
    for (std::size_t v = 0; v < vectors; ++v) {
      Lanes u, w;
      std::memcpy(&u, data + i + 4 * v, sizeof u);
      std::memcpy(&w, second + i + 4 * v, sizeof w);
      first_sums[v] += u;
      second_sums[v] += w;
    }
  }
  Lanes all = {};
  for (std::size_t v = 0; v < vectors; ++v) all += first_sums[v] + second_sums[v];
  std::uint64_t sum = (all[0] + all[1]) + (all[2] + all[3]);
  for (std::size_t i = 2 * half; i < count; ++i) sum += static_cast<std::uint64_t>(data[i]);
  return static_cast<std::int64_t>(sum);
}

// Eight vectors of four lanes, each lane a running product of its own
// elements (64-bit lane products, low halves); the lanes multiplied together
// at the end.
TEMBROLIX_VECTOR_CLONES std::int64_t wrapping_multiply_reduce_int64(const std::int64_t* data, std::size_t count) {
  typedef std::uint64_t Lanes __attribute__((vector_size(32)));
  constexpr std::size_t vectors = 8;
  constexpr std::size_t block = 4 * vectors;
  Lanes products[vectors];
  for (auto& p : products) p = Lanes{1, 1, 1, 1};
  const std::size_t full = count - count % block;
  for (std::size_t i = 0; i < full; i += block) {
#pragma GCC unroll 8
    for (std::size_t v = 0; v < vectors; ++v) {
      Lanes u;
      std::memcpy(&u, data + i + 4 * v, sizeof u);
      products[v] *= u;
    }
  }
  Lanes all = products[0];
  for (std::size_t v = 1; v < vectors; ++v) all *= products[v];
  std::uint64_t product = (all[0] * all[1]) * (all[2] * all[3]);
  for (std::size_t i = full; i < count; ++i) product *= static_cast<std::uint64_t>(data[i]);
  return static_cast<std::int64_t>(product);
}

// int64 runs of any step, read where they lie. Wrapping sums and products
// and signed extrema are associative and commutative, so lanes in any order
// give the value of the element by element fold. Two streams (the two halves
// of the blocks) side by side, four vectors of four lanes each.
namespace {

// The lane helpers pass 32-byte vectors, but only ever inlined, so the
// convention for passing them without AVX never applies. (For the rest of the
// file: g++ reports it where the translation unit ends.)
#pragma GCC diagnostic ignored "-Wpsabi"

typedef std::int64_t Int64Lanes __attribute__((vector_size(32)));

enum class IntOp { sum, product, max, min };

template <IntOp Op>
[[gnu::always_inline]] inline Int64Lanes int_op(Int64Lanes a, Int64Lanes b) {
  typedef std::uint64_t Unsigned __attribute__((vector_size(32)));
  if constexpr (Op == IntOp::sum)
    return reinterpret_cast<Int64Lanes>(reinterpret_cast<Unsigned>(a) + reinterpret_cast<Unsigned>(b));
  else if constexpr (Op == IntOp::product)
    return reinterpret_cast<Int64Lanes>(reinterpret_cast<Unsigned>(a) * reinterpret_cast<Unsigned>(b));
  else if constexpr (Op == IntOp::max)
    return a > b ? a : b;
  else
    return a < b ? a : b;
}

template <IntOp Op>
[[gnu::always_inline]] inline std::int64_t int_op(std::int64_t a, std::int64_t b) {
  const auto x = static_cast<std::uint64_t>(a), y = static_cast<std::uint64_t>(b);
  if constexpr (Op == IntOp::sum)
    return static_cast<std::int64_t>(x + y);
  else if constexpr (Op == IntOp::product)
    return static_cast<std::int64_t>(x * y);
  else if constexpr (Op == IntOp::max)
    return a > b ? a : b;
  else
    return a < b ? a : b;
}

// Four elements from p at the step: loaded singly, or (Even, a step of two
// elements) picked from the two vectors of 32 bytes that hold them and the
// elements between, which reads one element's width past the last of them.
template <bool Even>
[[gnu::always_inline]] inline Int64Lanes int64_vector(const char* p, std::intptr_t step) {
  Int64Lanes t;
  if constexpr (Even) {
    Int64Lanes a, b;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, p + sizeof a, sizeof b);
    t = __builtin_shufflevector(a, b, 0, 2, 4, 6);
  } else {
#pragma GCC unroll 4
    for (std::size_t j = 0; j < 4; ++j) {
      std::int64_t v;
      std::memcpy(&v, p + static_cast<std::intptr_t>(j) * step, sizeof v);
      t[j] = v;
    }
  }
  return t;
}

template <IntOp Op, bool Even>
[[gnu::always_inline]] inline std::int64_t int64_strided_lanes(const char* data, std::intptr_t step,
                                                               std::size_t count, std::int64_t identity) {
  constexpr std::size_t vectors = 4;
  constexpr std::size_t block = 4 * vectors;
  const std::size_t half = count / block / 2;
  const std::intptr_t block_span = static_cast<std::intptr_t>(block) * step;
  const char* p = data;
  const char* q = data + static_cast<std::intptr_t>(half) * block_span;
  Int64Lanes a[vectors], b[vectors];
  for (std::size_t v = 0; v < vectors; ++v) a[v] = b[v] = Int64Lanes{identity, identity, identity, identity};
  for (std::size_t k = 0; k < half; ++k) {
#pragma GCC unroll 4
    for (std::size_t v = 0; v < vectors; ++v) {
      a[v] = int_op<Op>(a[v], int64_vector<Even>(p + static_cast<std::intptr_t>(4 * v) * step, step));
      b[v] = int_op<Op>(b[v], int64_vector<Even>(q + static_cast<std::intptr_t>(4 * v) * step, step));
    }
    p += block_span;
    q += block_span;
  }
  Int64Lanes all = int_op<Op>(a[0], b[0]);
  for (std::size_t v = 1; v < vectors; ++v) all = int_op<Op>(all, int_op<Op>(a[v], b[v]));
  std::int64_t r = int_op<Op>(int_op<Op>(all[0], all[1]), int_op<Op>(all[2], all[3]));
  for (std::size_t i = 2 * half * block; i < count; ++i) {
    std::int64_t v;
    std::memcpy(&v, data + static_cast<std::intptr_t>(i) * step, sizeof v);
    r = int_op<Op>(r, v);
  }
  return r;
}

// With a step of two elements the whole-vector reads are taken for all but
// the last element, so that none passes it; the last is folded in singly.
template <IntOp Op>
[[gnu::always_inline]] inline std::int64_t int64_strided(const char* data, std::intptr_t step, std::size_t count,
                                                         std::int64_t identity) {
  if (step == static_cast<std::intptr_t>(2 * sizeof(std::int64_t)) && count > 1) {
    std::int64_t last;
    std::memcpy(&last, data + static_cast<std::intptr_t>(count - 1) * step, sizeof last);
    return int_op<Op>(int64_strided_lanes<Op, true>(data, step, count - 1, identity), last);
  }
  return int64_strided_lanes<Op, false>(data, step, count, identity);
}

}  // namespace

TEMBROLIX_VECTOR_CLONES std::int64_t wrapping_add_reduce_int64_strided(const char* data, std::intptr_t step,
                                                                       std::size_t count) {
  return int64_strided<IntOp::sum>(data, step, count, 0);
}
TEMBROLIX_VECTOR_CLONES std::int64_t wrapping_multiply_reduce_int64_strided(const char* data, std::intptr_t step,
                                                                            std::size_t count) {
  return int64_strided<IntOp::product>(data, step, count, 1);
}
TEMBROLIX_VECTOR_CLONES std::int64_t fmax_reduce_int64_strided(const char* data, std::intptr_t step,
                                                               std::size_t count) {
  return int64_strided<IntOp::max>(data, step, count, int64_min);
}
TEMBROLIX_VECTOR_CLONES std::int64_t fmin_reduce_int64_strided(const char* data, std::intptr_t step,
                                                               std::size_t count) {
  return int64_strided<IntOp::min>(data, step, count, int64_max);
}

// The product in order, stopping at the first partial product that leaves
// int64 (its low 64 bits are returned with the flag false).
ReduceResult<std::int64_t> multiply_reduce_int64(const std::int64_t* data, std::size_t count) {
  std::int64_t p = 1;
  for (std::size_t i = 0; i < count; ++i) {
    std::int64_t next;
    if (__builtin_mul_overflow(p, data[i], &next)) return {false, next};
    p = next;
  }
  return {true, p};
}

// Extrema.
//
// A float chunk goes first through plain comparisons, x > m ? x : m (one
// vector max instruction), from m = -inf: a NaN never wins a comparison, so
// it is passed over (and m never holds one). When the result is a number other than a zero and the
// starting infinity it is the one element value that maximumNumber gives.
// Zeros, whose sign the rule decides, and the starting infinity, which a
// chunk of NaNs alone also leaves, go through the rule itself.
namespace {

// The 32 lanes of a plain extremum folded pairwise, s[l] with s[l + width]
// for widths 16, 8, 4, 2 and 1, to one value. Each level is written out with
// its fixed width, so that the compiler keeps it in vector registers and in
// max instructions: a loop over the widths left the last levels to a compare
// and a branch each, which the data decide (on 100 random float64 values
// that cost more than the blocks themselves). The rule's own fold (extremum
// above) keeps its loop: written out, its float16 rows ran slower.
template <class F, class Better>
[[gnu::always_inline]] inline F fold_plain_lanes(F* s, Better better) {
  static_assert(lanes == 32);
#pragma GCC unroll 16
  for (std::size_t l = 0; l < 16; ++l) s[l] = better(s[l], s[l + 16]);
#pragma GCC unroll 8
  for (std::size_t l = 0; l < 8; ++l) s[l] = better(s[l], s[l + 8]);
#pragma GCC unroll 4
  for (std::size_t l = 0; l < 4; ++l) s[l] = better(s[l], s[l + 4]);
  return better(better(s[0], s[2]), better(s[1], s[3]));
}

template <class F, bool Max>
[[gnu::always_inline]] inline F plain_extremum(const F* x, std::size_t count) {
  constexpr F start = Max ? -std::numeric_limits<F>::infinity() : std::numeric_limits<F>::infinity();
  // m, then the element x: x replaces m only when it compares better.
  auto better = [](F m, F x) {
    if constexpr (Max)
      return x > m ? x : m;
    else
      return x < m ? x : m;
  };
  // The two halves of the blocks side by side, two streams from memory (the
  // order is free: the result is the one best element value). A run shorter
  // than a chunk (a row of a matrix reduced along its rows, one call a row)
  // goes as one stream: its second half would start within the pages that
  // the first is reading, out of step with the prefetcher, which follows one
  // row into the next.
  F s[lanes];
  for (std::size_t l = 0; l < lanes; ++l) s[l] = start;
  const std::size_t blocks = count / lanes;
  std::size_t done;
  if (count < chunk_size) {
    for (std::size_t b = 0; b < blocks; ++b)
      for (std::size_t l = 0; l < lanes; ++l) s[l] = better(s[l], x[lanes * b + l]);
    done = lanes * blocks;
  } else {
    F t[lanes];
    for (std::size_t l = 0; l < lanes; ++l) t[l] = start;
    const std::size_t half = blocks / 2;
    const F* __restrict second = x + lanes * half;
    for (std::size_t b = 0; b < half; ++b) {
      for (std::size_t l = 0; l < lanes; ++l) {
        s[l] = better(s[l], x[lanes * b + l]);
        t[l] = better(t[l], second[lanes * b + l]);
      }
    }
    for (std::size_t l = 0; l < lanes; ++l) s[l] = better(s[l], t[l]);
    done = lanes * 2 * half;
  }
  F r = fold_plain_lanes(s, better);
  for (std::size_t p = done; p < count; ++p) r = better(r, x[p]);
  return r;
}

template <class F, bool Max, class Op>
[[gnu::always_inline]] inline F float_extremum(const F* x, std::size_t count, F nan, Op op) {
  const F m = plain_extremum<F, Max>(x, count);
  if (m != 0 && m != (Max ? -std::numeric_limits<F>::infinity() : std::numeric_limits<F>::infinity())) return m;
  return extremum(x, count, nan, op);
}

}  // namespace

TEMBROLIX_VECTOR_CLONES double fmax_reduce_float64(const double* data, std::size_t count) {
  return float_extremum<double, true>(data, count, nan64, MaxNum{});
}
TEMBROLIX_VECTOR_CLONES double fmin_reduce_float64(const double* data, std::size_t count) {
  return float_extremum<double, false>(data, count, nan64, MinNum{});
}
TEMBROLIX_VECTOR_CLONES float fmax_reduce_float32(const float* data, std::size_t count) {
  return float_extremum<float, true>(data, count, nan32, MaxNum{});
}
TEMBROLIX_VECTOR_CLONES float fmin_reduce_float32(const float* data, std::size_t count) {
  return float_extremum<float, false>(data, count, nan32, MinNum{});
}
TEMBROLIX_VECTOR_CLONES float16 fmax_reduce_float16(const float16* data, std::size_t count) {
  return extremum_float16(data, count, MaxNum{});
}
TEMBROLIX_VECTOR_CLONES float16 fmin_reduce_float16(const float16* data, std::size_t count) {
  return extremum_float16(data, count, MinNum{});
}
TEMBROLIX_VECTOR_CLONES std::int64_t fmax_reduce_int64(const std::int64_t* data, std::size_t count) {
  return extremum(data, count, int64_min, MaxInt{});
}
TEMBROLIX_VECTOR_CLONES std::int64_t fmin_reduce_int64(const std::int64_t* data, std::size_t count) {
  return extremum(data, count, int64_max, MinInt{});
}

// Running reductions.

#define TEMBROLIX_ACCUMULATE(name, T, W, Op)                                                                  \
  TEMBROLIX_VECTOR_CLONES bool name(const T* data, std::size_t count, bool has_initial, T initial,           \
                                    OutputVector<T>& out) {                                                 \
    accumulate<W>(data, count, has_initial, initial, out, Op{});                                            \
    return true;                                                                                            \
  }

TEMBROLIX_ACCUMULATE(add_accumulate_float16, float16, float, Add)
TEMBROLIX_ACCUMULATE(add_accumulate_float32, float, float, Add)
TEMBROLIX_ACCUMULATE(add_accumulate_float64, double, double, Add)
TEMBROLIX_ACCUMULATE(multiply_accumulate_float16, float16, float, Multiply)
TEMBROLIX_ACCUMULATE(multiply_accumulate_float32, float, float, Multiply)
TEMBROLIX_ACCUMULATE(multiply_accumulate_float64, double, double, Multiply)
TEMBROLIX_ACCUMULATE(fmax_accumulate_float16, float16, float, MaxNum)

TEMBROLIX_ACCUMULATE(fmax_accumulate_int64, std::int64_t, std::int64_t, MaxInt)
TEMBROLIX_ACCUMULATE(fmin_accumulate_float16, float16, float, MinNum)

TEMBROLIX_ACCUMULATE(fmin_accumulate_int64, std::int64_t, std::int64_t, MinInt)

#undef TEMBROLIX_ACCUMULATE

#define TEMBROLIX_ACCUMULATE_EXTREMUM(name, T, Max, Op)                                                       \
  TEMBROLIX_VECTOR_CLONES bool name(const T* data, std::size_t count, bool has_initial, T initial,           \
                                    OutputVector<T>& out) {                                                 \
    accumulate_extremum<T, Max>(data, count, has_initial, initial, out, Op{});                              \
    return true;                                                                                            \
  }

TEMBROLIX_ACCUMULATE_EXTREMUM(fmax_accumulate_float32, float, true, MaxNum)
TEMBROLIX_ACCUMULATE_EXTREMUM(fmax_accumulate_float64, double, true, MaxNum)
TEMBROLIX_ACCUMULATE_EXTREMUM(fmin_accumulate_float32, float, false, MinNum)
TEMBROLIX_ACCUMULATE_EXTREMUM(fmin_accumulate_float64, double, false, MinNum)

#undef TEMBROLIX_ACCUMULATE_EXTREMUM

}  // namespace tembrolix
