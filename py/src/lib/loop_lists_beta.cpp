// Loop lists of the incomplete beta function and its inverse.
#include "loop_lists.hpp"
#include "loops/loop_list_builders.hpp"
#include "transcendental/incomplete_beta.hpp"

namespace tembrolix {

LoopList betainc_real_loops() {
  return three_input_real_loops<betainc_kernel_float16, betainc_kernel_float32, betainc_kernel_float64>();
}

LoopList betaincinv_real_loops() {
  return three_input_real_loops<betaincinv_kernel_float16, betaincinv_kernel_float32, betaincinv_kernel_float64>();
}

}  // namespace tembrolix
