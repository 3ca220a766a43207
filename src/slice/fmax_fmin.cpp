// fmax and fmin element by element. The float kernels apply maximumNumber and
// minimumNumber (max_num, min_num) in every operand case, the int64 kernels the
// signed maximum and minimum; float16 data goes through the float32 kernels.
#include "slice/fmax_fmin.hpp"

#include "slice/float16_path.hpp"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TEMBROLIX_FMAX_FMIN_LANES 1
#endif

namespace tembrolix {

namespace {

#pragma GCC diagnostic ignored "-Wpsabi"

// Without AVX2 the float kernels go block by block, eight vectors of 32
// bytes of each operand, then single vectors. A block is first taken with plain
// comparisons, a > b ? a : b (one vector max instruction); that is
// maximumNumber wherever the two operands are unequal numbers. A block
// holding an equal pair (two zeros, whose sign the rule decides) or a NaN is
// taken through the rule itself, read again from the operands: nothing of a
// block is stored before it has been read whole, so an output lying exactly
// on an input is written only over what has been read. Flags: the plain max
// and min raise invalid for a NaN operand, as the rule's ordered comparisons
// do, and nothing on numbers.
template <class F>
using Vec32 __attribute__((vector_size(32))) = F;
// The same vector at any element address.
template <class F>
using UnalignedVec32 __attribute__((vector_size(32), aligned(sizeof(F)), may_alias)) = F;

template <class F>
[[gnu::always_inline]] inline Vec32<F> load_vec(const F* p) {
  return *reinterpret_cast<const UnalignedVec32<F>*>(p);
}
template <class F>
[[gnu::always_inline]] inline void store_vec(F* p, Vec32<F> v) {
  *reinterpret_cast<UnalignedVec32<F>*>(p) = v;
}

// The rule over positions [i, i + n), read again from the operands: nothing
// of the block has been stored yet. Kept out of line so that the plain
// blocks stay in registers.
template <class F, class Op, class X, class Y>
[[gnu::noinline, gnu::cold]] void rule_over(std::size_t i, std::size_t n, F* r, Op op, X vx, Y vy) {
  for (std::size_t l = i; l < i + n; ++l) r[l] = op(vx.at(l), vy.at(l));
}

// One block of Vectors vectors at position i: the plain results held, an
// AND over the block of "u < v or u > v" (one quiet ordered not-equal
// comparison), which holds exactly when the operands are unequal numbers;
// then either the held results stored or the block taken through the rule.
template <std::size_t Vectors, class F, bool Max, class Op, class X, class Y>
[[gnu::always_inline]] inline void plain_block(std::size_t i, F* __restrict r, Op op, X vx, Y vy) {
  using V = Vec32<F>;
  using Bits = decltype(detail::float_bits(F{}));
  typedef Bits Mask __attribute__((vector_size(32)));
  constexpr std::size_t width = 32 / sizeof(F);
  V m[Vectors];
  Mask ordered = ~Mask{};
#pragma GCC unroll 8
  for (std::size_t k = 0; k < Vectors; ++k) {
    const V u = vx.vec(i + width * k), v = vy.vec(i + width * k);
    const V hi = u > v ? u : v;
    const V lo = u < v ? u : v;
    ordered &= (Mask)((u < v) | (u > v));  // false for an equal pair and for a NaN
    m[k] = Max ? hi : lo;
  }
  Bits all = ~Bits{0};
  for (std::size_t l = 0; l < width; ++l) all &= ordered[l];
  if (__builtin_expect(all != ~Bits{0}, 0)) {
    rule_over(i, Vectors * width, r, op, vx, vy);
    return;
  }
#pragma GCC unroll 8
  for (std::size_t k = 0; k < Vectors; ++k) store_vec<F>(r + i + width * k, m[k]);
}

// The blocks over one operand layout: X and Y give the vector and the element
// of each operand at a position. The elements before the first 32-byte
// boundary of the results through the rule, blocks of eight vectors, then of
// one, then the last elements through the rule.
template <class F, bool Max, class Op, class X, class Y>
[[gnu::always_inline]] inline void plain_first_run(std::size_t count, F* __restrict r, Op op, X vx, Y vy) {
  constexpr std::size_t width = 32 / sizeof(F);
  std::size_t i = 0;
  for (const std::size_t head = before_store_boundary(r, count); i < head; ++i) r[i] = op(vx.at(i), vy.at(i));
  for (; i + 8 * width <= count; i += 8 * width) plain_block<8, F, Max>(i, r, op, vx, vy);
  for (; i + width <= count; i += width) plain_block<1, F, Max>(i, r, op, vx, vy);
  for (; i < count; ++i) r[i] = op(vx.at(i), vy.at(i));
}

template <class F>
struct SliceRun {
  const F* p;
  Vec32<F> vec(std::size_t i) const { return load_vec(p + i); }
  F at(std::size_t i) const { return p[i]; }
};
template <class F>
struct ValueRun {
  F value;
  Vec32<F> v;
  explicit ValueRun(F x) : value(x) {
    for (std::size_t l = 0; l < 32 / sizeof(F); ++l) v[l] = x;
  }
  Vec32<F> vec(std::size_t) const { return v; }
  F at(std::size_t) const { return value; }
};

template <class F, bool Max, class Op>
[[gnu::always_inline]] inline void plain_first(const SliceOrScalar<F>* operands, std::size_t count,
                                               OutputVector<F>& out, Op op) {
  const SliceOrScalar<F>& a = operands[0];
  const SliceOrScalar<F>& b = operands[1];
  if (a.is_scalar() && b.is_scalar()) {
    map_binary(operands, count, out, op);
    return;
  }
  const F* x = a.is_scalar() ? nullptr : a.first(count);
  const F* y = b.is_scalar() ? nullptr : b.first(count);
  F* r = out.append(count);
  if (x && y)
    plain_first_run<F, Max>(count, r, op, SliceRun<F>{x}, SliceRun<F>{y});
  else if (x)
    plain_first_run<F, Max>(count, r, op, SliceRun<F>{x}, ValueRun<F>(b.value));
  else
    plain_first_run<F, Max>(count, r, op, ValueRun<F>(a.value), SliceRun<F>{y});
}

#ifdef TEMBROLIX_FMAX_FMIN_LANES
#define TEMBROLIX_AVX2 [[gnu::target("avx2"), gnu::always_inline]] inline

// The AVX2 kernels, where the processor has AVX2 (the blocks above are the
// path of the others). Each vector is plain max or min, a > b ? a : b (a < b),
// right wherever the operands are unequal numbers, and one comparison "equal
// or unordered" ORed over the run marks the rest. A run where it holds
// anywhere is taken again from its inputs through the rule in lanes. Where
// the output meets an input, taking a run again would read results; there
// the runs are blocks of four vectors, each held in registers until its own
// test is done. That test and branch every block took 25 ns more a call on
// 1000 float64 elements (of some 620 ns for the whole ufunc call), the one
// test at the end of a run next to nothing. Each vector is loaded once into
// a register: g++ otherwise reads one operand twice, for the max and for the
// comparison, and on inputs off the 32-byte boundary every other one of those
// loads straddles two cache lines. The positions before the boundary (of the
// output, or of both inputs where they share an offset and the output has
// another) and the last ones go through the rule in masked vectors, the
// whole vectors after the last block through the rule in lanes. Same bits
// and flags as the rule.
template <class F>
struct Avx;
template <>
struct Avx<double> {
  using V = __m256d;
  using Bits = std::uint64_t;
  static constexpr std::size_t width = 4;
  TEMBROLIX_AVX2 static V load(const double* p) { return _mm256_loadu_pd(p); }
  TEMBROLIX_AVX2 static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
  TEMBROLIX_AVX2 static V broadcast(double x) { return _mm256_set1_pd(x); }
  TEMBROLIX_AVX2 static V max(V a, V b) { return _mm256_max_pd(a, b); }
  TEMBROLIX_AVX2 static V min(V a, V b) { return _mm256_min_pd(a, b); }
  TEMBROLIX_AVX2 static V and_(V a, V b) { return _mm256_and_pd(a, b); }
  TEMBROLIX_AVX2 static V or_(V a, V b) { return _mm256_or_pd(a, b); }
  TEMBROLIX_AVX2 static V zero() { return _mm256_setzero_pd(); }
  TEMBROLIX_AVX2 static V equal_or_unordered(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_EQ_UQ); }
  // A NaN lane; signalling, so that a quiet NaN raises invalid as the rule's
  // ordered comparison does.
  TEMBROLIX_AVX2 static V nan(V a) { return _mm256_cmp_pd(a, a, _CMP_UNORD_S); }
  TEMBROLIX_AVX2 static V blend(V a, V b, V take_b) { return _mm256_blendv_pd(a, b, take_b); }
  TEMBROLIX_AVX2 static V quiet_bit() { return _mm256_castsi256_pd(_mm256_set1_epi64x(std::int64_t{1} << 51)); }
  TEMBROLIX_AVX2 static bool any(V mask) { return _mm256_movemask_pd(mask) != 0; }
  TEMBROLIX_AVX2 static __m256i first_lanes(std::size_t n) {
    return _mm256_cmpgt_epi64(_mm256_set1_epi64x(static_cast<std::int64_t>(n)), _mm256_setr_epi64x(0, 1, 2, 3));
  }
  TEMBROLIX_AVX2 static V load_first(const double* p, __m256i lanes) { return _mm256_maskload_pd(p, lanes); }
  TEMBROLIX_AVX2 static void store_first(double* p, __m256i lanes, V v) { _mm256_maskstore_pd(p, lanes, v); }
};
template <>
struct Avx<float> {
  using V = __m256;
  using Bits = std::uint32_t;
  static constexpr std::size_t width = 8;
  TEMBROLIX_AVX2 static V load(const float* p) { return _mm256_loadu_ps(p); }
  TEMBROLIX_AVX2 static void store(float* p, V v) { _mm256_storeu_ps(p, v); }
  TEMBROLIX_AVX2 static V broadcast(float x) { return _mm256_set1_ps(x); }
  TEMBROLIX_AVX2 static V max(V a, V b) { return _mm256_max_ps(a, b); }
  TEMBROLIX_AVX2 static V min(V a, V b) { return _mm256_min_ps(a, b); }
  TEMBROLIX_AVX2 static V and_(V a, V b) { return _mm256_and_ps(a, b); }
  TEMBROLIX_AVX2 static V or_(V a, V b) { return _mm256_or_ps(a, b); }
  TEMBROLIX_AVX2 static V zero() { return _mm256_setzero_ps(); }
  TEMBROLIX_AVX2 static V equal_or_unordered(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_EQ_UQ); }
  TEMBROLIX_AVX2 static V nan(V a) { return _mm256_cmp_ps(a, a, _CMP_UNORD_S); }
  TEMBROLIX_AVX2 static V blend(V a, V b, V take_b) { return _mm256_blendv_ps(a, b, take_b); }
  TEMBROLIX_AVX2 static V quiet_bit() { return _mm256_castsi256_ps(_mm256_set1_epi32(1 << 22)); }
  TEMBROLIX_AVX2 static bool any(V mask) { return _mm256_movemask_ps(mask) != 0; }
  TEMBROLIX_AVX2 static __m256i first_lanes(std::size_t n) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  }
  TEMBROLIX_AVX2 static V load_first(const float* p, __m256i lanes) { return _mm256_maskload_ps(p, lanes); }
  TEMBROLIX_AVX2 static void store_first(float* p, __m256i lanes, V v) { _mm256_maskstore_ps(p, lanes, v); }
};

// The rule in lanes. A NaN operand is first replaced by the other operand
// (b by a, then a by the new b), so that a lane with one NaN holds the
// number twice and a lane with two holds a twice, and the lanes then go
// through the rule on numbers (max_num_lanes, min_num_lanes). Two NaNs get
// the quiet bit. The NaN tests raise invalid on any NaN, as the rule does,
// and nothing else raises anything.
template <class F, bool Max>
TEMBROLIX_AVX2 typename Avx<F>::V rule_lanes(typename Avx<F>::V a, typename Avx<F>::V b) {
  using A = Avx<F>;
  const auto b_nan = A::nan(b);
  const auto a_nan = A::nan(a);
  const auto b2 = A::blend(b, a, b_nan);
  const auto a2 = A::blend(a, b2, a_nan);
  const auto m = Max ? max_num_lanes(a2, b2) : min_num_lanes(a2, b2);
  return A::or_(m, A::and_(A::and_(a_nan, b_nan), A::quiet_bit()));
}

template <class F>
struct SliceLanes {
  const F* p;
  // Through a register: see above.
  TEMBROLIX_AVX2 typename Avx<F>::V vec(std::size_t i) const {
    auto v = Avx<F>::load(p + i);
    asm("" : "+x"(v));
    return v;
  }
  TEMBROLIX_AVX2 typename Avx<F>::V first(std::size_t i, __m256i lanes) const { return Avx<F>::load_first(p + i, lanes); }
};
template <class F>
struct ValueLanes {
  typename Avx<F>::V v;
  TEMBROLIX_AVX2 typename Avx<F>::V vec(std::size_t) const { return v; }
  TEMBROLIX_AVX2 typename Avx<F>::V first(std::size_t, __m256i) const { return v; }
};

// The rule over positions [i, i + n), n < width, in one masked vector. Lanes
// past n read and write no memory; a slice reads zeros there, a broadcast
// value keeps its value, so they raise a flag only where the positions
// before them raise it too.
template <class F, bool Max, class X, class Y>
TEMBROLIX_AVX2 void rule_first_lanes(std::size_t i, std::size_t n, F* r, X vx, Y vy) {
  using A = Avx<F>;
  const __m256i lanes = A::first_lanes(n);
  A::store_first(r + i, lanes, rule_lanes<F, Max>(vx.first(i, lanes), vy.first(i, lanes)));
}

// The rule over the vectors at [i, i + vectors * width). Kept out of line so
// that the plain results of a block stay in registers.
template <class F, bool Max, class X, class Y>
[[gnu::target("avx2"), gnu::noinline, gnu::cold]] void rule_block(std::size_t i, std::size_t vectors, F* r, X vx,
                                                                  Y vy) {
  constexpr std::size_t width = Avx<F>::width;
  for (std::size_t k = 0; k < vectors; ++k)
    Avx<F>::store(r + i + width * k, rule_lanes<F, Max>(vx.vec(i + width * k), vy.vec(i + width * k)));
}

template <class F, bool Max, class X, class Y>
[[gnu::target("avx2")]] void lanes_run(std::size_t count, F* r, X vx, Y vy, const F* boundary,
                                       bool in_place) {
  using A = Avx<F>;
  constexpr std::size_t width = A::width;
  constexpr std::size_t block = 4;
  const std::size_t head = before_store_boundary(boundary, count);
  if (head != 0) rule_first_lanes<F, Max>(0, head, r, vx, vy);
  const std::size_t start = head;
  std::size_t i = head;
  if (in_place) {
    for (; i + block * width <= count; i += block * width) {
      typename A::V m[block];
      auto special = A::zero();
#pragma GCC unroll 8
      for (std::size_t k = 0; k < block; ++k) {
        const auto a = vx.vec(i + width * k), b = vy.vec(i + width * k);
        m[k] = Max ? A::max(a, b) : A::min(a, b);
        special = A::or_(special, A::equal_or_unordered(a, b));
      }
      if (__builtin_expect(A::any(special), 0)) {
        rule_block<F, Max>(i, block, r, vx, vy);
        continue;
      }
#pragma GCC unroll 8
      for (std::size_t k = 0; k < block; ++k) A::store(r + i + width * k, m[k]);
    }
  } else {
    auto special = A::zero();
    for (; i + block * width <= count; i += block * width) {
#pragma GCC unroll 8
      for (std::size_t k = 0; k < block; ++k) {
        const auto a = vx.vec(i + width * k), b = vy.vec(i + width * k);
        A::store(r + i + width * k, Max ? A::max(a, b) : A::min(a, b));
        special = A::or_(special, A::equal_or_unordered(a, b));
      }
    }
    if (__builtin_expect(A::any(special), 0)) rule_block<F, Max>(start, (i - start) / width, r, vx, vy);
  }
  for (; i + width <= count; i += width) A::store(r + i, rule_lanes<F, Max>(vx.vec(i), vy.vec(i)));
  if (i < count) rule_first_lanes<F, Max>(i, count - i, r, vx, vy);
}

// Whether both inputs lie at one offset from a 32-byte boundary and the
// output at another: the blocks then start on the inputs' boundary, two
// streams of aligned loads against one of unaligned stores.
template <class F>
bool both_inputs_off(const F* x, const F* y, const F* r) {
  const auto offset = [](const F* p) { return reinterpret_cast<std::uintptr_t>(p) % 32; };
  return offset(x) == offset(y) && offset(x) != offset(r);
}

// Whether the output shares memory with an input (the loops hand the
// kernels an output lying exactly on an input, or apart from it).
template <class F>
bool meets(const F* r, const F* x, std::size_t count) {
  const auto a = reinterpret_cast<std::uintptr_t>(r), b = reinterpret_cast<std::uintptr_t>(x);
  return a < b + count * sizeof(F) && b < a + count * sizeof(F);
}

template <class F, bool Max>
[[gnu::target("avx2")]] void lanes_first(const SliceOrScalar<F>* operands, std::size_t count, OutputVector<F>& out) {
  const SliceOrScalar<F>& a = operands[0];
  const SliceOrScalar<F>& b = operands[1];
  const F* x = a.is_scalar() ? nullptr : a.first(count);
  const F* y = b.is_scalar() ? nullptr : b.first(count);
  F* r = out.append(count);
  if (x && y)
    lanes_run<F, Max>(count, r, SliceLanes<F>{x}, SliceLanes<F>{y}, both_inputs_off(x, y, r) ? x : r,
                      meets(r, x, count) || meets(r, y, count));
  else if (x)
    lanes_run<F, Max>(count, r, SliceLanes<F>{x}, ValueLanes<F>{Avx<F>::broadcast(b.value)}, r, meets(r, x, count));
  else
    lanes_run<F, Max>(count, r, ValueLanes<F>{Avx<F>::broadcast(a.value)}, SliceLanes<F>{y}, r, meets(r, y, count));
}

const bool lanes_in_hardware = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

template <class F, bool Max, class Op>
[[gnu::always_inline]] inline void float_kernel(const SliceOrScalar<F>* operands, std::size_t count,
                                                OutputVector<F>& out, Op op) {
#ifdef TEMBROLIX_FMAX_FMIN_LANES
  if (lanes_in_hardware && !(operands[0].is_scalar() && operands[1].is_scalar())) {
    lanes_first<F, Max>(operands, count, out);
    return;
  }
#endif
  plain_first<F, Max>(operands, count, out, op);
}

}  // namespace

float16 fmax_pair_float16(float16 a, float16 b) {
  return static_cast<float16>(max_num(static_cast<float>(a), static_cast<float>(b)));
}
float16 fmin_pair_float16(float16 a, float16 b) {
  return static_cast<float16>(min_num(static_cast<float>(a), static_cast<float>(b)));
}

TEMBROLIX_VECTOR_CLONES bool fmax_kernel_int64(const void*, const SliceOrScalar<std::int64_t>* operands,
                                               std::size_t count, OutputVector<std::int64_t>& out) {
  map_binary(operands, count, out, MaxInt{});
  return true;
}
TEMBROLIX_VECTOR_CLONES bool fmin_kernel_int64(const void*, const SliceOrScalar<std::int64_t>* operands,
                                               std::size_t count, OutputVector<std::int64_t>& out) {
  map_binary(operands, count, out, MinInt{});
  return true;
}
TEMBROLIX_VECTOR_CLONES bool fmax_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                                                 OutputVector<float>& out) {
  float_kernel<float, true>(operands, count, out, MaxNum{});
  return true;
}
TEMBROLIX_VECTOR_CLONES bool fmin_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                                                 OutputVector<float>& out) {
  float_kernel<float, false>(operands, count, out, MinNum{});
  return true;
}
TEMBROLIX_VECTOR_CLONES bool fmax_kernel_float64(const void*, const SliceOrScalar<double>* operands,
                                                 std::size_t count, OutputVector<double>& out) {
  float_kernel<double, true>(operands, count, out, MaxNum{});
  return true;
}
TEMBROLIX_VECTOR_CLONES bool fmin_kernel_float64(const void*, const SliceOrScalar<double>* operands,
                                                 std::size_t count, OutputVector<double>& out) {
  float_kernel<double, false>(operands, count, out, MinNum{});
  return true;
}

namespace detail {

bool fmax_fmin_lanes_in_use() {
#ifdef TEMBROLIX_FMAX_FMIN_LANES
  return lanes_in_hardware;
#else
  return false;
#endif
}
void fmax_float32_portable(const SliceOrScalar<float>* operands, std::size_t count, OutputVector<float>& out) {
  plain_first<float, true>(operands, count, out, MaxNum{});
}
void fmin_float32_portable(const SliceOrScalar<float>* operands, std::size_t count, OutputVector<float>& out) {
  plain_first<float, false>(operands, count, out, MinNum{});
}
void fmax_float64_portable(const SliceOrScalar<double>* operands, std::size_t count, OutputVector<double>& out) {
  plain_first<double, true>(operands, count, out, MaxNum{});
}
void fmin_float64_portable(const SliceOrScalar<double>* operands, std::size_t count, OutputVector<double>& out) {
  plain_first<double, false>(operands, count, out, MinNum{});
}

}  // namespace detail

TEMBROLIX_FLOAT16_VIA_FLOAT32(fmax, 2)
TEMBROLIX_FLOAT16_VIA_FLOAT32(fmin, 2)

}  // namespace tembrolix
