#include "panic.hpp"

#include <cstdio>
#include <cstdlib>

namespace tembrolix {

void abort_with_message(const char* message) noexcept {
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

AllocationFailure::AllocationFailure(const char* what_for, std::size_t bytes) noexcept : bytes_(bytes) {
  std::snprintf(message_, sizeof message_, "could not allocate %zu bytes for %s", bytes, what_for);
}

void throw_allocation_failure(const char* what_for, std::size_t bytes) { throw AllocationFailure(what_for, bytes); }

void abort_allocation_failure(std::size_t bytes) noexcept {
  std::fprintf(stderr, "memory allocation of %zu bytes failed\n", bytes);
  std::fflush(stderr);
  std::abort();
}

}  // namespace tembrolix
