// Exact argument reduction in fixed point (after Payne and Hanek). The 53-bit
// significand of x is multiplied by a 192-bit window of 1/(2 pi) chosen by the
// exponent, so that only the fraction of x/(2 pi) is formed: the whole turns,
// which would need as many bits as the exponent is large, never appear. A
// window of 192 bits leaves more than 64 correct bits below the point even
// when the fraction has a long run of zeros or ones (the closest float64 to a
// multiple of pi/2 lies about 2^-62 away from it).
#include "trig/reduce_turns.hpp"

#include <bit>
#include <cstdint>

#include "trig/inv_two_pi_bits.hpp"

namespace tembrolix {

namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

// pi/4 as a fraction of 2^128: floor(pi/4 * 2^128).
constexpr u64 quarter_pi_hi = 0xC90FDAA22168C234u;
constexpr u64 quarter_pi_lo = 0xC4C6628B80DC1CD1u;

inline u64 high(u128 v) { return static_cast<u64>(v >> 64); }
inline u64 low(u128 v) { return static_cast<u64>(v); }

}  // namespace

ReducedTurns reduce_turns(TrigMode mode, double x) {
  const u64 bits = std::bit_cast<u64>(x);
  const int e = static_cast<int>((bits >> 52) & 0x7FF);
  const u64 m = (bits & 0x000FFFFFFFFFFFFFu) | 0x0010000000000000u;

  // x = m * 2^(e - 1075): a left offset into the table, or a right shift of
  // the product for |x| < 2^52.
  const int d = e > 1075 ? e - 1075 : 0;
  const int c = e < 1075 ? 1075 - e : 0;
  int w = d / 64;
  const int s = d % 64;
  // The largest exponent field (2047) gives w = 15: words w to w + 3 always
  // lie inside the table. The guard only keeps that visible.
  if (w > static_cast<int>(inv_two_pi_words) - 5) w = static_cast<int>(inv_two_pi_words) - 5;

  u64 window[3];
  for (int k = 0; k < 3; ++k) {
    const u64 a = inv_two_pi_bits[w + k];
    const u64 b = inv_two_pi_bits[w + k + 1];
    window[k] = s == 0 ? a : (a << s) | (b >> (64 - s));
  }

  // Q = floor(m * W / 2^64) as three words q2:q1:q0; I = q2 holds whole turns.
  const u128 p0 = static_cast<u128>(m) * window[0];
  const u128 p1 = static_cast<u128>(m) * window[1];
  const u128 p2 = static_cast<u128>(m) * window[2];
  const u128 mid = static_cast<u128>(low(p1)) + high(p2);
  const u128 upper = static_cast<u128>(low(p0)) + high(p1) + high(mid);
  const u64 whole = high(p0) + high(upper);
  u128 f = (static_cast<u128>(low(upper)) << 64) | low(mid);

  // |x| < 2^52: the low bits of the whole turns are fractions after the shift.
  const int shift = c & 127;
  if (shift != 0) f = (f >> shift) | (static_cast<u128>(whole) << (128 - shift));

  // The tangent has period pi: count half turns, dropping the whole half turn.
  if (mode == trig_tangent) f <<= 1;

  // Centre the fraction: add a quarter (a half for the cosine, whose extra
  // quarter turn makes it a sine); the top bit is the half turn taken off.
  const u64 quarter = mode == trig_cosine ? 0x8000000000000000u : 0x4000000000000000u;
  const u64 u = high(f) + quarter;
  const unsigned parity = static_cast<unsigned>(u >> 63);
  const auto v_high = static_cast<std::int64_t>((u & 0x7FFFFFFFFFFFFFFFu) - 0x4000000000000000u);
  const bool negative = v_high < 0;
  u128 a = (static_cast<u128>(static_cast<u64>(v_high)) << 64) | low(f);
  if (negative) a = ~a + 1;

  // R = A * (pi/4) / 2^128 from the three leading partial products.
  const u64 ah = high(a);
  const u64 al = low(a);
  const u128 r = static_cast<u128>(ah) * quarter_pi_hi + high(static_cast<u128>(ah) * quarter_pi_lo) +
                 high(static_cast<u128>(al) * quarter_pi_hi);

  // One unit of V is a turn (2 pi = 8 * pi/4) or, for the tangent, a half turn.
  const double scale = mode == trig_tangent ? 0x1p-126 : 0x1p-125;
  const double magnitude = static_cast<double>(r) * scale;
  return {negative ? -magnitude : magnitude, parity};
}

}  // namespace tembrolix
