// Loop lists of the exponential, logarithm, hyperbolic, root, power and root
// ufuncs (real and int64 groups).
#include "loop_lists.hpp"
#include "loops/loop_list_builders.hpp"
#include "loops/quiet_domains.hpp"
#include "slice/exp_log.hpp"
#include "slice/hyperbolic.hpp"
#include "slice/power.hpp"
#include "slice/roots.hpp"

namespace tembrolix {

#define TEMBROLIX_REAL_UNARY_LOOPS(ufunc)                                                                    \
  LoopList ufunc##_real_loops() {                                                                            \
    return one_input_real_loops<ufunc##_kernel_float16, ufunc##_kernel_float32, ufunc##_kernel_float64>();  \
  }

TEMBROLIX_REAL_UNARY_LOOPS(expm1)
TEMBROLIX_REAL_UNARY_LOOPS(log1p)
TEMBROLIX_REAL_UNARY_LOOPS(log2)
TEMBROLIX_REAL_UNARY_LOOPS(log10)
TEMBROLIX_REAL_UNARY_LOOPS(cbrt)
TEMBROLIX_REAL_UNARY_LOOPS(sinh)
TEMBROLIX_REAL_UNARY_LOOPS(cosh)
TEMBROLIX_REAL_UNARY_LOOPS(tanh)
TEMBROLIX_REAL_UNARY_LOOPS(arcsinh)
TEMBROLIX_REAL_UNARY_LOOPS(arccosh)
TEMBROLIX_REAL_UNARY_LOOPS(arctanh)
TEMBROLIX_REAL_UNARY_LOOPS(sqrt1mx2)
TEMBROLIX_REAL_UNARY_LOOPS(sqrt1px2)
TEMBROLIX_REAL_UNARY_LOOPS(sqrtx2m1)

// sqrt is the IEEE square root of each element under the NaN rule; its
// float32 and float64 loops run strided operands and short runs through it
// directly.
struct SqrtRule {
  static constexpr bool nan_rule = true;
  template <class T>
  static T apply(T x) {
    return sqrt_of(x);
  }
#if defined(__SSE2__)
  static __m128 apply_lanes(__m128 x) { return _mm_sqrt_ps(x); }
  static __m128d apply_lanes(__m128d x) { return _mm_sqrt_pd(x); }
#endif
#if defined(TEMBROLIX_SSE_STATUS_REGISTER)
  [[gnu::target("avx2")]] static __m256 apply_lanes(__m256 x) { return _mm256_sqrt_ps(x); }
  [[gnu::target("avx2")]] static __m256d apply_lanes(__m256d x) { return _mm256_sqrt_pd(x); }
#endif
};

LoopList exp_real_loops() {
  return one_input_real_loops<exp_kernel_float16, exp_kernel_float32, exp_kernel_float64, quiet::Exp>();
}
LoopList log_real_loops() {
  return one_input_real_loops<log_kernel_float16, log_kernel_float32, log_kernel_float64, quiet::Log>();
}

LoopList sqrt_real_loops() {
  LoopList loops;
  loops.reserve(3);
  loops.push_back(loop_record<float16, float16, 1>(one_input_loop<float16, float16, sqrt_kernel_float16>));
  loops.push_back(
      loop_record<float, float, 1>(one_input_loop<float, float, sqrt_kernel_float32, FE_INVALID, SqrtRule, quiet::Sqrt>));
  loops.push_back(
      loop_record<double, double, 1>(one_input_loop<double, double, sqrt_kernel_float64, FE_INVALID, SqrtRule, quiet::Sqrt>));
  return loops;
}

LoopList power_int_loops() { return two_input_int_loops<power_kernel_int64>(); }
LoopList power_real_loops() {
  return two_input_real_loops<power_kernel_float16, power_kernel_float32, power_kernel_float64, quiet::Power>();
}
LoopList root_real_loops() {
  return two_input_real_loops<root_kernel_float16, root_kernel_float32, root_kernel_float64>();
}
LoopList hypot_real_loops() {
  return two_input_real_loops<hypot_kernel_float16, hypot_kernel_float32, hypot_kernel_float64>();
}

}  // namespace tembrolix
