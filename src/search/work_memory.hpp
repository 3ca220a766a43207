// Zeroed work memory for the tables of one search call. Large blocks are
// mapped directly and marked for transparent huge pages: a table of tens of
// megabytes, filled at random positions, otherwise costs one page fault per
// 4 KiB page, which can take longer than the search itself. Mapped memory
// comes zeroed from the system, so no clearing pass is needed; small blocks
// come from calloc.
#pragma once

#include <cstddef>
#include <utility>

#include "panic.hpp"
#include "signal_poll.hpp"

namespace tembrolix {

class ZeroedBlock {
 public:
  ZeroedBlock() = default;
  explicit ZeroedBlock(std::size_t bytes);
  ZeroedBlock(const ZeroedBlock&) = delete;
  ZeroedBlock& operator=(const ZeroedBlock&) = delete;
  ZeroedBlock(ZeroedBlock&& other) noexcept
      : p_(std::exchange(other.p_, nullptr)), bytes_(std::exchange(other.bytes_, 0)),
        mapped_(std::exchange(other.mapped_, false)) {}
  ZeroedBlock& operator=(ZeroedBlock&& other) noexcept {
    std::swap(p_, other.p_);
    std::swap(bytes_, other.bytes_);
    std::swap(mapped_, other.mapped_);
    return *this;
  }
  ~ZeroedBlock();

  void* data() const { return p_; }

  // Writes a zero into every page of a mapped block, so that the page faults
  // (with their clearing and the kernel's huge-page compaction, about a
  // second per gigabyte) happen here in order, with a poll after every
  // stride of 64 MiB, rather than unpolled at the first random writes.
  // False when the poll said stop.
  bool touch_pages(const SignalPoll* poll) const;

 private:
  void* p_ = nullptr;
  std::size_t bytes_ = 0;
  bool mapped_ = false;
};

// A fixed number of zeroed elements of a trivial type: the work vectors of
// the search routines (keys, pairs, tables, chains).
template <class S>
class WorkArray {
 public:
  WorkArray() = default;
  // A count whose bytes overflow asks for SIZE_MAX bytes, which fails.
  explicit WorkArray(std::size_t count) : block_(bytes_for(count ? count : 1, sizeof(S))), size_(count) {}
  S& operator[](std::size_t i) { return data()[i]; }
  const S& operator[](std::size_t i) const { return data()[i]; }
  S* data() const { return static_cast<S*>(block_.data()); }
  std::size_t size() const { return size_; }
  S* begin() const { return data(); }
  S* end() const { return data() + size_; }
  bool touch_pages(const SignalPoll* poll) const { return block_.touch_pages(poll); }
  void swap(WorkArray& other) noexcept {
    std::swap(block_, other.block_);
    std::swap(size_, other.size_);
  }

 private:
  ZeroedBlock block_;
  std::size_t size_ = 0;
};

}  // namespace tembrolix
