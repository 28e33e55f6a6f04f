#pragma once
// Which connections the server holds, and which to let go so that no client takes them all.
// A connection costs the server no worker while it waits on its client, only a file descriptor
// and its buffers; these caps keep those bounded:
// - per client address, and in all: at the cap, a new connection ends the connection that has
//   waited longest on its client (for a request, for the rest of one, or for taking an
//   answer); one computing an answer is never ended. When every one of them computes, the
//   new connection itself is refused.
// - connections waiting for a request (kept alive between requests, or new and silent): past
//   the cap, the one waiting longest ends.
// Pure bookkeeping, no sockets, used from the server's one I/O thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kalvora::web {

class ClientTable {
 public:
  using Id = std::uint64_t;
  using Clock = std::chrono::steady_clock;
  enum class State { awaiting_request, reading, computing, writing };

  ClientTable(std::size_t per_address, std::size_t in_all, std::size_t awaiting);

  // Adds a connection from `address`, awaiting its first request; returns the connections to
  // end, the new one included when it may not stay.
  std::vector<Id> admit(Id id, const std::string& address, Clock::time_point now);
  // Records what the connection now waits for; returns the connections to end.
  std::vector<Id> set_state(Id id, State state, Clock::time_point now);
  void remove(Id id);

  std::size_t size() const { return entries_.size(); }
  std::size_t held_by(const std::string& address) const;

 private:
  struct Entry {
    std::string address;
    State state;
    Clock::time_point since;  // when it entered its state
  };
  // The connection waiting longest on its client, among those of `address` (all when null)
  // that are not computing; 0 when there is none.
  Id longest_waiting(const std::string* address) const;
  // The connection awaiting a request longest, `except` left out; 0 when there is none.
  Id longest_awaiting_request(Id except) const;

  std::size_t per_address_, in_all_, awaiting_cap_;
  std::unordered_map<Id, Entry> entries_;
  std::unordered_map<std::string, std::size_t> by_address_;
  std::size_t awaiting_ = 0;
};

}  // namespace kalvora::web
