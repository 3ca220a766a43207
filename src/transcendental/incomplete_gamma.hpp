// The regularised incomplete gamma functions P(a, x) = γ(a, x)/Γ(a) and
// Q(a, x) = 1 - P(a, x), computed together by `gamma_pq`, and the chunk
// kernels of gammainc and gammaincc over float64, float32 and float16.
//
// One side is computed directly and the other is 1 minus it: below x = a + 1
// P by its power series, above Q by Legendre's continued fraction (both as
// in Numerical Recipes, the series two terms a round), each times the
// prefix x^a e^-x / Γ(a). Where the series cannot reach its tolerance in
// its rounds (a of 5e8 and more, x close to a) the fraction is tried, and
// where neither converges, and for every a from 2^30 on, Temme's uniform
// asymptotic expansion takes over (Temme 1979, as DiDonato and Morris 1986
// give it).
#pragma once

#include <cstddef>

#include "slice/kernel_frame.hpp"

namespace tembrolix {

// P(a, x) and Q(a, x); p + q = 1 up to one rounding.
struct IncompleteGammaPair {
  double p;
  double q;
};

// full_precision: tolerance 2^-52 and the prefix in double-double (every
// float64 caller); otherwise tolerance 2^-26 and a short float64 prefix (the
// float32 kernels). a <= 0, a = +inf, x < 0 or NaN give (NaN, NaN).
IncompleteGammaPair gamma_pq(bool full_precision, double a, double x);

// x^a e^-x / Γ(a) for a > 0 finite and x > 0 finite.
double gamma_pq_prefix(bool full_precision, double a, double x);

// Kernels (environment ignored), operands (a, x), by the NaN rule: NaN for
// a <= 0, a = +inf and x < 0.
bool gammainc_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                             OutputVector<double>& out);
bool gammainc_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                             OutputVector<float>& out);
bool gammainc_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                             OutputVector<float16>& out);
bool gammainc_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out,
                             const void* environment);
bool gammaincc_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                              OutputVector<double>& out);
bool gammaincc_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                              OutputVector<float>& out);
bool gammaincc_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                              OutputVector<float16>& out);
bool gammaincc_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count,
                              OutputVector<float16>& out, const void* environment);

namespace incomplete_gamma_detail {

// The pair with ln Γ(a) already at hand (the inverse evaluates P for one a
// many times): gamma_pq(true, a, x) bit for bit, given
// log_gamma_a = ln_gamma_dd(a, 0) as hi and lo.
IncompleteGammaPair gamma_pq_full(double a, double x, double log_gamma_a_hi, double log_gamma_a_lo);

// gamma_pq_full(a[j], x[j], log_gamma_a_hi[j], log_gamma_a_lo[j]) into
// pairs[j] for j < n, n at most lane_block (ln_gamma_lanes.hpp), bit for bit:
// the series and fractions of the block four at once in vector lanes.
void gamma_pq_full_block(const double* a, const double* x, const double* log_gamma_a_hi,
                         const double* log_gamma_a_lo, std::size_t n, IncompleteGammaPair* pairs);

}  // namespace incomplete_gamma_detail

}  // namespace tembrolix
