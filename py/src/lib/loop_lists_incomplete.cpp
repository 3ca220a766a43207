// Loop lists of erf, erfc, erfinv, erfcinv, gammainc, gammaincc and
// gammaincinv.
#include "loop_lists.hpp"
#include "loops/loop_list_builders.hpp"
#include "transcendental/error_function.hpp"
#include "transcendental/incomplete_gamma.hpp"
#include "transcendental/inverse_error_function.hpp"
#include "transcendental/inverse_incomplete_gamma.hpp"

namespace tembrolix {

LoopList erf_real_loops() { return one_input_real_loops<erf_kernel_float16, erf_kernel_float32, erf_kernel_float64>(); }
LoopList erfc_real_loops() {
  return one_input_real_loops<erfc_kernel_float16, erfc_kernel_float32, erfc_kernel_float64>();
}
LoopList erfinv_real_loops() {
  return one_input_real_loops<erfinv_kernel_float16, erfinv_kernel_float32, erfinv_kernel_float64>();
}
LoopList erfcinv_real_loops() {
  return one_input_real_loops<erfcinv_kernel_float16, erfcinv_kernel_float32, erfcinv_kernel_float64>();
}
LoopList gammainc_real_loops() {
  return two_input_real_loops<gammainc_kernel_float16, gammainc_kernel_float32, gammainc_kernel_float64>();
}
LoopList gammaincc_real_loops() {
  return two_input_real_loops<gammaincc_kernel_float16, gammaincc_kernel_float32, gammaincc_kernel_float64>();
}
LoopList gammaincinv_real_loops() {
  return two_input_real_loops<gammaincinv_kernel_float16, gammaincinv_kernel_float32,
                              gammaincinv_kernel_float64>();
}

}  // namespace tembrolix
