// The signal poll of the long search computations.
#pragma once

namespace tembrolix {

// Asks whether a long computation must stop: `stop` returns true when an
// interruption is pending (in the Python module, the exception a signal
// handler raised). A null `stop` never stops.
struct SignalPoll {
  bool (*stop)(void* context) = nullptr;
  void* context = nullptr;
  bool operator()() const { return stop != nullptr && stop(context); }
};

// Whether a poll (possibly null) says stop.
inline bool poll_says_stop(const SignalPoll* poll) { return poll != nullptr && (*poll)(); }

}  // namespace tembrolix
