// The complex Lambert W function.
//
// Near the branch point z = -1/e the series in p = sqrt(2 (e z + 1)) that the
// real kernels use (Corless et al. 1996), summed to p^36. Elsewhere a start
// value from one of three regions (the series to p^4 within 0.3 of -1/e, a
// Padé form around 0, the asymptotic ln z - ln ln z + ln ln z / ln z beyond)
// is refined by Halley's iteration on f(w) = w - z e^(-w), which stops when a
// step falls below 2^-53 of the iterate, when a step no longer shrinks (the
// iterate before it is kept), or after 32 steps.
#include "complex/complex_lambertw.hpp"

#include <cmath>
#include <limits>

#include "complex/complex_core.hpp"
#include "complex/square_roots.hpp"
#include "transcendental/lambertw_series.hpp"

namespace tembrolix {

namespace {

using Z = ComplexParts<double>;

constexpr double e_hi = 0x1.5bf0a8b145769p+1;  // 2.718281828459045
constexpr double e_lo = 0x1.4d57ee2b1013ap-53;  // e - e_hi
constexpr double inv_e = 0.36787944117144233;

Z mul(Z a, Z b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

// a / b as a conj(b) / |b|^2, the textbook division.
Z div(Z a, Z b) {
  const double m = b.re * b.re + b.im * b.im;
  return {(a.re * b.re + a.im * b.im) / m, (a.im * b.re - a.re * b.im) / m};
}

bool finite(Z a) { return std::isfinite(a.re) && std::isfinite(a.im); }

double modulus(Z a) { return scaled_hypot(a.re, a.im); }

// z (1 + 1.9 z + 17/60 z^2) / (1 + 2.9 z + 101/60 z^2), Horner in z.
Z pade_start(Z z) {
  const Z n1{1.9 + z.re * 0.2833333333333333, z.im * 0.2833333333333333};
  const Z n2p = mul(z, n1);
  const Z num = mul(z, {1 + n2p.re, n2p.im});
  const Z d1{2.9 + z.re * 1.6833333333333333, z.im * 1.6833333333333333};
  const Z d2p = mul(z, d1);
  return div(num, {1 + d2p.re, d2p.im});
}

struct HalleyResult {
  Z w;
  double last_step;  // the size of the last step computed (taken or not)
};

// Halley's iteration on w - z e^(-w): stops when a step falls below 2^-53 of
// the new iterate, or when a step is not smaller than the one before (that
// step is not taken), or after 32 steps.
HalleyResult halley(Z z, Z w) {
  double previous = std::numeric_limits<double>::infinity();
  for (int step = 1;; ++step) {
    const Z t = complex_exp(-w.re, -w.im);
    const Z f{w.re - (z.re * t.re - z.im * t.im), w.im - (z.re * t.im + z.im * t.re)};
    const Z a = mul({w.re + 2, w.im}, f);
    const Z b{2 * w.re + 2, 2 * w.im};
    const Z ab = div(a, b);
    const Z d{(w.re + 1) - ab.re, w.im - ab.im};
    const Z s = div(f, d);
    const double size = modulus(s);
    if (size >= previous) return {w, size};
    const Z next{w.re - s.re, w.im - s.im};
    const double tolerance = modulus(next) * 0x1p-53;
    previous = size;
    w = next;
    if (size <= tolerance || step == 32) return {w, size};
  }
}

}  // namespace

ComplexParts<double> complex_lambertw(double x, double y) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  if (x != x || y != y) return {nan, nan};
  if (std::fabs(x) == inf || std::fabs(y) == inf) return {inf, atan2_core(y, x)};
  if (x == 0 && y == 0) return {x, y};
  const Z z{x, y};
  // 2 (e z + 1), e in two parts for the real part.
  const double h = x * e_hi;
  const Z q{((h + 1) + std::fma(x, e_lo, std::fma(x, e_hi, -h))) * 2, (y * e_hi) * 2};
  const Z p = complex_sqrt(q.re, q.im);
  if (finite(p) && modulus(p) < 0.5) {
    Z s{0, 0};
    for (double c : lambertw_series) {
      const Z sp = mul(s, p);
      s = {sp.re + c, sp.im};
    }
    return {(p.re * s.re - p.im * s.im) + (-1.0), p.re * s.im + p.im * s.re};
  }

  Z w;
  bool from_log = false;
  const double shifted = x + inv_e;
  if (std::isfinite(shifted) && scaled_hypot(shifted, std::fabs(y)) < 0.3) {
    // p (1 + p (mu_2 + p (mu_3 + p mu_4))) - 1
    const double mu2 = lambertw_series[34], mu3 = lambertw_series[33], mu4 = lambertw_series[32];
    const Z c3{mu3 + p.re * mu4, p.im * mu4};
    const Z c2p = mul(p, c3);
    const Z c2{mu2 + c2p.re, c2p.im};
    const Z c1p = mul(p, c2);
    const Z c1{1 + c1p.re, c1p.im};
    const Z r = mul(p, c1);
    w = {r.re - 1, r.im};
  } else if (x > -1 && x < 1.5 && std::fabs(y) < 1 && x > -2.5 * std::fabs(y) - 0.2) {
    w = pade_start(z);
  } else {
    from_log = true;
    const Z l1 = complex_log(x, y);
    const Z l2 = complex_log(l1.re, l1.im);
    const Z ratio = div(l2, l1);
    w = {(l1.re - l2.re) + ratio.re, (l1.im - l2.im) + ratio.im};
  }

  HalleyResult result = halley(z, w);
  // Just beyond the Padé box (x from 1.5, small y) the logarithmic start can
  // lie so far from the root that the iteration stalls on a point that is no
  // solution at all (z = 1.51 - 0.13i). There the Padé start, which is close,
  // takes over; every iteration that converged keeps its result.
  if (from_log && x < 2 && std::fabs(y) < 1 && !(result.last_step <= modulus(result.w) * 0x1p-26))
    result = halley(z, pade_start(z));
  return result.w;
}

namespace {

complex128 lambertw_element128(complex128 z) { return stored(complex_lambertw(z.real(), z.imag())); }

complex64 lambertw_element64(complex64 z) {
  const ComplexParts<double> w = complex_lambertw(z.real(), z.imag());
  return {static_cast<float>(w.re), static_cast<float>(w.im)};
}

}  // namespace

bool lambertw_kernel_complex64(const void*, const SliceOrScalar<complex64>* operands, std::size_t count,
                               OutputVector<complex64>& out) {
  return unary_frame(operands, count, out, lambertw_element64);
}
bool lambertw_kernel_complex128(const void*, const SliceOrScalar<complex128>* operands, std::size_t count,
                                OutputVector<complex128>& out) {
  return unary_frame(operands, count, out, lambertw_element128);
}

}  // namespace tembrolix
