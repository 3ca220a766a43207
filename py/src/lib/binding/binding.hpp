// The Python-binding layer: a thin layer over the CPython C API that every
// module function, method, getter and module filler is written against.
//
// Error handling. A routine that fails with a Python exception sets it and
// throws PythonError (or returns null where the C API shape asks for it); an
// internal failure is a tembrolix::Panic (or any other C++ exception). Every
// entry point from the interpreter runs its body under `guard`, which turns
// PythonError into "exception set", std::bad_alloc into MemoryError (with the
// message of an AllocationFailure: what the memory was for, how many bytes) and any
// other exception into the panic exception, with a report on stderr.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <cstring>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <new>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "panic.hpp"

namespace tembrolix::binding {

// Thrown after a Python exception has been set.
struct PythonError {};

// Throws PythonError for the pending exception; with none pending, sets
// SystemError "attempted to fetch exception but none was set" first.
[[noreturn]] void throw_pending_error();

// Sets `type` with `message` and throws PythonError.
[[noreturn]] void raise(PyObject* type, const std::string& message);

// An owned (strong) reference.
class Ref {
 public:
  Ref() = default;
  explicit Ref(PyObject* owned) : p_(owned) {}
  static Ref borrow(PyObject* borrowed) {
    Py_XINCREF(borrowed);
    return Ref(borrowed);
  }
  // Takes a new reference from a C API call; null means the call failed.
  static Ref check(PyObject* result) {
    if (!result) throw_pending_error();
    return Ref(result);
  }
  Ref(const Ref& other) : p_(other.p_) { Py_XINCREF(p_); }
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Ref() { Py_XDECREF(p_); }

  PyObject* get() const { return p_; }
  PyObject* release() { return std::exchange(p_, nullptr); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  PyObject* p_ = nullptr;
};

// ---------------------------------------------------------------------------
// Entry points.

// The panic exception type (a BaseException subclass, made once).
PyObject* panic_exception_type();

// Sets the panic exception for `message` and writes a report naming the
// source location to stderr.
void set_panic(const std::string& message, const std::source_location& where);

// Counts the nesting of entries from the interpreter on this thread.
class InterpreterScope {
 public:
  InterpreterScope();
  ~InterpreterScope();
  InterpreterScope(const InterpreterScope&) = delete;
  InterpreterScope& operator=(const InterpreterScope&) = delete;
};

// Converts whatever escaped `body` into a Python exception. Must run with
// the interpreter lock held.
void set_exception_from_current() noexcept;

// Runs `body` as an entry point: returns its result, or `failure` with the
// Python exception set.
template <class R, class Body>
R guard(R failure, Body&& body) noexcept {
  InterpreterScope scope;
  try {
    return body();
  } catch (...) {
    set_exception_from_current();
    return failure;
  }
}

using Implementation = PyObject* (*)(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// The generic entry of every function and method: runs the implementation
// under the panic trap. A null result must come with an exception set.
PyObject* python_callable_trampoline(Implementation implementation, PyObject* self, PyObject* const* args,
                                     Py_ssize_t nargs, PyObject* kwnames) noexcept;

// Defines `<name>_trampoline`, the C entry of the implementation `name`.
#define TEMBROLIX_TRAMPOLINE(name)                                                                   \
  static PyObject* name##_trampoline(PyObject* self, PyObject* const* args, Py_ssize_t nargs,       \
                                     PyObject* kwnames) {                                            \
    return ::tembrolix::binding::python_callable_trampoline(name, self, args, nargs, kwnames);      \
  }

// Method-record flags of module functions: fast call with keywords. No
// METH_STATIC: on a builtin function CPython would then pass a null self and
// show None as __self__, where the function belongs to its module.
inline constexpr int module_function_flags = METH_FASTCALL | METH_KEYWORDS;
// Method-item flags of class methods.
inline constexpr int method_flags = METH_FASTCALL | METH_KEYWORDS;

// ---------------------------------------------------------------------------
// Arguments.

// A function's parameters as Python sees them: all positional-or-keyword,
// the first `required` without a default. `name` is the qualified name used
// in messages ("polyfit", "Distribution.pdf").
struct Signature {
  const char* name;
  std::initializer_list<const char*> parameters;
  std::size_t required;
};

// Matches the call's arguments to the parameters with CPython's own error
// texts. Fills `out` (one slot per parameter, borrowed; null where an
// optional parameter was not given) and throws PythonError on a bad call.
void extract_arguments(const Signature& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                       PyObject** out);

template <std::size_t N>
std::array<PyObject*, N> extract_arguments(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                                           PyObject* kwnames) {
  std::array<PyObject*, N> out{};
  check(signature.parameters.size() == N, "argument array does not match the signature");
  extract_arguments(signature, args, nargs, kwnames, out.data());
  return out;
}

// Adds the PEP 678 note "while processing '<parameter>'" to the pending
// exception.
void add_note_while_processing(const char* parameter) noexcept;

// Runs `convert`; when it fails with a Python exception, the exception gets
// the note "while processing '<parameter>'" and passes on.
template <class F>
auto while_processing(const char* parameter, F&& convert) -> decltype(convert()) {
  try {
    return convert();
  } catch (const PythonError&) {
    add_note_while_processing(parameter);
    throw;
  }
}

// Conversions of one argument, with CPython's own messages.
double to_double(PyObject* obj);  // like float(x) for numbers: an int, a float or __float__/__index__
std::int64_t to_int64(PyObject* obj);
std::uint64_t to_uint64(PyObject* obj);

// "'<type qualname>' object is not an instance of '<target>'", or
// "'None' is not an instance of '<target>'" for None.
[[noreturn]] void raise_not_an_instance(PyObject* obj, const char* target);

// Qualified name of an object's type.
std::string type_qualname(PyObject* obj);

// Results.
inline PyObject* new_float(double v) { return Ref::check(PyFloat_FromDouble(v)).release(); }
inline PyObject* new_bool(bool v) { return Ref::check(PyBool_FromLong(v)).release(); }
inline PyObject* new_none() { Py_RETURN_NONE; }

// ---------------------------------------------------------------------------
// Modules.

// A NUL-terminated copy of a text; a NUL byte inside it is the ValueError
// "nul byte found in provided data at position: {}".
std::string c_string(std::string_view text);

// Appends `name` to the module's __all__ (made when missing), then sets the
// attribute.
void module_add(PyObject* module, PyObject* name, PyObject* value);
void add_module_attribute(PyObject* module, std::string_view name, PyObject* value);
void add_module_attribute(PyObject* module, std::string_view name, double value);
void add_module_attribute(PyObject* module, std::string_view name, std::string_view value);

// A plain, empty module object.
Ref new_python_module(const char* name);

// Adds `submodule` to `parent` under the part of its name after the last dot.
void add_submodule(PyObject* parent, PyObject* submodule);

// Makes builtin function objects from `records` (bound to `module`) and adds
// them in order under their names.
void add_functions(PyObject* module, PyMethodDef* records, std::size_t count);

// Checks that `obj` is a module; for the module execution step.
void check_module(PyObject* obj);

}  // namespace tembrolix::binding
