// Which connections the caps let go, step by step, without sockets.
#include "web/http/client_table.h"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

namespace kalvora::web {
namespace {

using State = ClientTable::State;
using Ids = std::vector<ClientTable::Id>;

ClientTable::Clock::time_point t(int seconds) { return ClientTable::Clock::time_point(std::chrono::seconds(seconds)); }
ClientTable::Clock::time_point ms(int milliseconds) {
  return ClientTable::Clock::time_point(std::chrono::milliseconds(milliseconds));
}

// Caps of `per_address`, `in_all` and `awaiting`; new connections guarded for a second, 16 of
// an address at most.
ClientTable::Caps caps(std::size_t per_address, std::size_t in_all, std::size_t awaiting) {
  return {per_address, in_all, awaiting, 16, std::chrono::seconds(1)};
}

const bool silent = false;  // a newcomer with no bytes of its request come yet
const bool sent = true;

TEST(ClientTable, EachCapEndsTheConnectionWaitingLongestAndNeverOneComputing) {
  ClientTable table(caps(/*per_address=*/2, /*in_all=*/3, /*awaiting=*/2), [](ClientTable::Id) { return true; });
  EXPECT_EQ(table.admit(1, "a", silent, t(1)).ended, Ids{});
  EXPECT_EQ(table.set_state(1, State::computing, t(2)).ended, Ids{});
  EXPECT_EQ(table.admit(2, "a", silent, t(3)).ended, Ids{});
  EXPECT_EQ(table.set_state(2, State::computing, t(4)).ended, Ids{});
  // Both of address a compute: a third of a is turned away (held until it is told so),
  // another address is admitted.
  const auto third = table.admit(3, "a", silent, t(5));
  EXPECT_TRUE(third.turned_away);
  EXPECT_EQ(third.ended, Ids{});
  EXPECT_EQ(table.held_by("a"), 3u);
  table.remove(3);
  const auto other = table.admit(4, "b", silent, t(6));
  EXPECT_FALSE(other.turned_away);
  EXPECT_EQ(other.ended, Ids{});
  EXPECT_EQ(table.set_state(4, State::reading, t(7)).ended, Ids{});
  // In all at the cap: of those not computing, the one waiting longest (4) goes.
  EXPECT_EQ(table.admit(5, "c", silent, t(8)).ended, Ids{4});
  EXPECT_EQ(table.size(), 3u);
  // Computing done, 2 waits for its client again; a new one of a ends it rather than 1.
  EXPECT_EQ(table.set_state(2, State::writing, t(9)).ended, Ids{});
  table.remove(5);
  EXPECT_EQ(table.admit(6, "a", silent, t(10)).ended, Ids{2});
  // Waiting for a request past its cap: the silent one waiting longest (6, its first second
  // over) is told to come back later, and goes once told; the newest stays.
  EXPECT_EQ(table.set_state(1, State::awaiting_request, t(11)).ended, Ids{});
  const auto seventh = table.admit(7, "d", silent, t(12));
  EXPECT_EQ(seventh.told, Ids{6});
  EXPECT_EQ(seventh.ended, Ids{});
  EXPECT_EQ(table.set_state(6, State::writing, t(12)).ended, Ids{});
  const auto eighth = table.admit(8, "e", silent, t(13));
  EXPECT_EQ(eighth.ended, Ids{6});
  EXPECT_EQ(eighth.told, Ids{7});
  table.remove(7);
  // With no silent one to go (8 is guarded), 1, kept alive after its answer, goes past the cap
  // only for a newcomer that has sent its request.
  const auto ninth = table.admit(9, "f", silent, t(13));
  EXPECT_EQ(ninth.ended, Ids{});
  EXPECT_EQ(ninth.told, Ids{});
  EXPECT_EQ(table.admit(10, "g", sent, t(13)).ended, Ids{1});
  EXPECT_EQ(table.size(), 3u);
}

TEST(ClientTable, AConnectionWithARequestToReadIsNeverEnded) {
  // Connections whose request has come but is not read yet, as in a burst of new connections.
  std::set<ClientTable::Id> unread{1, 2};
  ClientTable table(caps(/*per_address=*/2, /*in_all=*/10, /*awaiting=*/3),
                    [&](ClientTable::Id id) { return !unread.contains(id); });
  EXPECT_EQ(table.admit(1, "a", sent, t(1)).ended, Ids{});
  EXPECT_EQ(table.admit(2, "a", sent, t(2)).ended, Ids{});
  // The address at its cap and none of it idle: the newcomer is turned away, nothing ends.
  const auto third = table.admit(3, "a", silent, t(3));
  EXPECT_TRUE(third.turned_away);
  EXPECT_EQ(third.ended, Ids{});
  // So is the next; the one told before, idle now, goes, so the address never holds more than
  // its cap and the one being told.
  const auto fourth = table.admit(4, "a", silent, t(4));
  EXPECT_TRUE(fourth.turned_away);
  EXPECT_EQ(fourth.ended, Ids{3});
  EXPECT_EQ(table.held_by("a"), 3u);
  // 2 turns out to have sent nothing: a newcomer ends 4, tells 2 the server is busy (in case
  // its request is on its way), and stays.
  unread.erase(2);
  const auto fifth = table.admit(5, "a", silent, t(5));
  EXPECT_FALSE(fifth.turned_away);
  EXPECT_EQ(fifth.ended, Ids{4});
  EXPECT_EQ(fifth.told, Ids{2});
  EXPECT_EQ(table.held_by("a"), 3u);

  // Past the cap of connections awaiting a request, the idle one waiting longest goes, older
  // ones whose request has come stay; with none idle, none goes.
  unread.insert(5);
  EXPECT_EQ(table.admit(6, "b", silent, t(6)).told, Ids{});
  EXPECT_EQ(table.admit(7, "c", silent, t(7)).told, Ids{6});
  unread.insert(7);
  const auto eighth = table.admit(8, "d", silent, t(8));
  EXPECT_EQ(eighth.told, Ids{});
  EXPECT_EQ(eighth.ended, Ids{});
  EXPECT_EQ(table.size(), 6u);
}

// Silent connections from a page's own address, faster than the grace lets them go: only the
// newest are guarded, the oldest silent ones go, and the page's kept-alive connections stay.
TEST(ClientTable, ASilentFloodLetsGoOfItsOwnNotOfAPagesConnections) {
  ClientTable table({/*per_address=*/4, /*in_all=*/100, /*awaiting=*/100, /*guarded_per_address=*/2,
                     std::chrono::seconds(1)},
                    [](ClientTable::Id) { return true; });
  for (const ClientTable::Id page : {1, 2}) {
    table.admit(page, "a", sent, ms(0));
    table.set_state(page, State::reading, ms(0));
    table.set_state(page, State::computing, ms(0));
    EXPECT_EQ(table.set_state(page, State::awaiting_request, ms(1)).ended, Ids{});
  }
  EXPECT_EQ(table.admit(3, "a", silent, ms(2)).ended, Ids{});
  EXPECT_EQ(table.admit(4, "a", silent, ms(3)).ended, Ids{});
  // The address at its cap, its silent ones guarded: a silent newcomer cannot take the page's
  // place; it is turned away.
  const auto fifth = table.admit(5, "a", silent, ms(4));
  EXPECT_TRUE(fifth.turned_away);
  EXPECT_EQ(fifth.ended, Ids{});
  table.remove(5);
  // A newcomer whose request has come may end a kept-alive one. Three are new now: the oldest
  // (3) loses its guard.
  EXPECT_EQ(table.admit(6, "a", sent, ms(5)).ended, Ids{1});
  // Silent newcomers tell the oldest unguarded silent one, then end it once told.
  const auto seventh = table.admit(7, "a", silent, ms(6));
  EXPECT_EQ(seventh.told, Ids{3});
  EXPECT_EQ(seventh.ended, Ids{});
  const auto eighth = table.admit(8, "a", silent, ms(7));
  EXPECT_EQ(eighth.ended, Ids{3});
  EXPECT_EQ(eighth.told, Ids{4});
  EXPECT_FALSE(eighth.turned_away);
  EXPECT_EQ(table.held_by("a"), 5u);
  // Through a flood of them, each is admitted and the page's connection 2 is never let go.
  for (ClientTable::Id id = 9; id < 200; ++id) {
    const auto next = table.admit(id, "a", silent, ms(static_cast<int>(id)));
    EXPECT_FALSE(next.turned_away) << id;
    for (const auto& gone : {next.ended, next.told}) EXPECT_EQ(std::count(gone.begin(), gone.end(), 2), 0) << id;
    EXPECT_EQ(table.held_by("a"), 5u) << id;
  }
}

}  // namespace
}  // namespace kalvora::web
