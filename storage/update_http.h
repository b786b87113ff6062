#pragma once
// The internet layer of the update check (shell/core/update_check.h): one GET through the
// HTTP request thread (storage/http_request.h).

#include "shell/core/update_check.h"

namespace qb {

class tWinInetUpdateHttp : public tUpdateHttp {
 public:
  // Loads the internet library (with the program's user agent) when it is not loaded yet.
  bool Available() override;
  // A GET with "Cache-Control: no-cache" and "Pragma: no-cache"; the progress callback gets
  // the request's progress estimate on every pass of its wait loop.
  std::int32_t Get(const std::string& url, std::ostream& body,
                   const tUpdateProgress& progress) override;
};

}  // namespace qb
