#include "binding.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace tembrolix::binding {

// ---------------------------------------------------------------------------
// Errors.

void throw_pending_error() {
  if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
  throw PythonError{};
}

void raise(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  throw PythonError{};
}

std::string type_qualname(PyObject* obj) {
  Ref name(PyType_GetQualName(Py_TYPE(obj)));
  if (!name) {
    PyErr_Clear();
    return Py_TYPE(obj)->tp_name;
  }
  const char* text = PyUnicode_AsUTF8(name.get());
  if (!text) {
    PyErr_Clear();
    return Py_TYPE(obj)->tp_name;
  }
  return text;
}

void raise_not_an_instance(PyObject* obj, const char* target) {
  if (obj == Py_None) raise(PyExc_TypeError, std::string("'None' is not an instance of '") + target + "'");
  raise(PyExc_TypeError, "'" + type_qualname(obj) + "' object is not an instance of '" + target + "'");
}

// ---------------------------------------------------------------------------
// The panic exception and the trap.

namespace {

constexpr const char* panic_doc =
    "An internal failure of tembrolix: a broken precondition inside the library. It derives from BaseException, "
    "so `except Exception` does not catch it.";
constexpr const char* non_text_payload = "internal failure without a message";

// Nesting of entries from the interpreter on this thread; negative while the
// binding layer has let go of the interpreter on this thread.
thread_local long interpreter_depth = 0;

}  // namespace

PyObject* panic_exception_type() {
  // Made once per process, on first use, under the interpreter lock.
  static PyObject* type = nullptr;
  if (!type) {
    type = PyErr_NewExceptionWithDoc("tembrolix.PanicException", panic_doc, PyExc_BaseException, nullptr);
    if (!type) abort_with_message("could not create the panic exception type");
  }
  return type;
}

void set_panic(const std::string& message, const std::source_location& where) {
  if (where.line() != 0)
    std::fprintf(stderr, "tembrolix panicked at %s:%u:%u:\n%s\n", where.file_name(),
                 static_cast<unsigned>(where.line()), static_cast<unsigned>(where.column()), message.c_str());
  else
    std::fprintf(stderr, "tembrolix panicked:\n%s\n", message.c_str());
  std::fflush(stderr);
  PyObject* type = panic_exception_type();
  Ref text(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
  if (!text) abort_with_message("could not convert a panic into the panic exception");
  PyErr_SetObject(type, text.get());
}

InterpreterScope::InterpreterScope() {
  if (interpreter_depth < 0)
    abort_with_message("tembrolix: entered from the interpreter while interpreter access is suspended");
  ++interpreter_depth;
}

InterpreterScope::~InterpreterScope() { --interpreter_depth; }

void set_exception_from_current() noexcept {
  try {
    try {
      throw;
    } catch (const PythonError&) {
      if (!PyErr_Occurred())
        PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
    } catch (const Panic& failure) {
      set_panic(failure.message(), failure.where());
    } catch (const AllocationFailure& failure) {
      PyErr_SetString(PyExc_MemoryError, failure.what());
    } catch (const std::bad_alloc&) {
      // The allocations that grow with the arguments name themselves as an
      // AllocationFailure; this one did not.
      PyErr_SetString(PyExc_MemoryError, "could not allocate memory for an internal buffer of unrecorded size");
    } catch (const std::exception& failure) {
      set_panic(failure.what(), std::source_location{});
    } catch (...) {
      set_panic(non_text_payload, std::source_location{});
    }
  } catch (...) {
    abort_with_message("tembrolix: panic while converting a failure into a Python exception");
  }
}

PyObject* python_callable_trampoline(Implementation implementation, PyObject* self, PyObject* const* args,
                                     Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard<PyObject*>(nullptr, [&]() -> PyObject* {
    PyObject* result = implementation(self, args, nargs, kwnames);
    if (!result) throw_pending_error();
    return result;
  });
}

// ---------------------------------------------------------------------------
// Arguments, in CPython's own words for a Python function of the same
// parameters.

namespace {

std::string quoted_list(const std::vector<const char*>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
    text += "'";
    text += names[i];
    text += "'";
  }
  return text;
}

bool keyword_matches(PyObject* keyword, const char* name) {
  const char* text = PyUnicode_AsUTF8(keyword);
  if (!text) {
    PyErr_Clear();
    return false;
  }
  return std::strcmp(text, name) == 0;
}

}  // namespace

void extract_arguments(const Signature& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                       PyObject** out) {
  const std::size_t count = signature.parameters.size();
  const char* const* names = signature.parameters.begin();
  const std::string function = std::string(signature.name) + "()";
  for (std::size_t i = 0; i < count; ++i) out[i] = nullptr;
  const std::size_t given = static_cast<std::size_t>(nargs);
  for (std::size_t i = 0; i < given && i < count; ++i) out[i] = args[i];

  if (kwnames) {
    const Py_ssize_t keywords = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < keywords; ++k) {
      PyObject* keyword = PyTuple_GET_ITEM(kwnames, k);
      if (!PyUnicode_Check(keyword)) raise(PyExc_TypeError, function + " keywords must be strings");
      std::size_t j = 0;
      while (j < count && !keyword_matches(keyword, names[j])) ++j;
      if (j == count) {
        const char* text = PyUnicode_AsUTF8(keyword);
        if (!text) throw_pending_error();
        raise(PyExc_TypeError, function + " got an unexpected keyword argument '" + text + "'");
      }
      if (out[j]) raise(PyExc_TypeError, function + " got multiple values for argument '" + names[j] + "'");
      out[j] = args[nargs + k];
    }
  }

  if (given > count) {
    const bool with_defaults = signature.required < count;
    std::string takes = with_defaults
                            ? "from " + std::to_string(signature.required) + " to " + std::to_string(count)
                            : std::to_string(count);
    const bool plural = with_defaults || count != 1;
    raise(PyExc_TypeError, function + " takes " + takes + " positional argument" + (plural ? "s" : "") + " but " +
                               std::to_string(given) + (given == 1 ? " was" : " were") + " given");
  }

  std::vector<const char*> missing;
  for (std::size_t i = given; i < signature.required; ++i)
    if (!out[i]) missing.push_back(names[i]);
  if (!missing.empty())
    raise(PyExc_TypeError, function + " missing " + std::to_string(missing.size()) + " required positional argument" +
                               (missing.size() == 1 ? "" : "s") + ": " + quoted_list(missing));
}

void add_note_while_processing(const char* parameter) noexcept {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  if (!type) return;
  PyErr_NormalizeException(&type, &value, &traceback);
  if (value) {
    std::string note = std::string("while processing '") + parameter + "'";
    PyObject* result = PyObject_CallMethod(value, "add_note", "s", note.c_str());
    if (result)
      Py_DECREF(result);
    else
      PyErr_Clear();
    if (traceback) PyException_SetTraceback(value, traceback);
  }
  PyErr_Restore(type, value, traceback);
}

double to_double(PyObject* obj) {
  double v = PyFloat_AsDouble(obj);
  if (v == -1.0 && PyErr_Occurred()) throw PythonError{};
  return v;
}

std::int64_t to_int64(PyObject* obj) {
  long long v = PyLong_AsLongLong(obj);
  if (v == -1 && PyErr_Occurred()) throw PythonError{};
  return v;
}

std::uint64_t to_uint64(PyObject* obj) {
  Ref index = Ref::check(PyNumber_Index(obj));
  unsigned long long v = PyLong_AsUnsignedLongLong(index.get());
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw PythonError{};
  return v;
}

// ---------------------------------------------------------------------------
// Modules.

std::string c_string(std::string_view text) {
  std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos)
    raise(PyExc_ValueError, "nul byte found in provided data at position: " + std::to_string(nul));
  return std::string(text);
}

void module_add(PyObject* module, PyObject* name, PyObject* value) {
  static PyObject* all_name = PyUnicode_InternFromString("__all__");
  if (!all_name) throw_pending_error();
  Ref all(PyObject_GetAttr(module, all_name));
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw_pending_error();
    PyErr_Clear();
    all = Ref::check(PyList_New(0));
    if (PyObject_SetAttr(module, all_name, all.get()) < 0) throw_pending_error();
  }
  if (!PyList_Check(all.get())) raise_not_an_instance(all.get(), "list");
  if (PyList_Append(all.get(), name) < 0) {
    PyObject *type, *error, *traceback;
    PyErr_Fetch(&type, &error, &traceback);
    std::string description = "unknown error";
    if (error) {
      Ref text(PyObject_Str(error));
      if (text && PyUnicode_AsUTF8(text.get())) description = PyUnicode_AsUTF8(text.get());
    }
    PyErr_Clear();
    Py_XDECREF(type);
    Py_XDECREF(error);
    Py_XDECREF(traceback);
    panic("could not append __name__ to __all__: " + description);
  }
  if (PyObject_SetAttr(module, name, value) < 0) throw_pending_error();
}

void add_module_attribute(PyObject* module, std::string_view name, PyObject* value) {
  Ref key = Ref::check(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())));
  module_add(module, key.get(), value);
}

void add_module_attribute(PyObject* module, std::string_view name, double value) {
  Ref object = Ref::check(PyFloat_FromDouble(value));
  add_module_attribute(module, name, object.get());
}

void add_module_attribute(PyObject* module, std::string_view name, std::string_view value) {
  Ref object = Ref::check(PyUnicode_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size())));
  add_module_attribute(module, name, object.get());
}

Ref new_python_module(const char* name) { return Ref::check(PyModule_New(name)); }

void add_submodule(PyObject* parent, PyObject* submodule) {
  Ref name = Ref::check(PyModule_GetNameObject(submodule));
  const char* text = PyUnicode_AsUTF8(name.get());
  if (!text) throw_pending_error();
  const char* dot = std::strrchr(text, '.');
  add_module_attribute(parent, dot ? dot + 1 : text, submodule);
}

void add_functions(PyObject* module, PyMethodDef* records, std::size_t count) {
  Ref module_name = Ref::check(PyModule_GetNameObject(module));
  std::vector<Ref> functions;
  functions.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    functions.push_back(Ref::check(PyCMethod_New(&records[i], module, module_name.get(), nullptr)));
  for (std::size_t i = 0; i < count; ++i) add_module_attribute(module, records[i].ml_name, functions[i].get());
}

void check_module(PyObject* obj) {
  if (!obj) throw_pending_error();
  if (Py_TYPE(obj) != &PyModule_Type && !PyType_IsSubtype(Py_TYPE(obj), &PyModule_Type))
    raise_not_an_instance(obj, "module");
}

}  // namespace tembrolix::binding
