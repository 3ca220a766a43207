// Chunk kernels of erfinv and erfcinv. The float32 rules are branch-free
// (all three start polynomials computed, one selected), so their kernels are
// built for the baseline processor and for x86-64-v3 and the slice loop
// vectorises. The float64 kernels sort each block's positions by the path
// they take, so that every lane of a vector loop computes its own path only:
// the middle (erfinv_core), the tails' one-step branch with erfc(d) by the
// half of erfc that d falls in, and the rest (the ends, NaN, out of the
// domain, the asymptotic start) by the scalar rule.
#pragma GCC optimize("no-trapping-math")
#include "transcendental/inverse_error_function.hpp"

#include <cstdint>

#include "slice/float16_path.hpp"

namespace tembrolix {

namespace {

using namespace erfinv_detail;

constexpr std::size_t lane_block = 256;
// Below this q the scalar rule may take the asymptotic start (ln q <= -100
// from about 3.7e-44); above it ln q > -99 and the one-step branch is taken.
constexpr double one_step_floor = 1e-43;

// A block's positions by path: the middle's and the tail's as indices into
// the block, the tail's far part as indices into the tail's list with its
// arguments; per position of a list, the values one loop passes to the
// next (for the middle, then for the tail). The lists are padded to whole
// vectors (with position 0), so that their loops need no scalar remainder;
// what the padding computes is never read.
struct SortedBlock {
  std::uint32_t middle_at[lane_block], tail_at[lane_block], far_at[lane_block];
  double arg[lane_block], q[lane_block], l[lane_block], d[lane_block], e[lane_block], f[lane_block];
  double mark[lane_block], far_x[lane_block], far_l[lane_block];
  double value[lane_block], far_value[lane_block];
};

constexpr std::size_t lanes = 4;
static_assert(lane_block % lanes == 0);

TEMBROLIX_ELEMENT std::size_t padded(std::size_t n) { return (n + lanes - 1) & ~(lanes - 1); }

// For a mask of four lanes, the set lanes in order (then anything), and
// how many are set.
constexpr std::uint32_t packed_lanes[16][lanes] = {
    {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0}, {1, 2, 0, 0}, {0, 1, 2, 0},
    {3, 0, 0, 0}, {0, 3, 0, 0}, {1, 3, 0, 0}, {0, 1, 3, 0}, {2, 3, 0, 0}, {0, 2, 3, 0}, {1, 2, 3, 0}, {0, 1, 2, 3}};
constexpr std::size_t lanes_set[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// Which path an argument takes (middle or tail, 1 or 0).
struct PathOf {
  int middle;
  int tail;
};

TEMBROLIX_ELEMENT double log_positive(double x) { return log_of_positive_normal<double, LogBase::e>(x); }

// r[j] for the n <= lane_block arguments x[j]. Path gives path.of(x), the
// middle's argument of erfinv_core middle_x(x), the tail's q = erfc(value)
// in (0, 0.5) tail_q(x), and the result of the tail value v sign(x, v);
// scalar(x) serves every position that takes neither path. The positions
// are sorted without a branch: each is written to both lists, and only its
// own list's length grows. The tail first takes the start's first region
// and erfc(d) by the rational half of erfc; the positions beyond the first
// region (w >= 5, where d is above 2) or with d of 1.25 or more are computed
// again with the three-region start and the exponential half of erfc. q is
// at least 1e-43 in the tail and (1 - x)(1 + x) at least 0.75 in the middle,
// so their logarithms take positive normal arguments only.
template <class Path, class Scalar>
[[gnu::always_inline]] inline void sorted_block(const double* __restrict x, double* __restrict r, std::size_t n,
                                                SortedBlock& s, Path path, Scalar scalar) {
  int other = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const PathOf p = path.of(x[j]);
    other |= 1 - (p.middle | p.tail);
  }
  std::size_t n_middle = 0, n_tail = 0;
  if (!other) {
    // Four positions at a time: the mask of the middle ones picks the
    // packed order of each list's positions from a table.
    std::size_t j = 0;
    for (; j + lanes <= n; j += lanes) {
      unsigned mask = 0;
      for (std::size_t k = 0; k < lanes; ++k) mask |= static_cast<unsigned>(path.of(x[j + k]).middle) << k;
      const auto base = static_cast<std::uint32_t>(j);
      for (std::size_t k = 0; k < lanes; ++k) s.middle_at[n_middle + k] = base + packed_lanes[mask][k];
      for (std::size_t k = 0; k < lanes; ++k) s.tail_at[n_tail + k] = base + packed_lanes[mask ^ 15][k];
      n_middle += lanes_set[mask];
      n_tail += lanes - lanes_set[mask];
    }
    for (; j < n; ++j) {
      const int middle = path.of(x[j]).middle;
      const auto at = static_cast<std::uint32_t>(j);
      s.middle_at[n_middle] = at;
      n_middle += middle;
      s.tail_at[n_tail] = at;
      n_tail += 1 - middle;
    }
  } else {
    for (std::size_t j = 0; j < n; ++j) {
      const PathOf p = path.of(x[j]);
      const auto at = static_cast<std::uint32_t>(j);
      s.middle_at[n_middle] = at;
      n_middle += p.middle;
      s.tail_at[n_tail] = at;
      n_tail += p.tail;
      if (!(p.middle | p.tail)) r[j] = scalar(x[j]);
    }
  }
  for (std::size_t i = n_middle; i < padded(n_middle); ++i) s.middle_at[i] = 0;
  for (std::size_t i = n_tail; i < padded(n_tail); ++i) s.tail_at[i] = 0;

  // Each path's formula runs as a few loops with short bodies, the values
  // between them kept in the lists: a long chain of dependent operations
  // in one body would leave the processor waiting on each in turn.
  for (std::size_t i = 0; i < padded(n_middle); ++i) {
    const double xi = path.middle_x(x[s.middle_at[i]]);
    s.arg[i] = xi;
    s.d[i] = erfinv_central_start(xi);
  }
  for (std::size_t i = 0; i < padded(n_middle); ++i) s.e[i] = exp_core(s.d[i] * s.d[i]);
  for (std::size_t i = 0; i < padded(n_middle); ++i) {
    s.value[i] = erfinv_central_step_from(s.arg[i], s.d[i], s.e[i]);
  }
  for (std::size_t i = 0; i < n_middle; ++i) r[s.middle_at[i]] = s.value[i];

  for (std::size_t i = 0; i < padded(n_tail); ++i) {
    const double xi = x[s.tail_at[i]];
    const double q = path.tail_q(xi);
    s.arg[i] = xi;
    s.q[i] = q;
    s.l[i] = log_positive(q);
  }
  for (std::size_t i = 0; i < padded(n_tail); ++i) {
    const double q = s.q[i];
    const double w = -log_positive(q * (2.0 - q));
    const double d = (1.0 - q) * erf_detail::horner(central, w - 2.5);
    s.d[i] = d;
    s.mark[i] = w < 5.0 ? d : -w;
  }
  for (std::size_t i = 0; i < padded(n_tail); ++i) s.e[i] = erf_detail::erfc_centre(s.d[i]);
  for (std::size_t i = 0; i < padded(n_tail); ++i) s.f[i] = exp_core(s.l[i] + s.d[i] * s.d[i]);
  for (std::size_t i = 0; i < padded(n_tail); ++i) {
    const double v = halley_tail_step_from(s.d[i], s.q[i], s.e[i], s.f[i]);
    s.value[i] = path.sign(s.arg[i], v);
  }
  // mark holds d in the first region (positive) and -w beyond it.
  std::size_t n_far = 0;
  for (std::size_t i = 0; i < n_tail; ++i) {
    s.far_at[n_far] = static_cast<std::uint32_t>(i);
    s.far_x[n_far] = s.arg[i];
    s.far_l[n_far] = s.l[i];
    n_far += !(s.mark[i] < 1.25) | (s.mark[i] < 0.0);
  }
  for (std::size_t k = n_far; k < padded(n_far); ++k) s.far_x[k] = s.far_l[k] = 0.0;
  for (std::size_t k = 0; k < padded(n_far); ++k) {
    const double xi = s.far_x[k];
    const double q = path.tail_q(xi);
    const double d = tail_start_selected(q);
    s.far_value[k] = path.sign(xi, halley_tail_step_given(d, q, s.far_l[k], erf_detail::erfc_outer(d)));
  }
  for (std::size_t k = 0; k < n_far; ++k) s.value[s.far_at[k]] = s.far_value[k];
  for (std::size_t i = 0; i < n_tail; ++i) r[s.tail_at[i]] = s.value[i];
}

template <class Path, class Scalar>
[[gnu::always_inline]] inline bool sorted_frame(const SliceOrScalar<double>* operands, std::size_t count,
                                                OutputVector<double>& out, Path path, Scalar scalar) {
  if (operands[0].is_scalar()) return unary_frame(operands, count, out, scalar);
  const double* __restrict x = operands[0].first(count);
  double* __restrict r = out.append(count);
  SortedBlock s;
  for (std::size_t start = 0; start < count; start += lane_block) {
    const std::size_t n = count - start < lane_block ? count - start : lane_block;
    sorted_block(x + start, r + start, n, s, path, scalar);
  }
  return nan_rule(r, operands, 1, count);
}

// erfinv: the middle |x| <= 0.5 at x itself, the tail at q = 1 - |x| (at
// least 2^-53, so the one-step branch) with the sign of x.
struct ErfinvPath {
  TEMBROLIX_ELEMENT PathOf of(double x) const {
    const double a = std::fabs(x);
    return {a <= 0.5, (a > 0.5) & (a < 1.0)};
  }
  TEMBROLIX_ELEMENT double middle_x(double x) const { return x; }
  TEMBROLIX_ELEMENT double tail_q(double x) const { return 1.0 - std::fabs(x); }
  TEMBROLIX_ELEMENT double sign(double x, double v) const { return std::copysign(v, x); }
};

// erfcinv: the middle 0.5 <= q <= 1.5 at 1 - q, the tails at q below 0.5
// and at 2 - q (exact) above 1.5, negated there.
struct ErfcinvPath {
  TEMBROLIX_ELEMENT PathOf of(double q) const {
    const double t = tail_q(q);
    return {(q >= 0.5) & (q <= 1.5), (t >= one_step_floor) & (t < 0.5)};
  }
  TEMBROLIX_ELEMENT double middle_x(double q) const { return 1.0 - q; }
  TEMBROLIX_ELEMENT double tail_q(double q) const { return q < 1.0 ? q : 2.0 - q; }
  TEMBROLIX_ELEMENT double sign(double q, double v) const { return q < 1.0 ? v : -v; }
};

}  // namespace

TEMBROLIX_SCALAR_CLONES bool erfinv_kernel_float64(const void*, const SliceOrScalar<double>* operands, std::size_t count,
                           OutputVector<double>& out) {
  return sorted_frame(operands, count, out, ErfinvPath{},
                      [](double x) TEMBROLIX_ELEMENT_LAMBDA { return erfinv_float64(x); });
}

TEMBROLIX_SCALAR_CLONES bool erfcinv_kernel_float64(const void*, const SliceOrScalar<double>* operands, std::size_t count,
                            OutputVector<double>& out) {
  return sorted_frame(operands, count, out, ErfcinvPath{},
                      [](double q) TEMBROLIX_ELEMENT_LAMBDA { return erfcinv_float64(q); });
}

TEMBROLIX_SCALAR_CLONES bool erfinv_kernel_float32(const void*, const SliceOrScalar<float>* operands,
                                                   std::size_t count, OutputVector<float>& out) {
  return unary_frame(operands, count, out, [](float x) TEMBROLIX_ELEMENT_LAMBDA { return erfinv_float32(x); });
}

TEMBROLIX_SCALAR_CLONES bool erfcinv_kernel_float32(const void*, const SliceOrScalar<float>* operands,
                                                    std::size_t count, OutputVector<float>& out) {
  return unary_frame(operands, count, out, [](float q) TEMBROLIX_ELEMENT_LAMBDA { return erfcinv_float32(q); });
}

TEMBROLIX_FLOAT16_VIA_FLOAT32(erfinv, 1)
TEMBROLIX_FLOAT16_VIA_FLOAT32(erfcinv, 1)

}  // namespace tembrolix
