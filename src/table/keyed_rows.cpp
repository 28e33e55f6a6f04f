#include "table/keyed_rows.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "errors/stop.h"
#include "table/csv_records.h"
#include "table/csv_rows.h"
#include "table/field_value.h"
#include "table/table_error.h"

namespace kalvora {

namespace {

struct Span {
  std::size_t begin = 0, end = 0;  // of the record's text, past a byte-order mark
};

bool is_missing_marker(std::string_view field) { return classify_field(field).kind == FieldKind::Missing; }

// A line of nothing but blanks other than the separator, which the readers skip.
bool blank(std::string_view line, char sep) {
  for (char c : line)
    if ((c != ' ' && c != '\t') || c == sep) return false;
  return true;
}

std::size_t bom_length(std::string_view text) { return text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; }

}  // namespace

const std::string* KeyedRow::field(std::string_view name) const {
  for (std::size_t c = 0; c < header.size() && c < fields.size(); ++c)
    if (header[c] == name) return &fields[c];
  return nullptr;
}

struct KeyedRows::Index {
  FileVersion version;
  std::size_t skip = 0;  // a byte-order mark's bytes
  bool usable = false;   // false: only a full read can answer
  std::vector<std::string> header;
  std::unordered_map<std::string, Span> first;  // by first field, the first record having it
};

KeyedRows& KeyedRows::global() {
  static KeyedRows rows;
  return rows;
}

std::uint64_t KeyedRows::scans() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return scans_;
}

std::shared_ptr<const KeyedRows::Index> KeyedRows::index_of(const std::string& path, char sep,
                                                            const FileVersion& version) {
  const std::string key = std::string(1, sep) + path;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = indexes_.find(key); it != indexes_.end() && it->second->version == version) {
      recent_.remove(key);
      recent_.push_front(key);
      return it->second;
    }
  }
  auto index = std::make_shared<Index>();
  const RegularFile file(path);
  index->version = file.version();
  const MappedTextFile mapped(file, path);
  index->skip = bom_length(mapped.text());
  const std::string_view text = mapped.text().substr(index->skip);
  std::vector<std::string_view> fields;
  CsvRecords records(text, sep, 0, text.size());
  if (text.find('\0') == std::string_view::npos && records.next(fields)) {
    index->header.assign(fields.begin(), fields.end());
    KindMask kinds = 0;
    std::size_t rows = 0;
    bool labelled = false;  // the first record is one field longer than the header
    const auto add = [&](std::string_view first, Span span, std::size_t n_fields) {
      if (rows % 65536 == 0) throw_if_stopped();  // a few milliseconds of scanning apart
      if (rows++ == 0) labelled = n_fields == index->header.size() + 1;
      const FieldKind kind = classify_field(first).kind;
      kinds |= kind_bit(kind);
      if (kind != FieldKind::Missing) index->first.try_emplace(std::string(first), span);
    };
    // memchr for each character: far faster over a large text than a search for either.
    if (text.find('"') == std::string_view::npos && text.find('\r') == std::string_view::npos) {
      // Neither quotes nor carriage returns: every line is a record, its first field ends at the
      // first separator.
      for (std::size_t pos = records.position(); pos < text.size();) {
        const std::size_t stop = std::min(text.find('\n', pos), text.size());
        const std::string_view line = text.substr(pos, stop - pos);
        if (!blank(line, sep)) {
          const std::size_t cut = std::min(line.find(sep), line.size());
          const std::size_t n_fields = rows == 0 ? 1 + std::count(line.begin(), line.end(), sep) : 0;
          add(line.substr(0, cut), {pos, stop}, n_fields);
        }
        pos = stop + 1;
      }
    } else {
      while (records.next(fields)) add(fields.front(), {records.record_start(), records.position()}, fields.size());
    }
    index->usable = !labelled && type_of(kinds, rows) == ColumnType::Text;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  ++scans_;
  recent_.remove(key);
  recent_.push_front(key);
  indexes_[key] = index;
  while (recent_.size() > files_kept_) {
    indexes_.erase(recent_.back());
    recent_.pop_back();
  }
  return index;
}

KeyedRows::Lookup KeyedRows::find(const std::string& path, char sep, std::string_view key_column,
                                  std::string_view key) {
  Lookup out;
  if (is_missing_marker(key)) return out;
  const std::shared_ptr<const Index> index = index_of(path, sep, regular_file_version(path));
  if (!index->usable || index->header.empty() || index->header.front() != key_column) return out;
  const auto at = index->first.find(std::string(key));
  if (at == index->first.end()) {
    out.outcome = Outcome::Absent;
    return out;
  }
  // The record itself, from the version of the file that was indexed (a file replaced since is
  // left to a full read).
  const RegularFile file(path);
  if (!(file.version() == index->version)) return out;
  std::string record(at->second.end - at->second.begin, '\0');
  for (std::size_t done = 0; done < record.size();) {
    const ssize_t got = ::pread(file.fd(), record.data() + done, record.size() - done,
                                static_cast<off_t>(index->skip + at->second.begin + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw TableReadError(path + " cannot be read: " + std::strerror(got < 0 ? errno : EIO));
    done += static_cast<std::size_t>(got);
  }
  std::vector<std::string_view> fields;
  CsvRecords records(record, sep, 0, record.size());
  if (!records.next(fields) || fields.size() != index->header.size()) return out;
  out.outcome = Outcome::Found;
  out.row.header = index->header;
  for (std::string_view field : fields) out.row.fields.emplace_back(is_missing_marker(field) ? "nan" : field);
  return out;
}

}  // namespace kalvora
