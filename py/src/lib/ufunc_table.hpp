#pragma once

#include "ufunc_loops.hpp"

namespace tembrolix {

struct UfuncRow {
  const char* name;
  unsigned inputs;  // the tolerance counted
  int identity;
  const char* doc;  // UTF-8
  LoopListBuilder int_loops;
  LoopListBuilder real_loops;
  LoopListBuilder complex_loops;
};

extern const UfuncRow ufunc_table[59];

}  // namespace tembrolix
