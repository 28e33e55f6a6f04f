#pragma once
// The pieces of an .xlsx package the reader needs: its sheets in workbook order, the shared
// strings, which cell styles show dates, and the date epoch.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kalvora {

struct XlsxSheet {
  std::string name;
  std::string part;  // path of the sheet's XML inside the package
};

struct XlsxBook {
  std::vector<XlsxSheet> sheets;
  std::vector<std::string> shared_strings;
  std::vector<char> date_styles;  // by cell style index: the number format shows a date
  bool date1904 = false;
};

// Opens the package once; every part is read when asked for. Throws TableReadError.
class XlsxPackage {
 public:
  explicit XlsxPackage(const std::string& path);
  ~XlsxPackage();
  XlsxPackage(const XlsxPackage&) = delete;
  XlsxPackage& operator=(const XlsxPackage&) = delete;

  std::optional<std::string> part(const std::string& name) const;
  XlsxBook book() const;

 private:
  std::string path_;
  void* zip_ = nullptr;
};

// Excel's _xHHHH_ escapes (for control characters) turned back into the characters.
std::string xlsx_unescape(const std::string& text);

// A number format code that shows a date or a time.
bool is_date_format(const std::string& code);

// "YYYY-MM-DD", or "YYYY-MM-DD HH:MM:SS" when the serial has a time of day.
std::string excel_date_text(double serial, bool date1904);

}  // namespace kalvora
