// Internal failures of the core: a broken precondition is a C++ exception that
// carries its message and the place it was raised. The Python binding turns it
// into the panic exception; inside a ufunc inner loop, which cannot unwind into
// NumPy, it ends the process.
#pragma once

#include <cstddef>
#include <exception>
#include <new>
#include <source_location>
#include <string>

namespace tembrolix {

class Panic : public std::exception {
 public:
  Panic(std::string message, std::source_location where) : message_(std::move(message)), where_(where) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }
  const std::source_location& where() const noexcept { return where_; }

 private:
  std::string message_;
  std::source_location where_;
};

[[noreturn]] inline void panic(std::string message, std::source_location where = std::source_location::current()) {
  throw Panic(std::move(message), where);
}

// Checks a precondition that no caller is meant to break.
inline void check(bool condition, const char* message,
                  std::source_location where = std::source_location::current()) {
  if (!condition) [[unlikely]]
    panic(message, where);
}

// Memory that an entry point could not obtain. The message names what the
// memory was for and how many bytes were asked; the Python binding raises it
// as MemoryError. Only code outside the inner loops throws it: a loop has no
// way back into NumPy and ends the process instead.
class AllocationFailure : public std::bad_alloc {
 public:
  AllocationFailure(const char* what_for, std::size_t bytes) noexcept;
  const char* what() const noexcept override { return message_; }
  std::size_t bytes() const noexcept { return bytes_; }

 private:
  char message_[256];  // no allocation on the way out of an allocation failure
  std::size_t bytes_;
};

[[noreturn]] void throw_allocation_failure(const char* what_for, std::size_t bytes);

// count elements of `size` bytes, saturated at SIZE_MAX.
inline std::size_t bytes_for(std::size_t count, std::size_t size) noexcept {
  return size != 0 && count > SIZE_MAX / size ? SIZE_MAX : count * size;
}

// Runs `body`, whose allocations are sized by one figure the caller knows: a
// plain std::bad_alloc from it becomes AllocationFailure(what_for, bytes).
template <class Body>
auto naming_allocations(const char* what_for, std::size_t bytes, Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const AllocationFailure&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw_allocation_failure(what_for, bytes);
  }
}

// Ends the process after a failure that cannot be handed to a caller (an
// allocation inside an inner loop, a panic in code that cannot unwind).
[[noreturn]] void abort_with_message(const char* message) noexcept;
[[noreturn]] void abort_allocation_failure(std::size_t bytes) noexcept;

}  // namespace tembrolix
