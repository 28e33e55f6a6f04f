#pragma once
// Splitting delimited text into records and fields, with pandas' C tokenizer rules: '"' quotes
// (doubled inside), a quote inside an unquoted field is literal, text after a closing quote
// joins the field, LF / CRLF / CR end a record, empty and blank-only lines are skipped.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace kalvora {

class CsvRecords {
 public:
  CsvRecords(std::string_view text, char sep, std::size_t begin, std::size_t end);

  // The next record's fields (views valid until the next call); false at the end.
  // Throws TableReadError when a quoted field runs to the end of the text.
  bool next(std::vector<std::string_view>& fields);
  // Offset where the record last returned by next() started.
  std::size_t record_start() const { return record_start_; }
  std::size_t position() const { return pos_; }

 private:
  bool skip_blank_line();
  std::string_view quoted_field(std::size_t slot);
  void end_line();

  std::string_view text_;
  char sep_;
  std::size_t pos_;
  std::size_t end_;
  std::size_t record_start_ = 0;
  // Unescaped quoted fields, one per field position; a deque, so growing it never moves the
  // texts that fields already returned point into.
  std::deque<std::string> scratch_;
  bool ends_field_[256] = {};         // the separator and the line-end characters
};

// Offset just past the line end at or after `pos` (record boundary when the text has no quotes).
std::size_t next_line_start(std::string_view text, std::size_t pos);

// 1-based physical line number of the offset, for messages.
std::size_t line_number(std::string_view text, std::size_t offset);

}  // namespace kalvora
