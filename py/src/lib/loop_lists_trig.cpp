// Loop lists of sin, cos, tan, arcsin, arccos, arctan, arctan2, absolute,
// sign and angle (real groups; complex groups of absolute, sign and angle).
#include "loop_lists.hpp"
#include "loops/loop_list_builders.hpp"
#include "loops/quiet_domains.hpp"
#include "slice/absolute_sign_angle.hpp"
#include "slice/inverse_trig.hpp"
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

LoopList absolute_real_loops() {
  return one_input_real_loops<absolute_kernel_float16, absolute_kernel_float32, absolute_kernel_float64,
                              quiet::Always>();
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
