// Loop lists of the complex groups of exp, log, sin, cos, sinh, cosh and
// power: kernels that forward each chunk to a split-parts driver.
#include "complex/split_parts.hpp"
#include "loop_lists.hpp"
#include "loops/loop_list_builders.hpp"

namespace tembrolix {

LoopList exp_complex_loops() { return one_input_complex_loops<exp_kernel_complex64, exp_kernel_complex128>(); }
LoopList log_complex_loops() { return one_input_complex_loops<log_kernel_complex64, log_kernel_complex128>(); }
LoopList sin_complex_loops() { return one_input_complex_loops<sin_kernel_complex64, sin_kernel_complex128>(); }
LoopList cos_complex_loops() { return one_input_complex_loops<cos_kernel_complex64, cos_kernel_complex128>(); }
LoopList sinh_complex_loops() { return one_input_complex_loops<sinh_kernel_complex64, sinh_kernel_complex128>(); }
LoopList cosh_complex_loops() { return one_input_complex_loops<cosh_kernel_complex64, cosh_kernel_complex128>(); }
LoopList power_complex_loops() {
  return two_input_complex_loops<power_kernel_complex64, power_kernel_complex128>();
}

}  // namespace tembrolix
