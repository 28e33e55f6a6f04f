#include "web/http/body_budget.h"

#include <utility>

namespace kalvora::web {

std::size_t body_bytes(bool chunked, std::uint64_t content_length, std::size_t most) {
  return chunked ? most : static_cast<std::size_t>(content_length);
}

BodyBudget::BodyBudget(std::size_t bytes) : budget_(bytes), held_(std::make_shared<std::atomic<std::size_t>>(0)) {}

BodyBudget::Share& BodyBudget::Share::operator=(Share&& other) noexcept {
  if (this != &other) {
    let_go();
    held_ = std::move(other.held_);
    bytes_ = other.bytes_;
  }
  return *this;
}

void BodyBudget::Share::let_go() {
  if (const auto held = std::exchange(held_, nullptr)) *held -= bytes_;
}

std::optional<BodyBudget::Share> BodyBudget::take(std::size_t bytes) {
  std::size_t held = *held_;
  do {
    if (held > 0 && (bytes > budget_ || held > budget_ - bytes)) return std::nullopt;
  } while (!held_->compare_exchange_weak(held, held + bytes));
  return Share(held_, bytes);
}

}  // namespace kalvora::web
