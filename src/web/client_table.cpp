/*
 * Tracks open client connections by id, with each one's address, state and the time it entered
 * that state. It enforces three caps: per address, overall, and on connections awaiting a request.
 * admit makes room by ending the longest-idle connections, and both admit and set_state enforce
 * the awaiting cap. remove keeps the per-address counts and awaiting_ in step with entries_. Id 0
 * stands for no connection.
 */
#include "web/client_table.h"

#include <algorithm>
#include <utility>

namespace kalvora::web {

// Each cap is at least 1, so passing zero still lets one connection through.
ClientTable::ClientTable(std::size_t per_address, std::size_t in_all, std::size_t awaiting, Idle idle)
    : per_address_(std::max<std::size_t>(1, per_address)),
      in_all_(std::max<std::size_t>(1, in_all)),
      awaiting_cap_(std::max<std::size_t>(1, awaiting)),
      idle_(std::move(idle)) {}

std::size_t ClientTable::held_by(const std::string& address) const {
  const auto it = by_address_.find(address);
  return it == by_address_.end() ? 0 : it->second;
}

// Sorting the pairs puts the oldest since first, with ties going to the smaller id. Connections
// that are computing, and the excepted one, are never candidates.
ClientTable::Id ClientTable::longest_idle(const std::string* address, bool awaiting_only, Id except) const {
  std::vector<std::pair<Clock::time_point, Id>> waiting;
  for (const auto& [id, entry] : entries_) {
    if (id == except || entry.state == State::computing || (address && entry.address != *address)) continue;
    if (awaiting_only && entry.state != State::awaiting_request) continue;
    waiting.emplace_back(entry.since, id);
  }
  // Idleness is asked of the connections themselves, longest waiting first, until one is.
  std::sort(waiting.begin(), waiting.end());
  const auto found = std::find_if(waiting.begin(), waiting.end(), [this](const auto& w) { return idle_(w.second); });
  return found == waiting.end() ? 0 : found->second;
}

ClientTable::Id ClientTable::past_awaiting_cap(Id except) const {
  return awaiting_ > awaiting_cap_ ? longest_idle(nullptr, true, except) : 0;
}

ClientTable::Admission ClientTable::admit(Id id, const std::string& address, Clock::time_point now) {
  Admission out;
  // Each cap in turn, the address's own connections first, then all of them. Room is made
  // below the cap, so connections turned away (counted beyond it until they go) never let the
  // others exceed it.
  for (const std::string* scope : {&address, static_cast<const std::string*>(nullptr)}) {
    // Example: with per_address 2 and the address already holding 2, its longest-idle connection
    // is ended, so the new one brings it back to 2. If none of its connections is idle, the new
    // one is turned away and the overall cap is not tried.
    while (!out.turned_away && (scope ? held_by(address) : entries_.size()) >= (scope ? per_address_ : in_all_)) {
      const Id oldest = longest_idle(scope, false, 0);
      if (oldest == 0) {
        out.turned_away = true;
        break;
      }
      out.ended.push_back(oldest);
      remove(oldest);
    }
  }
  // A turned-away connection is still recorded, in the writing state, so it counts against the
  // caps until it is removed.
  const State state = out.turned_away ? State::writing : State::awaiting_request;
  entries_.emplace(id, Entry{address, state, now});
  ++by_address_[address];
  if (state == State::awaiting_request) ++awaiting_;
  // The new id is excepted, so the connection just admitted is never the one ended for the
  // awaiting cap.
  if (const Id oldest = past_awaiting_cap(id); oldest != 0) {
    out.ended.push_back(oldest);
    remove(oldest);
  }
  return out;
}

std::vector<ClientTable::Id> ClientTable::set_state(Id id, State state, Clock::time_point now) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return {};
  // awaiting_ stays equal to the number of entries in awaiting_request because the old state's
  // count is undone before the new one is added.
  if (it->second.state == State::awaiting_request) --awaiting_;
  if (state == State::awaiting_request) ++awaiting_;
  it->second.state = state;
  it->second.since = now;
  const Id oldest = past_awaiting_cap(id);
  if (oldest == 0) return {};
  remove(oldest);
  return {oldest};
}

void ClientTable::remove(Id id) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return;
  if (it->second.state == State::awaiting_request) --awaiting_;
  // An address is erased when its count reaches zero, so by_address_ holds only addresses that
  // still have connections.
  if (const auto a = by_address_.find(it->second.address); a != by_address_.end() && --a->second == 0)
    by_address_.erase(a);
  entries_.erase(it);
}

}  // namespace kalvora::web
