#pragma once
// What a PDF says, through poppler's pdftotext: for tests of the figures drawn into PDF files.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kalvora::testing {

inline bool have_pdftotext() { return std::system("command -v pdftotext > /dev/null 2>&1") == 0; }

// The standard output of a shell command.
inline std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// The text of the PDF, or with `boxes` pdftotext's XHTML of every word and its box.
inline std::string pdf_text(const std::string& pdf, bool boxes = false) {
  return command_output(std::string("pdftotext ") + (boxes ? "-bbox " : "") + "'" + pdf + "' -");
}

}  // namespace kalvora::testing
