#include "number_theory/factorisation.hpp"

#include <algorithm>

#include "number_theory/big_residue.hpp"
#include "number_theory/elliptic_curve.hpp"
#include "number_theory/limb_montgomery.hpp"
#include "number_theory/primality.hpp"
#include "panic.hpp"

namespace tembrolix::number_theory {

namespace {

constexpr u64 RHO_START = 2;
constexpr u64 RHO_BATCH = 128;
constexpr u64 RHO_POLL_MASK = 1023;
// Above 64 bits rho gets this many steps (about a millisecond, enough for
// factors of about 2^30); what it has not split by then goes to the
// elliptic curve method, which finds a 15-digit factor in about 20 ms.
constexpr u64 RHO_STEPS_BEFORE_ECM = u64{1} << 15;

// Brent's cycle on Montgomery residues: x stays at the start of a run of r
// steps, y walks the run, and the differences x - y are multiplied together
// so that one gcd serves a batch of 128 steps. A batch that overshoots to
// g = n is replayed step by step from its saved start ys; when even that
// gives n, the polynomial constant c moves on.
//
// With max_steps > 0 the search gives up (returns 0) once about that many
// steps are spent.
template <class Modulus>
typename Modulus::Word brent_cycle(const Modulus& mod, SignalPoll poll, u64 max_steps = 0) {
  using Word = typename Modulus::Word;
  const Word n = mod.n;
  auto gcd = [](Word a, Word b) {
    if constexpr (sizeof(Word) == 8) {
      return gcd_u64(a, b);
    } else {
      return gcd_u128(a, b);
    }
  };
  u64 steps = 0;
  for (u64 c = 1;; ++c) {
    const Word cm = mod.to_montgomery(c);
    auto f = [&](Word v) { return mod.sum(mod.square(v), cm); };
    Word x = mod.to_montgomery(RHO_START);
    Word y = x, ys = x, g = 1;
    for (u64 r = 1;; r *= 2) {
      if (max_steps != 0 && steps >= max_steps) return 0;
      steps += 2 * r;
      y = x;
      for (u64 i = 0; i < r; ++i) {
        if ((i & RHO_POLL_MASK) == 0) check_signals(poll);
        y = f(y);
      }
      g = 1;
      for (u64 k = 0;;) {
        check_signals(poll);
        ys = y;
        Word q = mod.one();
        u64 m = std::min<u64>(std::max<u64>(r > k ? r - k : 0, 1), RHO_BATCH);
        for (u64 i = 0; i < m; ++i) {
          y = f(y);
          q = mod.product(q, mod.difference(x, y));
        }
        g = gcd(q, n);  // the factor R of the residue is prime to n
        k += RHO_BATCH;
        if (k >= r || g != 1) break;
      }
      if (g == n) {
        do {
          check_signals(poll);
          ys = f(ys);
          g = gcd(mod.difference(x, ys), n);
        } while (g == 1);
      }
      if (g == n) break;  // no luck with this c
      if (g != 1) return g;
      x = y;
    }
  }
}

// Appends the multiplicity of p in n (dividing it out) when p divides n.
template <class Word>
void strip_prime(Word& n, u64 p, std::vector<std::pair<Word, std::uint64_t>>& primes) {
  std::uint64_t count = 0;
  if (p == 2) {
    count = static_cast<std::uint64_t>(countr_zero_128(n));
    n >>= count;
  } else {
    while (n % p == 0) {
      n /= p;
      ++count;
    }
  }
  if (count > 0) primes.emplace_back(p, count);
}

// Sorts the primes and merges equal ones, adding their multiplicities.
template <class Prime, class Less>
void sort_and_merge(std::vector<std::pair<Prime, std::uint64_t>>& primes, Less less) {
  std::sort(primes.begin(), primes.end(), [&](const auto& a, const auto& b) { return less(a.first, b.first); });
  std::size_t out = 0;
  for (std::size_t i = 0; i < primes.size(); ++i) {
    if (out > 0 && primes[out - 1].first == primes[i].first) {
      primes[out - 1].second += primes[i].second;
    } else {
      if (out != i) primes[out] = std::move(primes[i]);
      ++out;
    }
  }
  primes.resize(out);
}

// A piece of the number still to factor: value^multiplicity.
struct Piece {
  BigNatural value;
  std::uint64_t multiplicity;
};

// When w > 1 is a perfect power r^k (k the smallest such), pushes r with k
// times w's multiplicity and returns true; r may itself be a power, which
// the next round splits.
bool split_perfect_power(const Piece& w, std::vector<Piece>& work) {
  if (!mpz_perfect_power_p(w.value.get())) return false;
  BigNatural root;
  for (unsigned long k = 2; k <= w.value.bit_length(); ++k) {
    if (mpz_root(root.get(), w.value.get(), k) != 0) {
      work.push_back({std::move(root), w.multiplicity * k});
      return true;
    }
  }
  return false;
}

u128 split_composite_u128(u128 n, SignalPoll poll);

template <class Word>
std::vector<std::pair<Word, std::uint64_t>> factor_fixed(Word n, SignalPoll poll) {
  check(n != 0, "factor needs a positive integer");
  std::vector<std::pair<Word, std::uint64_t>> primes;
  u64 r = sizeof(Word) == 8 ? static_cast<u64>(n % SMALL_PRIMES_PRODUCT) : rem_u128_u64(n, SMALL_PRIMES_PRODUCT);
  for (u64 p : SMALL_PRIMES) {
    if (r % p == 0) {
      strip_prime(n, p, primes);
      check_signals(poll);
    }
  }
  std::vector<Word> work{n};
  while (!work.empty()) {
    Word w = work.back();
    work.pop_back();
    check_signals(poll);
    if (w == 1) continue;
    bool prime;
    if constexpr (sizeof(Word) == 8) {
      prime = is_prime_u64(w, poll);
    } else {
      prime = is_prime_u128(w, poll);
    }
    if (prime) {
      primes.emplace_back(w, 1);
      continue;
    }
    // The rho method needs about sqrt(p) steps to find p in p^2, so squares
    // are split at once (higher powers of primes that fit here are small
    // enough for it).
    const Word root = isqrt_word(w);
    if (root * root == w) {
      work.push_back(root);
      work.push_back(root);
      continue;
    }
    Word d;
    if constexpr (sizeof(Word) == 8) {
      d = pollard_brent_u64(w, poll);
    } else {
      d = split_composite_u128(w, poll);
    }
    work.push_back(w / d);
    work.push_back(d);
  }
  sort_and_merge(primes, [](Word a, Word b) { return a < b; });
  return primes;
}

}  // namespace

u64 pollard_brent_u64(u64 n, SignalPoll poll) { return brent_cycle(MontgomeryModulus64(n), poll); }

namespace {

u128 split_composite_u128(u128 n, SignalPoll poll) {
  if (high64(n) == 0) return pollard_brent_u64(low64(n), poll);
  if (u128 d = brent_cycle(MontgomeryModulus128(n), poll, RHO_STEPS_BEFORE_ECM); d != 0) return d;
  // Cubes and higher powers of primes of more than 42 bits reach here.
  const BigNatural big = big_from_u128(n);
  std::vector<Piece> roots;
  if (split_perfect_power({big, 1}, roots)) return *roots.front().value.to_u128();
  return *ecm_divisor(big, poll).to_u128();
}

}  // namespace

BigNatural split_composite(const BigNatural& n, SignalPoll poll) {
  if (auto small = n.to_u128()) return big_from_u128(split_composite_u128(*small, poll));
  BigNatural d = bounded_rho_big(n, poll, RHO_STEPS_BEFORE_ECM / 4);
  if (!d.is_zero()) return d;
  return ecm_divisor(n, poll);
}

u128 pollard_brent_u128(u128 n, SignalPoll poll) {
  if (high64(n) == 0) return pollard_brent_u64(low64(n), poll);
  return brent_cycle(MontgomeryModulus128(n), poll);
}

BigNatural pollard_brent_big(BigNatural n, SignalPoll poll) { return bounded_rho_big(n, poll, 0); }

BigNatural bounded_rho_big(const BigNatural& n, SignalPoll poll, u64 max_steps) {
  // The same cycle as on one or two digits, on LimbMontgomery residues.
  LimbMontgomery mod(n);
  const std::size_t size = static_cast<std::size_t>(mod.size());
  std::vector<mp_limb_t> store(7 * size);
  mp_limb_t *x = store.data(), *y = x + size, *ys = y + size, *q = ys + size, *diff = q + size,
            *one = diff + size, *cm = one + size;
  mod.to_montgomery(one, BigNatural(1));
  BigNatural g;
  auto step = [&](mp_limb_t* v) {
    mod.product(v, v, v);
    mod.sum(v, v, cm);
  };
  u64 steps = 0;
  for (u64 c = 1;; ++c) {
    mod.to_montgomery(cm, BigNatural(c));
    mod.to_montgomery(x, BigNatural(RHO_START));
    for (u64 r = 1;; r *= 2) {
      if (max_steps != 0 && steps >= max_steps) return BigNatural();
      steps += 2 * r;
      std::copy(x, x + size, y);
      for (u64 i = 0; i < r; ++i) {
        if ((i & RHO_POLL_MASK) == 0) check_signals(poll);
        step(y);
      }
      mpz_set_ui(g.get(), 1);
      for (u64 k = 0;;) {
        check_signals(poll);
        std::copy(y, y + size, ys);
        std::copy(one, one + size, q);
        u64 m = std::min<u64>(std::max<u64>(r > k ? r - k : 0, 1), RHO_BATCH);
        for (u64 i = 0; i < m; ++i) {
          step(y);
          mod.difference(diff, x, y);
          mod.product(q, q, diff);
        }
        mod.gcd(g, q);
        k += RHO_BATCH;
        if (k >= r || !(g == 1)) break;
      }
      if (g == n) {
        do {
          check_signals(poll);
          step(ys);
          mod.difference(diff, x, ys);
          mod.gcd(g, diff);
        } while (g == 1);
      }
      if (g == n) break;  // no luck with this c
      if (!(g == 1)) return g;
      std::copy(y, y + size, x);
    }
  }
}

BigNatural call_rho_big(const BigNatural& n, SignalPoll poll) { return pollard_brent_big(BigNatural(n), poll); }

FactorPairs64 factor_u64(u64 n, SignalPoll poll) { return factor_fixed<u64>(n, poll); }

FactorPairs128 factor_u128(u128 n, SignalPoll poll) {
  if (high64(n) == 0) return widen_factor_pairs(factor_u64(low64(n), poll));
  return factor_fixed<u128>(n, poll);
}

FactorPairs128 widen_factor_pairs(const FactorPairs64& pairs) {
  FactorPairs128 wide;
  wide.reserve(pairs.size());
  for (const auto& [p, k] : pairs) wide.emplace_back(p, k);
  return wide;
}

void extend_big_from_u128_pairs(std::vector<PrimeFactor>& out, const FactorPairs128& pairs) {
  for (const auto& [p, k] : pairs) out.push_back({big_from_u128(p), k});
}

std::vector<PrimeFactor> factor_pairs_to_big(const FactorPairs128& pairs) {
  std::vector<PrimeFactor> out;
  out.reserve(pairs.size());
  extend_big_from_u128_pairs(out, pairs);
  return out;
}

std::vector<PrimeFactor> factor_natural(const BigNatural& n_in, SignalPoll poll) {
  check(!n_in.is_zero(), "factor needs a positive integer");
  if (auto small = n_in.to_u128()) return factor_pairs_to_big(factor_u128(*small, poll));

  // The big path. Cofactors that fit in 128 bits drop to the Montgomery
  // routines.
  BigNatural n = n_in;
  std::vector<std::pair<BigNatural, std::uint64_t>> primes;
  u64 r = rem_u64_big(n, SMALL_PRIMES_PRODUCT);
  for (u64 p : SMALL_PRIMES) {
    if (r % p != 0) continue;
    std::uint64_t count;
    if (p == 2) {
      count = mpz_scan1(n.get(), 0);
      mpz_fdiv_q_2exp(n.get(), n.get(), count);
    } else {
      BigNatural prime(p);
      count = mpz_remove(n.get(), n.get(), prime.get());
    }
    primes.emplace_back(BigNatural(p), count);
    check_signals(poll);
  }
  std::vector<Piece> work;
  work.push_back({std::move(n), 1});
  while (!work.empty()) {
    Piece w = std::move(work.back());
    work.pop_back();
    check_signals(poll);
    if (w.value == 1) continue;
    if (auto small = w.value.to_u128()) {
      for (const auto& [p, k] : factor_u128(*small, poll)) primes.emplace_back(big_from_u128(p), k * w.multiplicity);
      continue;
    }
    // Powers first: a probable-prime test of 41^10000 costs seconds, its
    // root splits it at once.
    if (split_perfect_power(w, work)) continue;
    if (passes_small_prime_screen(rem_u64_big(w.value, SMALL_PRIMES_PRODUCT)) && call_is_prime_big(w.value, poll)) {
      primes.emplace_back(std::move(w.value), w.multiplicity);
      continue;
    }
    BigNatural d = split_composite(w.value, poll);
    BigNatural rest;
    mpz_divexact(rest.get(), w.value.get(), d.get());
    work.push_back({std::move(rest), w.multiplicity});
    work.push_back({std::move(d), w.multiplicity});
  }
  sort_and_merge(primes, [](const BigNatural& a, const BigNatural& b) { return a < b; });
  std::vector<PrimeFactor> out;
  out.reserve(primes.size());
  for (auto& [p, k] : primes) out.push_back({std::move(p), k});
  return out;
}

}  // namespace tembrolix::number_theory
