#include "table/text_scan.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "errors/stop.h"
#include "table/csv_records.h"

namespace kalvora {

namespace {

constexpr std::size_t kBlock = std::size_t{2} << 20;
constexpr std::size_t kLookahead = 256;  // past a block, for the line that starts at its end

// Whether the line at `start` is blank; `view` holds the text from `view_from` on, and more is
// read (into a buffer of its own) only for a run of blanks longer than the view.
bool blank_line(const TextSource& text, std::string_view view, std::size_t view_from, std::size_t start, char sep) {
  std::vector<char> more;
  for (std::size_t p = start;; ++p) {
    if (p >= text.size()) return true;
    if (p - view_from >= view.size()) {
      view_from = p;
      view = text.bytes(p, p + kBlock, more);
    }
    const char c = view[p - view_from];
    if (c == sep || (c != ' ' && c != '\t')) return c == '\n' || c == '\r';
  }
}

// Record starts of one block: the line starts that follow a line end inside [from, to), plus
// `from` itself for the first block. A block with no CR looks for LF alone, at memchr's speed.
void block_starts(const TextSource& text, std::string_view view, std::size_t from, std::size_t to, bool first,
                  char sep, std::vector<std::size_t>& out) {
  const auto take = [&](std::size_t start) {
    if (start < text.size() && !blank_line(text, view, from, start, sep)) out.push_back(start);
  };
  if (first) take(from);
  const std::size_t length = to - from;
  if (!std::memchr(view.data(), '\r', length)) {
    for (const char* p = view.data(); (p = static_cast<const char*>(std::memchr(p, '\n', length - (p - view.data()))));)
      take(from + static_cast<std::size_t>(++p - view.data()));
    return;
  }
  for (std::size_t i = 0; i < length; ++i) {
    const char c = view[i];
    // A CR followed by LF is one line end, counted at the LF.
    if (c == '\n' || (c == '\r' && !(i + 1 < view.size() && view[i + 1] == '\n'))) take(from + i + 1);
  }
}

}  // namespace

TextScan scan_body(const TextSource& text, std::size_t begin, char sep) {
  TextScan scan;
  if (begin >= text.size()) return scan;
  const std::size_t blocks = (text.size() - begin + kBlock - 1) / kBlock;
  std::vector<std::vector<std::size_t>> parts(blocks);
  std::atomic<bool> nul{false}, quoted{false};
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    throw_if_stopped();
    const std::size_t from = begin + b * kBlock, to = std::min(text.size(), from + kBlock);
    const std::string_view view = text.bytes(from, to + kLookahead, thread_buffer(0));
    const std::size_t length = to - from;
    if (std::memchr(view.data(), '\0', length)) nul = true;
    if (std::memchr(view.data(), '"', length)) quoted = true;
    if (!nul.load(std::memory_order_relaxed)) block_starts(text, view, from, to, b == 0, sep, parts[b]);
  });
  scan.nul = nul.load();
  scan.quoted = quoted.load();
  if (scan.nul) return scan;
  std::size_t total = 0;
  for (const auto& part : parts) total += part.size();
  scan.starts.reserve(total);
  for (const auto& part : parts) scan.starts.insert(scan.starts.end(), part.begin(), part.end());
  return scan;
}

std::vector<std::size_t> quoted_record_starts(std::string_view text, char sep, std::size_t begin) {
  std::vector<std::size_t> starts;
  CsvRecords records(text, sep, begin, text.size());
  std::vector<std::string_view> fields;
  while (records.next(fields)) {
    if (starts.size() % 65536 == 0) throw_if_stopped();
    starts.push_back(records.record_start());
  }
  return starts;
}

}  // namespace kalvora
