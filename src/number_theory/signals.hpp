// The signal poll of long number-theory computations. The core knows nothing
// of Python: the caller hands in a poll (the binding's runs the interpreter's
// signal handlers), and when it reports a pending signal the computation is
// abandoned by throwing SignalInterrupt. The exception the handler raised
// stays with the caller, which passes it on.
#pragma once

namespace tembrolix::number_theory {

// Returns true when a signal handler has raised; null never does.
using SignalPoll = bool (*)();

// Thrown out of a computation when the poll reports a pending signal. Not a
// std::exception, so nothing mistakes it for an internal failure.
struct SignalInterrupt {};

inline void check_signals(SignalPoll poll) {
  if (poll != nullptr && poll()) throw SignalInterrupt{};
}

}  // namespace tembrolix::number_theory
