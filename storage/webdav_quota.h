#pragma once
// The quota of a WebDAV space where the provider's USERINFO request is not known: the
// standard quota properties of the base folder (RFC 4331), asked with a PROPFIND of Depth 0.

#include <string>

#include "storage/connection.h"

namespace qb {

// The body of the PROPFIND that asks for the quota properties.
extern const char* const kQuotaPropfindBody;

// Reads the answer: with both "quota-available-bytes" and "quota-used-bytes" the figures
// (total = used + available, in KB, held at the largest 32-bit value) and true; false when
// the server does not tell them (absent, empty, negative or not a number), which means
// "quota unknown".
bool ReadQuotaProperties(const std::string& answer, tQuota& quota);

}  // namespace qb
