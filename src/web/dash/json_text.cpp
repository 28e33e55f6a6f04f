#include "web/dash/json_text.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "errors/stop.h"

namespace kalvora::web {

namespace {

// The deepest nesting of lists and objects in `text`, in one pass: brackets inside strings do
// not count. (nlohmann's parser can count depth through a callback, but with one it also
// searches each finished list for discarded values, which is quadratic in a long flat list.)
// Text that is not JSON gets some number; the parser refuses it afterwards.
int nesting_depth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A body of tens of megabytes takes a while: a stopping server does not wait for it.
    if ((i & 0xfffff) == 0) throw_if_stopped();
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// Builds the value as nlohmann's own parser does, but appends each member to its object without
// first searching the object for its key: the insertion-ordered object searches linearly, so
// an object of n members took time in n squared to read (a million keys, minutes). A repeated
// key is settled once its object is whole, as that parser settles it: the last value, in the
// first one's place. An object's members are gathered apart and moved into it once it is whole:
// its own vector holds constant keys, which it copies, values and all, each time it grows, so
// a request's large input was copied whole when its states came after it.
class OrderedBuilder {
 public:
  explicit OrderedBuilder(Json& root) : root_(root) {}

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool value) { return add(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return add(Json(value)); }
  // The lexer's own text is taken, not copied: it starts a new one for its next token, and a
  // text of many megabytes would otherwise be held twice.
  bool string(Json::string_t& value) { return add(Json(std::move(value))); }
  bool binary(Json::binary_t& value) { return add(Json(std::move(value))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(Json::string_t& name) {
    key_ = std::move(name);
    return true;
  }
  bool end_object() {
    Open& done = open_.back();
    settle_repeated_keys(done.members);
    Json::object_t::Container& members = done.value->get_ref<Json::object_t&>();
    members.reserve(done.members.size());
    for (auto& [name, value] : done.members) members.emplace_back(std::move(name), std::move(value));
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  using Members = std::vector<std::pair<Json::string_t, Json>>;
  // A list or object being read, and an object's members so far.
  struct Open {
    Json* value;
    Members members;
  };

  // Where `value` went: the root, or the end of the innermost open list or object (which no
  // later value moves, as only the innermost one grows).
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Open& parent = open_.back();
    if (parent.value->is_array()) {
      auto& items = parent.value->get_ref<Json::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    parent.members.emplace_back(std::move(key_), std::move(value));
    return &parent.members.back().second;
  }
  bool add(Json value) {
    place(std::move(value));
    return true;
  }
  bool open(Json container) {
    Json* placed = place(std::move(container));
    open_.push_back({placed, {}});
    return true;
  }

  static void settle_repeated_keys(Members& members) {
    std::vector<std::size_t> repeats;  // members whose key came before, in order
    const auto repeat = [&](std::size_t first, std::size_t again) {
      members[first].second = std::move(members[again].second);
      repeats.push_back(again);
    };
    // A few members are compared pairwise (the first match is the key's first place); more
    // are looked up by hash.
    constexpr std::size_t few = 16;
    if (members.size() <= few) {
      for (std::size_t i = 1; i < members.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
          if (members[j].first == members[i].first) {
            repeat(j, i);
            break;
          }
    } else {
      std::unordered_map<std::string_view, std::size_t> first;
      first.reserve(members.size());
      for (std::size_t i = 0; i < members.size(); ++i)
        if (const auto [at, added] = first.emplace(members[i].first, i); !added) repeat(at->second, i);
    }
    if (repeats.empty()) return;
    Members kept;
    kept.reserve(members.size() - repeats.size());
    auto next_repeat = repeats.begin();
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (next_repeat != repeats.end() && *next_repeat == i) ++next_repeat;
      else kept.push_back(std::move(members[i]));
    }
    members.swap(kept);
  }

  Json& root_;
  std::vector<Open> open_;  // the lists and objects being read, innermost last
  Json::string_t key_;      // of the member whose value comes next
};

}  // namespace

std::string to_json_text(const Json& value) {
  std::string out;
  append_json_text(out, value);
  return out;
}

void append_json_text(std::string& out, const Json& value) {
  // Json::dump would build the text in a string of its own; the serializer it uses writes
  // straight into ours. Non-finite numbers come out as null; replace keeps malformed bytes
  // from throwing.
  nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                                            Json::error_handler_t::replace);
  writer.dump(value, false, false, 0);
}

std::string to_script_json_text(const Json& value) {
  std::string out;
  for (char c : to_json_text(value)) {
    // These characters can only occur inside JSON strings, where the \u form means the same.
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '/': out += "\\u002f"; break;
      default: out += c;
    }
  }
  return out;
}

ParsedJson parse_json_text(std::string_view text, int max_depth) {
  if (nesting_depth(text) > max_depth) return {Json(Json::value_t::discarded), true};
  Json value;
  OrderedBuilder builder(value);
  if (!Json::sax_parse(text, &builder)) value = Json(Json::value_t::discarded);
  return {std::move(value), false};
}

}  // namespace kalvora::web
