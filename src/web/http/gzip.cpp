/*
 * Compresses text answers with gzip for clients whose Accept-Encoding allows it. gzip_if_accepted
 * first filters the answer by status, existing coding, type and size, then adds Vary. Next it asks
 * accepts_gzip, which reads the header item by item and has refused judge each item's q parameter.
 * Only then does it swap the body for gzip's one-stream output and set Content-Encoding.
 */
#include "web/http/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace kalvora::web {

namespace {

// Strips leading and trailing whitespace by std::isspace, so " gzip ; q=0 " reads as "gzip" and
// "q=0".
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// "q=0", "q=0.0", "q=0.000": the coding is refused.
bool refused(std::string_view params) {
  // Only the first q parameter decides, and any after it are never read; with no q parameter at
  // all the coding counts as accepted.
  while (!params.empty()) {
    const auto semi = params.find(';');
    const std::string_view param = trimmed(params.substr(0, semi));
    if (param.size() >= 2 && (param[0] == 'q' || param[0] == 'Q') && param[1] == '=') {
      const std::string_view value = trimmed(param.substr(2));
      // A value made only of '0' and '.' is a zero weight: "q=0.000" is refused, "q=0.001" and
      // "q=1" are not, and an empty value is not refused.
      return !value.empty() && value.find_first_not_of("0.") == std::string_view::npos;
    }
    params = semi == std::string_view::npos ? std::string_view() : params.substr(semi + 1);
  }
  return false;
}

}  // namespace

std::string gzip(std::string_view data, int level) {
  z_stream z{};
  // 15 window bits, plus 16 for the gzip header and trailer instead of zlib's.
  if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib could not start a gzip stream");
  // zlib counts in 32 bits, so larger text goes in slices.
  constexpr std::size_t slice = std::size_t{1} << 30;
  // Starts at zlib's bound for the first slice, so a body of one slice fits at once; later slices
  // grow the buffer by doubling.
  std::string out(deflateBound(&z, static_cast<uLong>(std::min(data.size(), slice))), '\0');
  std::size_t at = 0;
  int flush = Z_NO_FLUSH;
  int status = Z_OK;
  do {
    const std::size_t take = std::min(data.size() - at, slice);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + at));
    z.avail_in = static_cast<uInt>(take);
    at += take;
    // The last slice, or the only one when data is empty, goes with Z_FINISH so that zlib writes
    // the gzip trailer.
    flush = at == data.size() ? Z_FINISH : Z_NO_FLUSH;
    do {  // until zlib leaves room in the output: then it has written all it holds
      // A buffer zlib filled to its end is doubled before the next call, so each call is given
      // some room.
      if (out.size() == z.total_out) out.resize(2 * out.size());
      z.next_out = reinterpret_cast<Bytef*>(out.data() + z.total_out);
      z.avail_out = static_cast<uInt>(std::min(out.size() - z.total_out, slice));
      status = deflate(&z, flush);
    } while (status != Z_STREAM_ERROR && z.avail_out == 0);
  } while (status != Z_STREAM_ERROR && flush != Z_FINISH);
  // Drops the unused tail; deflateEnd frees zlib's state before the throw below.
  out.resize(z.total_out);
  deflateEnd(&z);
  if (status != Z_STREAM_END) throw std::runtime_error("zlib could not write a gzip stream");
  return out;
}

bool accepts_gzip(std::string_view accept_encoding) {
  // An explicit "gzip" decides; "*" stands for any coding not named.
  bool wildcard = false;
  while (!accept_encoding.empty()) {
    const auto comma = accept_encoding.find(',');
    const std::string_view item = accept_encoding.substr(0, comma);
    const auto semi = item.find(';');
    const std::string_view coding = trimmed(item.substr(0, semi));
    const bool ok = !refused(semi == std::string_view::npos ? std::string_view() : item.substr(semi + 1));
    // The first gzip or x-gzip item returns at once, so "gzip;q=0, *" is refused although "*"
    // follows.
    if (same_text(coding, "gzip") || same_text(coding, "x-gzip")) return ok;
    // A later "*" overrides an earlier one: "*;q=0, *" accepts.
    if (coding == "*") wildcard = ok;
    accept_encoding = comma == std::string_view::npos ? std::string_view() : accept_encoding.substr(comma + 1);
  }
  // Without gzip named, only an accepting "*" allows it; an empty header gives false.
  return wildcard;
}

bool worth_gzip(std::string_view type, std::size_t bytes) {
  const bool text_like = type.starts_with("application/json") || type.starts_with("application/javascript") ||
                         type.starts_with("text/");
  return text_like && bytes >= gzip_min_bytes;
}

void gzip_if_accepted(const Request& request, Response& answer) {
  gzip_if_accepted(request.header("accept-encoding"), answer);
}

void gzip_if_accepted(std::string_view accept_encoding, Response& answer) {
  // Response::header compares names exactly, so only a header spelled "Content-Encoding" stops
  // compression here.
  if (answer.status != 200 || !answer.header("Content-Encoding").empty() ||
      !worth_gzip(answer.content_type, answer.body.size()))
    return;
  answer.headers.emplace_back("Vary", "Accept-Encoding");
  if (!accepts_gzip(accept_encoding)) return;
  // If gzip throws, the body stays as it was, but Vary has already been added.
  answer.body = gzip(answer.body);
  answer.headers.emplace_back("Content-Encoding", "gzip");
}

}  // namespace kalvora::web
