#include "shell/core/host.h"

#include "shell/core/message_box.h"

namespace qb {

int SafeDefaultAnswer(unsigned style) {
  switch (style & kMbButtonMask) {
    case kMbOk:
      return kIdOk;
    case kMbAbortRetryIgnore:
      return kIdAbort;
    case kMbYesNo:
      return kIdNo;
    default:
      return kIdCancel;
  }
}

}  // namespace qb
