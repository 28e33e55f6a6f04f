// Which connections the caps let go, step by step, without sockets.
#include "web/client_table.h"

#include <set>

#include <gtest/gtest.h>

namespace kalvora::web {
namespace {

using State = ClientTable::State;
using Ids = std::vector<ClientTable::Id>;

ClientTable::Clock::time_point t(int seconds) { return ClientTable::Clock::time_point(std::chrono::seconds(seconds)); }

TEST(ClientTable, EachCapEndsTheConnectionWaitingLongestAndNeverOneComputing) {
  ClientTable table(/*per_address=*/2, /*in_all=*/3, /*awaiting=*/2, [](ClientTable::Id) { return true; });
  EXPECT_EQ(table.admit(1, "a", t(1)).ended, Ids{});
  EXPECT_EQ(table.set_state(1, State::computing, t(2)), Ids{});
  EXPECT_EQ(table.admit(2, "a", t(3)).ended, Ids{});
  EXPECT_EQ(table.set_state(2, State::computing, t(4)), Ids{});
  // Both of address a compute: a third of a is turned away (held until it is told so),
  // another address is admitted.
  const auto third = table.admit(3, "a", t(5));
  EXPECT_TRUE(third.turned_away);
  EXPECT_EQ(third.ended, Ids{});
  EXPECT_EQ(table.held_by("a"), 3u);
  table.remove(3);
  const auto other = table.admit(4, "b", t(6));
  EXPECT_FALSE(other.turned_away);
  EXPECT_EQ(other.ended, Ids{});
  EXPECT_EQ(table.set_state(4, State::reading, t(7)), Ids{});
  // In all at the cap: of those not computing, the one waiting longest (4) goes.
  EXPECT_EQ(table.admit(5, "c", t(8)).ended, Ids{4});
  EXPECT_EQ(table.size(), 3u);
  // Computing done, 2 waits for its client again; a new one of a ends it rather than 1.
  EXPECT_EQ(table.set_state(2, State::writing, t(9)), Ids{});
  table.remove(5);
  EXPECT_EQ(table.admit(6, "a", t(10)).ended, Ids{2});
  // Waiting for a request past its cap: the longest waiting goes, the newest stays.
  EXPECT_EQ(table.set_state(1, State::awaiting_request, t(11)), Ids{});
  EXPECT_EQ(table.admit(7, "d", t(12)).ended, Ids{6});
  EXPECT_EQ(table.admit(8, "e", t(13)).ended, Ids{1});
  EXPECT_EQ(table.size(), 2u);
}

TEST(ClientTable, AConnectionWithARequestToReadIsNeverEnded) {
  // Connections whose request has come but is not read yet, as in a burst of new connections.
  std::set<ClientTable::Id> unread{1, 2};
  ClientTable table(/*per_address=*/2, /*in_all=*/10, /*awaiting=*/3,
                    [&](ClientTable::Id id) { return !unread.contains(id); });
  EXPECT_EQ(table.admit(1, "a", t(1)).ended, Ids{});
  EXPECT_EQ(table.admit(2, "a", t(2)).ended, Ids{});
  // The address at its cap and none of it idle: the newcomer is turned away, nothing ends.
  const auto third = table.admit(3, "a", t(3));
  EXPECT_TRUE(third.turned_away);
  EXPECT_EQ(third.ended, Ids{});
  // So is the next; the one told before, idle now, goes, so the address never holds more than
  // its cap and the one being told.
  const auto fourth = table.admit(4, "a", t(4));
  EXPECT_TRUE(fourth.turned_away);
  EXPECT_EQ(fourth.ended, Ids{3});
  EXPECT_EQ(table.held_by("a"), 3u);
  // 2 turns out to have sent nothing: a newcomer ends it and 4, and stays.
  unread.erase(2);
  const auto fifth = table.admit(5, "a", t(5));
  EXPECT_FALSE(fifth.turned_away);
  EXPECT_EQ(fifth.ended, (Ids{2, 4}));
  EXPECT_EQ(table.held_by("a"), 2u);

  // Past the cap of connections awaiting a request, the idle one waiting longest goes, older
  // ones whose request has come stay; with none idle, none goes.
  unread.insert(5);
  EXPECT_EQ(table.admit(6, "b", t(6)).ended, Ids{});
  EXPECT_EQ(table.admit(7, "c", t(7)).ended, Ids{6});
  unread.insert(7);
  EXPECT_EQ(table.admit(8, "d", t(8)).ended, Ids{});
  EXPECT_EQ(table.size(), 4u);
}

}  // namespace
}  // namespace kalvora::web
