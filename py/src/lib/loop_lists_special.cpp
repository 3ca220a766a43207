// Loop lists of gamma, gammaln, loggamma, binom and lambertw.
#include "loop_lists.hpp"
#include "loops/loop_list_builders.hpp"
#include "special/gamma.hpp"
#include "special/lambertw.hpp"

namespace tembrolix {

LoopList gamma_real_loops() {
  return one_input_real_loops<gamma_kernel_float16, gamma_kernel_float32, gamma_kernel_float64>();
}
LoopList gammaln_real_loops() {
  return one_input_real_loops<gammaln_kernel_float16, gammaln_kernel_float32, gammaln_kernel_float64>();
}
LoopList lambertw_real_loops() {
  return one_input_real_loops<lambertw_kernel_float16, lambertw_kernel_float32, lambertw_kernel_float64>();
}

}  // namespace tembrolix
