#include "web/http/client_table.h"

#include <algorithm>

namespace kalvora::web {

ClientTable::ClientTable(Caps caps, Idle idle) : caps_(caps), idle_(std::move(idle)) {
  caps_.per_address = std::max<std::size_t>(1, caps_.per_address);
  caps_.in_all = std::max<std::size_t>(1, caps_.in_all);
  caps_.awaiting = std::max<std::size_t>(1, caps_.awaiting);
}

std::size_t ClientTable::held_by(const std::string& address) const {
  const auto it = by_address_.find(address);
  return it == by_address_.end() ? 0 : it->second.held;
}

std::size_t ClientTable::waiting(const std::string* address) const {
  if (!address) return all_.ranked[waiting_rank].size();
  const auto it = by_address_.find(*address);
  return it == by_address_.end() ? 0 : it->second.ranked[waiting_rank].size();
}

bool ClientTable::may_wait(Id id) const {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return false;
  if (it->second.state == State::waiting) return true;
  return waiting(&it->second.address) < caps_.waiting_per_address && waiting() < caps_.waiting_in_all;
}

std::size_t ClientTable::awaiting() const {
  return all_.ranked[silent].size() + all_.ranked[guarded].size() + all_.ranked[kept].size();
}

void ClientTable::place(Id id, const Entry& entry) {
  for (Holders* holders : {&holders_of(entry.address), &all_}) {
    holders->ranked[entry.rank].emplace(entry.since, id);
    if (entry.rank == told) ++holders->told;
  }
}

void ClientTable::unplace(Id id, const Entry& entry) {
  for (Holders* holders : {&holders_of(entry.address), &all_}) {
    holders->ranked[entry.rank].erase({entry.since, id});
    if (entry.rank == told) --holders->told;
  }
}

void ClientTable::rerank(Id id, Entry& entry, Rank rank, Clock::time_point since) {
  unplace(id, entry);
  entry.rank = rank;
  entry.since = since;
  place(id, entry);
}

void ClientTable::expire_guards(Clock::time_point now) {
  auto& order = all_.ranked[guarded];
  while (!order.empty() && order.begin()->first + caps_.grace <= now) {
    const Id id = order.begin()->second;
    auto& entry = entries_.at(id);
    rerank(id, entry, silent, entry.since);
  }
}

std::optional<ClientTable::Key> ClientTable::longest_idle(const std::set<Key>& order, Id except,
                                                          Clock::time_point waiting_since) const {
  // Connections with a request to read are rare and brief: the first few are asked at most.
  for (const Key& key : order) {
    if (key.first > waiting_since) break;
    if (key.second != except && idle_(key.second)) return key;
  }
  return std::nullopt;
}

std::optional<ClientTable::Key> ClientTable::longest_idle_busy(const Holders& holders, bool may_end_kept,
                                                               Id except) const {
  const auto stalling = longest_idle(holders.ranked[stalled], except);
  const auto kept_alive = may_end_kept ? longest_idle(holders.ranked[kept], except) : std::nullopt;
  if (!stalling || !kept_alive) return stalling ? stalling : kept_alive;
  return std::min(*stalling, *kept_alive);
}

void ClientTable::tell(Id id, LetGo& out, Clock::time_point now) {
  rerank(id, entries_.at(id), told, now);
  out.told.push_back(id);
}

void ClientTable::end(Id id, LetGo& out) {
  out.ended.push_back(id);
  remove(id);
}

bool ClientTable::make_room(const std::string* address, std::size_t cap, bool may_end_kept, LetGo& out,
                            Clock::time_point now) {
  // Looked up afresh each time: ending an address's last connection forgets the address.
  const auto holders = [&]() -> Holders& { return address ? holders_of(*address) : all_; };
  // Those already told go first, as far as the cap needs; one told now still counts until it
  // is idle (its answer written), so that its client reads why before the connection closes.
  while (holders().held >= cap) {
    const auto key = longest_idle(holders().ranked[told]);
    if (!key) break;
    end(key->second, out);
  }
  while (holders().held - holders().told >= cap) {
    if (const auto key = longest_idle(holders().ranked[silent])) {
      tell(key->second, out, now);
    } else if (const auto busy = longest_idle_busy(holders(), may_end_kept)) {
      end(busy->second, out);
    } else {
      return false;
    }
  }
  return true;
}

void ClientTable::keep_awaiting_cap(bool may_end_kept, Id except, LetGo& out, Clock::time_point now) {
  if (awaiting() <= caps_.awaiting) return;
  // Whatever their address, connections are new, not idle, within their first second: of
  // those that have sent nothing, only older ones go (a burst of clients from a few addresses
  // that connect first and send after is served).
  if (const auto key = longest_idle(all_.ranked[silent], 0, now - caps_.grace)) return tell(key->second, out, now);
  if (!may_end_kept) return;
  if (const auto key = longest_idle(all_.ranked[kept], except)) end(key->second, out);
}

ClientTable::LetGo ClientTable::admit(Id id, const std::string& address, bool sent, Clock::time_point now) {
  LetGo out;
  expire_guards(now);
  // The address's own cap first, then all connections'.
  out.turned_away = !make_room(&address, caps_.per_address, sent, out, now) ||
                    !make_room(nullptr, caps_.in_all, sent, out, now);
  Entry& entry = entries_[id] = Entry{address, out.turned_away ? State::writing : State::awaiting_request, now,
                                      out.turned_away ? told : guarded};
  place(id, entry);
  Holders& own = holders_of(address);
  ++own.held;
  ++all_.held;
  if (out.turned_away) return out;
  // The address's guard covers its newest connections only.
  if (auto& order = own.ranked[guarded]; order.size() > caps_.guarded_per_address) {
    const Id oldest = order.begin()->second;
    auto& unguarded = entries_.at(oldest);
    rerank(oldest, unguarded, silent, unguarded.since);
  }
  keep_awaiting_cap(sent, id, out, now);
  return out;
}

ClientTable::LetGo ClientTable::set_state(Id id, State state, Clock::time_point now) {
  LetGo out;
  const auto it = entries_.find(id);
  if (it == entries_.end()) return out;
  Entry& entry = it->second;
  // A new connection keeps its guard until its request comes.
  if (state == State::awaiting_request && entry.state == State::awaiting_request) return out;
  entry.state = state;
  const Rank rank = entry.rank == told                   ? told
                    : state == State::computing          ? computing
                    : state == State::waiting            ? waiting_rank
                    : state == State::awaiting_request   ? kept
                                                         : stalled;
  rerank(id, entry, rank, now);
  if (rank != kept) return out;
  expire_guards(now);
  keep_awaiting_cap(true, id, out, now);
  return out;
}

void ClientTable::remove(Id id) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return;
  unplace(id, it->second);
  --all_.held;
  if (const auto a = by_address_.find(it->second.address); a != by_address_.end() && --a->second.held == 0)
    by_address_.erase(a);
  entries_.erase(it);
}

}  // namespace kalvora::web
