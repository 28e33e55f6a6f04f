// Path splitting and placing as plain text operations (POSIX separator, never normalised),
// and Python's str.strip() white space rules.
#include <cstdint>

#include "callbacks/project/my_path.h"
#include "defaults/defaults.h"

namespace kalvora::callbacks {

namespace {

constexpr char kSep = '/';

// os.path.split: the head keeps its trailing separators only when it is nothing but them.
std::pair<std::string, std::string> split_last(std::string_view path) {
  const auto cut = path.rfind(kSep);
  const std::size_t i = cut == std::string_view::npos ? 0 : cut + 1;
  std::string head(path.substr(0, i));
  std::string tail(path.substr(i));
  if (!head.empty() && head.find_first_not_of(kSep) != std::string::npos)
    head.erase(head.find_last_not_of(kSep) + 1);
  return {std::move(head), std::move(tail)};
}

// os.path.splitext of a last component: leading dots never start an extension.
std::pair<std::string, std::string> split_ext(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return {name, ""};
  if (name.find_first_not_of('.') >= dot) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

bool is_space_code_point(std::uint32_t c) {
  switch (c) {
    case 0x09: case 0x0a: case 0x0b: case 0x0c: case 0x0d:
    case 0x1c: case 0x1d: case 0x1e: case 0x1f: case 0x20:
    case 0x85: case 0xa0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202f: case 0x205f: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200a;
  }
}

// Length in bytes of the UTF-8 sequence starting at `lead` (1 for stray bytes).
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0xc0) return 1;
  if (lead < 0xe0) return 2;
  if (lead < 0xf0) return 3;
  return 4;
}

std::uint32_t decode(std::string_view s, std::size_t pos, std::size_t len) {
  const auto lead = static_cast<unsigned char>(s[pos]);
  if (len == 1) return lead;
  std::uint32_t c = lead & (0x7f >> len);
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[pos + k]) & 0x3f);
  return c;
}

}  // namespace

std::string py_strip(std::string_view text) {
  // Walk forward over the code points, remembering where the last non-space one ends.
  std::size_t begin = text.size(), end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t len = sequence_length(static_cast<unsigned char>(text[pos]));
    if (pos + len > text.size()) len = 1;
    if (!is_space_code_point(decode(text, pos, len))) {
      if (begin == text.size()) begin = pos;
      end = pos + len;
    }
    pos += len;
  }
  if (begin >= end) return {};
  return std::string(text.substr(begin, end - begin));
}

PathParts path_full_split(std::string_view path) {
  auto [folder, name] = split_last(path);
  auto [base, ext] = split_ext(name);
  return {std::move(folder), std::move(base), std::move(ext)};
}

std::string fix_path(std::string_view path, std::string_view parent_dir) {
  auto [folder, name] = split_last(path);
  if (!folder.empty()) return std::string(path);
  std::string out(parent_dir);
  out += kSep;
  out += name;
  return out;
}

std::string fix_path(std::string_view path) { return fix_path(path, defaults::sample_dir()); }

}  // namespace kalvora::callbacks
