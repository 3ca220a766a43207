#include "work_memory.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "panic.hpp"

namespace tembrolix {

namespace {
// From here on a block is mapped: below it the pages are few and calloc's
// own reuse of freed memory is cheaper than a mapping.
constexpr std::size_t mapped_from = std::size_t{1} << 21;
constexpr std::size_t huge_page = std::size_t{1} << 21;
}  // namespace

ZeroedBlock::ZeroedBlock(std::size_t bytes) {
  if (bytes < mapped_from) {
    p_ = std::calloc(bytes ? bytes : 1, 1);
    if (!p_) throw_allocation_failure("the work tables of a search", bytes);
    bytes_ = bytes;
    return;
  }
  // Round up to whole huge pages so that the kernel can back all of it with
  // them; what is never touched costs nothing.
  if (bytes > SIZE_MAX - huge_page) throw_allocation_failure("the work tables of a search", bytes);
  bytes_ = (bytes + huge_page - 1) / huge_page * huge_page;
  void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw_allocation_failure("the work tables of a search", bytes);
#ifdef MADV_HUGEPAGE
  madvise(p, bytes_, MADV_HUGEPAGE);
#endif
  p_ = p;
  mapped_ = true;
}

bool ZeroedBlock::touch_pages(const SignalPoll* poll) const {
  if (!mapped_) return true;
  constexpr std::size_t page = 4096, stride = std::size_t{1} << 26;
  volatile char* bytes = static_cast<volatile char*>(p_);
  for (std::size_t start = 0; start < bytes_; start += stride) {
    const std::size_t stop = bytes_ - start < stride ? bytes_ : start + stride;
    for (std::size_t i = start; i < stop; i += page) bytes[i] = 0;
    if (stop < bytes_ && poll_says_stop(poll)) return false;
  }
  return true;
}

ZeroedBlock::~ZeroedBlock() {
  if (mapped_)
    munmap(p_, bytes_);
  else
    std::free(p_);
}

}  // namespace tembrolix
