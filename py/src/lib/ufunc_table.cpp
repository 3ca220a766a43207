// The ufunc table: the 59 ufuncs of the module in registration order, with
// their input counts (a tolerance counted), NumPy identity codes, docstrings
// and loop lists. A group of loops is listed once its kernels stand; a row
// without any is not registered yet.
#include "ufunc_table.hpp"

#include "loop_lists.hpp"

namespace tembrolix {

// Identity codes: -1 none, 0 zero, 1 one, -2 reorderable none.
const UfuncRow ufunc_table[59] = {
    // exp: exp_real_loops, exp_complex_loops
    {"exp", 1, -1, "e^x.", nullptr, exp_real_loops, exp_complex_loops},
    // expm1: expm1_real_loops
    {"expm1", 1, -1, "e^x - 1, without the loss of digits near 0 that `exp(x) - 1` has.", nullptr, expm1_real_loops, nullptr},
    // log: log_real_loops, log_complex_loops
    {"log", 1, -1, "The natural logarithm of x.", nullptr, log_real_loops, log_complex_loops},
    // log1p: log1p_real_loops
    {"log1p", 1, -1, "ln(1 + x), without the loss of digits near 0 that `log(1 + x)` has.", nullptr, log1p_real_loops, nullptr},
    // log2: log2_real_loops
    {"log2", 1, -1, "The logarithm of x to base 2.", nullptr, log2_real_loops, nullptr},
    // log10: log10_real_loops
    {"log10", 1, -1, "The logarithm of x to base 10.", nullptr, log10_real_loops, nullptr},
    // sqrt: sqrt_real_loops, sqrt_complex_loops
    {"sqrt", 1, -1, "The square root of x, the principal one for a complex x.", nullptr, sqrt_real_loops, sqrt_complex_loops},
    // cbrt: cbrt_real_loops
    {"cbrt", 1, -1, "The cube root of x.", nullptr, cbrt_real_loops, nullptr},
    // sin: sin_real_loops, sin_complex_loops
    {"sin", 1, -1, "sin x.", nullptr, sin_real_loops, sin_complex_loops},
    // cos: cos_real_loops, cos_complex_loops
    {"cos", 1, -1, "cos x.", nullptr, cos_real_loops, cos_complex_loops},
    // tan: tan_real_loops, tan_complex_loops
    {"tan", 1, -1, "tan x.", nullptr, tan_real_loops, tan_complex_loops},
    // arcsin: arcsin_real_loops, arcsin_complex_loops
    {"arcsin", 1, -1, "asin x, from -π/2 to π/2 for a real x.", nullptr, arcsin_real_loops, arcsin_complex_loops},
    // arccos: arccos_real_loops, arccos_complex_loops
    {"arccos", 1, -1, "acos x, from 0 to π for a real x.", nullptr, arccos_real_loops, arccos_complex_loops},
    // arctan: arctan_real_loops, arctan_complex_loops
    {"arctan", 1, -1, "atan x, from -π/2 to π/2 for a real x.", nullptr, arctan_real_loops, arctan_complex_loops},
    // sinh: sinh_real_loops, sinh_complex_loops
    {"sinh", 1, -1, "sinh x.", nullptr, sinh_real_loops, sinh_complex_loops},
    // cosh: cosh_real_loops, cosh_complex_loops
    {"cosh", 1, -1, "cosh x.", nullptr, cosh_real_loops, cosh_complex_loops},
    // tanh: tanh_real_loops, tanh_complex_loops
    {"tanh", 1, -1, "tanh x.", nullptr, tanh_real_loops, tanh_complex_loops},
    // arcsinh: arcsinh_real_loops, arcsinh_complex_loops
    {"arcsinh", 1, -1, "asinh x.", nullptr, arcsinh_real_loops, arcsinh_complex_loops},
    // arccosh: arccosh_real_loops, arccosh_complex_loops
    {"arccosh", 1, -1, "acosh x.", nullptr, arccosh_real_loops, arccosh_complex_loops},
    // arctanh: arctanh_real_loops, arctanh_complex_loops
    {"arctanh", 1, -1, "atanh x.", nullptr, arctanh_real_loops, arctanh_complex_loops},
    // absolute: absolute_real_loops, absolute_complex_loops
    {"absolute", 1, -1, "|x|, a real number for a complex x.", nullptr, absolute_real_loops, absolute_complex_loops},
    // sign: sign_real_loops, sign_complex_loops
    {"sign", 1, -1, "-1, 0 or 1 for a real x, and x/|x| for a complex x.", nullptr, sign_real_loops, sign_complex_loops},
    // angle: angle_real_loops, angle_complex_loops
    {"angle", 1, -1, "The angle of x from the positive real axis, from -π to π.", nullptr, angle_real_loops, angle_complex_loops},
    // sqrt1mx2: sqrt1mx2_real_loops, sqrt1mx2_complex_loops
    {"sqrt1mx2", 1, -1, "√(1 - x²), the principal root for a complex x.", nullptr, sqrt1mx2_real_loops, sqrt1mx2_complex_loops},
    // sqrt1px2: sqrt1px2_real_loops, sqrt1px2_complex_loops
    {"sqrt1px2", 1, -1, "√(1 + x²), the principal root for a complex x.", nullptr, sqrt1px2_real_loops, sqrt1px2_complex_loops},
    // sqrtx2m1: sqrtx2m1_real_loops, sqrtx2m1_complex_loops
    {"sqrtx2m1", 1, -1, "√(x - 1) √(x + 1): √(x² - 1) with the sign of a real x.", nullptr, sqrtx2m1_real_loops, sqrtx2m1_complex_loops},
    // gamma: gamma_real_loops, gamma_complex_loops
    {"gamma", 1, -1, "Γ(x).", nullptr, gamma_real_loops, gamma_complex_loops},
    // gammaln: gammaln_real_loops
    {"gammaln", 1, -1, "ln |Γ(x)|.", nullptr, gammaln_real_loops, nullptr},
    // loggamma: loggamma_complex_loops
    {"loggamma", 1, -1, "The principal branch of ln Γ(z), as SciPy's `loggamma` gives it for complex z.", nullptr, nullptr, loggamma_complex_loops},
    // lambertw: lambertw_real_loops, lambertw_complex_loops
    {"lambertw", 1, -1, "The principal branch W₀ of the Lambert W function. A real x below -1/e gives NaN.", nullptr, lambertw_real_loops, lambertw_complex_loops},
    // erf: erf_real_loops
    {"erf", 1, -1, "The error function, 2/√π times the integral of e^-t² from 0 to x.", nullptr, erf_real_loops, nullptr},
    // erfc: erfc_real_loops
    {"erfc", 1, -1, "1 - erf(x), without the loss of digits for large x that `1 - erf(x)` has.", nullptr, erfc_real_loops, nullptr},
    // erfinv: erfinv_real_loops
    {"erfinv", 1, -1, "The x with erf(x) = p.", nullptr, erfinv_real_loops, nullptr},
    // erfcinv: erfcinv_real_loops
    {"erfcinv", 1, -1, "The x with erfc(x) = q.", nullptr, erfcinv_real_loops, nullptr},
    // power: power_int_loops, power_real_loops, power_complex_loops
    {"power", 2, -1, "x^y. An integer power that doesn't fit int64 gives 0 and NumPy's overflow warning.", power_int_loops, power_real_loops, power_complex_loops},
    // root: root_real_loops
    {"root", 2, -1, "The real nth root of y, computed without rounding 1/n first.", nullptr, root_real_loops, nullptr},
    // hypot: hypot_real_loops
    {"hypot", 2, -1, "√(x² + y²), with no overflow or underflow in between.", nullptr, hypot_real_loops, nullptr},
    // arctan2: arctan2_real_loops
    {"arctan2", 2, -1, "The angle of the point (x, y) from the positive x axis, from -π to π.", nullptr, arctan2_real_loops, nullptr},
    // binom: binom_real_loops, binom_complex_loops
    {"binom", 2, -1, "The binomial coefficient of n and k.", nullptr, binom_real_loops, binom_complex_loops},
    // gammainc: gammainc_real_loops
    {"gammainc", 2, -1, "The regularized lower incomplete gamma function P(a, x).", nullptr, gammainc_real_loops, nullptr},
    // gammaincc: gammaincc_real_loops
    {"gammaincc", 2, -1, "The regularized upper incomplete gamma function Q(a, x) = 1 - P(a, x).", nullptr, gammaincc_real_loops, nullptr},
    // gammaincinv: gammaincinv_real_loops
    {"gammaincinv", 2, -1, "The x with P(a, x) = p.", nullptr, gammaincinv_real_loops, nullptr},
    // betainc: betainc_real_loops
    {"betainc", 3, -1, "The regularized incomplete beta function I_x(a, b).", nullptr, betainc_real_loops, nullptr},
    // betaincinv: betaincinv_real_loops
    {"betaincinv", 3, -1, "The x with I_x(a, b) = p.", nullptr, betaincinv_real_loops, nullptr},
    // add: add_int_loops, add_real_loops, add_complex_loops
    {"add", 2, 0, "x + y. Its `reduce` and `accumulate` run tembrolix's sums.", add_int_loops, add_real_loops, add_complex_loops},
    // multiply: multiply_int_loops, multiply_real_loops, multiply_complex_loops
    {"multiply", 2, 1, "x × y. Its `reduce` and `accumulate` run tembrolix's products.", multiply_int_loops, multiply_real_loops, multiply_complex_loops},
    // fmax: fmax_int_loops, fmax_real_loops
    {"fmax", 2, -2, "The larger of x and y, or the other one where one is NaN.", fmax_int_loops, fmax_real_loops, nullptr},
    // fmin: fmin_int_loops, fmin_real_loops
    {"fmin", 2, -2, "The smaller of x and y, or the other one where one is NaN.", fmin_int_loops, fmin_real_loops, nullptr},
    // equal: equal_real_loops, equal_complex_loops
    {"equal", 3, -1, "Whether x equals y within the tolerance.", nullptr, equal_real_loops, equal_complex_loops},
    // not_equal: not_equal_real_loops, not_equal_complex_loops
    {"not_equal", 3, -1, "Whether x doesn't equal y within the tolerance.", nullptr, not_equal_real_loops, not_equal_complex_loops},
    // less: less_real_loops
    {"less", 3, -1, "Whether x is below y and doesn't equal it within the tolerance.", nullptr, less_real_loops, nullptr},
    // less_equal: less_equal_real_loops
    {"less_equal", 3, -1, "Whether x is below y or equals it within the tolerance.", nullptr, less_equal_real_loops, nullptr},
    // greater: greater_real_loops
    {"greater", 3, -1, "Whether x is above y and doesn't equal it within the tolerance.", nullptr, greater_real_loops, nullptr},
    // greater_equal: greater_equal_real_loops
    {"greater_equal", 3, -1, "Whether x is above y or equals it within the tolerance.", nullptr, greater_equal_real_loops, nullptr},
    // floor: floor_real_loops, floor_complex_loops
    {"floor", 2, -1, "The tolerant floor of x.", nullptr, floor_real_loops, floor_complex_loops},
    // ceil: ceil_real_loops, ceil_complex_loops
    {"ceil", 2, -1, "The tolerant ceiling of x.", nullptr, ceil_real_loops, ceil_complex_loops},
    // remainder: remainder_int_loops, remainder_real_loops, remainder_complex_loops
    {"remainder", 3, -1, "The remainder of x divided by y, with the sign of y. The tolerance applies to floats.", remainder_int_loops, remainder_real_loops, remainder_complex_loops},
    // gcd: gcd_int_loops, gcd_real_loops, gcd_complex_loops
    {"gcd", 3, -1, "The greatest common divisor of x and y. The tolerance applies to floats.", gcd_int_loops, gcd_real_loops, gcd_complex_loops},
    // lcm: lcm_int_loops, lcm_real_loops
    {"lcm", 3, -1, "The least common multiple of x and y, never negative. The tolerance applies to floats.", lcm_int_loops, lcm_real_loops, nullptr},
};

}  // namespace tembrolix
