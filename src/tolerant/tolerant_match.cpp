#include "tolerant_match.hpp"

#include <cmath>

namespace tembrolix {

bool tolerant_match_float16(std::uint16_t a, std::uint16_t b, double ct) {
  return TolerantMatch<float16>(ct)(std::bit_cast<float16>(a), std::bit_cast<float16>(b));
}

bool tolerant_match_float32(float a, float b, double ct) { return TolerantMatch<float>(ct)(a, b); }

bool tolerant_match_float64(double a, double b, double ct) { return TolerantMatch<double>(ct)(a, b); }

std::uint32_t bucket_shift(double ct, double eps) {
  const double q = (ct * 4) / ((1 - ct) * eps);
  double c = std::ceil(q);
  c = c + 1;
  c = c + 1;
  c = c + c;
  const double l = std::log2(c);
  double s = std::ceil(l);
  if (s > 64) s = 64;
  return static_cast<std::uint32_t>(s);
}

}  // namespace tembrolix
