/*
 * Splits a URL into the parts tCrackedUrl holds, using libcurl's URL handle. CrackUrl first checks
 * the raw text itself and then lets curl parse it. It reads each part through Part, and last
 * strips credentials and fragment on the same handle to build the request URL.
 */
#include "storage/http_url.h"

#include <curl/curl.h>

#include <memory>

#include "storage/http_errors.h"

namespace qb {
namespace {

struct tUrlHandleFree {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using tUrlHandle = std::unique_ptr<CURLU, tUrlHandleFree>;

// One part of the URL; empty when it has none.
std::string Part(CURLU* handle, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(handle, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
  std::string result(text);
  // curl allocates each part it hands out, so the text is copied and then released with curl_free.
  curl_free(text);
  return result;
}

}  // namespace

std::int32_t CrackUrl(const std::string& url, tCrackedUrl& cracked) {
  cracked = {};
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return kHttpInvalidUrl;
  // An empty authority ("http:///x") would otherwise take the path as the host.
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos || schemeEnd + 3 >= url.size() ||
      url.find_first_of("/?#", schemeEnd + 3) == schemeEnd + 3)
    return kHttpInvalidUrl;

  tUrlHandle handle(curl_url());
  if (!handle) return kHttpInternalError;
  // CURLU_NON_SUPPORT_SCHEME lets curl accept any scheme, so an unknown one yields kHttpBadScheme
  // below rather than kHttpInvalidUrl.
  if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return kHttpInvalidUrl;

  const std::string scheme = Part(handle.get(), CURLUPART_SCHEME);
  if (scheme == "https")
    cracked.secure = true;
  else if (scheme != "http")
    return kHttpBadScheme;

  cracked.host = Part(handle.get(), CURLUPART_HOST);
  // With CURLU_DEFAULT_PORT, a URL that names no port gets its scheme's port, for example "443"
  // for https.
  const std::string port = Part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  long number = 0;
  for (char c : port)
    number = number * 10 + (c - '0');
  if (cracked.host.empty() || port.empty() || port.size() > 5 || number < 1 || number > 65535)
    return kHttpInvalidUrl;
  cracked.port = static_cast<std::uint16_t>(number);
  cracked.userName = Part(handle.get(), CURLUPART_USER, CURLU_URLDECODE);
  cracked.password = Part(handle.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
  cracked.path = Part(handle.get(), CURLUPART_PATH);
  if (cracked.path.empty()) cracked.path = "/";
  const std::string query = Part(handle.get(), CURLUPART_QUERY);
  if (!query.empty() || url.find('?') != std::string::npos) cracked.extra = "?" + query;

  curl_url_set(handle.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(handle.get(), CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(handle.get(), CURLUPART_FRAGMENT, nullptr, 0);
  cracked.requestUrl = Part(handle.get(), CURLUPART_URL);
  if (cracked.requestUrl.empty()) return kHttpInvalidUrl;
  return 0;
}

}  // namespace qb
