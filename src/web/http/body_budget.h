#pragma once
// The request bodies the server holds at once. A body costs several times its size while it is
// parsed and its answer computed (limits.h says how much), and each connection is capped alone:
// without a bound on their sum, a few large bodies at once grow the server by gigabytes. A body
// takes its share of the budget before it is read, and gives it back once its answer has been
// computed; a body that would pass the budget is not read at all, and its client is told to come
// back later. A body alone always gets its share, however large (the cap on one body bounds it),
// so that no body the server accepts is refused for good.
//
// Shares are taken on the I/O thread and may be given back from any thread, also after the
// budget itself has gone (a connection outliving the server's hub at a stop).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace kalvora::web {

// The bytes a body is counted for once its header has come: its Content-Length, or, sent in
// chunks, the largest body accepted (`most`), its length being known only at its end.
std::size_t body_bytes(bool chunked, std::uint64_t content_length, std::size_t most);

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
    // Gives the bytes back now; safe more than once.
    void let_go();

   private:
    friend class BodyBudget;
    Share(std::shared_ptr<std::atomic<std::size_t>> held, std::size_t bytes) : held_(std::move(held)), bytes_(bytes) {}
    std::shared_ptr<std::atomic<std::size_t>> held_;  // empty once let go
    std::size_t bytes_;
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
