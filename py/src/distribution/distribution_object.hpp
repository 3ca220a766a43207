// The Python object of a distribution: the object header followed by the
// core value, which never changes after the constructor function stored it.
#pragma once

#include "binding/binding.hpp"
#include "distribution/distribution.hpp"

namespace tembrolix::distribution_binding {

struct DistributionObject {
  PyObject_HEAD
  distribution::Distribution value;
};

inline const distribution::Distribution& distribution_of(PyObject* self) {
  return reinterpret_cast<DistributionObject*>(self)->value;
}

// The methods behind the class's method items.
PyObject* pdf(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* cdf(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* quantile(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* sample(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace tembrolix::distribution_binding
