#pragma once
// Which connections the server holds, and which to let go so that no client takes them all.
// A connection costs the server no worker while it waits on its client, only a file descriptor
// and its buffers; these caps keep those bounded. A connection is only ever let go while it
// waits on its client with nothing of it to handle ("idle": no request bytes come but not yet
// read, no answer the client could take now), never while computing an answer, so no request
// that has come is lost. A new connection is guarded while its first request may still be on
// its way (a client connects and sends at once, but the two need not reach us together): for
// `grace`, and only the newest `guarded_per_address` of an address, so that a flood of silent
// connections from one address lets go of its own oldest rather than of a page's connections.
//
// Idle connections go in this order, each kind the longest waiting first:
// - told: already answered 503 (try again shortly) and closing; these are ended outright;
// - silent: opened, sent nothing, no longer guarded; told 503 rather than cut, so a request
//   still on its way is answered;
// - the rest: reading a request or writing an answer whose client stalls, and kept alive
//   after an answer. A kept-alive connection is never let go for a new connection that has
//   sent nothing: a flood of silent connections must not cost a page its connections.
// A connection whose answer waits for something going elsewhere (a run another request started)
// holds no worker, and is never let go either: its request has come. So that such waits cannot
// hold all of an address's connections, nor all of the server's, a connection may wait only
// while its address and all have fewer than their caps of waiting ones (may_wait); past them its
// answer is computed at once.
// Caps, each applied when it is reached:
// - per client address, and in all: a new connection makes room below the cap, or, when no
//   connection can go, is held only to be told the server is busy, then closed; it counts
//   beyond the cap meanwhile.
// - connections waiting for a request (kept alive, or new and silent): past the cap, one goes;
//   whatever their address, silent ones only once their first second is over.
// Each choice is a lookup in orders kept up as connections change, not a scan of them all.
// Pure bookkeeping, no sockets, used from the server's one I/O thread.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kalvora::web {

class ClientTable {
 public:
  using Id = std::uint64_t;
  using Clock = std::chrono::steady_clock;
  enum class State { awaiting_request, reading, computing, waiting, writing };
  // Whether the connection is idle (see above); asked only of connections not computing.
  using Idle = std::function<bool(Id)>;

  struct Caps {
    std::size_t per_address = 64;
    std::size_t in_all = 4096;
    std::size_t awaiting = 64;
    std::size_t guarded_per_address = 32;
    Clock::duration grace = std::chrono::seconds(1);
    std::size_t waiting_per_address = 32;
    std::size_t waiting_in_all = 1024;
  };

  // What the server is to do with its connections after a change.
  struct LetGo {
    std::vector<Id> ended;     // close now
    std::vector<Id> told;      // answer 503 (try again shortly), then close
    bool turned_away = false;  // the new connection is to be told so too (held as writing)
  };

  ClientTable(Caps caps, Idle idle);

  // Adds a connection from `address`, awaiting its first request unless it is turned away.
  // `sent`: bytes of its first request have come already.
  LetGo admit(Id id, const std::string& address, bool sent, Clock::time_point now);
  // Records what the connection now waits for.
  LetGo set_state(Id id, State state, Clock::time_point now);
  void remove(Id id);

  std::size_t size() const { return entries_.size(); }
  std::size_t held_by(const std::string& address) const;
  // Whether the connection may wait (State::waiting) within the caps of waiting connections.
  bool may_wait(Id id) const;
  // Connections waiting, of `address` or (null) of all.
  std::size_t waiting(const std::string* address = nullptr) const;

 private:
  // The order in which idle connections go; `guarded`, `waiting` and `computing` never go.
  enum Rank : std::size_t { told, silent, stalled, kept, guarded, waiting_rank, computing, ranks };
  using Key = std::pair<Clock::time_point, Id>;
  struct Entry {
    std::string address;
    State state;
    Clock::time_point since;  // when it entered its state
    Rank rank;
  };
  // The connections of one address, or of all, in their ranks, oldest first.
  struct Holders {
    std::array<std::set<Key>, ranks> ranked;
    std::size_t held = 0;
    std::size_t told = 0;
  };

  Holders& holders_of(const std::string& address) { return by_address_[address]; }
  void place(Id id, const Entry& entry);
  void unplace(Id id, const Entry& entry);
  void rerank(Id id, Entry& entry, Rank rank, Clock::time_point since);
  // New connections past their grace lose its guard.
  void expire_guards(Clock::time_point now);
  // The idle connection of `order` waiting longest, `except` left out, among those waiting
  // since `waiting_since` or before.
  std::optional<Key> longest_idle(const std::set<Key>& order, Id except = 0,
                                  Clock::time_point waiting_since = Clock::time_point::max()) const;
  // Of stalled and (when `may_end_kept`) kept connections, the idle one waiting longest.
  std::optional<Key> longest_idle_busy(const Holders& holders, bool may_end_kept, Id except = 0) const;
  // Lets connections of `address` (all when null) go until fewer than `cap` are held, those
  // told not counted; false when none could go.
  bool make_room(const std::string* address, std::size_t cap, bool may_end_kept, LetGo& out, Clock::time_point now);
  // Past the cap of connections waiting for a request, lets one go.
  void keep_awaiting_cap(bool may_end_kept, Id except, LetGo& out, Clock::time_point now);
  void tell(Id id, LetGo& out, Clock::time_point now);
  void end(Id id, LetGo& out);
  std::size_t awaiting() const;

  Caps caps_;
  Idle idle_;
  std::unordered_map<Id, Entry> entries_;
  std::unordered_map<std::string, Holders> by_address_;
  Holders all_;
};

}  // namespace kalvora::web
