// Loop lists of gamma, gammaln, loggamma, binom and lambertw.
#include "loop_lists.hpp"
#include "loops/loop_list_builders.hpp"
#include "complex/complex_gamma.hpp"
#include "complex/complex_lambertw.hpp"
#include "transcendental/binomial.hpp"
#include "transcendental/gamma.hpp"
#include "transcendental/lambertw.hpp"

namespace tembrolix {

LoopList gamma_real_loops() {
  return one_input_real_loops<gamma_kernel_float16, gamma_kernel_float32, gamma_kernel_float64>();
}
LoopList gamma_complex_loops() { return one_input_complex_loops<gamma_kernel_complex64, gamma_kernel_complex128>(); }
LoopList gammaln_real_loops() {
  return one_input_real_loops<gammaln_kernel_float16, gammaln_kernel_float32, gammaln_kernel_float64>();
}
LoopList loggamma_complex_loops() {
  return one_input_complex_loops<loggamma_kernel_complex64, loggamma_kernel_complex128>();
}
LoopList binom_real_loops() {
  return two_input_real_loops<binom_kernel_float16, binom_kernel_float32, binom_kernel_float64>();
}
LoopList binom_complex_loops() { return two_input_complex_loops<binom_kernel_complex64, binom_kernel_complex128>(); }
LoopList lambertw_real_loops() {
  return one_input_real_loops<lambertw_kernel_float16, lambertw_kernel_float32, lambertw_kernel_float64>();
}
LoopList lambertw_complex_loops() {
  return one_input_complex_loops<lambertw_kernel_complex64, lambertw_kernel_complex128>();
}

}  // namespace tembrolix
