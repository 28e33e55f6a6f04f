/*
 * Reads an .xlsx package through libzip and pugixml. XlsxPackage opens the archive once and
 * returns any entry as text. book() follows the relationship files from the package root to the
 * workbook, and from there to its sheets, shared strings and styles, to fill an XlsxBook.
 * Relationship targets are resolved against the folder of the part that owns them, and XML names
 * are matched by local name, so prefixed and unprefixed writers read alike. The free functions
 * turn cell contents into text: they undo _xHHHH_ escapes, decide whether a number format shows a
 * date, and format a date serial as ISO text.
 */
#include "table/xlsx_parts.h"

#include <fmt/format.h>
#include <zip.h>

#include <cmath>
#include <pugixml.hpp>

#include "table/table_error.h"
#include "table/table_file.h"

namespace kalvora {

namespace {

zip_t* as_zip(void* z) { return static_cast<zip_t*>(z); }

pugi::xml_document parse_xml(const std::string& text, const std::string& what) {
  pugi::xml_document doc;
  auto result = doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!result) throw TableReadError("broken workbook part " + what + ": " + result.description());
  return doc;
}

// Element names may carry a namespace prefix ("x:sheet"); compare the local name only.
bool is(const pugi::xml_node& node, const char* local) {
  std::string_view name = node.name();
  auto colon = name.find(':');
  if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
  return name == local;
}

// Returns the first matching child, or an empty node. An empty pugixml node has no children or
// attributes, so calls chained on it yield empty results instead of failing.
pugi::xml_node child(const pugi::xml_node& node, const char* local) {
  for (auto c : node.children())
    if (is(c, local)) return c;
  return {};
}

// Attribute by local name ("r:id" matches "id" with any prefix).
pugi::xml_attribute attribute(const pugi::xml_node& node, const char* local) {
  for (auto a : node.attributes()) {
    std::string_view name = a.name();
    auto colon = name.find(':');
    if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
    if (name == local) return a;
  }
  return {};
}

std::string folder_of(const std::string& part) {
  auto slash = part.rfind('/');
  return slash == std::string::npos ? "" : part.substr(0, slash + 1);
}

// A relationship target is relative to the folder of the part that owns it, or absolute.
std::string resolve(const std::string& base_folder, const std::string& target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::string path = base_folder + target;
  // Fold "dir/../" pieces, which some writers use.
  for (std::size_t up; (up = path.find("/../")) != std::string::npos;) {
    // Example: "xl/worksheets/../drawings/d1.xml" finds "/../" at 13 and the slash before it at 2.
    // It erases "worksheets/../" from position 3, leaving "xl/drawings/d1.xml". The loop repeats
    // while any "/../" remains.
    auto start = path.rfind('/', up == 0 ? 0 : up - 1);
    start = start == std::string::npos ? 0 : start + 1;
    path.erase(start, up + 4 - start);
  }
  return path;
}

std::map<std::string, std::pair<std::string, std::string>> relationships(const XlsxPackage& pkg,
                                                                           const std::string& part) {
  std::map<std::string, std::pair<std::string, std::string>> out;  // id -> (type, resolved target)
  const std::string folder = folder_of(part);
  // The relationships of "xl/workbook.xml" live in "xl/_rels/workbook.xml.rels", and the empty
  // part name gives "_rels/.rels", the package's own relationships. A part without a relationship
  // file yields an empty map.
  const std::string rels = folder + "_rels/" + part.substr(folder.size()) + ".rels";
  auto text = pkg.part(rels);
  if (!text) return out;
  auto doc = parse_xml(*text, rels);
  for (auto rel : child(doc, "Relationships").children()) {
    if (!is(rel, "Relationship")) continue;
    out[rel.attribute("Id").value()] = {rel.attribute("Type").value(),
                                        resolve(folder, rel.attribute("Target").value())};
  }
  return out;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Text of a string item: its <t>, or the <t> of every rich-text run; phonetic runs are left out.
std::string item_text(const pugi::xml_node& si) {
  std::string out;
  for (auto c : si.children()) {
    if (is(c, "t")) out += c.text().get();
    else if (is(c, "r")) out += child(c, "t").text().get();
  }
  return xlsx_unescape(out);
}

bool builtin_date_format(long id) { return (id >= 14 && id <= 22) || (id >= 45 && id <= 47); }

// Encodes one code point in one to three bytes. Its only caller passes four hex digits, so the
// value never exceeds 0xFFFF.
void append_utf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    out += static_cast<char>(0xe0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
}

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm).
void civil_from_days(long long z, int& y, unsigned& m, unsigned& d) {
  // Example: z = 0 becomes 719468, giving era 4, doe 135080, yoe 369, doy 306 and mp 10, so d = 1,
  // m = 1 and y = 1969 + 1 = 1970. The year is counted from March, which is why January and
  // February add one.
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long yy = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yy + (m <= 2));
}

}  // namespace

XlsxPackage::XlsxPackage(const std::string& path) : path_(path) {
  // Opened by descriptor, after the same checks as every table file: libzip would wait for
  // ever on a FIFO.
  RegularFile file(path);
  int error = 0;
  zip_ = zip_fdopen(file.fd(), 0, &error);
  // libzip owns the descriptor only once zip_fdopen succeeds, so file gives it up then and not on
  // failure.
  if (zip_) file.release();
  if (!zip_) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, error);
    std::string message = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw TableReadError("cannot open workbook " + path + ": " + message);
  }
}

XlsxPackage::~XlsxPackage() {
  if (zip_) zip_discard(as_zip(zip_));
}

std::optional<std::string> XlsxPackage::part(const std::string& name) const {
  zip_stat_t st;
  zip_stat_init(&st);
  // A failed stat means there is no entry of that name, reported as nullopt so callers can treat
  // optional parts as absent. An entry that exists but cannot be opened throws instead.
  if (zip_stat(as_zip(zip_), name.c_str(), 0, &st) != 0) return std::nullopt;
  zip_file_t* file = zip_fopen(as_zip(zip_), name.c_str(), 0);
  if (!file) throw TableReadError("cannot read " + name + " in workbook " + path_);
  std::string out;
  char buffer[1 << 16];
  for (zip_int64_t n; (n = zip_fread(file, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  zip_fclose(file);
  return out;
}

XlsxBook XlsxPackage::book() const {
  XlsxBook book;
  std::string workbook = "xl/workbook.xml";
  // The root relationships name the workbook by a type ending in "/officeDocument", and matching
  // the suffix accepts any namespace URI in front. Without such an entry the usual path is kept.
  for (const auto& [id, rel] : relationships(*this, ""))
    if (ends_with(rel.first, "/officeDocument")) workbook = rel.second;
  auto text = part(workbook);
  if (!text) throw TableReadError("no workbook in " + path_);
  auto doc = parse_xml(*text, workbook);
  auto root = child(doc, "workbook");
  book.date1904 = std::string_view(attribute(child(root, "workbookPr"), "date1904").value()) == "1" ||
                  std::string_view(attribute(child(root, "workbookPr"), "date1904").value()) == "true";

  const auto rels = relationships(*this, workbook);
  for (auto sheet : child(root, "sheets").children()) {
    if (!is(sheet, "sheet")) continue;
    // The sheet's relationship id is found by local name, so "r:id" matches. A sheet whose id has
    // no relationship is skipped, and the others keep workbook order.
    auto rel = rels.find(attribute(sheet, "id").value());
    if (rel == rels.end()) continue;
    book.sheets.push_back({sheet.attribute("name").value(), rel->second.second});
  }
  for (const auto& [id, rel] : rels) {
    if (ends_with(rel.first, "/sharedStrings")) {
      if (auto strings = part(rel.second)) {
        auto sdoc = parse_xml(*strings, rel.second);
        for (auto si : child(sdoc, "sst").children())
          if (is(si, "si")) book.shared_strings.push_back(item_text(si));
      }
    } else if (ends_with(rel.first, "/styles")) {
      if (auto styles = part(rel.second)) {
        auto sdoc = parse_xml(*styles, rel.second);
        auto root_styles = child(sdoc, "styleSheet");
        std::map<long, bool> custom;
        for (auto f : child(root_styles, "numFmts").children())
          custom[f.attribute("numFmtId").as_llong()] = is_date_format(f.attribute("formatCode").value());
        for (auto xf : child(root_styles, "cellXfs").children()) {
          const long id = xf.attribute("numFmtId").as_llong();
          auto c = custom.find(id);
          // One entry per xf, in order, so date_styles[s] answers for a cell with style s. A
          // custom format with the same id takes precedence over the built-in ranges.
          book.date_styles.push_back(c != custom.end() ? c->second : builtin_date_format(id));
        }
      }
    }
  }
  return book;
}

std::string xlsx_unescape(const std::string& text) {
  if (text.find("_x") == std::string::npos) return text;
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // Needs all seven characters _xHHHH_ with four hex digits; anything else is copied byte by
    // byte. Example: "a_x000D_b" becomes 'a', code 0x0D, 'b'.
    if (i + 7 <= text.size() && text[i] == '_' && text[i + 1] == 'x' && text[i + 6] == '_' &&
        is_hex(text[i + 2]) && is_hex(text[i + 3]) && is_hex(text[i + 4]) && is_hex(text[i + 5])) {
      append_utf8(out, static_cast<unsigned>(std::stoul(text.substr(i + 2, 4), nullptr, 16)));
      i += 7;
    } else {
      out += text[i++];
    }
  }
  return out;
}

bool is_date_format(const std::string& code) {
  // Only the first section counts; colours, conditions, quoted text and escaped characters
  // are no date parts, while the elapsed-time brackets [h], [mm], [ss] are.
  std::string kept;
  bool quoted = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (quoted) {
      quoted = c != '"';
      continue;
    }
    if (c == '"') quoted = true;
    else if (c == ';') break;
    else if (c == '\\' || c == '_' || c == '*') ++i;
    else if (c == '[') {
      // An unclosed bracket ends the scan. Example: "[h]:mm" keeps "h" and then ":mm", so it
      // counts as a time, while "[Red]0.00" keeps only "0.00" and does not.
      auto close = code.find(']', i);
      if (close == std::string::npos) break;
      std::string inside = code.substr(i + 1, close - i - 1);
      if (inside.find_first_not_of("hHmMsS") == std::string::npos) kept += inside;
      i = close;
    } else kept += c;
  }
  return kept.find_first_of("dmyhsDMYHS") != std::string::npos;
}

std::string excel_date_text(double serial, bool date1904) {
  // The 1900 system counts a 29 February 1900 that never was; serials before it shift by one.
  if (!date1904 && serial > 0 && serial < 60) serial += 1;
  const long long epoch = date1904 ? -24107 : -25569;  // 1904-01-01 and 1899-12-30 in Unix days
  long long seconds = std::llround(serial * 86400.0);
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  // Division truncates toward zero, so a negative serial leaves a negative remainder; borrowing a
  // day moves it into 0..86399. Example: -21600 seconds becomes day -1 at 64800 seconds, which is
  // 18:00:00.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int y;
  unsigned m, d;
  civil_from_days(days + epoch, y, m, d);
  if (rest == 0) return fmt::format("{:04d}-{:02d}-{:02d}", y, m, d);
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", y, m, d, rest / 3600, rest / 60 % 60, rest % 60);
}

}  // namespace kalvora
