/*
 * Splits the CSV text between two offsets into records of fields. next skips blank lines, then
 * reads each field either as a run up to the separator or line end, or through quoted_field, and
 * consumes one line ending per record. Unquoted fields are views into the text. Quoted fields are
 * unescaped into scratch_ slots indexed by field position, so a view that next returns may change
 * on the following call.
 */
#include "table/csv_records.h"

#include <cstring>

#include "table/read_csv.h"

namespace kalvora {

namespace {
inline bool line_end(char c) { return c == '\n' || c == '\r'; }
}  // namespace

CsvRecords::CsvRecords(std::string_view text, char sep, std::size_t begin, std::size_t end)
    : text_(text), sep_(sep), pos_(begin), end_(end) {
  // The separator and both line-end characters are marked, so the unquoted scan stops at any of
  // them with one lookup per byte.
  ends_field_[static_cast<unsigned char>(sep)] = true;
  ends_field_[static_cast<unsigned char>('\n')] = true;
  ends_field_[static_cast<unsigned char>('\r')] = true;
}

void CsvRecords::end_line() {
  // A "\r\n" pair, a lone "\r" or a lone "\n" each end exactly one line.
  if (pos_ < end_ && text_[pos_] == '\r') {
    ++pos_;
    if (pos_ < end_ && text_[pos_] == '\n') ++pos_;
  } else if (pos_ < end_ && text_[pos_] == '\n') {
    ++pos_;
  }
}

// A line of nothing but blanks (other than the separator) counts as empty, as in pandas.
bool CsvRecords::skip_blank_line() {
  std::size_t p = pos_;
  while (p < end_ && (text_[p] == ' ' || text_[p] == '\t') && text_[p] != sep_) ++p;
  if (p < end_ && !line_end(text_[p])) return false;
  pos_ = p;
  end_line();
  return true;
}

std::string_view CsvRecords::quoted_field(std::size_t slot) {
  if (scratch_.size() <= slot) scratch_.resize(slot + 1);
  std::string& out = scratch_[slot];
  out.clear();
  const std::size_t opened = pos_;
  ++pos_;  // opening quote
  for (;;) {
    const char* from = text_.data() + pos_;
    // Without a closing quote before end_ the field is unterminated, and the error names the line
    // where the quote opened.
    const void* q = std::memchr(from, '"', end_ - pos_);
    if (!q) throw TableReadError("Error tokenizing data: EOF inside string starting at line " +
                                 std::to_string(line_number(text_, opened)));
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(q) - text_.data());
    out.append(text_.substr(pos_, at - pos_));
    pos_ = at + 1;
    // A doubled quote inside the field stands for one quote character and does not close the
    // field.
    if (pos_ < end_ && text_[pos_] == '"') {  // doubled quote
      out += '"';
      ++pos_;
      continue;
    }
    break;
  }
  // Anything up to the next separator or line end joins the field ("ab"cd gives abcd).
  while (pos_ < end_ && text_[pos_] != sep_ && !line_end(text_[pos_])) out += text_[pos_++];
  return out;
}

bool CsvRecords::next(std::vector<std::string_view>& fields) {
  fields.clear();
  while (pos_ < end_ && skip_blank_line()) {
  }
  if (pos_ >= end_) return false;
  record_start_ = pos_;
  for (;;) {
    std::string_view field;
    if (pos_ < end_ && text_[pos_] == '"') {
      field = quoted_field(fields.size());
    } else {
      const char* const start = text_.data() + pos_;
      const char* const stop = text_.data() + end_;
      const char* p = start;
      while (p < stop && !ends_field_[static_cast<unsigned char>(*p)]) ++p;
      field = std::string_view(start, static_cast<std::size_t>(p - start));
      pos_ += field.size();
    }
    fields.push_back(field);
    // A separator means another field follows, so a trailing separator gives a final empty field.
    if (pos_ < end_ && text_[pos_] == sep_) {
      ++pos_;
      continue;
    }
    end_line();
    return true;
  }
}

std::size_t next_line_start(std::string_view text, std::size_t pos) {
  while (pos < text.size() && !line_end(text[pos])) ++pos;
  // Example: in "a\r\nb", starting from 0 gives 3.
  if (pos < text.size() && text[pos] == '\r') ++pos;
  if (pos < text.size() && text[pos] == '\n') ++pos;
  return pos;
}

std::size_t line_number(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') ++line;
    else if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) ++line;
  }
  return line;
}

}  // namespace kalvora
