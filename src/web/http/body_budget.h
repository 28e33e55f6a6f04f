#pragma once
// The request bodies the server holds at once. A body costs several times its size while it is
// parsed and its answer computed (limits.h says how much), and each connection is capped alone:
// without a bound on their sum, a few large bodies at once grow the server by gigabytes. A body's
// share of the budget counts the bytes that have come of it, growing as they arrive, never what
// its header announces: a client that announces a large body and sends nothing holds nothing.
// A body whose next bytes would pass the budget is read no further, and its client is told to
// come back later. A body alone always grows (the cap on one body bounds it), so that no body the
// server accepts is refused for good. The share goes back once the answer has been computed; an
// answer that waits for a run keeps only what its request's values hold (ConnectionHub).
//
// Shares are taken and grown on the I/O thread and may be given back from any thread, also after
// the budget itself has gone (a connection outliving the server's hub at a stop).

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>

namespace kalvora::web {

class BodyBudget {
 public:
  // Bytes of the bodies held at once, summed.
  explicit BodyBudget(std::size_t bytes);
  BodyBudget(const BodyBudget&) = delete;
  BodyBudget& operator=(const BodyBudget&) = delete;

  // The bytes of one body, from their taking until the share is destroyed or let go.
  class Share {
   public:
    Share(Share&& other) noexcept = default;
    Share& operator=(Share&& other) noexcept;
    ~Share() { let_go(); }
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;
    std::size_t bytes() const { return bytes_; }
    // Adds `more` bytes when the bodies held with them stay within the budget, or when no other
    // body is held; false otherwise, the share as it was.
    bool grow(std::size_t more);
    // Gives back all but `bytes` of the share (nothing when it holds no more).
    void shrink_to(std::size_t bytes);
    // Gives the bytes back now; safe more than once.
    void let_go();

   private:
    friend class BodyBudget;
    Share(std::shared_ptr<std::atomic<std::size_t>> held, std::size_t budget)
        : held_(std::move(held)), budget_(budget) {}
    std::shared_ptr<std::atomic<std::size_t>> held_;  // empty once let go
    std::size_t budget_;
    std::size_t bytes_ = 0;
  };

  // A share of `bytes` when the bodies held with it stay within the budget, or when no other
  // body is held; nothing otherwise.
  std::optional<Share> take(std::size_t bytes);

  std::size_t budget() const { return budget_; }
  // Bytes of the bodies held now.
  std::size_t held() const { return *held_; }

 private:
  const std::size_t budget_;
  std::shared_ptr<std::atomic<std::size_t>> held_;
};

}  // namespace kalvora::web
