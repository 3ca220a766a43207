// The submodule number_theory: is_prime, factor, next_prime, prev_prime,
// totient, prime_count and primes. Integers of any size cross as BigNatural
// (int_conversion.hpp); prime_count and primes take unsigned 64-bit values.
// Long computations poll the interpreter's signal handlers and end with the
// exception a handler raised (KeyboardInterrupt).
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "binding/arrays.hpp"
#include "fillers.hpp"
#include "int_conversion.hpp"
#include "number_theory/factorisation.hpp"
#include "number_theory/primality.hpp"
#include "number_theory/prime_sieve.hpp"
#include "number_theory/prime_stepping.hpp"

namespace tembrolix {
namespace {

using binding::Ref;
using number_theory_binding::big_natural_from_python;
using number_theory_binding::python_int_from_big;

// The signal poll handed to the core: runs the pending signal handlers; true
// when one raised, whose exception is then pending.
bool python_signal_pending() { return PyErr_CheckSignals() != 0; }

// The largest reservation made for the result of primes: 1 GiB.
constexpr std::uint64_t MAX_RESERVED_PRIMES = std::uint64_t{1} << 27;

// The size of the machine's physical memory in bytes (SIZE_MAX when the
// system does not say).
std::size_t physical_memory_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return SIZE_MAX;
  return bytes_for(static_cast<std::size_t>(pages), static_cast<std::size_t>(page_size));
}

void reserve_primes(std::vector<std::uint64_t>& found, std::uint64_t count) {
  naming_allocations("the primes found", bytes_for(count, sizeof(std::uint64_t)), [&] { found.reserve(count); });
}

// Runs a core routine; a pending signal passes on as the Python exception
// its handler set.
template <class F>
auto run_core(F&& routine) -> decltype(routine(python_signal_pending)) {
  try {
    return routine(python_signal_pending);
  } catch (const number_theory::SignalInterrupt&) {
    binding::throw_pending_error();
  }
}

BigNatural natural_argument(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto [n] = binding::extract_arguments<1>(binding::Signature{function, {"n"}, 1}, args, nargs, kwnames);
  return binding::while_processing("n", [&] { return big_natural_from_python(n); });
}

// factor and totient reject 0.
void require_positive(const BigNatural& n, const char* function) {
  if (n.is_zero()) binding::raise(PyExc_ValueError, std::string(function) + " needs a positive integer");
}

PyObject* is_prime(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  const BigNatural n = natural_argument("is_prime", args, nargs, kwnames);
  return binding::new_bool(run_core([&](auto poll) { return number_theory::is_prime_natural(n, poll); }));
}

PyObject* factor(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  const BigNatural n = natural_argument("factor", args, nargs, kwnames);
  require_positive(n, "factor");
  const std::vector<number_theory::PrimeFactor> factors =
      run_core([&](auto poll) { return number_theory::factor_natural(n, poll); });
  Ref list = Ref::check(PyList_New(static_cast<Py_ssize_t>(factors.size())));
  for (std::size_t i = 0; i < factors.size(); ++i) {
    Ref prime(python_int_from_big(factors[i].prime));
    Ref multiplicity = Ref::check(PyLong_FromUnsignedLongLong(factors[i].multiplicity));
    PyObject* pair = Ref::check(PyTuple_Pack(2, prime.get(), multiplicity.get())).release();
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), pair);  // steals the pair
  }
  return list.release();
}

PyObject* next_prime(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  const BigNatural n = natural_argument("next_prime", args, nargs, kwnames);
  return python_int_from_big(run_core([&](auto poll) { return number_theory::next_prime_natural(n, poll); }));
}

PyObject* prev_prime(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  const BigNatural n = natural_argument("prev_prime", args, nargs, kwnames);
  const std::optional<BigNatural> p = run_core([&](auto poll) { return number_theory::prev_prime_natural(n, poll); });
  return p ? python_int_from_big(*p) : binding::new_none();
}

PyObject* totient(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  const BigNatural n = natural_argument("totient", args, nargs, kwnames);
  require_positive(n, "totient");
  return python_int_from_big(run_core([&](auto poll) { return number_theory::totient_natural(n, poll); }));
}

PyObject* prime_count(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto [n_obj] = binding::extract_arguments<1>(binding::Signature{"prime_count", {"n"}, 1}, args, nargs, kwnames);
  const std::uint64_t n = binding::while_processing("n", [&] { return binding::to_uint64(n_obj); });
  const std::uint64_t count = run_core([&](auto poll) { return number_theory::prime_count_below(n, poll); });
  return Ref::check(PyLong_FromUnsignedLongLong(count)).release();
}

PyObject* primes(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto [start_obj, stop_obj] =
      binding::extract_arguments<2>(binding::Signature{"primes", {"start", "stop"}, 1}, args, nargs, kwnames);
  std::uint64_t low = 0;
  std::uint64_t high = binding::while_processing("start", [&] { return binding::to_uint64(start_obj); });
  if (stop_obj != nullptr && stop_obj != Py_None) {
    low = high;
    high = binding::while_processing("stop", [&] { return binding::to_uint64(stop_obj); });
  }
  std::vector<std::uint64_t> found;
  if (low < high) {
    // Reserving a bound on the count saves the copies of a growing vector;
    // capacity that is never written costs no memory. A bound whose array
    // would not fit in the machine's memory at all ends the call at once,
    // before the sieve has run for hours and grown to the size of memory.
    const std::uint64_t bound = number_theory::prime_count_upper_bound(low, high);
    const std::size_t bound_bytes = bytes_for(bound, sizeof(std::uint64_t));
    if (bound_bytes > physical_memory_bytes()) {
      const std::string what = "up to " + std::to_string(bound) + " primes from " + std::to_string(low) +
                               " to " + std::to_string(high) + ", more than the " +
                               std::to_string(physical_memory_bytes()) + " bytes of this machine's memory";
      throw_allocation_failure(what.c_str(), bound_bytes);
    }
    if (bound <= MAX_RESERVED_PRIMES) reserve_primes(found, bound);
    run_core([&](auto poll) {
      number_theory::PrimeSieve sieve = number_theory::prime_sieve_new(low);
      try {
        number_theory::prime_sieve_collect(sieve, high, found, poll);
      } catch (const std::bad_alloc&) {
        // push_back doubles the vector when it is full.
        throw_allocation_failure("the primes found", bytes_for(2 * std::max<std::size_t>(found.size(), 1), 8));
      }
      return 0;
    });
  }
  return binding::new_array_from_vec(std::move(found));
}

TEMBROLIX_TRAMPOLINE(is_prime)
TEMBROLIX_TRAMPOLINE(factor)
TEMBROLIX_TRAMPOLINE(next_prime)
TEMBROLIX_TRAMPOLINE(prev_prime)
TEMBROLIX_TRAMPOLINE(totient)
TEMBROLIX_TRAMPOLINE(prime_count)
TEMBROLIX_TRAMPOLINE(primes)

template <auto trampoline>
PyCFunction method() {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(trampoline));
}

PyMethodDef number_theory_records[] = {
    {"is_prime", method<is_prime_trampoline>(), binding::module_function_flags,
     "is_prime(n)\n--\n\nWhether `n` is prime."},
    {"factor", method<factor_trampoline>(), binding::module_function_flags,
     "factor(n)\n--\n\nThe prime factors of `n` in increasing order, each with its multiplicity."},
    {"next_prime", method<next_prime_trampoline>(), binding::module_function_flags,
     "next_prime(n)\n--\n\nThe smallest prime above `n`."},
    {"prev_prime", method<prev_prime_trampoline>(), binding::module_function_flags,
     "prev_prime(n)\n--\n\nThe largest prime below `n`, or `None` if `n` is 2 or less."},
    {"totient", method<totient_trampoline>(), binding::module_function_flags,
     "totient(n)\n--\n\nEuler's totient: how many integers from 1 to `n` are coprime to `n`."},
    {"prime_count", method<prime_count_trampoline>(), binding::module_function_flags,
     "prime_count(n)\n--\n\nHow many primes are below `n`."},
    {"primes", method<primes_trampoline>(), binding::module_function_flags,
     "primes(start, stop=None)\n--\n\nThe primes from `start` up to but not including `stop`, as an array of "
     "uint64. With one argument, the primes below it, as `range`\ncounts."},
};

}  // namespace

void fill_number_theory_module(PyObject* module) {
  binding::add_functions(module, number_theory_records, std::size(number_theory_records));
}

}  // namespace tembrolix
