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

void abort_allocation_failure(std::size_t bytes) noexcept {
  std::fprintf(stderr, "memory allocation of %zu bytes failed\n", bytes);
  std::fflush(stderr);
  std::abort();
}

}  // namespace tembrolix
