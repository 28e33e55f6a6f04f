#include "survival/figure.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "chartora/plplot_lock.h"
#include "errors/errors.h"
#include "survival/draw_figure.h"
#include "table/write_table.h"

namespace kalvora::survival {

namespace {

// The cairo device that writes the format the file's suffix names.
const char* device_for(const std::string& path) {
  std::string suffix = std::filesystem::path(path).extension().string();
  std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
  if (suffix == ".pdf") return "pdfcairo";
  if (suffix == ".png") return "pngcairo";
  if (suffix == ".svg") return "svgcairo";
  throw InputError("figure file '" + path + "': the suffix must be .pdf, .png or .svg");
}

}  // namespace

void Figure::save(const std::string& path) const {
  const char* device = device_for(path);
  const std::string partial = temporary_name(path);
  // PLplot ends the process when it cannot open its file, so the file is made first.
  if (!std::ofstream(partial, std::ios::binary | std::ios::trunc)) {
    throw std::runtime_error("cannot write figure file '" + path + "'");
  }
  {
    std::lock_guard lock(chartora::plplot_mutex());
    draw_figure(area, device, partial);
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  if (error) {
    std::filesystem::remove(partial, error);
    throw std::runtime_error("cannot write figure file '" + path + "'");
  }
}

}  // namespace kalvora::survival
