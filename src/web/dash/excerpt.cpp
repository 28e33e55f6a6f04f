#include "web/dash/excerpt.h"

#include <algorithm>
#include <memory>

namespace kalvora::web {

namespace {

// Keeps the first bytes of what the serializer writes, and counts them all.
class KeptOutput final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  KeptOutput(std::string& kept, std::size_t most) : kept_(kept), most_(most) {}
  void write_character(char c) override { write_characters(&c, 1); }
  void write_characters(const char* text, std::size_t length) override {
    if (kept_.size() < most_) kept_.append(text, std::min(length, most_ - kept_.size()));
    written_ += length;
  }
  std::size_t written() const { return written_; }

 private:
  std::string& kept_;
  const std::size_t most_;
  std::size_t written_ = 0;
};

}  // namespace

std::string json_excerpt(const Json& value, std::size_t most) {
  std::string kept;
  // One byte past the excerpt tells whether its last character is whole.
  auto output = std::make_shared<KeptOutput>(kept, most + 1);
  nlohmann::detail::serializer<Json> writer(output, ' ', Json::error_handler_t::replace);
  writer.dump(value, false, false, 0);
  return output->written() <= most ? kept : excerpt_of(kept, output->written(), most);
}

}  // namespace kalvora::web
