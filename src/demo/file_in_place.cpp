/*
 * Replaces a target file with a freshly written one only when the content differs. bytes_of reads
 * the new file whole, and put_in_place then either deletes it or renames it over the target.
 */
#include "demo/file_in_place.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "table/table_file.h"

namespace kalvora::demo {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> bytes_of(const fs::path& path) {
  std::error_code error;
  // A path that is missing, unreadable or not a regular file gives no bytes, so the rename runs.
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

void put_in_place(const fs::path& written, const fs::path& target) {
  const auto bytes = bytes_of(written);
  if (bytes && holds_text(target.string(), *bytes)) {
    fs::remove(written);
    return;
  }
  fs::rename(written, target);
}

}  // namespace kalvora::demo
