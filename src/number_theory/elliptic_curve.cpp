#include "number_theory/elliptic_curve.hpp"

#include <ecm.h>

#include <cstdint>

#include "panic.hpp"

namespace tembrolix::number_theory {

namespace {

// Stage-1 bounds by the number of digits of the factor they aim at, with the
// number of curves that finds such a factor with good probability (the
// table of GMP-ECM's documentation); the last level repeats.
struct EcmLevel {
  double b1;
  unsigned curves;
};
constexpr EcmLevel ECM_LEVELS[] = {
    {2e3, 25},    {1.1e4, 90},  {5e4, 300},    {2.5e5, 700},  {1e6, 1800},
    {3e6, 5100},  {1.1e7, 10600}, {4.3e7, 19300}, {1.1e8, 49000},
};

// GMP-ECM asks its stop function during long stages; it has no argument, so
// the poll of the running call is kept here (one call at a time per thread).
thread_local SignalPoll ecm_poll = nullptr;
thread_local bool ecm_interrupted = false;

int ecm_stop_asap() {
  if (!ecm_interrupted && ecm_poll != nullptr && ecm_poll()) ecm_interrupted = true;
  return ecm_interrupted ? 1 : 0;
}

class EcmParameters {
 public:
  EcmParameters() { ecm_init(p_); }
  ~EcmParameters() { ecm_clear(p_); }
  EcmParameters(const EcmParameters&) = delete;
  EcmParameters& operator=(const EcmParameters&) = delete;
  ecm_params_ptr get() { return p_; }

 private:
  ecm_params p_;
};

}  // namespace

BigNatural ecm_divisor(const BigNatural& n, SignalPoll poll) {
  EcmParameters params;
  ecm_params_ptr p = params.get();
  p->verbose = 0;
  p->maxmem = 256e6;  // stage 2 bytes
  p->stop_asap = ecm_stop_asap;
  ecm_poll = poll;
  ecm_interrupted = false;
  struct Reset {
    ~Reset() { ecm_poll = nullptr; }
  } reset;

  BigNatural modulus = n, factor;
  std::uint32_t sigma = 1;
  for (std::size_t level = 0;; level += level + 1 < std::size(ECM_LEVELS) ? 1 : 0) {
    for (unsigned curve = 0; curve < ECM_LEVELS[level].curves; ++curve) {
      check_signals(poll);
      p->param = ECM_PARAM_BATCH_32BITS_D;
      mpz_set_ui(p->sigma, ++sigma);
      mpz_set_ui(p->x, 0);
      p->B1done = ECM_DEFAULT_B1_DONE;
      mpz_set_si(p->B2, -1);  // the default stage-2 bound for this B1
      mpz_set_si(p->B2min, -1);  // stage 2 from B1
      const int found = ecm_factor(factor.get(), modulus.get(), ECM_LEVELS[level].b1, p);
      if (ecm_interrupted) throw SignalInterrupt{};
      check(found >= 0, "GMP-ECM reported an error");
      if (found > 0 && mpz_cmp_ui(factor.get(), 1) > 0 && mpz_cmp(factor.get(), modulus.get()) < 0) return factor;
    }
  }
}

}  // namespace tembrolix::number_theory
