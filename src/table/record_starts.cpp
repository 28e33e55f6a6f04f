#include "table/record_starts.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "table/csv_records.h"

namespace kalvora {

namespace {

bool has_byte(std::string_view text, std::size_t from, std::size_t to, char c) {
  return std::memchr(text.data() + from, c, to - from) != nullptr;
}

// Offset of the line end (its first character) at or after `pos`.
std::size_t line_end_at(std::string_view text, std::size_t pos, bool has_cr) {
  const char* from = text.data() + pos;
  const void* nl = std::memchr(from, '\n', text.size() - pos);
  const std::size_t stop = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
  if (!has_cr) return stop;
  const void* cr = std::memchr(from, '\r', stop - pos);
  return cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text.data()) : stop;
}

// Offset just past the line end at or after `pos`.
std::size_t line_after(std::string_view text, std::size_t pos, bool has_cr) {
  pos = line_end_at(text, pos, has_cr);
  if (pos < text.size() && text[pos] == '\r') ++pos;
  if (pos < text.size() && text[pos] == '\n') ++pos;
  return pos;
}

// Starts of the records that begin in [begin, end), which are whole lines of a text without
// quotes. A line of nothing but blanks (other than the separator) holds no record.
void line_starts(std::string_view text, char sep, std::size_t begin, std::size_t end, bool has_cr,
                 std::vector<std::size_t>& out) {
  for (std::size_t pos = begin; pos < end;) {
    std::size_t p = pos;
    while (p < end && (text[p] == ' ' || text[p] == '\t') && text[p] != sep) ++p;
    if (p >= end) break;
    if (text[p] != '\n' && text[p] != '\r') out.push_back(pos);
    pos = line_after(text, p, has_cr);
  }
}

}  // namespace

TextTraits text_traits(std::string_view text, std::size_t begin) {
  constexpr std::size_t kBlock = std::size_t{1} << 18;  // checked twice while it sits in cache
  std::atomic<bool> quoted{false}, has_cr{false};
  const std::size_t blocks = (text.size() - begin + kBlock - 1) / kBlock;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t b = r.begin(); b != r.end(); ++b) {
      const std::size_t from = begin + b * kBlock, to = std::min(text.size(), from + kBlock);
      if (!quoted.load(std::memory_order_relaxed) && has_byte(text, from, to, '"')) quoted = true;
      if (!has_cr.load(std::memory_order_relaxed) && has_byte(text, from, to, '\r')) has_cr = true;
    }
  });
  return {quoted.load(), has_cr.load()};
}

std::vector<std::size_t> record_starts(std::string_view text, char sep, std::size_t begin, const TextTraits& traits) {
  std::vector<std::size_t> starts;
  if (traits.quoted) {
    CsvRecords records(text, sep, begin, text.size());
    std::vector<std::string_view> fields;
    while (records.next(fields)) starts.push_back(records.record_start());
    return starts;
  }
  // Stretches cut at line starts, each listing its own records; joined in order.
  constexpr std::size_t kStretch = std::size_t{1} << 20;
  const std::size_t size = text.size() - begin;
  const std::size_t count = std::clamp<std::size_t>(size / kStretch, 1, 256);
  std::vector<std::size_t> cuts{begin};
  for (std::size_t k = 1; k < count; ++k)
    cuts.push_back(std::max(cuts.back(), line_after(text, begin + size * k / count, traits.has_cr)));
  cuts.push_back(text.size());
  std::vector<std::vector<std::size_t>> parts(count);
  tbb::parallel_for(std::size_t{0}, count,
                    [&](std::size_t k) { line_starts(text, sep, cuts[k], cuts[k + 1], traits.has_cr, parts[k]); });
  std::size_t total = 0;
  for (const auto& part : parts) total += part.size();
  starts.reserve(total);
  for (const auto& part : parts) starts.insert(starts.end(), part.begin(), part.end());
  return starts;
}

}  // namespace kalvora
