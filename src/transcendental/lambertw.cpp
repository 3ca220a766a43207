// Chunk kernels of the real Lambert W function.
//
// Near the branch point x = -1/e, W is a series in p = sqrt(2 (e x + 1))
// (Corless et al. 1996), with e x + 1 formed from e in two parts so that the
// cancellation near -1/e leaves the digits of x. Elsewhere a start value (the
// series cut after p^4 below -0.5/e, else from ln(1 + x)) is refined by two
// steps of Fritsch's iteration (Fritsch, Shafer and Crowley 1973), whose
// error falls as the fourth power per step: two steps reach float64 from
// these starts. There is no convergence test, so the work per element is
// fixed and the slice loop vectorises; the series and the iteration are both
// computed and one is selected.
// Partial redundancy elimination would merge the flag logic of the two
// log1p_core calls into a select between booleans that the vectoriser
// cannot handle; the code is straight-line, so PRE has nothing else to gain.
#pragma GCC optimize("no-trapping-math", "no-tree-pre")
#include "transcendental/lambertw.hpp"

#include <cmath>

#include "slice/exp_log.hpp"
#include "slice/float16_path.hpp"
#include "slice/lane_bits.hpp"
#include "transcendental/lambertw_series.hpp"

namespace tembrolix {

namespace {

constexpr double e_hi = 0x1.5bf0a8b145769p+1;  // 2.718281828459045
constexpr double e_lo = 0x1.4d57ee2b1013ap-53;  // e - e_hi

// mu_k of the series; lambertw_series holds mu_36 first.
constexpr double mu(int k) { return lambertw_series[36 - k]; }

// mu_2 + mu_3 p + ... + mu_36 p^34 by Horner's rule, one fma per term.
// J is the lowest coefficient taken in: horner<J> = mu_J + p horner<J + 1>.
template <int J = 2>
TEMBROLIX_ELEMENT double series_tail(double p) {
  if constexpr (J == 36) {
    return mu(36);
  } else {
    return std::fma(series_tail<J + 1>(p), p, mu(J));
  }
}

// One step of Fritsch's iteration for w e^w = x.
TEMBROLIX_ELEMENT double fritsch_step(double x, double w) {
  const double z = log_core(x / w) - w;
  const double q = w + 1.0;
  const double r = (q * 2.0) * (q + z * 0.6666666666666666);
  return w * ((z / q) * (r - z) / (r - 2.0 * z) + 1.0);
}

// tolerance: a computed e x + 1 in [-tolerance, 0) is the rounding of -1/e
// and counts as the branch point.
TEMBROLIX_ELEMENT double lambertw_value(double x, double tolerance) {
  const double h = x * e_hi;
  const double err = std::fma(x, e_hi, -h);
  double t = (h + 1.0) + std::fma(x, e_lo, err);
  t = (t >= -tolerance) & (t < 0.0) ? 0.0 : t;
  const double p = std::sqrt(t + t);

  const double series = p * std::fma(series_tail(p), p, 1.0) - 1.0;

  // Start value of the iteration.
  const double near_branch = p * std::fma(std::fma(std::fma(p, mu(4), mu(3)), p, mu(2)), p, 1.0) - 1.0;
  const double l = log1p_core(x);
  const double from_log = l * (1.0 - log1p_core(l) / (l + 2.0));
  const double w = fritsch_step(x, fritsch_step(x, select(p < 1.0, near_branch, from_log)));

  double value = select(p < 0.5, series, w);
  // Below 2^-54, W(x) = x - x^2 + ... rounds to x; the iteration would
  // divide by a start value that rounds to 0 at the smallest subnormals.
  value = select(std::fabs(x) < 0x1p-54, x, value);
  value = select(x == FloatFormat<double>::infinity, x, value);
  value = select(t < 0.0, default_nan<double>, value);
  return value;
}

TEMBROLIX_ELEMENT double lambertw_element64(double x) { return lambertw_value(x, 0x1p-53); }
TEMBROLIX_ELEMENT float lambertw_element32(float x) { return static_cast<float>(lambertw_value(x, 0x1p-24)); }

TEMBROLIX_UNARY_SLICE_LOOP(lambertw_slice64, double, lambertw_element64)
TEMBROLIX_UNARY_SLICE_LOOP(lambertw_slice32, float, lambertw_element32)

double lambertw_scalar64(double x) { return lambertw_element64(x); }
float lambertw_scalar32(float x) { return lambertw_element32(x); }

using elementary_detail::run_unary;

}  // namespace

double lambertw_scalar_float64(double x) { return lambertw_element64(x); }
float lambertw_scalar_float32(float x) { return lambertw_element32(x); }

TEMBROLIX_UNARY_KERNELS(lambertw, true)

}  // namespace tembrolix
