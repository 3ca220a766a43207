// Loop lists of sin, cos, tan, arcsin, arccos, arctan, arctan2, absolute,
// sign and angle (real groups; complex groups of absolute, sign and angle).
#include "loop_lists.hpp"
#include "loops/loop_list_builders.hpp"
#include "loops/quiet_domains.hpp"
#include "slice/absolute_sign_angle.hpp"
#include "slice/inverse_trig.hpp"
#include "slice/lane_bits.hpp"
#include "slice/trig.hpp"

namespace tembrolix {

LoopList sin_real_loops() {
  return one_input_real_loops<sin_kernel_float16, sin_kernel_float32, sin_kernel_float64, quiet::Sin>();
}
LoopList cos_real_loops() { return one_input_real_loops<cos_kernel_float16, cos_kernel_float32, cos_kernel_float64>(); }
LoopList tan_real_loops() { return one_input_real_loops<tan_kernel_float16, tan_kernel_float32, tan_kernel_float64>(); }

LoopList arcsin_real_loops() {
  return one_input_real_loops<arcsin_kernel_float16, arcsin_kernel_float32, arcsin_kernel_float64>();
}
LoopList arccos_real_loops() {
  return one_input_real_loops<arccos_kernel_float16, arccos_kernel_float32, arccos_kernel_float64>();
}
LoopList arctan_real_loops() {
  return one_input_real_loops<arctan_kernel_float16, arctan_kernel_float32, arctan_kernel_float64>();
}
LoopList arctan2_real_loops() {
  return two_input_real_loops<arctan2_kernel_float16, arctan2_kernel_float32, arctan2_kernel_float64>();
}

// absolute of float32 and float64 clears the sign bit and raises nothing, NaNs
// included (their payload and quiet bit stay); the loops run strided operands
// and short runs through it directly. float16 keeps its kernel's path, which
// goes through float32 and so quiets a signalling NaN.
struct AbsoluteRule {
  static constexpr bool nan_rule = false;
  template <class T>
  static T apply(T x) {
    return magnitude(x);
  }
#if defined(__SSE2__)
  static __m128 apply_lanes(__m128 x) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), x); }
  static __m128d apply_lanes(__m128d x) { return _mm_andnot_pd(_mm_set1_pd(-0.0), x); }
#endif
#if defined(TEMBROLIX_SSE_STATUS_REGISTER)
  [[gnu::target("avx2")]] static __m256 apply_lanes(__m256 x) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), x); }
  [[gnu::target("avx2")]] static __m256d apply_lanes(__m256d x) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x); }
#endif
};

LoopList absolute_real_loops() {
  LoopList loops;
  loops.reserve(3);
  loops.push_back(loop_record<float16, float16, 1>(one_input_loop<float16, float16, absolute_kernel_float16>));
  loops.push_back(loop_record<float, float, 1>(
      one_input_loop<float, float, absolute_kernel_float32, FE_INVALID, AbsoluteRule, quiet::Always>));
  loops.push_back(loop_record<double, double, 1>(
      one_input_loop<double, double, absolute_kernel_float64, FE_INVALID, AbsoluteRule, quiet::Always>));
  return loops;
}
LoopList absolute_complex_loops() {
  return complex_to_real_loops<absolute_kernel_complex64, absolute_kernel_complex128>();
}
LoopList sign_real_loops() {
  return one_input_real_loops<sign_kernel_float16, sign_kernel_float32, sign_kernel_float64>();
}
LoopList sign_complex_loops() { return one_input_complex_loops<sign_kernel_complex64, sign_kernel_complex128>(); }
LoopList angle_real_loops() {
  return one_input_real_loops<angle_kernel_float16, angle_kernel_float32, angle_kernel_float64>();
}
LoopList angle_complex_loops() { return complex_to_real_loops<angle_kernel_complex64, angle_kernel_complex128>(); }

}  // namespace tembrolix
