/*
 * Fetches the update check's file with one tWinInetHttp GET that asks caches not to answer. The
 * body is written into the caller's stream, and Get returns Run's result.
 */
#include "storage/update_http.h"

#include "storage/http_request.h"

namespace qb {

bool tWinInetUpdateHttp::Available() {
  return LoadInternetLibrary(kInternetAgent) != kInternetNotLoaded;
}

std::int32_t tWinInetUpdateHttp::Get(const std::string& url, std::ostream& body,
                                     const tUpdateProgress& progress) {
  tWinInetHttp request;
  request.Method = "GET";
  request.RequestHeaders = {"Cache-Control: no-cache", "Pragma: no-cache"};
  request.OutputStream = &body;
  request.ProgressHandler = [&progress](tWinInetHttp& self) {
    // Without a callback, the handler returns true.
    return progress ? progress(self.GetProgress()) : true;
  };
  return request.Run(url);
}

}  // namespace qb
