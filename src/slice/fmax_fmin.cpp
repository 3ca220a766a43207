// fmax and fmin element by element. The float kernels apply maximumNumber and
// minimumNumber (max_num, min_num) in every operand case, the int64 kernels the
// signed maximum and minimum; float16 data goes through the float32 kernels.
#include "slice/fmax_fmin.hpp"

#include "slice/float16_path.hpp"

namespace tembrolix {

namespace {

#pragma GCC diagnostic ignored "-Wpsabi"

// The float kernels go block by block, eight vectors of 32 bytes of each
// operand, then single vectors. A block is first taken with plain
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
  plain_first<float, true>(operands, count, out, MaxNum{});
  return true;
}
TEMBROLIX_VECTOR_CLONES bool fmin_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                                                 OutputVector<float>& out) {
  plain_first<float, false>(operands, count, out, MinNum{});
  return true;
}
TEMBROLIX_VECTOR_CLONES bool fmax_kernel_float64(const void*, const SliceOrScalar<double>* operands,
                                                 std::size_t count, OutputVector<double>& out) {
  plain_first<double, true>(operands, count, out, MaxNum{});
  return true;
}
TEMBROLIX_VECTOR_CLONES bool fmin_kernel_float64(const void*, const SliceOrScalar<double>* operands,
                                                 std::size_t count, OutputVector<double>& out) {
  plain_first<double, false>(operands, count, out, MinNum{});
  return true;
}

TEMBROLIX_FLOAT16_VIA_FLOAT32(fmax, 2)
TEMBROLIX_FLOAT16_VIA_FLOAT32(fmin, 2)

}  // namespace tembrolix
