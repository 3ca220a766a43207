// The submodule distribution: the class Distribution and the sixteen
// constructor functions. A constructor converts its arguments in order
// (each failure noted with its parameter), lets the core check the values
// (ValueError with the core's text) and wraps the value in a new object.
#include <cstddef>

#include "distribution_object.hpp"
#include "fillers.hpp"

namespace tembrolix {
namespace {

using binding::Ref;
using distribution::Distribution;
using distribution::DistributionOrError;
using distribution_binding::DistributionObject;

template <auto trampoline>
PyCFunction method() {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(trampoline));
}

// ---------------------------------------------------------------------------
// The class.

using distribution_binding::pdf;
using distribution_binding::cdf;
using distribution_binding::quantile;
using distribution_binding::sample;

TEMBROLIX_TRAMPOLINE(pdf)
TEMBROLIX_TRAMPOLINE(cdf)
TEMBROLIX_TRAMPOLINE(quantile)
TEMBROLIX_TRAMPOLINE(sample)

PyMethodDef distribution_methods[] = {
    {"pdf", method<pdf_trampoline>(), binding::method_flags,
     "pdf($self, x)\n--\n\nThe density at each item of `x`, or for a discrete distribution the probability of each."},
    {"cdf", method<cdf_trampoline>(), binding::method_flags,
     "cdf($self, x)\n--\n\nThe probability of a value at most each item of `x`."},
    {"quantile", method<quantile_trampoline>(), binding::method_flags,
     "quantile($self, p)\n--\n\nThe least value whose `cdf` is at least each item of `p`. A `p` outside 0 to 1 gives "
     "NaN."},
    {"sample", method<sample_trampoline>(), binding::method_flags,
     "sample($self, size=None, seed=None)\n--\n\nValues drawn from the distribution: one float with no `size`, or "
     "else an array of shape `size`. The same `seed` gives the same\nvalues."},
    {nullptr, nullptr, 0, nullptr},
};

PyObject* is_discrete_getter(PyObject* self, void*) {
  return binding::guard<PyObject*>(nullptr, [&] {
    return binding::new_bool(distribution::is_discrete(distribution_binding::distribution_of(self)));
  });
}

PyGetSetDef distribution_getters[] = {
    {"is_discrete", is_discrete_getter, nullptr, "Whether the distribution's values are whole numbers.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The value holds nothing to release; the instance goes back through the
// free slot, and the reference every heap-type instance holds on its type
// is dropped.
void distribution_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  type->tp_free(self);
  Py_DECREF(type);
}

PyType_Slot distribution_slots[] = {
    {Py_tp_doc, const_cast<char*>("A probability distribution, with a density, a cumulative distribution, a quantile "
                                  "function and a sampler.")},
    {Py_tp_methods, distribution_methods},
    {Py_tp_getset, distribution_getters},
    {Py_tp_dealloc, reinterpret_cast<void*>(distribution_dealloc)},
    {0, nullptr},
};

// No constructor: the type refuses instantiation from Python, so the
// functions of the module are the only way to make instances.
PyType_Spec distribution_spec = {
    "tembrolix.distribution.Distribution",
    static_cast<int>(sizeof(DistributionObject)),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    distribution_slots,
};

// The type object, made once per process on first use (under the
// interpreter lock) and kept for the life of the process.
PyTypeObject* distribution_type() {
  static PyObject* type = nullptr;
  if (!type) type = Ref::check(PyType_FromSpec(&distribution_spec)).release();
  return reinterpret_cast<PyTypeObject*>(type);
}

PyObject* new_distribution_object(const DistributionOrError& made) {
  if (!made.ok()) binding::raise(PyExc_ValueError, made.error);
  PyTypeObject* type = distribution_type();
  Ref object = Ref::check(type->tp_alloc(type, 0));
  reinterpret_cast<DistributionObject*>(object.get())->value = made.value;
  return object.release();
}

// ---------------------------------------------------------------------------
// The constructor functions.

double float_parameter(PyObject* given, const char* name, double default_value) {
  if (!given) return default_value;
  return binding::while_processing(name, [&] { return binding::to_double(given); });
}

// A constructor of float parameters: the arguments matched, each converted
// in order (an absent optional parameter takes its default), the core
// constructor called with them.
template <std::size_t N, class Core>
PyObject* construct(const binding::Signature& signature, const double (&defaults)[N], PyObject* const* args,
                    Py_ssize_t nargs, PyObject* kwnames, Core core) {
  const std::array<PyObject*, N> given = binding::extract_arguments<N>(signature, args, nargs, kwnames);
  double values[N];
  const char* const* names = signature.parameters.begin();
  for (std::size_t i = 0; i < N; ++i) values[i] = float_parameter(given[i], names[i], defaults[i]);
  if constexpr (N == 1)
    return new_distribution_object(core(values[0]));
  else
    return new_distribution_object(core(values[0], values[1]));
}

// Defaults of parameters that have none are never read (the matching
// refuses a call without them).
#define TEMBROLIX_CONSTRUCTOR(name, required, core, ...)                                                        \
  PyObject* name(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {                     \
    static const binding::Signature signature{#name, {__VA_ARGS__}, required};                                  \
    return construct(signature, name##_defaults, args, nargs, kwnames,                                         \
                     [](auto... v) { return distribution::core(v...); });                                       \
  }

constexpr double normal_defaults[] = {0.0, 1.0};
constexpr double uniform_defaults[] = {0.0, 1.0};
constexpr double beta_defaults[] = {0.0, 0.0};
constexpr double cauchy_defaults[] = {0.0, 1.0};
constexpr double chi_squared_defaults[] = {0.0};
constexpr double exponential_defaults[] = {1.0};
constexpr double fisher_defaults[] = {0.0, 0.0};
constexpr double gamma_defaults[] = {0.0, 0.0};
constexpr double inverse_gamma_defaults[] = {0.0, 0.0};
constexpr double laplace_defaults[] = {0.0, 1.0};
constexpr double logistic_defaults[] = {0.0, 1.0};
constexpr double log_normal_defaults[] = {0.0, 1.0};
constexpr double student_t_defaults[] = {0.0};
constexpr double weibull_defaults[] = {0.0, 0.0};
constexpr double poisson_defaults[] = {0.0};

TEMBROLIX_CONSTRUCTOR(normal, 0, new_normal, "mean", "sd")
TEMBROLIX_CONSTRUCTOR(uniform, 0, new_uniform, "min", "max")
TEMBROLIX_CONSTRUCTOR(beta, 2, new_beta, "a", "b")
TEMBROLIX_CONSTRUCTOR(cauchy, 0, new_cauchy, "location", "scale")
TEMBROLIX_CONSTRUCTOR(chi_squared, 1, new_chi_squared, "df")
TEMBROLIX_CONSTRUCTOR(exponential, 0, new_exponential, "rate")
TEMBROLIX_CONSTRUCTOR(fisher, 2, new_fisher, "df1", "df2")
TEMBROLIX_CONSTRUCTOR(gamma, 2, new_gamma, "shape", "scale")
TEMBROLIX_CONSTRUCTOR(inverse_gamma, 2, new_inverse_gamma, "shape", "scale")
TEMBROLIX_CONSTRUCTOR(laplace, 0, new_laplace, "location", "scale")
TEMBROLIX_CONSTRUCTOR(logistic, 0, new_logistic, "location", "scale")
TEMBROLIX_CONSTRUCTOR(log_normal, 0, new_log_normal, "location", "scale")
TEMBROLIX_CONSTRUCTOR(student_t, 1, new_student_t, "df")
TEMBROLIX_CONSTRUCTOR(weibull, 2, new_weibull, "shape", "scale")
TEMBROLIX_CONSTRUCTOR(poisson, 1, new_poisson, "rate")

#undef TEMBROLIX_CONSTRUCTOR

// binomial takes an unsigned 64-bit n, converted before p.
PyObject* binomial(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const binding::Signature signature{"binomial", {"n", "p"}, 2};
  auto [n_obj, p_obj] = binding::extract_arguments<2>(signature, args, nargs, kwnames);
  const std::uint64_t n = binding::while_processing("n", [&] { return binding::to_uint64(n_obj); });
  const double p = float_parameter(p_obj, "p", 0.0);
  return new_distribution_object(distribution::new_binomial(n, p));
}

TEMBROLIX_TRAMPOLINE(normal)
TEMBROLIX_TRAMPOLINE(uniform)
TEMBROLIX_TRAMPOLINE(beta)
TEMBROLIX_TRAMPOLINE(cauchy)
TEMBROLIX_TRAMPOLINE(chi_squared)
TEMBROLIX_TRAMPOLINE(exponential)
TEMBROLIX_TRAMPOLINE(fisher)
TEMBROLIX_TRAMPOLINE(gamma)
TEMBROLIX_TRAMPOLINE(inverse_gamma)
TEMBROLIX_TRAMPOLINE(laplace)
TEMBROLIX_TRAMPOLINE(logistic)
TEMBROLIX_TRAMPOLINE(log_normal)
TEMBROLIX_TRAMPOLINE(student_t)
TEMBROLIX_TRAMPOLINE(weibull)
TEMBROLIX_TRAMPOLINE(binomial)
TEMBROLIX_TRAMPOLINE(poisson)

#define TEMBROLIX_RECORD(name, doc) {#name, method<name##_trampoline>(), binding::module_function_flags, doc}

PyMethodDef constructor_records[] = {
    TEMBROLIX_RECORD(normal, "normal(mean=..., sd=...)\n--\n\nThe normal distribution with this mean and standard "
                             "deviation."),
    TEMBROLIX_RECORD(uniform, "uniform(min=..., max=...)\n--\n\nThe uniform distribution from `min` to `max`."),
    TEMBROLIX_RECORD(beta, "beta(a, b)\n--\n\nThe beta distribution with shapes `a` and `b`."),
    TEMBROLIX_RECORD(cauchy, "cauchy(location=..., scale=...)\n--\n\nThe Cauchy distribution with this location and "
                             "scale."),
    TEMBROLIX_RECORD(chi_squared, "chi_squared(df)\n--\n\nThe chi-squared distribution with `df` degrees of freedom."),
    TEMBROLIX_RECORD(exponential, "exponential(rate=...)\n--\n\nThe exponential distribution with this rate."),
    TEMBROLIX_RECORD(fisher, "fisher(df1, df2)\n--\n\nThe F distribution with `df1` and `df2` degrees of freedom."),
    TEMBROLIX_RECORD(gamma, "gamma(shape, scale)\n--\n\nThe gamma distribution with this shape and scale."),
    TEMBROLIX_RECORD(inverse_gamma, "inverse_gamma(shape, scale)\n--\n\nThe inverse gamma distribution with this shape "
                                    "and scale."),
    TEMBROLIX_RECORD(laplace, "laplace(location=..., scale=...)\n--\n\nThe Laplace distribution with this location "
                              "and scale."),
    TEMBROLIX_RECORD(logistic, "logistic(location=..., scale=...)\n--\n\nThe logistic distribution with this location "
                               "and scale."),
    TEMBROLIX_RECORD(log_normal, "log_normal(location=..., scale=...)\n--\n\nThe log-normal distribution whose "
                                 "logarithm has mean `location` and standard deviation `scale`."),
    TEMBROLIX_RECORD(student_t, "student_t(df)\n--\n\nStudent's t distribution with `df` degrees of freedom."),
    TEMBROLIX_RECORD(weibull, "weibull(shape, scale)\n--\n\nThe Weibull distribution with this shape and scale."),
    TEMBROLIX_RECORD(binomial, "binomial(n, p)\n--\n\nThe binomial distribution of the successes in `n` trials, each "
                               "with probability `p`."),
    TEMBROLIX_RECORD(poisson, "poisson(rate)\n--\n\nThe Poisson distribution with this rate."),
};

#undef TEMBROLIX_RECORD

}  // namespace

void init_distribution_module(PyObject* module) {
  binding::add_module_attribute(module, "Distribution", reinterpret_cast<PyObject*>(distribution_type()));
  binding::add_functions(module, constructor_records, std::size(constructor_records));
}

}  // namespace tembrolix
