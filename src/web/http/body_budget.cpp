/*
 * Shares count their bytes in one atomic total; the total is held by shared_ptr, so a share
 * outliving its budget still gives its bytes back on shrink, let go or destruction.
 */
#include "web/http/body_budget.h"

#include <utility>

namespace kalvora::web {

BodyBudget::BodyBudget(std::size_t bytes) : budget_(bytes), held_(std::make_shared<std::atomic<std::size_t>>(0)) {}

BodyBudget::Share& BodyBudget::Share::operator=(Share&& other) noexcept {
  if (this != &other) {
    let_go();
    held_ = std::move(other.held_);
    budget_ = other.budget_;
    // The moved-from share keeps no pointer and no bytes, so its destructor gives nothing back
    // twice.
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

bool BodyBudget::Share::grow(std::size_t more) {
  if (!held_) return false;
  std::size_t held = *held_;
  do {
    // What the others hold: this share alone always grows.
    const std::size_t others = held - bytes_;
    // With budget 100, held 90 and this share holding 10, the others hold 80, so growing by 20 is
    // refused because 90 > 80.
    if (others > 0 && (more > budget_ || held > budget_ - more)) return false;
  } while (!held_->compare_exchange_weak(held, held + more));
  bytes_ += more;
  return true;
}

void BodyBudget::Share::shrink_to(std::size_t bytes) {
  if (!held_ || bytes >= bytes_) return;
  *held_ -= bytes_ - bytes;
  bytes_ = bytes;
}

void BodyBudget::Share::let_go() {
  if (const auto held = std::exchange(held_, nullptr)) *held -= std::exchange(bytes_, 0);
}

std::optional<BodyBudget::Share> BodyBudget::take(std::size_t bytes) {
  Share share(held_, budget_);
  if (!share.grow(bytes)) return std::nullopt;
  return share;
}

}  // namespace kalvora::web
