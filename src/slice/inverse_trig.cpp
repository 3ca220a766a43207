// arcsin, arccos, arctan and arctan2 kernels: the element rules of
// inverse_trig.hpp over the operand cases, compiled for the baseline and for
// x86-64-v3 vector lanes (the same operations in every lane and in the tail).
#include "slice/inverse_trig.hpp"

#include "slice/float16_path.hpp"
#include "trig/lane_loops.hpp"

namespace tembrolix {

namespace {

template <class T>
struct Arctan {
  T operator()(T x) const { return inverse_trig::arctan_element(x); }
};
template <class T>
struct Arctan2 {
  T operator()(T y, T x) const { return inverse_trig::arctan2_element(y, x); }
};
template <class T>
struct Arcsin {
  T operator()(T x) const { return inverse_trig::arcsin_element(x); }
};
template <class T>
struct Arccos {
  T operator()(T x) const { return inverse_trig::arccos_element(x); }
};

// arctan and arctan2 never give NaN from numbers: always true.
TEMBROLIX_VECTOR_CLONES void arctan_lanes_float64(const SliceOrScalar<double>* a, std::size_t n,
                                                  OutputVector<double>& out) {
  trig::map_unary_lanes(a, n, out, Arctan<double>{});
}
TEMBROLIX_VECTOR_CLONES void arctan_lanes_float32(const SliceOrScalar<float>* a, std::size_t n,
                                                  OutputVector<float>& out) {
  trig::map_unary_lanes(a, n, out, Arctan<float>{});
}
TEMBROLIX_VECTOR_CLONES void arctan2_lanes_float64(const SliceOrScalar<double>* a, std::size_t n,
                                                   OutputVector<double>& out) {
  trig::map_binary_lanes(a, n, out, Arctan2<double>{});
}
TEMBROLIX_VECTOR_CLONES void arctan2_lanes_float32(const SliceOrScalar<float>* a, std::size_t n,
                                                   OutputVector<float>& out) {
  trig::map_binary_lanes(a, n, out, Arctan2<float>{});
}

// arcsin and arccos: NaN rule (|x| > 1 is a failure, a NaN input is not).
TEMBROLIX_VECTOR_CLONES bool arcsin_lanes_float64(const SliceOrScalar<double>* a, std::size_t n,
                                                  OutputVector<double>& out) {
  return trig::map_unary_lanes(a, n, out, Arcsin<double>{});
}
TEMBROLIX_VECTOR_CLONES bool arcsin_lanes_float32(const SliceOrScalar<float>* a, std::size_t n,
                                                  OutputVector<float>& out) {
  return trig::map_unary_lanes(a, n, out, Arcsin<float>{});
}
TEMBROLIX_VECTOR_CLONES bool arccos_lanes_float64(const SliceOrScalar<double>* a, std::size_t n,
                                                  OutputVector<double>& out) {
  return trig::map_unary_lanes(a, n, out, Arccos<double>{});
}
TEMBROLIX_VECTOR_CLONES bool arccos_lanes_float32(const SliceOrScalar<float>* a, std::size_t n,
                                                  OutputVector<float>& out) {
  return trig::map_unary_lanes(a, n, out, Arccos<float>{});
}

template <class T>
bool nan_rule_after(bool all_numbers, const SliceOrScalar<T>* operands, std::size_t count, OutputVector<T>& out) {
  return all_numbers || nan_rule_rescan(out.data() + (out.size() - count), operands, 1, count);
}

}  // namespace

bool arctan_kernel_float64(const void*, const SliceOrScalar<double>* operands, std::size_t count,
                           OutputVector<double>& out) {
  arctan_lanes_float64(operands, count, out);
  return true;
}
bool arctan_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                           OutputVector<float>& out) {
  arctan_lanes_float32(operands, count, out);
  return true;
}
bool arctan2_kernel_float64(const void*, const SliceOrScalar<double>* operands, std::size_t count,
                            OutputVector<double>& out) {
  arctan2_lanes_float64(operands, count, out);
  return true;
}
bool arctan2_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                            OutputVector<float>& out) {
  arctan2_lanes_float32(operands, count, out);
  return true;
}
bool arcsin_kernel_float64(const void*, const SliceOrScalar<double>* operands, std::size_t count,
                           OutputVector<double>& out) {
  return nan_rule_after(arcsin_lanes_float64(operands, count, out), operands, count, out);
}
bool arcsin_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                           OutputVector<float>& out) {
  return nan_rule_after(arcsin_lanes_float32(operands, count, out), operands, count, out);
}
bool arccos_kernel_float64(const void*, const SliceOrScalar<double>* operands, std::size_t count,
                           OutputVector<double>& out) {
  return nan_rule_after(arccos_lanes_float64(operands, count, out), operands, count, out);
}
bool arccos_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                           OutputVector<float>& out) {
  return nan_rule_after(arccos_lanes_float32(operands, count, out), operands, count, out);
}

// float16: the float16 path over the float32 kernels.
TEMBROLIX_FLOAT16_VIA_FLOAT32(arctan, 1)
TEMBROLIX_FLOAT16_VIA_FLOAT32(arctan2, 2)
TEMBROLIX_FLOAT16_VIA_FLOAT32(arcsin, 1)
TEMBROLIX_FLOAT16_VIA_FLOAT32(arccos, 1)

}  // namespace tembrolix
