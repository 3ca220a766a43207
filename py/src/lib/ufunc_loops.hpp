// Loop lists: the inner loops of one ufunc, one per element type, with the
// NumPy type numbers of their operands (value inputs, then float64 for a
// tolerance, then the output).
#pragma once

#include <cstdint>
#include <vector>

namespace tembrolix {

// NumPy's inner-loop signature (PyUFuncGenericFunction).
using InnerLoop = void (*)(char** args, const std::intptr_t* dimensions, const std::intptr_t* steps, void* data);

// NumPy type numbers.
enum TypeNumber : std::uint8_t {
  type_bool = 0,
  type_int64 = 7,
  type_uint64 = 8,
  type_float32 = 11,
  type_float64 = 12,
  type_complex64 = 14,
  type_complex128 = 15,
  type_float16 = 23,
};

struct UfuncLoop {
  std::vector<std::uint8_t> type_codes;
  InnerLoop loop;
};

using LoopList = std::vector<UfuncLoop>;
using LoopListBuilder = LoopList (*)();

}  // namespace tembrolix
