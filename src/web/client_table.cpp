#include "web/client_table.h"

#include <algorithm>

namespace kalvora::web {

ClientTable::ClientTable(std::size_t per_address, std::size_t in_all, std::size_t awaiting)
    : per_address_(std::max<std::size_t>(1, per_address)),
      in_all_(std::max<std::size_t>(1, in_all)),
      awaiting_cap_(std::max<std::size_t>(1, awaiting)) {}

std::size_t ClientTable::held_by(const std::string& address) const {
  const auto it = by_address_.find(address);
  return it == by_address_.end() ? 0 : it->second;
}

ClientTable::Id ClientTable::longest_waiting(const std::string* address) const {
  Id found = 0;
  Clock::time_point since{};
  for (const auto& [id, entry] : entries_) {
    if (entry.state == State::computing || (address && entry.address != *address)) continue;
    if (found == 0 || entry.since < since || (entry.since == since && id < found)) {
      found = id;
      since = entry.since;
    }
  }
  return found;
}

ClientTable::Id ClientTable::longest_awaiting_request(Id except) const {
  Id found = 0;
  Clock::time_point since{};
  for (const auto& [id, entry] : entries_) {
    if (id == except || entry.state != State::awaiting_request) continue;
    if (found == 0 || entry.since < since || (entry.since == since && id < found)) {
      found = id;
      since = entry.since;
    }
  }
  return found;
}

std::vector<ClientTable::Id> ClientTable::admit(Id id, const std::string& address, Clock::time_point now) {
  std::vector<Id> ended;
  // Each cap in turn: the address's own connections first, then all of them.
  for (const std::string* scope : {&address, static_cast<const std::string*>(nullptr)}) {
    const std::size_t held = scope ? held_by(address) : entries_.size();
    if (held < (scope ? per_address_ : in_all_)) continue;
    const Id oldest = longest_waiting(scope);
    if (oldest == 0) return {id};  // every one computes: the newcomer goes
    ended.push_back(oldest);
    remove(oldest);
  }
  entries_.emplace(id, Entry{address, State::awaiting_request, now});
  ++by_address_[address];
  ++awaiting_;
  if (awaiting_ > awaiting_cap_) {
    if (const Id oldest = longest_awaiting_request(id); oldest != 0) {
      ended.push_back(oldest);
      remove(oldest);
    }
  }
  return ended;
}

std::vector<ClientTable::Id> ClientTable::set_state(Id id, State state, Clock::time_point now) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return {};
  if (it->second.state == State::awaiting_request) --awaiting_;
  if (state == State::awaiting_request) ++awaiting_;
  it->second.state = state;
  it->second.since = now;
  if (awaiting_ <= awaiting_cap_) return {};
  const Id oldest = longest_awaiting_request(id);
  if (oldest == 0) return {};
  remove(oldest);
  return {oldest};
}

void ClientTable::remove(Id id) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return;
  if (it->second.state == State::awaiting_request) --awaiting_;
  if (const auto a = by_address_.find(it->second.address); a != by_address_.end() && --a->second == 0)
    by_address_.erase(a);
  entries_.erase(it);
}

}  // namespace kalvora::web
