#pragma once
// A call into the analyses made the way the server makes a request's: where it would wait for a
// run going (callbacks::RunsGoing), the wait is held here, on the caller's thread, and the call is
// made again with those runs in hand.

#include <future>
#include <utility>

#include "callbacks/project/shared_run.h"

namespace kalvora::testing {

template <class Call>
decltype(auto) as_request(Call&& call) {
  callbacks::Runs waited;
  for (;;) {
    try {
      const callbacks::WaitedRuns scope(waited, true);
      return call();
    } catch (const callbacks::RunsGoing& going) {
      waited.insert(waited.end(), going.runs.begin(), going.runs.end());
      std::promise<void> ready;
      const auto drop = callbacks::when_ended(waited, [&ready] { ready.set_value(); });
      ready.get_future().wait();
    }
  }
}

}  // namespace kalvora::testing
