#pragma once
// Figure files drawn with PLplot's cairo devices, in the format their file name asks for.

#include <functional>
#include <string>

namespace kalvora::chartora {

// The cairo device that writes the format `path`'s suffix names: "pdfcairo" for ".pdf",
// "pngcairo" for ".png", "svgcairo" for ".svg", in any case. InputError for another suffix.
const char* cairo_device(const std::string& path);

// Writes a figure file: `draw(device, file)` draws with the device of `path`'s suffix into a
// temporary file beside `path`, holding the PLplot lock, and the file is renamed over `path`
// when whole, so no reader sees half a figure. InputError for a suffix of another format;
// std::runtime_error naming the path when it cannot be written (the target untouched).
void write_plplot_file(const std::string& path,
                       const std::function<void(const char* device, const std::string& file)>& draw);

}  // namespace kalvora::chartora
