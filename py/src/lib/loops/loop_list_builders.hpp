// Helpers that turn a ufunc's kernels into its loop list in one line, e.g.
//   LoopList exp_real_loops() {
//     return one_input_real_loops<exp_kernel_float16, exp_kernel_float32, exp_kernel_float64>();
//   }
// Each helper lists the loops in registration order (float16, float32,
// float64; complex64, complex128) with the NumPy type numbers of their
// operands: the value inputs, float64 for a tolerance input, then the output.
#pragma once

#include "loops/arith.hpp"
#include "loops/one_input.hpp"
#include "loops/three_input.hpp"
#include "loops/two_input.hpp"
#include "ufunc_loops.hpp"

namespace tembrolix {

// NumPy's type number of an element type; 255 marks a type without one.
template <class T>
inline constexpr std::uint8_t type_number_of = 255;
template <>
inline constexpr std::uint8_t type_number_of<bool> = type_bool;
template <>
inline constexpr std::uint8_t type_number_of<std::int64_t> = type_int64;
template <>
inline constexpr std::uint8_t type_number_of<float16> = type_float16;
template <>
inline constexpr std::uint8_t type_number_of<float> = type_float32;
template <>
inline constexpr std::uint8_t type_number_of<double> = type_float64;
template <>
inline constexpr std::uint8_t type_number_of<complex64> = type_complex64;
template <>
inline constexpr std::uint8_t type_number_of<complex128> = type_complex128;

// One record: the type codes of the inputs (`nin` of element type In, then a
// float64 tolerance when `tolerant`), the output type, the loop.
template <class In, class Out, unsigned Inputs, bool Tolerant = false>
UfuncLoop loop_record(InnerLoop loop) {
  static_assert(type_number_of<In> != 255 && type_number_of<Out> != 255, "no NumPy type number");
  UfuncLoop record{{}, loop};
  record.type_codes.reserve(Inputs + (Tolerant ? 2 : 1));
  for (unsigned k = 0; k < Inputs; ++k) record.type_codes.push_back(type_number_of<In>);
  if constexpr (Tolerant) record.type_codes.push_back(type_float64);
  record.type_codes.push_back(type_number_of<Out>);
  return record;
}

// x -> y over float16, float32, float64; `Quiet`, where given, is the float32
// and float64 kernels' quiet domain (frame.hpp).
template <ElementKernel<float16> K16, ElementKernel<float> K32, ElementKernel<double> K64,
          class Quiet = NoQuietDomain>
LoopList one_input_real_loops() {
  LoopList loops;
  loops.reserve(3);
  loops.push_back(loop_record<float16, float16, 1>(one_input_loop<float16, float16, K16>));
  loops.push_back(loop_record<float, float, 1>(one_input_loop<float, float, K32, FE_INVALID, NoElementRule, Quiet>));
  loops.push_back(
      loop_record<double, double, 1>(one_input_loop<double, double, K64, FE_INVALID, NoElementRule, Quiet>));
  return loops;
}

// z -> w over complex64, complex128.
template <ElementKernel<complex64> K64, ElementKernel<complex128> K128>
LoopList one_input_complex_loops() {
  LoopList loops;
  loops.reserve(2);
  loops.push_back(loop_record<complex64, complex64, 1>(one_input_loop<complex64, complex64, K64>));
  loops.push_back(loop_record<complex128, complex128, 1>(one_input_loop<complex128, complex128, K128>));
  return loops;
}

// absolute and angle of a complex z: complex64 -> float32, complex128 -> float64.
template <ElementKernel<complex64, float> K64, ElementKernel<complex128, double> K128>
LoopList complex_to_real_loops() {
  LoopList loops;
  loops.reserve(2);
  loops.push_back(loop_record<complex64, float, 1>(one_input_loop<complex64, float, K64>));
  loops.push_back(loop_record<complex128, double, 1>(one_input_loop<complex128, double, K128>));
  return loops;
}

// (x, y) -> z over float16, float32, float64; FE_INVALID on a failure.
// `Quiet` as for one_input_real_loops.
template <ElementKernel<float16> K16, ElementKernel<float> K32, ElementKernel<double> K64,
          class Quiet = NoQuietDomain>
LoopList two_input_real_loops() {
  LoopList loops;
  loops.reserve(3);
  loops.push_back(loop_record<float16, float16, 2>(two_input_loop<float16, K16>));
  loops.push_back(loop_record<float, float, 2>(two_input_loop<float, K32, FE_INVALID, Quiet>));
  loops.push_back(loop_record<double, double, 2>(two_input_loop<double, K64, FE_INVALID, Quiet>));
  return loops;
}

// (x, y) -> z over int64; an int64 kernel's failure is an overflow.
template <ElementKernel<std::int64_t> K, int Flag = FE_OVERFLOW>
LoopList two_input_int_loops() {
  LoopList loops;
  loops.reserve(1);
  loops.push_back(loop_record<std::int64_t, std::int64_t, 2>(two_input_loop<std::int64_t, K, Flag>));
  return loops;
}

// (z, w) -> v over complex64, complex128; FE_INVALID on a failure.
template <ElementKernel<complex64> K64, ElementKernel<complex128> K128>
LoopList two_input_complex_loops() {
  LoopList loops;
  loops.reserve(2);
  loops.push_back(loop_record<complex64, complex64, 2>(two_input_loop<complex64, K64>));
  loops.push_back(loop_record<complex128, complex128, 2>(two_input_loop<complex128, K128>));
  return loops;
}

// (a, b, x) -> y over float16, float32, float64.
template <ElementKernel<float16> K16, ElementKernel<float> K32, ElementKernel<double> K64>
LoopList three_input_real_loops() {
  LoopList loops;
  loops.reserve(3);
  loops.push_back(loop_record<float16, float16, 3>(three_input_loop<float16, K16>));
  loops.push_back(loop_record<float, float, 3>(three_input_loop<float, K32>));
  loops.push_back(loop_record<double, double, 3>(three_input_loop<double, K64>));
  return loops;
}

// (x, ct) -> y over float16, float32, float64: floor and ceil.
template <ElementKernel<float16> K16, ElementKernel<float> K32, ElementKernel<double> K64>
LoopList tolerant_one_input_real_loops() {
  LoopList loops;
  loops.reserve(3);
  loops.push_back(loop_record<float16, float16, 1, true>(tolerant_one_input_loop<float16, K16>));
  loops.push_back(loop_record<float, float, 1, true>(tolerant_one_input_loop<float, K32>));
  loops.push_back(loop_record<double, double, 1, true>(tolerant_one_input_loop<double, K64>));
  return loops;
}

// (z, ct) -> w over complex64, complex128.
template <ElementKernel<complex64> K64, ElementKernel<complex128> K128>
LoopList tolerant_one_input_complex_loops() {
  LoopList loops;
  loops.reserve(2);
  loops.push_back(loop_record<complex64, complex64, 1, true>(tolerant_one_input_loop<complex64, K64>));
  loops.push_back(loop_record<complex128, complex128, 1, true>(tolerant_one_input_loop<complex128, K128>));
  return loops;
}

// (x, y, ct) -> bool over float16, float32, float64.
template <ElementKernel<float16, bool> K16, ElementKernel<float, bool> K32, ElementKernel<double, bool> K64>
LoopList comparison_real_loops() {
  LoopList loops;
  loops.reserve(3);
  loops.push_back(loop_record<float16, bool, 2, true>(comparison_loop<float16, K16>));
  loops.push_back(loop_record<float, bool, 2, true>(comparison_loop<float, K32>));
  loops.push_back(loop_record<double, bool, 2, true>(comparison_loop<double, K64>));
  return loops;
}

// (z, w, ct) -> bool over complex64, complex128.
template <ElementKernel<complex64, bool> K64, ElementKernel<complex128, bool> K128>
LoopList comparison_complex_loops() {
  LoopList loops;
  loops.reserve(2);
  loops.push_back(loop_record<complex64, bool, 2, true>(comparison_loop<complex64, K64>));
  loops.push_back(loop_record<complex128, bool, 2, true>(comparison_loop<complex128, K128>));
  return loops;
}

// (x, y, ct) -> z over int64: remainder, gcd, lcm. A failure is an overflow.
//   remainder: tolerant_two_input_int_loops<remainder_kernel_int64, TolerantTwoInput{.divisor_first = true}>()
//   lcm:       tolerant_two_input_int_loops<lcm_kernel_int64, TolerantTwoInput{.absolute_value = true}>()
template <ElementKernel<std::int64_t> K, TolerantTwoInput Options = TolerantTwoInput{}>
LoopList tolerant_two_input_int_loops() {
  LoopList loops;
  loops.reserve(1);
  loops.push_back(loop_record<std::int64_t, std::int64_t, 2, true>(
      tolerant_two_input_loop<std::int64_t, K, FE_OVERFLOW, Options>));
  return loops;
}

// (x, y, ct) -> z over float16, float32, float64; FE_INVALID on a failure.
template <ElementKernel<float16> K16, ElementKernel<float> K32, ElementKernel<double> K64,
          TolerantTwoInput Options = TolerantTwoInput{}>
LoopList tolerant_two_input_real_loops() {
  LoopList loops;
  loops.reserve(3);
  loops.push_back(loop_record<float16, float16, 2, true>(tolerant_two_input_loop<float16, K16, FE_INVALID, Options>));
  loops.push_back(loop_record<float, float, 2, true>(tolerant_two_input_loop<float, K32, FE_INVALID, Options>));
  loops.push_back(loop_record<double, double, 2, true>(tolerant_two_input_loop<double, K64, FE_INVALID, Options>));
  return loops;
}

// (z, w, ct) -> v over complex64, complex128; FE_INVALID on a failure.
template <ElementKernel<complex64> K64, ElementKernel<complex128> K128, TolerantTwoInput Options = TolerantTwoInput{}>
LoopList tolerant_two_input_complex_loops() {
  LoopList loops;
  loops.reserve(2);
  loops.push_back(
      loop_record<complex64, complex64, 2, true>(tolerant_two_input_loop<complex64, K64, FE_INVALID, Options>));
  loops.push_back(
      loop_record<complex128, complex128, 2, true>(tolerant_two_input_loop<complex128, K128, FE_INVALID, Options>));
  return loops;
}

}  // namespace tembrolix
