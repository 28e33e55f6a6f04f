// The site addresses given on the command line: a scheme and a host, nothing a link could trip on.
#include <gtest/gtest.h>

#include <stdexcept>

#include "defaults/site_address.h"

namespace kalvora::defaults {
namespace {

// Each accepted text maps to its normal form: one trailing slash is dropped, and ports from 1 to
// 65535 and bracketed IPv6 hosts are kept as written.
TEST(SiteAddress, SchemeAndHostOnly) {
  const std::pair<const char*, const char*> accepted[] = {
      {"https://www.uniprot.org", "https://www.uniprot.org"},
      {"https://www.uniprot.org/", "https://www.uniprot.org"},
      {"http://127.0.0.1:8123", "http://127.0.0.1:8123"},
      {"http://[::1]:80/", "http://[::1]:80"},
      {"https://glyco-sites.example", "https://glyco-sites.example"},
      {"http://localhost:1", "http://localhost:1"},
      {"https://x1.3com.example:65535", "https://x1.3com.example:65535"},
  };
  // The streamed text names the failing input in the test log.
  for (const auto& [text, address] : accepted) EXPECT_EQ(site_address(text), address) << text;
  // Refused inputs cover a missing scheme, schemes other than lower-case http and https, any path,
  // query, fragment or user part, ports that are empty or outside 1 to 65535, malformed host
  // labels, and bad IPv4 or bracketed IPv6 hosts; each must raise std::invalid_argument.
  for (const char* refused : {"", "www.uniprot.org", "ftp://host", "javascript:alert(1)", "https://", "https://host/path",
                              "https://host?q=1", "https://host#x", "https://user@host", "https://host:99999",
                              "https://host:", "https://ho st", "https://host)", "https://[zz]", "HTTPS://host",
                              "http://-bad-", "http://a..b", "http://.a", "http://a.", "http://127.0.0.1:0",
                              "http://999.0.0.1", "http://1.2.3", "http://[1.2.3.4]", "http://[::1:8080",
                              "http://[:::1]"})
    EXPECT_THROW(site_address(refused), std::invalid_argument) << refused;
}

}  // namespace
}  // namespace kalvora::defaults
