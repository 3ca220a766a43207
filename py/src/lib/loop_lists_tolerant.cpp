// Loop lists of the tolerant comparisons, floor, ceil, remainder, gcd and lcm.
// Every loop takes the tolerance as a float64 input before its output;
// remainder hands the divisor to its kernels first, lcm stores magnitudes.
#include "loop_lists.hpp"
#include "loops/loop_list_builders.hpp"
#include "slice/tolerant_compare.hpp"
#include "slice/tolerant_floor.hpp"
#include "slice/tolerant_gcd.hpp"
#include "slice/tolerant_remainder.hpp"

namespace tembrolix {

namespace {
constexpr TolerantTwoInput divisor_first{.divisor_first = true};
constexpr TolerantTwoInput magnitudes{.absolute_value = true};
}  // namespace

LoopList equal_real_loops() {
  return comparison_real_loops<equal_kernel_float16, equal_kernel_float32, equal_kernel_float64>();
}
LoopList equal_complex_loops() { return comparison_complex_loops<equal_kernel_complex64, equal_kernel_complex128>(); }
LoopList not_equal_real_loops() {
  return comparison_real_loops<not_equal_kernel_float16, not_equal_kernel_float32, not_equal_kernel_float64>();
}
LoopList not_equal_complex_loops() {
  return comparison_complex_loops<not_equal_kernel_complex64, not_equal_kernel_complex128>();
}
LoopList less_real_loops() {
  return comparison_real_loops<less_kernel_float16, less_kernel_float32, less_kernel_float64>();
}
LoopList less_equal_real_loops() {
  return comparison_real_loops<less_equal_kernel_float16, less_equal_kernel_float32, less_equal_kernel_float64>();
}
LoopList greater_real_loops() {
  return comparison_real_loops<greater_kernel_float16, greater_kernel_float32, greater_kernel_float64>();
}
LoopList greater_equal_real_loops() {
  return comparison_real_loops<greater_equal_kernel_float16, greater_equal_kernel_float32,
                               greater_equal_kernel_float64>();
}

LoopList floor_real_loops() {
  return tolerant_one_input_real_loops<floor_kernel_float16, floor_kernel_float32, floor_kernel_float64>();
}
LoopList floor_complex_loops() {
  return tolerant_one_input_complex_loops<floor_kernel_complex64, floor_kernel_complex128>();
}
LoopList ceil_real_loops() {
  return tolerant_one_input_real_loops<ceil_kernel_float16, ceil_kernel_float32, ceil_kernel_float64>();
}
LoopList ceil_complex_loops() {
  return tolerant_one_input_complex_loops<ceil_kernel_complex64, ceil_kernel_complex128>();
}

LoopList remainder_int_loops() { return tolerant_two_input_int_loops<remainder_kernel_int64, divisor_first>(); }
LoopList remainder_real_loops() {
  return tolerant_two_input_real_loops<remainder_kernel_float16, remainder_kernel_float32, remainder_kernel_float64,
                                       divisor_first>();
}
LoopList remainder_complex_loops() {
  return tolerant_two_input_complex_loops<remainder_kernel_complex64, remainder_kernel_complex128, divisor_first>();
}

LoopList gcd_int_loops() { return tolerant_two_input_int_loops<gcd_kernel_int64>(); }
LoopList gcd_real_loops() {
  return tolerant_two_input_real_loops<gcd_kernel_float16, gcd_kernel_float32, gcd_kernel_float64>();
}
LoopList gcd_complex_loops() { return tolerant_two_input_complex_loops<gcd_kernel_complex64, gcd_kernel_complex128>(); }

LoopList lcm_int_loops() { return tolerant_two_input_int_loops<lcm_kernel_int64, magnitudes>(); }
LoopList lcm_real_loops() {
  return tolerant_two_input_real_loops<lcm_kernel_float16, lcm_kernel_float32, lcm_kernel_float64, magnitudes>();
}

}  // namespace tembrolix
