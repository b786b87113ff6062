/*
 * Answers whether the machine is online from the interface list returned by getifaddrs, unless the
 * environment override holds a non-empty value.
 */
#include "platform/online_probe.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>

namespace qb {

bool IsProbeAvailable() {
  // When the override is set, the probe counts as available whatever the interfaces are.
  if (const char* forced = std::getenv("QUILLBANK_ONLINE"); forced && *forced) return true;
  ifaddrs* list = nullptr;
  // The list is fetched only to show that getifaddrs works, and is freed at once.
  if (getifaddrs(&list) != 0) return false;
  freeifaddrs(list);
  return true;
}

bool IsConnected() {
  // Any non-empty value other than "0" counts as online.
  if (const char* forced = std::getenv("QUILLBANK_ONLINE"); forced && *forced)
    return std::strcmp(forced, "0") != 0;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool online = false;
  for (const ifaddrs* entry = list; entry && !online; entry = entry->ifa_next) {
    // Entries without an address, interfaces that are down and loopback are skipped; the first
    // IPv4 or IPv6 address that is left ends the loop.
    if (!entry->ifa_addr || (entry->ifa_flags & IFF_UP) == 0 ||
        (entry->ifa_flags & IFF_LOOPBACK) != 0)
      continue;
    const int family = entry->ifa_addr->sa_family;
    online = family == AF_INET || family == AF_INET6;
  }
  freeifaddrs(list);
  return online;
}

}  // namespace qb
