// fmax and fmin element by element. The float kernels apply maximumNumber and
// minimumNumber (max_num, min_num) in every operand case, the int64 kernels the
// signed maximum and minimum; float16 data goes through the float32 kernels.
#include "slice/fmax_fmin.hpp"

#include "slice/float16_path.hpp"

namespace tembrolix {

float16 fmax_pair_float16(float16 a, float16 b) {
  return static_cast<float16>(max_num(static_cast<float>(a), static_cast<float>(b)));
}
float16 fmin_pair_float16(float16 a, float16 b) {
  return static_cast<float16>(min_num(static_cast<float>(a), static_cast<float>(b)));
}

TEMBROLIX_VECTOR_CLONES bool fmax_kernel_int64(const void*, const SliceOrScalar<std::int64_t>* operands,
                                               std::size_t count, OutputVector<std::int64_t>& out) {
  map_binary(operands, count, out, MaxInt{});
  return true;
}
TEMBROLIX_VECTOR_CLONES bool fmin_kernel_int64(const void*, const SliceOrScalar<std::int64_t>* operands,
                                               std::size_t count, OutputVector<std::int64_t>& out) {
  map_binary(operands, count, out, MinInt{});
  return true;
}
TEMBROLIX_VECTOR_CLONES bool fmax_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                                                 OutputVector<float>& out) {
  map_binary(operands, count, out, MaxNum{});
  return true;
}
TEMBROLIX_VECTOR_CLONES bool fmin_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                                                 OutputVector<float>& out) {
  map_binary(operands, count, out, MinNum{});
  return true;
}
TEMBROLIX_VECTOR_CLONES bool fmax_kernel_float64(const void*, const SliceOrScalar<double>* operands,
                                                 std::size_t count, OutputVector<double>& out) {
  map_binary(operands, count, out, MaxNum{});
  return true;
}
TEMBROLIX_VECTOR_CLONES bool fmin_kernel_float64(const void*, const SliceOrScalar<double>* operands,
                                                 std::size_t count, OutputVector<double>& out) {
  map_binary(operands, count, out, MinNum{});
  return true;
}

TEMBROLIX_FLOAT16_VIA_FLOAT32(fmax, 2)
TEMBROLIX_FLOAT16_VIA_FLOAT32(fmin, 2)

}  // namespace tembrolix
