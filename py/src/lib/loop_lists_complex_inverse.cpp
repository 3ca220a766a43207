// Loop lists of the complex groups of sqrt, tan, tanh, the inverse
// trigonometric and hyperbolic functions, sqrt1mx2, sqrt1px2 and sqrtx2m1.
#include "complex/inverse_functions.hpp"
#include "complex/square_roots.hpp"
#include "complex/tangents.hpp"
#include "loop_lists.hpp"
#include "loops/loop_list_builders.hpp"

namespace tembrolix {

LoopList sqrt_complex_loops() { return one_input_complex_loops<sqrt_kernel_complex64, sqrt_kernel_complex128>(); }
LoopList tan_complex_loops() { return one_input_complex_loops<tan_kernel_complex64, tan_kernel_complex128>(); }
LoopList tanh_complex_loops() { return one_input_complex_loops<tanh_kernel_complex64, tanh_kernel_complex128>(); }
LoopList arcsin_complex_loops() {
  return one_input_complex_loops<arcsin_kernel_complex64, arcsin_kernel_complex128>();
}
LoopList arccos_complex_loops() {
  return one_input_complex_loops<arccos_kernel_complex64, arccos_kernel_complex128>();
}
LoopList arctan_complex_loops() {
  return one_input_complex_loops<arctan_kernel_complex64, arctan_kernel_complex128>();
}
LoopList arcsinh_complex_loops() {
  return one_input_complex_loops<arcsinh_kernel_complex64, arcsinh_kernel_complex128>();
}
LoopList arccosh_complex_loops() {
  return one_input_complex_loops<arccosh_kernel_complex64, arccosh_kernel_complex128>();
}
LoopList arctanh_complex_loops() {
  return one_input_complex_loops<arctanh_kernel_complex64, arctanh_kernel_complex128>();
}
LoopList sqrt1mx2_complex_loops() {
  return one_input_complex_loops<sqrt1mx2_kernel_complex64, sqrt1mx2_kernel_complex128>();
}
LoopList sqrt1px2_complex_loops() {
  return one_input_complex_loops<sqrt1px2_kernel_complex64, sqrt1px2_kernel_complex128>();
}
LoopList sqrtx2m1_complex_loops() {
  return one_input_complex_loops<sqrtx2m1_kernel_complex64, sqrtx2m1_kernel_complex128>();
}

}  // namespace tembrolix
