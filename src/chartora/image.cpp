/*
 * Embeds a picture file as a Plotly figure. The file's bytes are base64-encoded into a data URI
 * and laid as a background image spanning [0, w] by [0, h]. Here w and h are the given size times
 * scale_factor. An invisible two-point scatter gives the axes something to hold. The axes are
 * hidden with explicit ranges, the y axis is anchored to x to keep the aspect ratio, and all
 * margins are zero.
 */
#include <boost/archive/iterators/base64_from_binary.hpp>
#include <boost/archive/iterators/transform_width.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "chartora/chartora.h"
#include "chartora/figure.h"

namespace kalvora::chartora {

namespace {

// A folder, a file that cannot be opened and a failed read each raise a separate error. Otherwise
// the whole file is returned as raw bytes.
std::string file_bytes(const std::string& path) {
  if (std::filesystem::is_directory(path)) {
    throw std::runtime_error("cannot read picture '" + path + "': it is a folder");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open picture '" + path + "'");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only bad() is checked, because reaching end of file during the read sets eof and fail as
  // expected.
  if (in.bad()) throw std::runtime_error("cannot read picture '" + path + "'");
  return bytes;
}

// Standard base64 with padding and no line breaks.
std::string base64(const std::string& bytes) {
  using namespace boost::archive::iterators;
  using encoder = base64_from_binary<transform_width<std::string::const_iterator, 6, 8>>;
  // transform_width regroups 8-bit bytes into 6-bit values, and base64_from_binary maps each to a
  // character.
  std::string out(encoder(bytes.begin()), encoder(bytes.end()));
  // Padding example: 4 bytes leave 4 % 3 = 1, so two '=' are added; 6 bytes add none.
  out.append((3 - bytes.size() % 3) % 3, '=');
  return out;
}

}  // namespace

Json show_image(const std::string& path, double img_width, double img_height,
                double scale_factor) {
  const double w = img_width * scale_factor;
  const double h = img_height * scale_factor;
  Json figure = new_figure();
  // The zero-opacity markers at opposite corners put an invisible trace on the axes.
  figure["data"].push_back(make_trace("scatter", Json{{"x", {0, w}},
                                                      {"y", {0, h}},
                                                      {"mode", "markers"},
                                                      {"marker", {{"opacity", 0}}}}));
  update_layout(figure, Json{{"xaxis", {{"visible", false}, {"range", {0, w}}}},
                             {"yaxis", {{"visible", false}, {"range", {0, h}}, {"scaleanchor", "x"}}}});
  // Always labelled PNG, whatever the file holds; browsers sniff the real type.
  const std::string source = "data:image/png;base64," + base64(file_bytes(path));
  // The image is anchored at its top-left corner (0, h) and extends sizey down. Layer "below"
  // keeps it under the trace.
  figure["layout"]["images"] = Json::array({Json{{"layer", "below"},
                                                 {"opacity", 1.0},
                                                 {"sizex", w},
                                                 {"sizey", h},
                                                 {"sizing", "stretch"},
                                                 {"source", source},
                                                 {"x", 0},
                                                 {"xref", "x"},
                                                 {"y", h},
                                                 {"yref", "y"}}});
  update_layout(figure, Json{{"margin", {{"l", 0}, {"r", 0}, {"t", 0}, {"b", 0}}}});
  return figure;
}

}  // namespace kalvora::chartora
