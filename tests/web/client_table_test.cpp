// Which connections the caps let go, step by step, without sockets.
#include "web/client_table.h"

#include <gtest/gtest.h>

namespace kalvora::web {
namespace {

using State = ClientTable::State;
using Ids = std::vector<ClientTable::Id>;

TEST(ClientTable, EachCapEndsTheConnectionWaitingLongestAndNeverOneComputing) {
  const auto t = [](int seconds) { return ClientTable::Clock::time_point(std::chrono::seconds(seconds)); };
  ClientTable table(/*per_address=*/2, /*in_all=*/3, /*awaiting=*/2);
  EXPECT_EQ(table.admit(1, "a", t(1)), Ids{});
  EXPECT_EQ(table.set_state(1, State::computing, t(2)), Ids{});
  EXPECT_EQ(table.admit(2, "a", t(3)), Ids{});
  EXPECT_EQ(table.set_state(2, State::computing, t(4)), Ids{});
  // Both of address a compute: a third of a is refused, another address is admitted.
  EXPECT_EQ(table.admit(3, "a", t(5)), Ids{3});
  EXPECT_EQ(table.held_by("a"), 2u);
  EXPECT_EQ(table.admit(4, "b", t(6)), Ids{});
  EXPECT_EQ(table.set_state(4, State::reading, t(7)), Ids{});
  // In all at the cap: of those not computing, the one waiting longest (4) goes.
  EXPECT_EQ(table.admit(5, "c", t(8)), Ids{4});
  EXPECT_EQ(table.size(), 3u);
  // Computing done, 2 waits for its client again; a new one of a ends it rather than 1.
  EXPECT_EQ(table.set_state(2, State::writing, t(9)), Ids{});
  table.remove(5);
  EXPECT_EQ(table.admit(6, "a", t(10)), Ids{2});
  // Waiting for a request past its cap: the longest waiting goes, the newest stays.
  EXPECT_EQ(table.set_state(1, State::awaiting_request, t(11)), Ids{});
  EXPECT_EQ(table.admit(7, "d", t(12)), Ids{6});
  EXPECT_EQ(table.admit(8, "e", t(13)), Ids{1});
  EXPECT_EQ(table.size(), 2u);
}

}  // namespace
}  // namespace kalvora::web
