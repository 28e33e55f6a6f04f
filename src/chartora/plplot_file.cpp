/*
 * Writes PLplot figure files. The path's suffix picks a cairo device, the drawing goes into a
 * temporary file while the process-wide PLplot lock is held, and a rename then puts that file over
 * the target.
 */
#include "chartora/plplot_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "chartora/plplot_lock.h"
#include "errors/errors.h"
#include "table/write_table.h"

namespace kalvora::chartora {

const char* cairo_device(const std::string& path) {
  std::string suffix = std::filesystem::path(path).extension().string();
  // Lowercasing first lets ".PNG" match. A path with no suffix yields an empty string and reaches
  // the InputError.
  std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
  if (suffix == ".pdf") return "pdfcairo";
  if (suffix == ".png") return "pngcairo";
  if (suffix == ".svg") return "svgcairo";
  throw InputError("figure file '" + path + "': the suffix must be .pdf, .png or .svg");
}

void write_plplot_file(const std::string& path,
                       const std::function<void(const char* device, const std::string& file)>& draw) {
  // The suffix is checked before any file is created, so an unsupported format leaves nothing on
  // disk.
  const char* device = cairo_device(path);
  const std::string partial = temporary_name(path);
  // PLplot ends the process when it cannot open its file, so the file is made first.
  if (!std::ofstream(partial, std::ios::binary | std::ios::trunc))
    throw std::runtime_error("cannot write figure file '" + path + "'");
  {
    std::lock_guard lock(plplot_mutex());
    // The lock is released before the rename, so only the drawing itself is serialised.
    draw(device, partial);
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  if (error) {
    // The error-code overload keeps this cleanup from throwing over the error reported next.
    std::filesystem::remove(partial, error);
    throw std::runtime_error("cannot write figure file '" + path + "'");
  }
}

}  // namespace kalvora::chartora
