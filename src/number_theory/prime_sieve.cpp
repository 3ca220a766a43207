#include "number_theory/prime_sieve.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "number_theory/primality.hpp"
#include "number_theory/wide_arithmetic.hpp"
#include "panic.hpp"

namespace tembrolix::number_theory {

namespace {

constexpr u64 U64_MAX = ~u64{0};
// The segment is presieved and crossed off by the primes below
// CHUNK_PRIME_LIMIT in pieces of CHUNK_BYTES, the size of a level-1 data
// cache; each of those primes crosses off at least 32 multiples in a piece.
constexpr u64 CHUNK_BYTES = 32768;
constexpr u64 CHUNK_PRIME_LIMIT = 8192;

// For a residue r mod 30: the distance to the next residue prime to 30 (0
// when r is one) and that residue's index in WHEEL_RESIDUES.
struct NextCoprime {
  std::uint8_t distance;
  std::uint8_t index;
};

constexpr std::array<NextCoprime, 30> make_next_coprime() {
  std::array<NextCoprime, 30> table{};
  for (unsigned r = 0; r < 30; ++r) {
    for (unsigned d = 0;; ++d) {
      unsigned s = (r + d) % 30;
      if (WHEEL_BIT[s] != 0) {
        unsigned index = 0;
        while (WHEEL_RESIDUES[index] != s) ++index;
        table[r] = {static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(index)};
        break;
      }
    }
  }
  return table;
}
constexpr std::array<NextCoprime, 30> NEXT_COPRIME = make_next_coprime();

// Crossing off for the primes p = 30 q + r with r = WHEEL_RESIDUES[CLS].
// The multiple p m with m = 30 t + WHEEL_RESIDUES[w] lies
//   OFFSET(w) = q (WHEEL_RESIDUES[w] - 1) + floor(r WHEEL_RESIDUES[w] / 30)
// bytes after the one with m = 30 t + 1, always on the bit of the residue
// r WHEEL_RESIDUES[w] mod 30; a cycle of 8 such multiples spans p bytes.
template <unsigned CLS>
struct Wheel {
  static constexpr unsigned r = static_cast<unsigned>(WHEEL_RESIDUES[CLS]);
  static constexpr std::uint8_t mask(unsigned w) {
    return static_cast<std::uint8_t>(~WHEEL_BIT[(r * WHEEL_RESIDUES[w]) % 30]);
  }
  static constexpr std::uint8_t MASKS[8] = {mask(0), mask(1), mask(2), mask(3), mask(4), mask(5), mask(6), mask(7)};
};

// Crossing off by the primes of class CLS over the bytes [0, len) of
// `segment`: whole cycles without bound checks, and the cycles that reach
// outside (the one that began before, the one that runs past the end) with
// each multiple outside sent to one of the bytes sink to sink + 7 by a
// conditional move instead of a branch. The cycle that runs past the end is
// taken up again next time, from a base between -p and 0.
// (Kept out of line: inlined into the segment loop, the loops get slower.)
template <unsigned CLS>
[[gnu::noinline]] void cross_off_spans(std::uint8_t* segment, std::int64_t len, std::int64_t sink, CyclePrime* primes,
                                       std::size_t count) {
  using W = Wheel<CLS>;
  constexpr std::int64_t r = W::r;
  constexpr std::uint8_t m0 = W::MASKS[0], m1 = W::MASKS[1], m2 = W::MASKS[2], m3 = W::MASKS[3];
  constexpr std::uint8_t m4 = W::MASKS[4], m5 = W::MASKS[5], m6 = W::MASKS[6], m7 = W::MASKS[7];
  const std::uint64_t ulen = static_cast<std::uint64_t>(len);
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t q = primes[i].q;
    const std::int64_t p = 30 * q + r;
    const std::int64_t o[8] = {0, q * 6 + (r * 7) / 30, q * 10 + (r * 11) / 30, q * 12 + (r * 13) / 30,
                               q * 16 + (r * 17) / 30, q * 18 + (r * 19) / 30, q * 22 + (r * 23) / 30,
                               q * 28 + (r * 29) / 30};
    auto masked = [&](std::int64_t c) {
      constexpr std::uint8_t masks[8] = {m0, m1, m2, m3, m4, m5, m6, m7};
      for (unsigned k = 0; k < 8; ++k) {
        const std::int64_t pos = c + o[k];
        const std::int64_t at = static_cast<std::uint64_t>(pos) < ulen ? pos : sink + k;
        segment[at] &= masks[k];
      }
    };
    std::int64_t c = primes[i].base;
    if (c < len) {
      if (c < 0) {
        masked(c);
        if (c + p > len) {
          primes[i].base = static_cast<std::int32_t>(c - len);
          continue;
        }
        c += p;
      }
      while (c + p <= len) {
        std::uint8_t* s = segment + c;
        s[0] &= m0;
        s[o[1]] &= m1;
        s[o[2]] &= m2;
        s[o[3]] &= m3;
        s[o[4]] &= m4;
        s[o[5]] &= m5;
        s[o[6]] &= m6;
        s[o[7]] &= m7;
        c += p;
      }
      if (c < len) masked(c);
    }
    primes[i].base = static_cast<std::int32_t>(c - len);
  }
}

// The segment a level-1 cache's worth at a time: the presieve, then the
// primes below CHUNK_PRIME_LIMIT (the first ones of each class); then the
// other primes over the whole segment. The spare bytes past the segment's
// end take the multiples that fall outside.
template <unsigned... CLS>
void sieve_segment(std::uint8_t* segment, std::uint32_t len, u64 a, PrimeSieve& sieve,
                   std::integer_sequence<unsigned, CLS...>) {
  std::size_t small[8];
  for (unsigned c = 0; c < 8; ++c) {
    const auto& v = sieve.cycle_primes[c];
    std::size_t n = 0;
    while (n < v.size() && 30 * u64{v[n].q} < CHUNK_PRIME_LIMIT) ++n;
    small[c] = n;
  }
  for (u64 c = 0; c < len; c += CHUNK_BYTES) {
    const u64 clen = std::min<u64>(CHUNK_BYTES, len - c);
    presieve_segment(segment + c, clen, a + 30 * c);
    ((cross_off_spans<CLS>(segment + c, static_cast<std::int64_t>(clen), static_cast<std::int64_t>(len - c),
                           sieve.cycle_primes[CLS].data(), small[CLS])),
     ...);
  }
  ((cross_off_spans<CLS>(segment, len, len, sieve.cycle_primes[CLS].data() + small[CLS],
                         sieve.cycle_primes[CLS].size() - small[CLS])),
   ...);
}

std::uint8_t residue_class_of(u64 p) { return NEXT_COPRIME[p % 30].index; }

// Puts the prime p into use for a segment starting at a (a multiple of 30):
// its first multiple to cross off is the smallest p m >= max(a, p^2) with m
// prime to 30. The caller makes sure that p^2 lies below the segment's end.
void start_crossing_off(PrimeSieve& sieve, const SievingPrime& sp, u64 a) {
  const u64 p = sp.prime;
  const u64 m0 = std::max(p, a / p + (a % p != 0));
  const NextCoprime next = NEXT_COPRIME[m0 % 30];
  const u64 m = m0 + next.distance;
  const std::uint32_t q = static_cast<std::uint32_t>(p / 30);
  // The cycle of m = 30 t + 1 starts at byte p t + q of the numbers, less than
  // p bytes before that multiple.
  const std::int64_t base = static_cast<std::int64_t>(p * (m / 30) + q) - static_cast<std::int64_t>(a / 30);
  sieve.cycle_primes[residue_class_of(p)].push_back({q, static_cast<std::int32_t>(base)});
}

// Appends the primes p with LARGEST_PRESIEVED_PRIME < p, lo <= p < hi
// (hi <= 2^32) to `out`, with a segmented sieve of the odd numbers.
void append_base_primes(std::vector<SievingPrime>& out, u64 lo, u64 hi) {
  lo = std::max<u64>(lo, LARGEST_PRESIEVED_PRIME + 1);
  if (lo >= hi) return;
  const u64 root = isqrt_u64(hi - 1);
  std::vector<std::uint8_t> composite(root + 1, 0);
  std::vector<u64> small;
  for (u64 i = 3; i <= root; i += 2) {
    if (composite[i]) continue;
    small.push_back(i);
    for (u64 j = i * i; j <= root; j += 2 * i) composite[j] = 1;
  }
  constexpr u64 CHUNK = 1 << 16;  // odd numbers per chunk
  std::vector<std::uint8_t> marks(CHUNK);
  for (u64 c = lo | 1; c < hi;) {
    const u64 count = std::min<u64>(CHUNK, (hi - c + 1) / 2);
    const u64 chunk_end = c + 2 * count;
    std::fill(marks.begin(), marks.begin() + static_cast<std::ptrdiff_t>(count), 0);
    for (u64 s : small) {
      if (s * s >= chunk_end) break;
      u64 m = (c + s - 1) / s * s;
      if ((m & 1) == 0) m += s;
      m = std::max(m, s * s);
      for (u64 j = (m - c) / 2; j < count; j += s) marks[j] = 1;
    }
    for (u64 t = 0; t < count; ++t) {
      if (!marks[t]) {
        u64 p = c + 2 * t;
        out.push_back({static_cast<std::uint32_t>(p)});
      }
    }
    c = chunk_end;
  }
}

}  // namespace

namespace {

// Bytes a to b - 1 of the pattern of `primes` (1 stands for no prime): all
// candidate bits set, then the bits of the multiples of each prime cleared.
template <std::size_t N>
std::vector<std::uint8_t> build_pattern(const u64 (&primes)[N], u64 a, u64 b) {
  std::vector<std::uint8_t> bytes;
  if (a >= b) return bytes;
  bytes.assign(b - a, 0xff);
  const u64 first = 30 * a, end = 30 * b;
  for (u64 p : primes) {
    if (p <= 1) continue;
    for (u64 m = (first + p - 1) / p * p; m < end; m += p) {
      bytes[m / 30 - a] &= static_cast<std::uint8_t>(~WHEEL_BIT[m % 30]);
    }
  }
  return bytes;
}

}  // namespace

std::vector<std::uint8_t> build_presieve_pattern(std::uint64_t a, std::uint64_t b) {
  return build_pattern(PRESIEVE_PRIMES, a, b);
}

const std::uint8_t* presieve_pattern() {
  // A function-local static: its initialisation runs once, and concurrent
  // first users wait for it.
  static const std::vector<std::uint8_t> pattern = build_presieve_pattern(0, PRESIEVE_PERIOD + MAX_SEGMENT_BYTES);
  return pattern.data();
}

namespace {

// One period of the pattern of a few primes, and its first BLOCK bytes again:
// bit k of byte i is set when 30 i + WHEEL_RESIDUES[k] is divisible by none
// of them.
constexpr u64 BLOCK = 32;
struct PresieveTable {
  std::vector<std::uint8_t> bytes;
  u64 period;
};

constexpr std::uint64_t TABLE_PRIMES[][4] = {
    {7, 11, 13, 17}, {19, 23, 29, 1}, {31, 37, 41, 1}, {43, 47, 53, 1}, {59, 61, 1, 1}, {67, 71, 1, 1},
    {73, 79, 1, 1},  {83, 89, 1, 1},  {97, 101, 1, 1}, {103, 107, 1, 1}, {109, 113, 1, 1}, {127, 131, 1, 1},
    {137, 139, 1, 1}, {149, 151, 1, 1}, {157, 163, 1, 1}};
constexpr std::size_t TABLES = std::size(TABLE_PRIMES);

const std::vector<PresieveTable>& presieve_tables() {
  static const std::vector<PresieveTable> tables = [] {
    std::vector<PresieveTable> out;
    for (const auto& primes : TABLE_PRIMES) {
      const u64 period = primes[0] * primes[1] * primes[2] * primes[3];
      out.push_back({build_pattern(primes, 0, period + BLOCK), period});
    }
    return out;
  }();
  return tables;
}

}  // namespace


// The bit counts and the table ANDs are compiled twice, for the baseline and
// for processors with AVX2 and the popcount instruction; the results are the
// same.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TEMBROLIX_SIEVE_CLONES __attribute__((target_clones("default", "arch=x86-64-v3")))
#else
#define TEMBROLIX_SIEVE_CLONES
#endif

TEMBROLIX_SIEVE_CLONES
std::uint64_t count_set_bits(const std::uint8_t* bytes, std::uint64_t count) {
  u64 total = 0, i = 0;
  for (; i + 8 <= count; i += 8) {
    u64 word;
    std::memcpy(&word, bytes + i, 8);
    total += static_cast<u64>(std::popcount(word));
  }
  for (; i < count; ++i) total += static_cast<u64>(std::popcount(static_cast<unsigned>(bytes[i])));
  return total;
}

namespace {

typedef std::uint8_t Block __attribute__((vector_size(BLOCK)));

// out[i] = first[i] & t[0][i] & ... & t[N - 1][i] for `count` blocks, with
// every pointer in a register.
template <std::size_t N>
[[gnu::always_inline]] inline void and_blocks(std::uint8_t* out, const std::uint8_t* first,
                                              const std::uint8_t* const* t, u64 count) {
  const std::uint8_t* p[N];
  for (std::size_t j = 0; j < N; ++j) p[j] = t[j];
  for (u64 i = 0; i < count * BLOCK; i += BLOCK) {
    Block v, w;
    std::memcpy(&v, first + i, BLOCK);
    for (std::size_t j = 0; j < N; ++j) {
      std::memcpy(&w, p[j] + i, BLOCK);
      v &= w;
    }
    std::memcpy(out + i, &v, BLOCK);
  }
}

}  // namespace

// The segment goes by runs of whole blocks in which no table passes its
// period by more than the block it repeats; the tables are ANDed in two
// passes, the last partial block through a buffer.
TEMBROLIX_SIEVE_CLONES
void presieve_segment(std::uint8_t* segment, std::uint64_t len, std::uint64_t a) {
  const std::vector<PresieveTable>& tables = presieve_tables();
  const u64 index = a / 30;
  u64 offset[TABLES];
  for (std::size_t j = 0; j < TABLES; ++j) offset[j] = index % tables[j].period;
  std::uint8_t last[BLOCK];
  for (u64 pos = 0; pos < len;) {
    u64 run = (len - pos) / BLOCK;
    const bool partial = run == 0;
    if (partial) run = 1;
    for (std::size_t j = 0; j < TABLES; ++j) run = std::min(run, (tables[j].period - offset[j] + BLOCK - 1) / BLOCK);
    const std::uint8_t* t[TABLES];
    for (std::size_t j = 0; j < TABLES; ++j) t[j] = tables[j].bytes.data() + offset[j];
    std::uint8_t* out = partial ? last : segment + pos;
    and_blocks<6>(out, t[0], t + 1, run);
    and_blocks<8>(out, out, t + 7, run);
    if (partial) std::memcpy(segment + pos, last, len - pos);
    pos += run * BLOCK;
    for (std::size_t j = 0; j < TABLES; ++j) {
      offset[j] += run * BLOCK;
      if (offset[j] >= tables[j].period) offset[j] -= tables[j].period;
    }
  }
}

PrimeSieve prime_sieve_new(std::uint64_t start) {
  PrimeSieve sieve;
  sieve.low = sieve.next_low = start - start % 30;
  for (u64 r : WHEEL_RESIDUES) sieve.first_skip += sieve.low + r < start;
  sieve.small_index = (start > 2) + (start > 3) + (start > 5);
  return sieve;
}

void prime_sieve_next_segment(PrimeSieve& sieve) {
  check(sieve.valid, "the prime sieve was asked to go past the largest unsigned 64-bit value");
  const u64 a = sieve.next_low;
  const u64 len = sieve.next_len;
  const u128 end = static_cast<u128>(a) + 30 * len;
  const u64 high = end > U64_MAX ? U64_MAX : static_cast<u64>(end);
  const u64 limit = isqrt_u64(high) + 1;
  const bool stored = limit <= STORED_BASE_LIMIT;

  if (sieve.segment.size() < len + SEGMENT_SPARE) sieve.segment.resize(len + SEGMENT_SPARE);
  std::uint8_t* seg = sieve.segment.data();

  if (stored) {
    if (sieve.base_limit < limit) {
      u64 new_limit = std::min(std::max(2 * sieve.base_limit, limit), STORED_BASE_LIMIT);
      append_base_primes(sieve.base_primes, sieve.base_limit, new_limit);
      sieve.base_limit = new_limit;
    }
    auto& primes = sieve.base_primes;
    while (sieve.active < primes.size() &&
           static_cast<u64>(primes[sieve.active].prime) * primes[sieve.active].prime < end) {
      start_crossing_off(sieve, primes[sieve.active], a);
      ++sieve.active;
    }
    sieve_segment(seg, static_cast<std::uint32_t>(len), a, sieve, std::make_integer_sequence<unsigned, 8>{});
  } else {
    for (u64 c = 0; c < len; c += CHUNK_BYTES) presieve_segment(seg + c, std::min(CHUNK_BYTES, len - c), a + 30 * c);
  }
  if (!stored && !sieve.base_primes.empty()) {
    std::vector<SievingPrime>().swap(sieve.base_primes);
    for (auto& v : sieve.cycle_primes) std::vector<CyclePrime>().swap(v);
    sieve.active = 0;
  }

  if (a == 0) seg[0] &= static_cast<std::uint8_t>(~0x01u);  // 1 is not prime
  if (a <= LARGEST_PRESIEVED_PRIME) {
    // The presieve took out its own primes; the first segment is at least
    // 3840 numbers long, so it holds all of them from a on.
    for (u64 p = a; p <= LARGEST_PRESIEVED_PRIME; ++p) {
      if (p >= 7 && WHEEL_BIT[p % 30] != 0 && is_prime_by_trial_division(p)) seg[(p - a) / 30] |= WHEEL_BIT[p % 30];
    }
  }
  if (end > U64_MAX) {
    for (u64 i = (U64_MAX - a) / 30; i < len; ++i) {
      for (unsigned k = 0; k < 8; ++k) {
        if (static_cast<u128>(a) + 30 * i + WHEEL_RESIDUES[k] > U64_MAX) seg[i] &= static_cast<std::uint8_t>(~(1u << k));
      }
    }
  }
  if (!stored) {
    // Each candidate left by the pattern gets the Baillie-PSW test (no poll
    // inside: the caller polls before every segment).
    for (u64 i = 0; i < len; ++i) {
      for (unsigned bits = seg[i]; bits != 0; bits &= bits - 1) {
        unsigned k = static_cast<unsigned>(std::countr_zero(bits));
        if (!is_prime_u64(a + 30 * i + WHEEL_RESIDUES[k], nullptr)) seg[i] &= static_cast<std::uint8_t>(~(1u << k));
      }
    }
  }

  sieve.valid = end <= U64_MAX;
  sieve.next_low = static_cast<u64>(end);
  sieve.low = a;
  sieve.len = len;
  sieve.bit_pos = sieve.first_skip;
  sieve.first_skip = 0;
  sieve.next_len = std::min(2 * len, MAX_SEGMENT_BYTES);
}

TEMBROLIX_SIEVE_CLONES
std::uint64_t prime_sieve_skip(PrimeSieve& sieve, std::uint64_t k) {
  const u64 bits = 8 * sieve.len;
  const std::uint8_t* seg = sieve.segment.data();
  while (sieve.bit_pos < bits) {
    u64 word;
    std::memcpy(&word, seg + 8 * (sieve.bit_pos / 64), 8);  // little-endian: bit b is bit_pos 64 w + b
    u64 c = word >> (sieve.bit_pos % 64);
    u64 count = static_cast<u64>(std::popcount(c));
    if (k < count) {
      for (u64 i = 0; i < k; ++i) c &= c - 1;
      sieve.bit_pos += static_cast<u64>(std::countr_zero(c));
      return 0;
    }
    k -= count;
    sieve.bit_pos = (sieve.bit_pos / 64 + 1) * 64;
  }
  return k;
}

std::optional<std::uint64_t> prime_sieve_next(PrimeSieve& sieve, std::uint64_t k, SignalPoll poll) {
  while (sieve.small_index < 3) {
    if (k == 0) return WHEEL_PRIMES[sieve.small_index++];
    --k;
    ++sieve.small_index;
  }
  for (;;) {
    k = prime_sieve_skip(sieve, k);
    if (k == 0 && sieve.bit_pos < 8 * sieve.len) break;
    if (!sieve.valid) return std::nullopt;
    check_signals(poll);
    prime_sieve_next_segment(sieve);
  }
  u64 p = sieve.low + 30 * (sieve.bit_pos / 8) + WHEEL_RESIDUES[sieve.bit_pos % 8];
  ++sieve.bit_pos;
  return p;
}

void prime_sieve_collect(PrimeSieve& sieve, std::uint64_t high, std::vector<std::uint64_t>& out, SignalPoll poll) {
  for (; sieve.small_index < 3; ++sieve.small_index) {
    if (WHEEL_PRIMES[sieve.small_index] >= high) return;
    out.push_back(WHEEL_PRIMES[sieve.small_index]);
  }
  for (;;) {
    const std::uint8_t* seg = sieve.segment.data();
    const u64 bits = 8 * sieve.len;
    while (sieve.bit_pos < bits) {
      const u64 word_start = sieve.bit_pos / 64 * 64;
      u64 word;
      std::memcpy(&word, seg + word_start / 8, 8);
      word &= ~u64{0} << (sieve.bit_pos % 64);
      for (; word != 0; word &= word - 1) {
        const u64 bit = word_start + static_cast<u64>(std::countr_zero(word));
        const u64 p = sieve.low + 30 * (bit / 8) + WHEEL_RESIDUES[bit % 8];
        if (p >= high) {
          sieve.bit_pos = bit;
          return;
        }
        out.push_back(p);
      }
      sieve.bit_pos = word_start + 64;
    }
    if (!sieve.valid) return;
    check_signals(poll);
    prime_sieve_next_segment(sieve);
  }
}

std::uint64_t prime_count_upper_bound(std::uint64_t low, std::uint64_t high) {
  if (low >= high) return 0;
  const long double y = static_cast<long double>(high - low);
  long double bound = y / 2 + 2;  // the odd numbers and 2
  if (high > 1) {
    const long double x = static_cast<long double>(high), lx = std::log(x);
    long double dusart = x / lx * (1 + 1.2762L / lx);
    if (low >= 17) {
      const long double w = static_cast<long double>(low);
      dusart -= w / std::log(w);
    }
    bound = std::min(bound, dusart);
  }
  if (y >= 2) bound = std::min(bound, 2 * y / std::log(y));
  return static_cast<std::uint64_t>(bound * 1.0001L) + 16;
}

std::uint64_t prime_count_below(std::uint64_t n, SignalPoll poll) {
  u64 count = (n > 2) + (n > 3) + (n > 5);
  PrimeSieve sieve = prime_sieve_new(0);
  while (sieve.valid && sieve.next_low + 1 < n) {
    check_signals(poll);
    const u64 low = sieve.next_low;
    prime_sieve_next_segment(sieve);
    const std::uint8_t* seg = sieve.segment.data();
    const u64 h = n - low;
    count += count_set_bits(seg, std::min(sieve.len, h / 30));
    if (h / 30 < sieve.len) {
      // The bits of the last byte whose residues lie below h mod 30.
      const u64 r = h % 30;
      unsigned mask = 0;
      for (unsigned k = 0; k < 8; ++k) {
        if (WHEEL_RESIDUES[k] < r) mask |= 1u << k;
      }
      count += static_cast<u64>(std::popcount(seg[h / 30] & mask));
    }
  }
  return count;
}

}  // namespace tembrolix::number_theory
