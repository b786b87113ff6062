#pragma once
// Status numbers of an HTTP request (storage/http_request.h). A status below 1000 is the
// HTTP status of the server's answer; 600 and the numbers from 12000 on are the internet
// library's error numbers, which the request produces itself for failures on the way
// (every failure of the transfer library is mapped to one of them).

#include <cstdint>
#include <string>

namespace qb {

inline constexpr std::int32_t kHttpThreadDead = 600;         // the request thread is gone
inline constexpr std::int32_t kHttpNoInternet = 12000;       // no network at all
inline constexpr std::int32_t kHttpTimeout = 12002;          // no progress for the time-out
inline constexpr std::int32_t kHttpInternalError = 12004;    // the transfer could not be set up
inline constexpr std::int32_t kHttpInvalidUrl = 12005;       // the URL cannot be cracked
inline constexpr std::int32_t kHttpBadScheme = 12006;        // neither http nor https
inline constexpr std::int32_t kHttpNameNotResolved = 12007;  // the host name is unknown
inline constexpr std::int32_t kHttpCancelled = 12017;        // the progress handler said stop
inline constexpr std::int32_t kHttpCannotConnect = 12029;    // no connection to the server
inline constexpr std::int32_t kHttpConnectionAborted = 12030;
inline constexpr std::int32_t kHttpConnectionReset = 12031;
inline constexpr std::int32_t kHttpInvalidCertificate = 12045;
inline constexpr std::int32_t kHttpInvalidResponse = 12152;  // not an HTTP answer
inline constexpr std::int32_t kHttpRedirectFailed = 12156;
inline constexpr std::int32_t kHttpSecureChannelError = 12157;
// Our own number beside those of the library: the local body file could not be read, or
// the caller's output stream refused the answer.
inline constexpr std::int32_t kHttpLocalFileError = 12900;
// Also our own: the answer was longer than the request keeps in memory
// (tWinInetHttp::MaxResponseBytes); the transfer was stopped there.
inline constexpr std::int32_t kHttpAnswerTooLarge = 12901;

// The German text of a status number of 1000 or more ("Netzwerkfehler <n>" for a number
// the program does not produce itself). HTTP statuses have the answer's status text,
// which only the request knows (tWinInetHttp::GetErrorText).
std::string HttpErrorText(std::int32_t status);

// What a failed transfer means, as the status number of the request. `curlCode` is the
// transfer library's result (never 0 here), `osErrno` the system error it saw, and
// `online` the answer of the connection-state probe (platform/online_probe.h). Failing to
// find or reach a host while the computer has no network at all is kHttpNoInternet.
std::int32_t StatusOfTransferFailure(int curlCode, long osErrno, bool online);

}  // namespace qb
