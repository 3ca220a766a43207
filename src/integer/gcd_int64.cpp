#include "integer/gcd_int64.hpp"

namespace tembrolix {

Int64Result int64_lcm(std::int64_t x, std::int64_t y) {
  if (x == 0 || y == 0) return {0, true};
  const std::uint64_t g = binary_gcd(unsigned_abs(x), unsigned_abs(y));
  if (g >> 63) return {0, false};
  // g divides x exactly; x / g cannot overflow since g >= 1 and g = 1 leaves x.
  const std::int64_t l = x / static_cast<std::int64_t>(g);
  const __int128 p = static_cast<__int128>(l) * y;
  // -2^63 is excluded too: its magnitude does not fit.
  if (p > INT64_MAX || p <= INT64_MIN) return {0, false};
  return {static_cast<std::int64_t>(p), true};
}

}  // namespace tembrolix
