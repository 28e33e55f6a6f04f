#pragma once
// What every PLplot drawing of the project shares: the colours Matplotlib cycles through, which
// the figures drawn with PLplot keep, and text made safe for PLplot's escape sequences.

#include <string>
#include <string_view>

namespace kalvora::chartora {

// Matplotlib's default colour cycle ("C0" to "C9"), as RGB.
inline constexpr int matplotlib_cycle[][3] = {{31, 119, 180}, {255, 127, 14}, {44, 160, 44},  {214, 39, 40},
                                              {148, 103, 189}, {140, 86, 75}, {227, 119, 194}, {127, 127, 127},
                                              {188, 189, 34},  {23, 190, 207}};
inline constexpr int matplotlib_cycle_size = sizeof(matplotlib_cycle) / sizeof(matplotlib_cycle[0]);

// PLplot reads '#' as the start of an escape sequence: doubled, it is drawn as itself.
inline std::string plplot_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '#') out += '#';
  }
  return out;
}

}  // namespace kalvora::chartora
