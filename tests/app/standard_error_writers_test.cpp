// Every line the program writes goes through its log queue (web/process/log_output.h), by std::cerr: a
// write to stdio's standard error, or to its descriptor, waits on an output that takes nothing
// (a pager not scrolled) and fails on one that refuses (a pipe whose reader has ended, a full
// disk), in the request that made it. No source writes there but the queue's own writer.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace kalvora::app {
namespace {

namespace fs = std::filesystem;

// A source's code with its comments and its string and character literals blanked out (each
// byte a space, line ends kept, so that lines keep their numbers), and the text of its string
// literals apart.
struct SourceText {
  std::string code;
  std::string literals;
};

bool identifier_byte(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Whether the R at `at` begins a raw string literal: alone, or after an encoding prefix.
bool raw_string_prefix(const std::string& text, std::size_t at) {
  std::size_t begin = at;
  while (begin > 0 && identifier_byte(text[begin - 1])) --begin;
  const std::string prefix = text.substr(begin, at - begin);
  return prefix.empty() || prefix == "u8" || prefix == "u" || prefix == "U" || prefix == "L";
}

SourceText split_source(const std::string& text) {
  SourceText out{text, {}};
  const auto blank = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < text.size(); ++i)
      if (text[i] != '\n') out.code[i] = ' ';
  };
  for (std::size_t i = 0; i < text.size();) {
    const std::string_view rest = std::string_view(text).substr(i);
    std::size_t end = i + 1;
    if (rest.starts_with("//")) {
      end = text.find('\n', i);
    } else if (rest.starts_with("/*")) {
      end = text.find("*/", i + 2);
      end = end == std::string::npos ? end : end + 2;
    } else if (rest.starts_with("R\"") && raw_string_prefix(text, i)) {
      const std::size_t open = text.find('(', i + 2);
      std::string close(1, ')');
      close.append(text, i + 2, open - i - 2) += '"';
      end = text.find(close, open);
      if (end != std::string::npos) {
        out.literals += text.substr(open + 1, end - open - 1) + "\n";
        end += close.size();
      }
    } else if (text[i] == '"' || (text[i] == '\'' && (i == 0 || !std::isxdigit(static_cast<unsigned char>(text[i - 1]))))) {
      // A character literal, not a digit separator (1'000).
      for (end = i + 1; end < text.size() && text[end] != text[i] && text[end] != '\n'; ++end)
        if (text[end] == '\\') ++end;
      if (text[i] == '"') out.literals += text.substr(i + 1, end - i - 1) + "\n";
      ++end;
    } else {
      ++i;
      continue;
    }
    if (end == std::string::npos) end = text.size();
    blank(i, end);
    i = end;
  }
  return out;
}

// The ways to write to the standard error without the queue.
struct Route {
  const char* what;
  std::optional<std::regex> code;    // in the code
  std::optional<std::regex> string;  // in a string literal: a file name that is the standard error
  const char* writer = nullptr;      // the one source that may take it: the queue's own writer
};

const std::vector<Route>& routes() {
  static const std::vector<Route> all{
      {"stdio's stream (fprintf, fputs, fwrite, fmt::print, std::print, fflush, fileno, ...)",
       std::regex(R"(\bstderr\b)"), std::nullopt},
      {"an iostream writing to it beside std::cerr", std::regex(R"(\b(clog|wcerr|wclog)\b)"), std::nullopt},
      {"its descriptor by name", std::regex(R"(\bSTDERR_FILENO\b)"), std::nullopt, "src/web/process/log_output.cpp"},
      {"its descriptor by number",
       std::regex(R"(\b(write|writev|pwrite|pwritev|dprintf|vdprintf|fdopen|send|sendfile|splice)\s*\(\s*2\s*[,)])"),
       std::nullopt},
      {"a libc function that writes there itself (perror, psignal, err, warn, error)",
       std::regex(R"(\b(perror|psignal|psiginfo|herror)\s*\(|#\s*include\s*<(err|error)\.h>)"), std::nullopt},
      {"a file that is it", std::nullopt, std::regex(R"(/dev/(stderr|fd/2\b)|/proc/self/fd/2\b)")},
  };
  return all;
}

// "file:line: route: text" for each write in `text`, the source `file`, that goes around the queue.
std::vector<std::string> writes_around_the_queue(const std::string& file, const std::string& text) {
  const SourceText source = split_source(text);
  std::vector<std::string> found;
  for (const Route& route : routes()) {
    if (route.writer && file == route.writer) continue;
    if (route.code)
      for (std::sregex_iterator it(source.code.begin(), source.code.end(), *route.code), end; it != end; ++it) {
        const auto line = 1 + std::count(source.code.begin(), source.code.begin() + it->position(), '\n');
        found.push_back(file + ":" + std::to_string(line) + ": " + route.what + ": " + it->str());
      }
    if (route.string && std::regex_search(source.literals, *route.string)) found.push_back(file + ": " + route.what);
  }
  return found;
}

// The scan itself: each route is found in code, and nothing in a comment or a string but a file
// name that is the standard error.
TEST(StandardErrorWriters, TheScanFindsEachRouteInCodeOnly) {
  const std::vector<std::pair<std::string, std::size_t>> cases{
      {"fmt::print(stderr, \"x {}\\n\", 1);", 1},
      {"std::fprintf(stderr, \"x\");", 1},
      {"std::fputs(text, stderr);", 1},
      {"std::clog << x;", 1},
      {"::write(STDERR_FILENO, p, n);", 1},
      {"::write(2, p, n);", 1},
      {"dprintf(2, \"x\");", 1},
      {"std::perror(\"open\");", 1},
      {"#include <err.h>", 1},
      {"std::ofstream log(\"/dev/stderr\");", 1},
      {"std::cerr << fmt::format(\"x\\n\");", 0},
      {"// fprintf(stderr, ...) waits on the output", 0},
      {"/* stderr */ int a = 1'000; const char* s = \"stderr \\\" stderr\";", 0},
      {"const char* js = R\"js(// stderr\n\"perror(\")js\";", 0},
      {"::write(fd_, p, n); rewrite(2, x); std::cerr.flush();", 0},
  };
  for (const auto& [text, writes] : cases)
    EXPECT_EQ(writes_around_the_queue("case", text).size(), writes) << text;
}

TEST(StandardErrorWriters, NoSourceWritesAroundTheLogQueue) {
  std::vector<std::string> found;
  std::size_t scanned = 0;
  for (const char* tree : {"src", "app"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(KALVORA_SOURCE_DIR) / tree)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h" && extension != ".hpp")) continue;
      const std::string file = entry.path().lexically_relative(KALVORA_SOURCE_DIR).generic_string();
      ++scanned;
      for (std::string& write : writes_around_the_queue(file, callbacks::testing::read_file(entry.path())))
        found.push_back(std::move(write));
    }
  }
  EXPECT_GT(scanned, 100u);
  std::string listed;
  for (const std::string& write : found) listed += "\n  " + write;
  EXPECT_TRUE(found.empty()) << "written around the log queue:" << listed;
}

}  // namespace
}  // namespace kalvora::app
