// NumPy's C API for the translation units of the extension that need it.
// The API tables are imported once, by binding::ensure_numpy_api.
#pragma once

#include "binding.hpp"

#define PY_ARRAY_UNIQUE_SYMBOL tembrolix_ARRAY_API
#define PY_UFUNC_UNIQUE_SYMBOL tembrolix_UFUNC_API
#ifndef TEMBROLIX_IMPORTS_NUMPY
#define NO_IMPORT_ARRAY
#define NO_IMPORT_UFUNC
#endif
#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>
