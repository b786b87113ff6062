/*
 * Turns request status numbers into German messages and maps a failed libcurl result onto those
 * numbers. HttpErrorText has fixed text for each number the program produces itself and a generic
 * "Netzwerkfehler n" for any other. StatusOfTransferFailure groups curl codes by what they mean to
 * the user. Resolve and connect failures depend on the online flag and send or receive failures on
 * the errno, while any unlisted code becomes kHttpInternalError.
 */
#include "storage/http_errors.h"

#include <curl/curl.h>

#include <cerrno>

namespace qb {

std::string HttpErrorText(std::int32_t status) {
  switch (status) {
    case kHttpThreadDead:
      return "Die Anfrage kann nicht mehr ausgeführt werden: Der Übertragungs-Thread wurde "
             "beendet.";
    case kHttpNoInternet:
      return "Es besteht keine Verbindung zum Internet.";
    case kHttpTimeout:
      return "Zeitüberschreitung: Der Server antwortet nicht.";
    case kHttpInternalError:
      return "Interner Fehler bei der Übertragung.";
    case kHttpInvalidUrl:
      return "Die Adresse (URL) ist ungültig.";
    case kHttpBadScheme:
      return "Das Protokoll der Adresse wird nicht unterstützt.";
    case kHttpNameNotResolved:
      return "Der Servername konnte nicht aufgelöst werden.";
    case kHttpCancelled:
      return "Der Vorgang wurde abgebrochen.";
    case kHttpCannotConnect:
      return "Es konnte keine Verbindung zum Server hergestellt werden.";
    case kHttpConnectionAborted:
      return "Die Verbindung zum Server wurde unterbrochen.";
    case kHttpConnectionReset:
      return "Die Verbindung zum Server wurde zurückgesetzt.";
    case kHttpInvalidCertificate:
      return "Das Zertifikat des Servers ist ungültig.";
    case kHttpInvalidResponse:
      return "Der Server hat eine ungültige Antwort gesendet.";
    case kHttpRedirectFailed:
      return "Die Weiterleitung zu einer anderen Adresse ist fehlgeschlagen.";
    case kHttpSecureChannelError:
      return "Die sichere Verbindung zum Server konnte nicht aufgebaut werden.";
    case kHttpLocalFileError:
      return "Die lokale Datei konnte nicht gelesen oder geschrieben werden.";
    case kHttpAnswerTooLarge:
      return "Die Antwort des Servers ist zu groß.";
    default:
      // Unlisted numbers land here; for example 12003 gives "Netzwerkfehler 12003".
      return "Netzwerkfehler " + std::to_string(status);
  }
}

std::int32_t StatusOfTransferFailure(int curlCode, long osErrno, bool online) {
  // The int is cast so the cases can use the library's names; a value matching no case falls to
  // the default.
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return online ? kHttpNameNotResolved : kHttpNoInternet;
    case CURLE_COULDNT_CONNECT:
      return online ? kHttpCannotConnect : kHttpNoInternet;
    case CURLE_URL_MALFORMAT:
      return kHttpInvalidUrl;
    case CURLE_OPERATION_TIMEDOUT:
      return kHttpTimeout;
    case CURLE_ABORTED_BY_CALLBACK:
      return kHttpCancelled;
    case CURLE_INTERFACE_FAILED:
    // Interface and proxy failures count as not reaching the server even while offline, since they
    // are not checked against the online flag.
    case CURLE_PROXY:
      return kHttpCannotConnect;
    // The scheme was checked before: this is an answer without an HTTP status line.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP3:
      return kHttpInvalidResponse;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_FAIL_REWIND:
      // Only ECONNRESET yields 12031; any other errno, including 0 when the library saw no system
      // error, yields 12030.
      return osErrno == ECONNRESET ? kHttpConnectionReset : kHttpConnectionAborted;
    case CURLE_TOO_MANY_REDIRECTS:
      return kHttpRedirectFailed;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CLIENTCERT:
      return kHttpSecureChannelError;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return kHttpInvalidCertificate;
    // Errors reading the body to send or handing on received data map to the program's own
    // local-file number 12900, not to a library number.
    case CURLE_READ_ERROR:
    case CURLE_WRITE_ERROR:
      return kHttpLocalFileError;
    default:
      // Codes not listed above, such as CURLE_OUT_OF_MEMORY, are reported as an internal error.
      return kHttpInternalError;
  }
}

}  // namespace qb
