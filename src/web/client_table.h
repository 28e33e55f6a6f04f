#pragma once
// Which connections the server holds, and which to let go so that no client takes them all.
// A connection costs the server no worker while it waits on its client, only a file descriptor
// and its buffers; these caps keep those bounded. A connection is only ever ended while it
// waits on its client with nothing of it to handle ("idle": no request bytes come but not yet
// read, not new with its first request perhaps on its way, no answer the client could take
// now), never while computing an answer, so no request that has come is lost:
// - per client address, and in all: at the cap, a new connection ends the idle connection that
//   has waited longest on its client (for a request, for the rest of one, or for taking an
//   answer). When none is idle, the new connection is held only to be told the server is busy
//   (503, try again shortly), then closed; it counts beyond the cap meanwhile, and room for
//   the next newcomer is made below the cap, so it goes as soon as it is idle.
// - connections waiting for a request (kept alive between requests, or new and silent): past
//   the cap, the idle one waiting longest ends; one whose request has come is left to be read.
// Pure bookkeeping, no sockets, used from the server's one I/O thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kalvora::web {

class ClientTable {
 public:
  using Id = std::uint64_t;
  using Clock = std::chrono::steady_clock;
  enum class State { awaiting_request, reading, computing, writing };
  // Whether the connection is idle (see above); asked only of connections not computing.
  using Idle = std::function<bool(Id)>;

  struct Admission {
    std::vector<Id> ended;    // connections to end now
    bool turned_away = false;  // the new connection is to be told the server is busy (held as writing)
  };

  ClientTable(std::size_t per_address, std::size_t in_all, std::size_t awaiting, Idle idle);

  // Adds a connection from `address`, awaiting its first request unless it is turned away.
  Admission admit(Id id, const std::string& address, Clock::time_point now);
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
  // The idle connection waiting longest on its client, `except` left out, among those of
  // `address` (all when null), only those awaiting a request when `awaiting_only`; 0 when
  // there is none.
  Id longest_idle(const std::string* address, bool awaiting_only, Id except) const;
  // The connection to end because too many await a request, `except` left out; 0 for none.
  Id past_awaiting_cap(Id except) const;

  std::size_t per_address_, in_all_, awaiting_cap_;
  Idle idle_;
  std::unordered_map<Id, Entry> entries_;
  std::unordered_map<std::string, std::size_t> by_address_;
  std::size_t awaiting_ = 0;
};

}  // namespace kalvora::web
