// The loggamma kernels: a block of positions is split by path, the
// Stirling series (x >= 7 or |y| >= 7, also for 1 - x after the reflection),
// the shift before it, and the reflection's own terms, and each kind runs in
// a loop of its own whose body has no branch, so that it runs in vector
// lanes. Every lane does the arithmetic of loggamma_of (complex_gamma_core.hpp)
// and gives its bits; the few lanes that the straight form does not cover (a
// modulus that overflows, a reduced angle beyond the fast sine) are marked
// and taken again by loggamma_of.
//
// Built for the baseline processor and for x86-64-v3, each with every routine
// inlined; both give the same bits. No SLP vectorisation: g++ would pair the
// products of a complex multiplication into vfmaddsub, contraction off or not.
#pragma GCC optimize("no-trapping-math", "no-tree-slp-vectorize", "no-tree-pre")
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>

#include "complex/complex_core.hpp"
#include "complex/complex_gamma.hpp"
#include "complex/complex_gamma_core.hpp"
#include "slice/exp_log.hpp"
#include "slice/lane_bits.hpp"
#include "slice/trig_fast.hpp"

namespace tembrolix {

using namespace loggamma_detail;

namespace {

template <class T>
std::complex<T> loggamma_element(std::complex<T> z) {
  return stored(loggamma_of(z.real(), z.imag()));
}

// The real part of complex_log(x, y) where the modulus is finite and at
// least 2: there it is ln r. The Stirling arguments have modulus >= 7 (and
// those whose modulus might overflow are taken one by one), the shifted
// products >= 6.
[[gnu::always_inline]] inline double log_modulus(double x, double y) { return log_core(scaled_hypot(x, y)); }

[[gnu::always_inline]] inline float log_modulus(float x, float y) {
  const double dx = x;
  const double dy = y;
  return log_core(static_cast<float>(std::sqrt(dx * dx + dy * dy)));
}

// Parts beyond which a modulus might overflow.
template <class T>
constexpr T modulus_safe = sizeof(T) == 8 ? T(0x1p1020) : T(0x1p124f);

// off is 0, or not 0 for a lane to take again: a number, not a bool, since
// g++ keeps a bool member in memory and then leaves the loop scalar.
template <class T>
struct LaneParts {
  T re;
  T im;
  T off;
};

template <class T>
[[gnu::always_inline]] inline T mark(bool off) {
  return select(off, T(1), T(0));
}

template <class T>
[[gnu::always_inline]] inline ComplexParts<T> stirling_lane(T x, T y) {
  return stirling_from_log(x, y, ComplexParts<T>{log_modulus(x, y), atan2_core(y, x)});
}

// shifted_loggamma(x, y) for 0.1 <= x < 7, 0 <= y < 7: at most six factors,
// as selects.
template <class T>
[[gnu::always_inline]] inline ComplexParts<T> shifted_lane(T x, T y) {
  using G = GammaConstants<T>;
  T pr = x;
  T pi = y;
  T r = x + T(1);
  T crossings = 0;
  T previous = 0;  // 1 where the previous product's imaginary part had its sign bit set
#pragma GCC unroll 6
  for (int i = 0; i < 6; ++i) {
    const bool live = r < T(7);
    const T nr = r * pr - y * pi;
    const T ni = y * pr + r * pi;
    // The sign bit of ni, in a form that vectorises.
    const bool negative = std::copysign(T(1), ni) < T(0);
    crossings = select(live & negative & (previous == T(0)), crossings + T(1), crossings);
    previous = select(live, mark<T>(negative), previous);
    pr = select(live, nr, pr);
    pi = select(live, ni, pi);
    r = select(live, r + T(1), r);
  }
  const ComplexParts<T> s = stirling_lane(r, y);
  const T g_re = log_modulus(pr, pi);
  const T g_im = atan2_core(pi, pr);
  return {s.re - g_re, (s.im - g_im) - crossings * G::two_pi};
}

// reflected_loggamma(x, y) for x < 0.1, y >= 0, given R = ln Γ(1 - x + iy).
template <class T>
[[gnu::always_inline]] inline LaneParts<T> reflected_lane(T x, T y, T r_re, T r_im) {
  using namespace real_detail;
  using G = GammaConstants<T>;
  constexpr T inf = std::numeric_limits<T>::infinity();
  const T q = round_half_away(T(4) * x);
  const T t = (x + x + q * T(-0.5)) * G::pi;
  const bool large = (std::fabs(t) > trig_fast::FastConstants<T>::bound) & (std::fabs(t) < inf);
  const T st_sin = trig_fast::sin_fast(t);
  const T st_cos = trig_fast::cos_fast(t);
  const T j = q - T(4) * std::floor(q / T(4));
  const T c2 = select(j == T(0), st_cos, select(j == T(1), -st_sin, select(j == T(2), -st_cos, st_sin)));
  const T s2 = select(j == T(0), st_sin, select(j == T(1), st_cos, select(j == T(2), -st_sin, -st_cos)));
  const T u = y * -G::two_pi;
  const T g = exp_core(u);
  const T w = g * c2;
  const T v = g * s2;
  const T one_minus = T(1) - w;
  const T f = x - round_half_away(x);
  const T s = trig_fast::sin_fast(G::pi * f);
  const T qr = select(one_minus < T(0.25), -expm1_of(u) * c2 + T(2) * (s * s), one_minus);
  const bool near_one = (std::fabs(w) != inf) & (std::fabs(v) != inf) & (modulus_of(w, v) < T(0.5));
  const T ln_q = select(near_one, T(0.5) * log1p_core(std::fma(-w, -w + T(2), v * v)), log_core(modulus_of(qr, v)));
  const T arg_q = atan2_core(-v, qr);
  return {((G::ln_two_pi - y * G::pi) - ln_q) - r_re, ((x - T(0.5)) * G::pi - arg_q) + r_im, mark<T>(large)};
}

constexpr std::size_t block = 256;

template <class T>
[[gnu::always_inline]] inline void loggamma_block(const std::complex<T>* __restrict z, std::size_t size,
                                                  std::complex<T>* __restrict result) {
  constexpr T nan = std::numeric_limits<T>::quiet_NaN();
  enum : std::uint8_t { special, direct, reflected };
  std::uint8_t kind[block];
  T x[block];
  T y[block];  // |Im z|
  T re[block];
  T im[block];
  T off[block];
  std::uint16_t stirling[block];
  std::uint16_t shifted[block];
  std::uint16_t reflection[block];
  std::size_t ns = 0;
  std::size_t nh = 0;
  std::size_t nf = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const T a = z[i].real();
    const T b = z[i].imag();
    x[i] = a;
    y[i] = std::fabs(b);
    off[i] = 0;
    if (!std::isfinite(a) || !std::isfinite(b) || (a <= T(0) && a == std::trunc(a) && b == T(0))) {
      kind[i] = special;
      continue;
    }
    const bool reflect = !(a >= T(0.1));
    kind[i] = reflect ? reflected : direct;
    if (reflect) reflection[nf++] = static_cast<std::uint16_t>(i);
    const T xs = reflect ? T(1) - a : a;
    if (xs >= T(7) || y[i] >= T(7)) {
      stirling[ns++] = static_cast<std::uint16_t>(i);
      if (xs >= modulus_safe<T> || y[i] >= modulus_safe<T>) off[i] = 1;
    } else {
      shifted[nh++] = static_cast<std::uint16_t>(i);
    }
  }
  T in_x[block];
  T in_y[block];
  T in_re[block];
  T in_im[block];
  T out_re[block];
  T out_im[block];
  T out_off[block];
  // ln Γ(x' + iy), x' = x or 1 - x: the Stirling series, then the shift.
  for (std::size_t j = 0; j < ns; ++j) {
    const std::size_t i = stirling[j];
    in_x[j] = kind[i] == reflected ? T(1) - x[i] : x[i];
    in_y[j] = y[i];
  }
  for (std::size_t j = 0; j < ns; ++j) {
    const ComplexParts<T> l = stirling_lane(in_x[j], in_y[j]);
    out_re[j] = l.re;
    out_im[j] = l.im;
  }
  for (std::size_t j = 0; j < ns; ++j) {
    const std::size_t i = stirling[j];
    re[i] = out_re[j];
    im[i] = out_im[j];
  }
  for (std::size_t j = 0; j < nh; ++j) {
    const std::size_t i = shifted[j];
    in_x[j] = kind[i] == reflected ? T(1) - x[i] : x[i];
    in_y[j] = y[i];
  }
  for (std::size_t j = 0; j < nh; ++j) {
    const ComplexParts<T> l = shifted_lane(in_x[j], in_y[j]);
    out_re[j] = l.re;
    out_im[j] = l.im;
  }
  for (std::size_t j = 0; j < nh; ++j) {
    const std::size_t i = shifted[j];
    re[i] = out_re[j];
    im[i] = out_im[j];
  }
  // The reflection's terms around R = ln Γ(1 - x + iy).
  for (std::size_t j = 0; j < nf; ++j) {
    const std::size_t i = reflection[j];
    in_x[j] = x[i];
    in_y[j] = y[i];
    in_re[j] = re[i];
    in_im[j] = im[i];
  }
  for (std::size_t j = 0; j < nf; ++j) {
    const LaneParts<T> l = reflected_lane(in_x[j], in_y[j], in_re[j], in_im[j]);
    out_re[j] = l.re;
    out_im[j] = l.im;
    out_off[j] = l.off;
  }
  for (std::size_t j = 0; j < nf; ++j) {
    const std::size_t i = reflection[j];
    re[i] = out_re[j];
    im[i] = out_im[j];
    off[i] = off[i] + out_off[j];
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (kind[i] == special) {
      result[i] = {nan, nan};
    } else if (off[i] != T(0)) {
      result[i] = stored(loggamma_of(z[i].real(), z[i].imag()));
    } else {
      result[i] = {re[i], std::signbit(z[i].imag()) ? -im[i] : im[i]};
    }
  }
}

template <class T>
[[gnu::always_inline]] inline bool loggamma_chunk(const SliceOrScalar<std::complex<T>>* operands, std::size_t count,
                                                  OutputVector<std::complex<T>>& out) {
  const SliceOrScalar<std::complex<T>>& a = operands[0];
  if (a.is_scalar()) return unary_frame(operands, count, out, loggamma_element<T>);
  const std::complex<T>* z = a.first(count);
  std::complex<T>* r = out.append(count);
  for (std::size_t start = 0; start < count; start += block) {
    const std::size_t length = count - start < block ? count - start : block;
    loggamma_block(z + start, length, r + start);
  }
  return nan_rule(r, operands, 1, count);
}

}  // namespace

[[gnu::flatten]] TEMBROLIX_VECTOR_CLONES bool loggamma_kernel_complex64(const void*, const SliceOrScalar<complex64>* operands, std::size_t count,
                               OutputVector<complex64>& out) {
  return loggamma_chunk(operands, count, out);
}
[[gnu::flatten]] TEMBROLIX_VECTOR_CLONES bool loggamma_kernel_complex128(const void*, const SliceOrScalar<complex128>* operands, std::size_t count,
                                OutputVector<complex128>& out) {
  return loggamma_chunk(operands, count, out);
}
}  // namespace tembrolix
