// Chunk kernels of power and root, and the general per-element routines.
// Vectorising the compare-and-select steps needs the compiler to evaluate both
// arms of a select; it may, since no kernel reads the floating-point flags.
#pragma GCC optimize("no-trapping-math")
#include "power.hpp"

#include "float16_path.hpp"

namespace tembrolix {

using namespace power_detail;

namespace {

// ---------------------------------------------------------------------------
// float64 general routines.

// 2^n for an integer n from -1100 to 1100 or so, built in the exponent field.
inline double pow2_of_int(std::int64_t n) {
  return from_bits<double>(static_cast<std::uint64_t>(n + 1023) << 52);
}

// Equal to its truncation; +-inf counts as an integer, NaN does not.
inline bool is_integer(double y) {
  const double a = std::fabs(y);
  if (!(a < 0x1p52)) return a == a;
  return static_cast<double>(static_cast<std::int64_t>(y)) == y;
}

inline bool is_integer(float y) {
  const float a = std::fabs(y);
  if (!(a < 0x1p23f)) return a == a;
  return static_cast<float>(static_cast<std::int32_t>(y)) == y;
}

inline bool is_odd_integer(double y) { return is_integer(y) && !is_integer(y * 0.5); }
inline bool is_odd_integer(float y) { return is_integer(y) && !is_integer(y * 0.5f); }

inline bool negative_finite_nonzero(double x) { return x < 0.0 && x > -FloatFormat<double>::infinity; }
inline bool negative_finite_nonzero(float x) { return x < 0.0f && x > -FloatFormat<float>::infinity; }

// The logarithm of |x| for any x: subnormals are normalised first; U is
// -inf for a zero and |x| itself for +-inf and NaN, tau the tail (0 there).
struct GeneralLog {
  double u;
  double tau;
  double magnitude;
};

inline GeneralLog general_log(double x) {
  const double a = std::fabs(x);
  const std::uint64_t ix = a < 0x1p-1022 ? to_bits(a * 0x1p52) - (std::uint64_t{52} << 52) : to_bits(a);
  const DoubleLog l = double_log(ix);
  const bool finite_nonzero = is_finite(x) && x != 0.0;
  const double u = x == 0.0 ? -FloatFormat<double>::infinity : (finite_nonzero ? l.y_l : a);
  return {u, finite_nonzero ? l.tail : 0.0, a};
}

// e^n for any n, with `correction` the rounding error of n (used only when n
// needs no clamping): the argument is clamped to +-1100, and the power of two
// is applied in two halves so that both factors are normal numbers and an
// overflow or underflow rounds only once, at the end.
inline double general_exp(double n, double correction) {
  const double o = n > clamp ? clamp : (n < -clamp ? -clamp : n);
  const double kk = std::fma(o, inv_ln2_256, shifter);
  const double kd = kk - shifter;
  const std::int64_t ki = static_cast<std::int64_t>(to_bits(kk) - to_bits(shifter));
  const std::size_t j = static_cast<std::size_t>(ki & 255);
  const double rb = std::fma(kd, ln2_256_lo, std::fma(kd, -ln2_256_hi, o));
  const double r = o == n ? correction + rb : rb;
  const double tmp = exp_tmp(r, j);
  const double s = from_bits<double>(exp2_table_hi[j] + (static_cast<std::uint64_t>(j) << 44));
  double v = std::fma(s, tmp, s);
  // e is at most 1588 in magnitude for every number o; a NaN o may leave
  // anything in it, and v is NaN then.
  std::int64_t e = ki >> 8;
  e = e > 2000 ? 2000 : (e < -2000 ? -2000 : e);
  const std::int64_t low = e >> 1;
  v = v * pow2_of_int(low);
  v = v * pow2_of_int(e - low);
  return v;
}

}  // namespace

double power_scalar(double x, double y) {
  const GeneralLog l = general_log(x);
  const double n = y * l.u;
  double v = general_exp(n, std::fma(l.tau, y, std::fma(l.u, y, -n)));
  if (y == 0.0 || l.magnitude == 1.0) v = 1.0;
  if (std::signbit(x) && is_odd_integer(y)) v = -v;
  if (negative_finite_nonzero(x) && !is_integer(y)) v = default_nan<double>;
  return v;
}

double root_scalar(double n, double y) {
  const GeneralLog l = general_log(y);
  const double m = 1.0 / n;
  const double j = m * l.u;
  const double e1 = std::fma(-n, m, 1.0);
  double v = general_exp(j, std::fma(j, e1, std::fma(l.tau, m, std::fma(m, l.u, -j))));
  const bool odd = is_odd_integer(n);
  if (std::signbit(y) && odd) v = -v;
  if (n == 0.0 || !is_finite(n) || (negative_finite_nonzero(y) && !odd)) v = default_nan<double>;
  return v;
}

double root_element_float64(double n, double y) {
  const double v = root_fast(n, 1.0 / n, double_log(to_bits(y)), positive_normal(y));
  return v == v ? v : root_scalar(n, y);
}

// ---------------------------------------------------------------------------
// float32: float64 arithmetic without tables, rounded once.

namespace {

constexpr double f32_four_thirds = 0x1.5555555555555p+0;
constexpr double b1 = 0x1.0000000015c86p+1;
constexpr double b2 = 0x1.555553ac2db5ep-1;
constexpr double b3 = 0x1.999c2f89f7d9cp-2;
constexpr double b4 = 0x1.23deb57c796a5p-2;
constexpr double b5 = 0x1.ee7ecd2a696edp-3;
constexpr double f32_ln2 = 0x1.62e42fefa39efp-1;
constexpr double f32_inv_ln2 = 0x1.71547652b82fep+0;
constexpr double exp_ln2_hi = 0x1.62e42fefa3000p-1;
constexpr double exp_ln2_lo = 0x1.3de6af278ece6p-42;
constexpr double d1 = 0x1.000000a1fd6a7p+0;
constexpr double d2 = 0x1.00000028794dfp-1;
constexpr double d3 = 0x1.5554043e289bcp-3;
constexpr double d4 = 0x1.5554ace120b85p-5;
constexpr double d5 = 0x1.126fa6fd6e815p-7;
constexpr double d6 = 0x1.6d7531eae5468p-10;
constexpr double f32_clamp = 110.0;

// ln S for S >= 0 or NaN, a widened float32 (never subnormal in float64).
TEMBROLIX_ELEMENT double log32(double s_in) {
  const bool special = to_bits(s_in) - 1 >= 0x7FEFFFFFFFFFFFFF;
  const std::uint64_t e = exponent_field(s_in * f32_four_thirds);
  const double k = field_to_float<double>(e) - 1023.0;
  const double m = from_bits<double>(to_bits(s_in) - (e << 52) + (std::uint64_t{1023} << 52));
  const double s = (m - 1.0) / (m + 1.0);
  const double s2 = s * s;
  const double s4 = s2 * s2;
  const double q = std::fma(s4, b5, std::fma(s2, b4, b3));
  const double p = std::fma(q, s4, std::fma(s2, b2, b1));
  const double l = std::fma(k, f32_ln2, s * p);
  return special ? (s_in - 1.0) * FloatFormat<double>::infinity : l;
}

// e^a rounded once to float32; the clamp makes large powers +inf and small
// ones 0 after the rounding.
TEMBROLIX_ELEMENT float exp32(double a) {
  a = a > f32_clamp ? f32_clamp : a;
  a = a < -f32_clamp ? -f32_clamp : a;
  const double kk = std::fma(a, f32_inv_ln2, shifter);
  const double k = kk - shifter;
  double r = std::fma(k, -exp_ln2_hi, a);
  r = std::fma(k, -exp_ln2_lo, r);
  double p = std::fma(r, d6, d5);
  p = std::fma(p, r, d4);
  p = std::fma(p, r, d3);
  p = std::fma(p, r, d2);
  p = std::fma(p, r, d1);
  const double scale = from_bits<double>((to_bits(k + shifter) << 52) + 0x3FF0000000000000);
  return static_cast<float>(std::fma(r, p, 1.0) * scale);
}

TEMBROLIX_ELEMENT float power_fast32(double lx, bool x_ok, float y) {
  const double yd = y;
  const float v = exp32(lx * yd);
  return x_ok && is_finite(yd) ? v : default_nan<float>;
}

TEMBROLIX_ELEMENT float root_fast32(float n, double ly, bool y_ok) {
  const double nd = n;
  const float v = exp32(ly / nd);
  return y_ok && is_finite(nd) && nd != 0.0 ? v : default_nan<float>;
}

}  // namespace

float power_scalar_float32(float x, float y) {
  float f = exp32(log32(std::fabs(static_cast<double>(x))) * static_cast<double>(y));
  if (y == 0.0f || std::fabs(x) == 1.0f) f = 1.0f;
  if (std::signbit(x) && is_odd_integer(y)) f = -f;
  if (negative_finite_nonzero(x) && !is_integer(y)) f = default_nan<float>;
  return f;
}

float root_scalar_float32(float n, float y) {
  float f = exp32(log32(std::fabs(static_cast<double>(y))) / static_cast<double>(n));
  const bool odd = is_odd_integer(n);
  if (std::signbit(y) && odd) f = -f;
  if (n == 0.0f || !is_finite(static_cast<double>(n)) || (negative_finite_nonzero(y) && !odd))
    f = default_nan<float>;
  return f;
}

float power_element_float32(float x, float y) {
  const double xd = x;
  const float v = power_fast32(log32(xd), positive_normal(xd), y);
  return v == v ? v : power_scalar_float32(x, y);
}

float root_element_float32(float n, float y) {
  const double yd = y;
  const float v = root_fast32(n, log32(yd), positive_normal(yd));
  return v == v ? v : root_scalar_float32(n, y);
}

// ---------------------------------------------------------------------------
// Fast-path slice loops. A broadcast base (power) or a broadcast degree
// (root) has its logarithm or reciprocal computed once.

namespace {

TEMBROLIX_VECTOR_CLONES bool power64_both(const double* x, const double* y, double* r, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) r[i] = power_fast(double_log(to_bits(x[i])), positive_normal(x[i]), y[i]);
  return elementary_detail::all_numbers(r, n);
}

TEMBROLIX_VECTOR_CLONES bool power64_first_slice(const double* x, double y, double* r, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) r[i] = power_fast(double_log(to_bits(x[i])), positive_normal(x[i]), y);
  return elementary_detail::all_numbers(r, n);
}

TEMBROLIX_VECTOR_CLONES bool power64_second_slice(DoubleLog lx, bool x_ok, const double* y, double* r,
                                                  std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) r[i] = power_fast(lx, x_ok, y[i]);
  return elementary_detail::all_numbers(r, n);
}

TEMBROLIX_VECTOR_CLONES bool root64_both(const double* nn, const double* y, double* r, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    r[i] = root_fast(nn[i], 1.0 / nn[i], double_log(to_bits(y[i])), positive_normal(y[i]));
  return elementary_detail::all_numbers(r, n);
}

TEMBROLIX_VECTOR_CLONES bool root64_first_slice(const double* nn, DoubleLog ly, bool y_ok, double* r,
                                                std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) r[i] = root_fast(nn[i], 1.0 / nn[i], ly, y_ok);
  return elementary_detail::all_numbers(r, n);
}

TEMBROLIX_VECTOR_CLONES bool root64_second_slice(double nv, double m, const double* y, double* r, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) r[i] = root_fast(nv, m, double_log(to_bits(y[i])), positive_normal(y[i]));
  return elementary_detail::all_numbers(r, n);
}

TEMBROLIX_VECTOR_CLONES bool power32_both(const float* x, const float* y, float* r, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const double xd = x[i];
    r[i] = power_fast32(log32(xd), positive_normal(xd), y[i]);
  }
  return elementary_detail::all_numbers(r, n);
}

TEMBROLIX_VECTOR_CLONES bool power32_first_slice(const float* x, float y, float* r, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const double xd = x[i];
    r[i] = power_fast32(log32(xd), positive_normal(xd), y);
  }
  return elementary_detail::all_numbers(r, n);
}

TEMBROLIX_VECTOR_CLONES bool power32_second_slice(double lx, bool x_ok, const float* y, float* r, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) r[i] = power_fast32(lx, x_ok, y[i]);
  return elementary_detail::all_numbers(r, n);
}

TEMBROLIX_VECTOR_CLONES bool root32_both(const float* nn, const float* y, float* r, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const double yd = y[i];
    r[i] = root_fast32(nn[i], log32(yd), positive_normal(yd));
  }
  return elementary_detail::all_numbers(r, n);
}

TEMBROLIX_VECTOR_CLONES bool root32_first_slice(const float* nn, double ly, bool y_ok, float* r, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) r[i] = root_fast32(nn[i], ly, y_ok);
  return elementary_detail::all_numbers(r, n);
}

TEMBROLIX_VECTOR_CLONES bool root32_second_slice(float nv, const float* y, float* r, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const double yd = y[i];
    r[i] = root_fast32(nv, log32(yd), positive_normal(yd));
  }
  return elementary_detail::all_numbers(r, n);
}

// Second pass of the NaN rule with recomputation: every NaN of the fast path
// is recomputed by the general routine; the flag falls where the recomputed
// value is NaN although neither input is.
template <class T, T (*General)(T, T)>
bool recompute_marked(T* r, const SliceOrScalar<T>* operands, std::size_t count) {
  bool valid = true;
  for (std::size_t i = 0; i < count; ++i) {
    if (r[i] == r[i]) continue;
    const T a = operands[0].at(i);
    const T b = operands[1].at(i);
    const T v = General(a, b);
    r[i] = v;
    if (v != v && a == a && b == b) valid = false;
  }
  return valid;
}

template <class T>
void fill(T* r, std::size_t count, T v) {
  for (std::size_t i = 0; i < count; ++i) r[i] = v;
}

}  // namespace

bool power_kernel_float64(const void*, const SliceOrScalar<double>* operands, std::size_t count,
                          OutputVector<double>& out) {
  const SliceOrScalar<double>& a = operands[0];
  const SliceOrScalar<double>& b = operands[1];
  const double* x = a.is_scalar() ? nullptr : a.first(count);
  const double* y = b.is_scalar() ? nullptr : b.first(count);
  double* r = out.append(count);
  bool numbers;
  if (x && y) {
    numbers = power64_both(x, y, r, count);
  } else if (x) {
    numbers = power64_first_slice(x, b.value, r, count);
  } else if (y) {
    numbers = power64_second_slice(double_log(to_bits(a.value)), positive_normal(a.value), y, r, count);
  } else {
    // One value, through the slice loop (whose build for the processor has
    // fma as one instruction), then filled.
    double v;
    power64_first_slice(&a.value, b.value, &v, 1);
    fill(r, count, v);
    numbers = v == v;
  }
  return numbers || recompute_marked<double, power_scalar>(r, operands, count);
}

bool root_kernel_float64(const void*, const SliceOrScalar<double>* operands, std::size_t count,
                         OutputVector<double>& out) {
  const SliceOrScalar<double>& a = operands[0];
  const SliceOrScalar<double>& b = operands[1];
  const double* nn = a.is_scalar() ? nullptr : a.first(count);
  const double* y = b.is_scalar() ? nullptr : b.first(count);
  double* r = out.append(count);
  bool numbers;
  if (nn && y) {
    numbers = root64_both(nn, y, r, count);
  } else if (nn) {
    numbers = root64_first_slice(nn, double_log(to_bits(b.value)), positive_normal(b.value), r, count);
  } else if (y) {
    numbers = root64_second_slice(a.value, 1.0 / a.value, y, r, count);
  } else {
    const double v = root_fast(a.value, 1.0 / a.value, double_log(to_bits(b.value)), positive_normal(b.value));
    fill(r, count, v);
    numbers = v == v;
  }
  return numbers || recompute_marked<double, root_scalar>(r, operands, count);
}

bool power_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                          OutputVector<float>& out) {
  const SliceOrScalar<float>& a = operands[0];
  const SliceOrScalar<float>& b = operands[1];
  const float* x = a.is_scalar() ? nullptr : a.first(count);
  const float* y = b.is_scalar() ? nullptr : b.first(count);
  float* r = out.append(count);
  bool numbers;
  if (x && y) {
    numbers = power32_both(x, y, r, count);
  } else if (x) {
    numbers = power32_first_slice(x, b.value, r, count);
  } else {
    const double xd = a.value;
    const double lx = log32(xd);
    if (y) {
      numbers = power32_second_slice(lx, positive_normal(xd), y, r, count);
    } else {
      float v;
      power32_first_slice(&a.value, b.value, &v, 1);
      fill(r, count, v);
      numbers = v == v;
    }
  }
  return numbers || recompute_marked<float, power_scalar_float32>(r, operands, count);
}

bool root_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                         OutputVector<float>& out) {
  const SliceOrScalar<float>& a = operands[0];
  const SliceOrScalar<float>& b = operands[1];
  const float* nn = a.is_scalar() ? nullptr : a.first(count);
  const float* y = b.is_scalar() ? nullptr : b.first(count);
  float* r = out.append(count);
  bool numbers;
  if (nn && y) {
    numbers = root32_both(nn, y, r, count);
  } else if (y) {
    numbers = root32_second_slice(a.value, y, r, count);
  } else {
    const double yd = b.value;
    const double ly = log32(yd);
    if (nn) {
      numbers = root32_first_slice(nn, ly, positive_normal(yd), r, count);
    } else {
      const float v = root_fast32(a.value, ly, positive_normal(yd));
      fill(r, count, v);
      numbers = v == v;
    }
  }
  return numbers || recompute_marked<float, root_scalar_float32>(r, operands, count);
}

TEMBROLIX_FLOAT16_VIA_FLOAT32(power, 2)

TEMBROLIX_FLOAT16_VIA_FLOAT32(root, 2)

// ---------------------------------------------------------------------------
// int64.

namespace {

// a * b, or false when the exact product is no int64 value.
inline bool multiply_exact(std::int64_t a, std::int64_t b, std::int64_t* product) {
  const __int128 p = static_cast<__int128>(a) * b;
  *product = static_cast<std::int64_t>(p);
  return p == static_cast<__int128>(*product);
}

}  // namespace

bool power_int64(std::int64_t x, std::int64_t y, std::int64_t* result) {
  *result = 0;
  if (x == -1) {
    *result = (y & 1) ? -1 : 1;
    return true;
  }
  if (x == 1) {
    *result = 1;
    return true;
  }
  if (y < 0) return false;
  if (x == 0) {
    *result = y == 0 ? 1 : 0;
    return true;
  }
  if (y >= (std::int64_t{1} << 32)) return false;
  if (y == 0) {
    *result = 1;
    return true;
  }
  // Binary exponentiation; the base is squared only while higher bits of
  // the exponent remain, so that (-2)^63 is not refused for a square it
  // never needs.
  std::int64_t acc = 1;
  std::int64_t base = x;
  std::uint64_t w = static_cast<std::uint64_t>(y);
  for (;;) {
    if (w & 1) {
      if (!multiply_exact(acc, base, &acc)) return false;
      if (w == 1) break;
    }
    if (!multiply_exact(base, base, &base)) return false;
    w >>= 1;
  }
  *result = acc;
  return true;
}

bool power_kernel_int64(const void*, const SliceOrScalar<std::int64_t>* operands, std::size_t count,
                        OutputVector<std::int64_t>& out) {
  const SliceOrScalar<std::int64_t>& a = operands[0];
  const SliceOrScalar<std::int64_t>& b = operands[1];
  if (!a.is_scalar()) a.first(count);
  if (!b.is_scalar()) b.first(count);
  std::int64_t* r = out.append(count);
  bool valid = true;
  if (a.is_scalar() && b.is_scalar()) {
    std::int64_t v;
    valid = power_int64(a.value, b.value, &v);
    fill(r, count, v);
    return valid || count == 0;
  }
  for (std::size_t i = 0; i < count; ++i) valid &= power_int64(a.at(i), b.at(i), &r[i]);
  return valid;
}

}  // namespace tembrolix
