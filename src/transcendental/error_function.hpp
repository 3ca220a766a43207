// The error function and the complementary error function: the float64
// scalars `erf_scalar` and `erfc_scalar`, their float32 twins, and the chunk
// kernels of erf and erfc over float64, float32 and float16.
//
// erfc is fdlibm's s_erf.c (Sun Microsystems, 1993), with its coefficient
// sets unchanged, and three changes: the tail e^(-z^2 - 0.5625) e^((z - a)(z
// + a) + R/S) is one exponential of a compensated sum instead of a product of
// two exponentials, a is split at 27 bits (so z^2 is exact), and the break
// at 1/0.35 is a plain comparison. erf has an approximation of its own: one
// polynomial in x^2 up to 1.25 and 1 - e^(-a(1 + E1(a))) beyond, so that
// both pieces vectorise without a division.
//
// Every routine here is a straight formula with compare-and-select steps
// (both sides computed), so a loop over a slice vectorises and every lane
// gives the scalar result. fma is always spelled out: the library is built
// with -ffp-contract=off.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "slice/exp_log.hpp"
#include "slice/kernel_frame.hpp"
#include "transcendental/double_double.hpp"
#include "transcendental/log_exp_dd.hpp"

namespace tembrolix {

namespace erf_detail {

// Horner's rule from the highest coefficient, one fused step per term. The
// steps are expanded at compile time: g++ does not unroll two such loops in
// one element rule completely, and a rule with a loop left in it keeps the
// slice loop around it from vectorising.
template <class T, std::size_t N, std::size_t... I>
TEMBROLIX_ELEMENT T horner_steps(const T (&c)[N], T v, std::index_sequence<I...>) {
  T p = c[0];
  ((p = std::fma(p, v, c[I + 1])), ...);
  return p;
}
template <class T, std::size_t N>
TEMBROLIX_ELEMENT T horner(const T (&c)[N], T v) {
  return horner_steps(c, v, std::make_index_sequence<N - 1>{});
}

// erf(x) = x + x E0(x^2) for |x| < 1.25; E0(0) = 2/sqrt(pi) - 1.
inline constexpr double erf_small[13] = {
    4.649419429428393e-11,   -1.042430407003087e-09, 1.435492841519301e-08,  -1.629337626683206e-07,
    1.6454188634626338e-06,  -1.492505258803544e-05, 0.0001205530210596214,  -0.0008548325957658537,
    0.0052239776019798794,   -0.026866170642096086,  0.11283791670935252,    -0.37612638903183276,
    0.12837916709551256,
};

// erf(a) = 1 - e^(-a (1 + E1(a))) for 1.25 <= a < 6.
inline constexpr double erf_large[14] = {
    1.1301887528580086e-10, -5.139418309129716e-09,  1.0625456517811032e-07, -1.334618914272856e-06,
    1.1433194544113143e-05, -7.070387057856521e-05,  0.0003228431634442731,  -0.0010706392328036834,
    0.0022821868790661145,  -0.0007443657653741413,  -0.01877248218879148,   0.10260955401906749,
    0.63666577565146,       0.12837314142093484,
};

// The float32 sets of the same shapes: F0 below 0.875, F1 up to 4.
inline constexpr float erf_small_float32[6] = {-0.00059910497f, 0.004993396f, -0.026766734f,
                                               0.112818025f,    -0.37612486f, 0.12837915f};
inline constexpr float erf_large_float32[7] = {1.7294893e-05f, -0.00038320868f, 0.0038839343f, -0.02425456f,
                                               0.10677785f,    0.6348467f,      0.12871751f};

// fdlibm's sets, highest power first so that each runs through `horner`.
// [0, 0.84375): erf(x) = x + x R(x^2)/S(x^2), pp0..pp4 and 1, qq1..qq5.
inline constexpr double pp[5] = {
    -0x1.8ead6120016acp-16,  // pp4 -2.37630166566501626084e-05
    -0x1.7a291236668e4p-8,   // pp3 -5.77027029648944159157e-03
    -0x1.d2a51dbd7194fp-6,   // pp2 -2.84817495755985104766e-02
    -0x1.4cd7d691cb913p-2,   // pp1 -3.25042107247001499370e-01
    0x1.06eba8214db68p-3,    // pp0  1.28379167095512558561e-01
};
inline constexpr double qq[6] = {
    -0x1.09c4342a26120p-18,  // qq5 -3.96022827877536812320e-06
    0x1.15dc9221c1a10p-13,   // qq4  1.32494738004321644526e-04
    0x1.4d022c4d36b0fp-8,    // qq3  5.08130628187576562776e-03
    0x1.0a54c5536cebap-4,    // qq2  6.50222499887672944485e-02
    0x1.97779cddadc09p-2,    // qq1  3.97917223959155352819e-01
    1.0,
};
// [0.84375, 1.25): erfc(a) = (1 - erx) - P(a - 1)/Q(a - 1); erx = 0x1.b0ac16p-1.
inline constexpr double one_minus_erx = 0.15493708848953247;
inline constexpr double pa[7] = {
    -0x1.1bf380a96073fp-9,  // pa6 -2.16637559486879084300e-03
    0x1.22a36599795ebp-5,   // pa5  3.54783043256182359371e-02
    -0x1.c63983d3e28ecp-4,  // pa4 -1.10894694282396677476e-01
    0x1.45fca805120e4p-2,   // pa3  3.18346619901161753674e-01
    -0x1.7d240fbb8c3f1p-2,  // pa2 -3.72207876035701323847e-01
    0x1.a8d00ad92b34dp-2,   // pa1  4.14856118683748331666e-01
    -0x1.359b8bef77538p-9,  // pa0 -2.36211856075265944077e-03
};
inline constexpr double qa[7] = {
    0x1.88b545735151dp-7,  // qa6  1.19844998467991074170e-02
    0x1.bedc26b51dd1cp-7,  // qa5  1.36370839120290507362e-02
    0x1.02660e763351fp-3,  // qa4  1.26171219808761642112e-01
    0x1.2635cd99fe9a7p-4,  // qa3  7.18286544141962662868e-02
    0x1.14af092eb6f33p-1,  // qa2  5.40397917702171048937e-01
    0x1.b3e6618eee323p-4,  // qa1  1.06420880400844228286e-01
    1.0,
};
// [1.25, 1/0.35): erfc(a) = e^(-a^2 - 0.5625 + R(1/a^2)/S(1/a^2)) / a.
inline constexpr double ra[8] = {
    -0x1.3a0efc69ac25cp+3,  // ra7 -9.81432934416914548592e+00
    -0x1.4526557e4d2f2p+6,  // ra6 -8.12874355063065934246e+01
    -0x1.7135cebccabb2p+7,  // ra5 -1.84605092906711035994e+02
    -0x1.44cb184282266p+7,  // ra4 -1.62396669462573470355e+02
    -0x1.f300ae4cba38dp+5,  // ra3 -6.23753324503260060396e+01
    -0x1.51e0441b0e726p+3,  // ra2 -1.05586262253232909814e+01
    -0x1.63416e4ba7360p-1,  // ra1 -6.93858572707181764372e-01
    -0x1.43412600d6435p-7,  // ra0 -9.86494403484714822705e-03
};
inline constexpr double sa[9] = {
    -0x1.eeff2ee749a62p-5,  // sa8 -6.04244152148580987438e-02
    0x1.a47ef8e484a93p+2,   // sa7  6.57024977031928170135e+00
    0x1.b28a3ee48ae2cp+6,   // sa6  1.08635005541779435134e+02
    0x1.ad02157700314p+8,   // sa5  4.29008140027567833386e+02
    0x1.42b1921ec2868p+9,   // sa4  6.45387271733267880336e+02
    0x1.b290dd58a1a71p+8,   // sa3  4.34565877475229228821e+02
    0x1.1350c526ae721p+7,   // sa2  1.37657754143519042600e+02
    0x1.3a6b9bd707687p+4,   // sa1  1.96512716674392571292e+01
    1.0,
};
// [1/0.35, 28): the same form; rb7 = sb8 = 0 so that both sets run the same
// eight and nine steps.
inline constexpr double rb[8] = {
    0.0,
    -0x1.e384e9bdc383fp+8,  // rb6 -4.83519191608651397019e+02
    -0x1.004616a2e5992p+10, // rb5 -1.02509513161107724954e+03
    -0x1.3ec881375f228p+9,  // rb4 -6.37566443368389627722e+02
    -0x1.4145d43c5ed98p+7,  // rb3 -1.60636384855821916062e+02
    -0x1.1c209555f995ap+4,  // rb2 -1.77579549177547519889e+01
    -0x1.993ba70c285dep-1,  // rb1 -7.99283237680523006574e-01
    -0x1.4341239e86f4ap-7,  // rb0 -9.86494292470009928597e-03
};
inline constexpr double sb[9] = {
    0.0,
    -0x1.670e242712d62p+4,  // sb7 -2.24409524465858183362e+01
    0x1.da874e79fe763p+8,   // sb6  4.74528541206955367215e+02
    0x1.3f219cedf3be6p+11,  // sb5  2.55305040643316442583e+03
    0x1.8ffb7688c246ap+11,  // sb4  3.19985821950859553908e+03
    0x1.802eb189d5118p+10,  // sb3  1.53672958608443695994e+03
    0x1.45cae221b9f0ap+8,   // sb2  3.25792512996573918826e+02
    0x1.e568b261d5190p+4,   // sb1  3.03380607434824582924e+01
    1.0,
};
// 1/0.35 as the plain float64 break of the two tail sets.
inline constexpr double tail_break = 2.857142857142857;

// The sets above rounded to float32, in the same order.
template <std::size_t N>
constexpr auto rounded_to_float32(const double (&c)[N]) {
  struct Set {
    float v[N];
  } s{};
  for (std::size_t i = 0; i < N; ++i) s.v[i] = static_cast<float>(c[i]);
  return s;
}
inline constexpr auto pp_float32 = rounded_to_float32(pp);
inline constexpr auto qq_float32 = rounded_to_float32(qq);
inline constexpr auto pa_float32 = rounded_to_float32(pa);
inline constexpr auto qa_float32 = rounded_to_float32(qa);
inline constexpr auto ra_float32 = rounded_to_float32(ra);
inline constexpr auto sa_float32 = rounded_to_float32(sa);
inline constexpr auto rb_float32 = rounded_to_float32(rb);
inline constexpr auto sb_float32 = rounded_to_float32(sb);

// The split of the tail: |x| with its low 27 bits (float32: 12 bits)
// cleared, so that z^2 is exact.
TEMBROLIX_ELEMENT double split_high(double a) { return from_bits<double>(to_bits(a) & ~std::uint64_t{0x7ffffff}); }
TEMBROLIX_ELEMENT float split_high(float a) { return from_bits<float>(to_bits(a) & ~std::uint32_t{0xfff}); }

// e^(hi + lo) in float32: the exponential of exp_log.hpp with lo added to
// the reduced argument when the clamp did not act.
TEMBROLIX_ELEMENT float exp_pair_float32(float hi, float lo) {
  using C = ExpLogConstants<float>;
  using F = FloatFormat<float>;
  float x = hi > C::clamp ? C::clamp : hi;
  x = x < -C::clamp ? -C::clamp : x;
  const float n = std::fma(x, C::inv_ln2, F::shifter) - F::shifter;
  float r = std::fma(n, -C::ln2_hi, x);
  r = std::fma(n, -C::ln2_lo, r);
  r = x == hi ? r + lo : r;
  const float p = std::fma(r, exp_polynomial(r), 1.0f);
  const float j = std::fma(n, 0.5f, F::shifter) - F::shifter;
  return (p * pow2(j)) * pow2(n - j);
}

TEMBROLIX_ELEMENT double exp_pair(double hi, double lo) { return exp_dd(hi, lo); }
TEMBROLIX_ELEMENT float exp_pair(float hi, float lo) { return exp_pair_float32(hi, lo); }

// Knuth's two-sum in the element type.
template <class T>
struct Pair {
  T hi;
  T lo;
};
template <class T>
TEMBROLIX_ELEMENT Pair<T> sum_with_error(T a, T b) {
  const T s = a + b;
  const T beta = s - a;
  return {s, (a - (s - beta)) + (b - beta)};
}

// A set with zeros put in front, to the length of a longer one: Horner's
// steps on the leading zeros give +0 and then fma(+0, v, c) = c exactly, so
// the padded set computes the very roundings of the short one.
template <std::size_t M, class T, std::size_t N>
constexpr auto led_by_zeros(const T (&c)[N]) {
  static_assert(M >= N);
  struct Set {
    T v[M];
  } s{};
  for (std::size_t i = 0; i < N; ++i) s.v[M - N + i] = c[i];
  return s;
}

template <class T>
struct ErfcSets;
template <>
struct ErfcSets<double> {
  static constexpr auto pp = led_by_zeros<7>(erf_detail::pp);
  static constexpr auto qq = led_by_zeros<7>(erf_detail::qq);
  static constexpr const double (&pa)[7] = erf_detail::pa;
  static constexpr const double (&qa)[7] = erf_detail::qa;
  static constexpr const double (&ra)[8] = erf_detail::ra;
  static constexpr const double (&sa)[9] = erf_detail::sa;
  static constexpr const double (&rb)[8] = erf_detail::rb;
  static constexpr const double (&sb)[9] = erf_detail::sb;
};
template <>
struct ErfcSets<float> {
  static constexpr auto pp = led_by_zeros<7>(pp_float32.v);
  static constexpr auto qq = led_by_zeros<7>(qq_float32.v);
  static constexpr const float (&pa)[7] = pa_float32.v;
  static constexpr const float (&qa)[7] = qa_float32.v;
  static constexpr const float (&ra)[8] = ra_float32.v;
  static constexpr const float (&sa)[9] = sa_float32.v;
  static constexpr const float (&rb)[8] = rb_float32.v;
  static constexpr const float (&sb)[9] = sb_float32.v;
};

// Horner's rule with the set chosen per element: c where `first`, else d.
template <class T, std::size_t N, std::size_t... I>
TEMBROLIX_ELEMENT T horner_either_steps(bool first, const T (&c)[N], const T (&d)[N], T v,
                                        std::index_sequence<I...>) {
  T p = first ? c[0] : d[0];
  ((p = std::fma(p, v, first ? c[I + 1] : d[I + 1])), ...);
  return p;
}
template <class T, std::size_t N>
TEMBROLIX_ELEMENT T horner_either(bool first, const T (&c)[N], const T (&d)[N], T v) {
  return horner_either_steps(first, c, d, v, std::make_index_sequence<N - 1>{});
}

// erfc in the arithmetic of T, with the sets of fdlibm (rounded to float32
// for T = float), by fdlibm's regions. Every region's formula is computed
// and one is selected, so that a loop over a slice vectorises; each element
// gets exactly the roundings of its own region. The two inner regions share
// one rational function (pp/qq in x^2 led by zeros, or pa/qa in |x| - 1),
// the two tail regions another (ra/sa or rb/sb in 1/x^2). `erfc_centre`
// (|x| < 1.25) and `erfc_outer` (|x| >= 1.25) are the two halves, for lanes
// known to lie in one of them.
template <class T>
TEMBROLIX_ELEMENT T erfc_centre(T x) {
  using S = ErfcSets<T>;
  const T a = std::fabs(x);
  const T one(1), two(2), half(0.5);
  const bool inner = a < T(0.84375);
  // [0, 1.25): R/S of x^2 (pp/qq), or P/Q of a - 1 (pa/qa).
  const T v = inner ? x * x : a - one;
  const T ratio = horner_either(inner, S::pp.v, S::pa, v) / horner_either(inner, S::qq.v, S::qa, v);
  const T small = x < T(0.25) ? one - (x + x * ratio) : half - ((x - half) + x * ratio);
  const T middle = T(one_minus_erx) - ratio;
  const T value = x >= T(0) ? middle : two - middle;
  return inner ? small : value;
}

template <class T>
TEMBROLIX_ELEMENT T erfc_outer(T x) {
  using S = ErfcSets<T>;
  const T a = std::fabs(x);
  const T one(1), two(2);
  const bool near = a < T(tail_break);
  // [1.25, 28): e^(-z^2 - 0.5625 + (z - a)(a + z) + R/S) / a.
  const T w = one / (x * x);
  const T r = horner_either(near, S::ra, S::rb, w);
  const T s = horner_either(near, S::sa, S::sb, w);
  const T z = split_high(a);
  const Pair<T> a1 = sum_with_error(-(z * z), T(-0.5625));
  const T a2 = (z - a) * (a + z) + r / s;
  const Pair<T> d = sum_with_error(a1.hi, a2);
  const T tail = exp_pair(d.hi, a1.lo + d.lo) / a;
  const T value = x >= T(0) ? tail : two - tail;
  return a >= T(28) ? (x >= T(0) ? T(0) : two) : value;
}

// Both halves computed, then one selected (a select of the two calls
// themselves would be a branch, and the slice loop would not vectorise).
template <class T>
TEMBROLIX_ELEMENT T erfc_of(T x) {
  const T centre = erfc_centre(x);
  const T outer = erfc_outer(x);
  const T value = std::fabs(x) < T(1.25) ? centre : outer;
  return x != x ? x : value;
}

}  // namespace erf_detail

// E0(z), the polynomial of erf below 1.25 (erf(x) = x + x E0(x^2)); the
// inverse error function reuses it for its Halley step.
TEMBROLIX_ELEMENT double erf_small_polynomial(double z) { return erf_detail::horner(erf_detail::erf_small, z); }

// erf(x) of a float64. Both pieces are computed and one is selected.
TEMBROLIX_ELEMENT double erf_scalar(double x) {
  using namespace erf_detail;
  const double a = std::fabs(x);
  const double small = std::fma(erf_small_polynomial(x * x), x, x);
  const double s = std::fma(horner(erf_large, a), a, a);
  const double large = std::copysign(1.0 - exp_core(-s), x);
  double value = a < 1.25 ? small : large;
  value = a >= 6.0 ? std::copysign(1.0, x) : value;
  return x != x ? x : value;
}

// erf(x) of a float32 in float32 arithmetic: shorter sets, the same form.
TEMBROLIX_ELEMENT float erf_float32(float x) {
  using namespace erf_detail;
  const float a = std::fabs(x);
  const float small = std::fma(horner(erf_small_float32, x * x), x, x);
  const float s = std::fma(horner(erf_large_float32, a), a, a);
  float y = -s;
  y = s > 150.0f ? -150.0f : y;
  y = s < -150.0f ? 150.0f : y;
  const float large = std::copysign(1.0f - exp_core(y), x);
  float value = a < 0.875f ? small : large;
  value = a >= 4.0f ? std::copysign(1.0f, x) : value;
  return x != x ? x : value;
}

// erfc(x) of a float64: fdlibm's regions, the tail by one exponential of a
// double-double exponent.
TEMBROLIX_ELEMENT double erfc_scalar(double x) { return erf_detail::erfc_of<double>(x); }

// erfc(x) of a float32 in float32 arithmetic with fdlibm's sets rounded.
TEMBROLIX_ELEMENT float erfc_float32(float x) { return erf_detail::erfc_of<float>(x); }

// Chunk kernels (environment ignored); erf and erfc never fail, so their
// flags are always true.
bool erf_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                        OutputVector<double>& out);
bool erf_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                        OutputVector<float>& out);
bool erf_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                        OutputVector<float16>& out);
bool erf_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out,
                        const void* environment);
bool erfc_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                         OutputVector<double>& out);
bool erfc_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                         OutputVector<float>& out);
bool erfc_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                         OutputVector<float16>& out);
bool erfc_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out,
                         const void* environment);

}  // namespace tembrolix
