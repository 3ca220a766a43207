// Internal failures of the core: a broken precondition is a C++ exception that
// carries its message and the place it was raised. The Python binding turns it
// into the panic exception; inside a ufunc inner loop, which cannot unwind into
// NumPy, it ends the process.
#pragma once

#include <exception>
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

// Ends the process after a failure that cannot be handed to a caller (an
// allocation inside an inner loop, a panic in code that cannot unwind).
[[noreturn]] void abort_with_message(const char* message) noexcept;
[[noreturn]] void abort_allocation_failure(std::size_t bytes) noexcept;

}  // namespace tembrolix
