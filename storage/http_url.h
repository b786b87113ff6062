#pragma once
// Cracking a request URL into its parts, before any network access.

#include <cstdint>
#include <string>

namespace qb {

struct tCrackedUrl {
  bool secure = false;  // https
  std::string host;     // a literal IPv6 address keeps its brackets
  std::uint16_t port = 0;
  std::string userName;  // from the URL, percent-decoded; empty when it names none
  std::string password;
  std::string path;   // "/" at least
  std::string extra;  // "?" and the query, or empty
  // The URL the transfer uses: without user name, password and fragment.
  std::string requestUrl;
};

// Cracks `url`. Returns 0, kHttpInvalidUrl for a URL that cannot be cracked (no scheme,
// no host, a bad port, blanks or control characters) or kHttpBadScheme for a scheme
// other than http and https.
std::int32_t CrackUrl(const std::string& url, tCrackedUrl& cracked);

}  // namespace qb
