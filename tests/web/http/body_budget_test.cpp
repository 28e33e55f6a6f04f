// The bodies held at once, without sockets: what is granted, what is refused, and what goes back.
#include "web/http/body_budget.h"

#include <atomic>
#include <deque>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace kalvora::web {
namespace {

TEST(BodyBudget, BodiesPastTheBudgetAreRefusedUntilSharesGoBack) {
  BodyBudget budget(100);
  auto first = budget.take(60);
  ASSERT_TRUE(first);
  EXPECT_FALSE(budget.take(41)) << "60 held and 41 more pass 100";
  auto second = budget.take(40);
  ASSERT_TRUE(second) << "60 and 40 fill the budget exactly";
  EXPECT_EQ(budget.held(), 100u);
  EXPECT_FALSE(budget.take(1));
  first->let_go();
  first->let_go();  // once only
  EXPECT_EQ(budget.held(), 40u);
  EXPECT_TRUE(budget.take(60));  // the share is destroyed at once: its bytes go back
  EXPECT_EQ(budget.held(), 40u);
  { const auto moved = std::move(*second); }
  EXPECT_EQ(budget.held(), 0u) << "a share moved away gives its bytes back once, where it goes";
  // A connection may hold its share past the budget's end (at a stop).
  std::optional<BodyBudget::Share> outliving;
  {
    BodyBudget gone(10);
    outliving = gone.take(5);
  }
  outliving.reset();
}

TEST(BodyBudget, ABodyLargerThanTheBudgetPassesOnlyAlone) {
  BodyBudget budget(100);
  {
    auto small = budget.take(10);
    ASSERT_TRUE(small);
    EXPECT_FALSE(budget.take(500)) << "with another body held";
  }
  auto large = budget.take(500);
  ASSERT_TRUE(large) << "alone, a body over the budget is read all the same";
  EXPECT_FALSE(budget.take(1)) << "and nothing beside it";
  large.reset();
  auto kept = budget.take(30);
  auto other = budget.take(20);
  ASSERT_TRUE(kept && other);
  *kept = std::move(*other);
  EXPECT_EQ(budget.held(), 20u) << "a share assigned over another gives the other's bytes back";
}

// A share counts what has come of its body: it grows as bytes arrive, within the budget unless it
// is alone, and an answer that waits cuts it to what it keeps.
TEST(BodyBudget, SharesGrowAsBytesComeAndShrinkToWhatIsKept) {
  BodyBudget budget(100);
  auto announced = budget.take(0);
  auto other = budget.take(0);
  ASSERT_TRUE(announced && other);
  EXPECT_EQ(budget.held(), 0u) << "bodies of which nothing has come hold nothing";
  EXPECT_TRUE(other->grow(70));
  EXPECT_FALSE(announced->grow(31)) << "70 held and 31 more pass 100";
  EXPECT_EQ(announced->bytes(), 0u) << "a growth refused leaves the share as it was";
  EXPECT_TRUE(announced->grow(30));
  EXPECT_EQ(budget.held(), 100u);
  other->shrink_to(10);
  EXPECT_EQ(budget.held(), 40u);
  other->shrink_to(50);
  EXPECT_EQ(other->bytes(), 10u) << "shrinking never grows a share";
  announced.reset();
  other.reset();
  EXPECT_EQ(budget.held(), 0u);
  auto alone = budget.take(0);
  ASSERT_TRUE(alone);
  EXPECT_TRUE(alone->grow(60));
  EXPECT_TRUE(alone->grow(440)) << "a body alone grows past the budget";
  EXPECT_FALSE(budget.take(1)) << "and nothing comes beside it";
  alone->let_go();
  EXPECT_FALSE(alone->grow(1)) << "a share let go holds nothing more";
  EXPECT_EQ(budget.held(), 0u);
}

TEST(BodyBudget, SharesTakenFromManyThreadsNeverPassTheBudget) {
  constexpr std::size_t share = 7, budget_bytes = 10 * share;
  BodyBudget budget(budget_bytes);
  std::atomic<std::size_t> most{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      // Each thread holds up to three shares, giving back its oldest, so that shares are held
      // together however the threads are scheduled (on one CPU too): 24 wanted, 10 fit.
      std::deque<BodyBudget::Share> mine;
      for (int i = 0; i < 20000; ++i) {
        if (mine.size() == 3) mine.pop_front();
        auto taken = budget.take(share);
        if (!taken) continue;
        mine.push_back(std::move(*taken));
        const std::size_t now = budget.held();
        for (std::size_t seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
        }
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_LE(most.load(), budget_bytes);
  EXPECT_GT(most.load(), share);
  EXPECT_EQ(budget.held(), 0u);
}

}  // namespace
}  // namespace kalvora::web
