#include "storage/connection_webdav.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/temp_files.h"
#include "platform/text.h"
#include "shell/core/log.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"
#include "storage/account_file.h"
#include "storage/http_request.h"
#include "storage/webdav_quota.h"
#include "storage/webdav_response.h"

namespace qb {
namespace {

constexpr const char* kLoginRefusedText = "Zugriff verweigert - Benutzername oder Passwort falsch";
constexpr const char* kForbiddenText = "Zugriff auf das WebDAV Backupverzeichnis verweigert";
constexpr const char* kQuotaLog = "Erfrage Quota beim Server. Antwort: ";

// The body of every folder listing, sent exactly so.
constexpr const char* kPropfindBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
    "<D:propfind xmlns:D=\"DAV:\">\r\n"
    "<D:prop>\r\n"
    "<D:resourcetype/>\r\n"
    "</D:prop>\r\n"
    "</D:propfind>";

// The body of the question for one file's stamp.
constexpr const char* kStampBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
    "<D:propfind xmlns:D=\"DAV:\">\r\n"
    "<D:prop>\r\n"
    "<D:getetag/>\r\n"
    "<D:getlastmodified/>\r\n"
    "<D:getcontentlength/>\r\n"
    "</D:prop>\r\n"
    "</D:propfind>";

// The type of a PROPFIND body: some servers refuse a body without it (415).
constexpr const char* kXmlContentType = "Content-Type: application/xml; charset=utf-8";

// Trims and shortens every run of blanks to one.
std::string Compact(std::string_view text) {
  std::string result;
  for (const char c : Trim(text)) {
    if (c == ' ' && !result.empty() && result.back() == ' ') continue;
    result.push_back(c);
  }
  return result;
}

// The path of an address ("/dav" of "http://host/dav/"), percent-decoded, without its
// trailing "/".
std::string BasePathOf(const std::string& baseUrl) {
  const size_t scheme = baseUrl.find("://");
  if (scheme == std::string::npos) return {};
  const size_t slash = baseUrl.find('/', scheme + 3);
  if (slash == std::string::npos) return {};
  std::string path = baseUrl.substr(slash);
  if (const size_t query = path.find_first_of("?#"); query != std::string::npos) path.resize(query);
  path = PercentDecode(path);
  while (!path.empty() && path.back() == '/')
    path.pop_back();
  return path;
}

// An entry of the listing relative to the base address: an absolute URL loses its scheme
// and host, an absolute path the base address's path, and then one leading "/".
std::string RelativeEntry(std::string entry, const std::string& basePath) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (!StartsWithNoCase(entry, scheme)) continue;
    const size_t slash = entry.find('/', scheme.size());
    entry = slash == std::string::npos ? std::string("/") : entry.substr(slash);
    break;
  }
  if (!basePath.empty() && entry.compare(0, basePath.size(), basePath) == 0 &&
      (entry.size() == basePath.size() || entry[basePath.size()] == '/'))
    entry.erase(0, basePath.size());
  if (!entry.empty() && entry.front() == '/') entry.erase(0, 1);
  return entry;
}

// A folder's remote path with one trailing "/".
std::string FolderPath(const std::string& remotePath) {
  std::string path = RemoteSlashes(remotePath);
  while (!path.empty() && path.back() == '/')
    path.pop_back();
  return path + "/";
}

// The last path component, a trailing "/" ignored.
std::string LastComponent(std::string path) {
  while (!path.empty() && path.back() == '/')
    path.pop_back();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SystemError(int code) {
  return std::strerror(code);
}

}  // namespace

// ---- the parts that need no server ----

tConnectionResult WebDavResultOf(std::int32_t status) {
  if (status >= 100 && status <= 299) return crOk;
  switch (status) {
    case 401:
      return crLoginRefused;
    case 403:
      return crForbidden;
    case 404:
      return crNotFound;
    case kHttpCancelled:
      return crAborted;
    default:
      return crOther;
  }
}

std::string PercentDecode(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      result += ' ';
    } else if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
      result += '%';
      ++i;
    } else if (c == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
               HexDigitValue(text[i + 2]) >= 0) {
      result += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      result += c;
    }
  }
  return result;
}

std::string WebDavSizeText(std::int64_t bytes) {
  return Compact(FormatSize("Byte", "KB", "MB", "GB", bytes));
}

void ReadFolderListing(const std::string& answer, const std::string& baseUrl,
                       const std::string& folder, tListMode mode,
                       std::vector<std::string>& output) {
  std::string reference = RemoteSlashes(folder);
  while (!reference.empty() && reference.front() == '/')
    reference.erase(0, 1);
  if (reference.empty() || reference.back() != '/') reference += '/';
  const std::string basePath = BasePathOf(baseUrl);

  tResponseCollection items;
  items.LoadFromXML(answer);
  for (int i = 0; i < items.Count(); ++i) {
    const TresponseCollectionItem& item = items[i];
    std::string href = PercentDecode(std::string(Trim(item.href)));
    // A relative reference is relative to the folder asked for.
    const bool absolute = StartsWithNoCase(href, "http://") || StartsWithNoCase(href, "https://") ||
                          (!href.empty() && href.front() == '/');
    if (!absolute) href = reference + (href.starts_with("./") ? href.substr(2) : href);
    const std::string entry = absolute ? RelativeEntry(href, basePath) : href;
    // The reader's resource type misses forms that valid answers use ("<d:collection />",
    // attributes): the element's name decides.
    const bool isFolder = item.Resourcetype() == kCollectionType || item.IsCollection();
    switch (mode) {
      case kListAll:
        output.push_back(entry);
        break;
      case kListFolders: {
        const std::string withSlash =
            entry.empty() || entry.back() != '/' ? entry + "/" : std::string(entry);
        if (isFolder && withSlash != reference) output.push_back(LastComponent(entry));
        break;
      }
      case kListFiles:
        if (!isFolder) output.push_back(entry);
        break;
      case kListObjects: {
        if (isFolder) break;
        const std::string name = LastComponent(std::string(Trim(entry)));
        const size_t dot = name.rfind('.');
        const std::string extension =
            dot == std::string::npos ? std::string() : AsciiLower(name.substr(dot + 1));
        // Every object in the form the reorganisation compares: folder + "/" + name.
        if (name != "index.swf" && extension == "swf")
          output.push_back(RemoteSlashes(folder) + "/" + name);
        break;
      }
      default:
        break;
    }
  }
}

bool ReadFileStamp(const std::string& answer, tRemoteStamp& stamp) {
  tResponseCollection items;
  items.LoadFromXML(answer);
  // Every response element names its resource; an answer without one is not an answer.
  if (items.Count() == 0 || Trim(items[0].href).empty()) return false;
  const TresponseCollectionItem& item = items[0];
  const auto length = ParseInteger<std::int64_t>(Trim(item.getcontentlength));
  stamp.size = length && *length >= 0 ? *length : -1;
  std::string etag(Trim(item.getetag));
  // A server marks an ETag weak ("W/") while the file's time is too recent to trust, and
  // strong later: the tag itself is what names the content.
  if (etag.starts_with("W/")) etag.erase(0, 2);
  const std::string modified(Trim(item.getlastmodified));
  stamp.tag = !etag.empty() ? "etag:" + etag : !modified.empty() ? "time:" + modified : "";
  return true;
}

std::string ReadQuotaAnswer(const std::string& answer, tQuota& quota) {
  std::int32_t* outputs[] = {&quota.totalKb, &quota.usedKb, &quota.trafficLimitKb,
                             &quota.trafficUsedKb};
  std::string_view rest = answer;
  for (std::int32_t* output : outputs) {
    const size_t end = rest.find_first_of(",\n");
    const std::string field = Compact(rest.substr(0, end));
    const auto value = ParseInteger<std::int64_t>(field);
    // A negative figure is no figure of space: taken as it is, it would make the free
    // space larger than the whole or less than nothing.
    if (!value || *value < 0)
      return "Syntaxfehler in der Antwort des Servers auf die Quotaanfrage: " + std::string(rest);
    // Kilobytes that do not fit the figures are held at their largest value, never wrapped.
    *output = static_cast<std::int32_t>(std::min<std::int64_t>(*value / 1024, INT32_MAX));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  quota.filesUsed = 0;
  quota.fileLimit = 0x7FFFFFFF;
  return {};
}

// ---- the connection ----

tQuillbankConnectionWebDAV::tQuillbankConnectionWebDAV(tHost* host) : tConnectionBase(host) {
  LoadInternetLibrary(kInternetAgent);
}

tQuillbankConnectionWebDAV::~tQuillbankConnectionWebDAV() = default;

std::unique_ptr<tQuillbankConnection> tQuillbankConnectionWebDAV::Companion() {
  auto companion = std::make_unique<tQuillbankConnectionWebDAV>(nullptr);
  companion->Account() = Account();
  companion->baseUrl_ = baseUrl_;
  companion->quotaSource_ = quotaSource_;
  companion->timeOut = timeOut;
  companion->maxListingBytes = maxListingBytes;
  return companion;
}

bool tQuillbankConnectionWebDAV::LoadAccount(const std::string& fileName) {
  tAccountData data;
  if (!LoadAccountFile(fileName, data, Host())) return false;
  baseUrl_ = data.host;
  tAccountData& account = Account();
  account.host = data.host;
  account.userName = data.userName;
  account.password = data.password;
  account.keyCheck = data.keyCheck;
  if (!data.backupFolder.empty()) account.backupFolder = data.backupFolder;
  return true;
}

bool tQuillbankConnectionWebDAV::SaveAccount(const std::string& fileName) {
  const tAccountData& account = Account();
  tAccountData data;  // the FTP-only fields keep their defaults
  data.host = baseUrl_;
  data.userName = account.userName;
  data.password = account.password;
  data.keyCheck = account.keyCheck;
  data.backupFolder = account.backupFolder;
  return SaveAccountFile(fileName, data, Host());
}

bool tQuillbankConnectionWebDAV::Connect(const std::string& address, bool, bool, bool) {
  // The address may carry a user name and password: the log never gets them.
  TryLog("Verbinde mit WebDAV Server " + WithoutCredentials(address));
  BeginStatus("Verbinde mit Server", "");
  if (address != baseUrl_) quotaSource_ = tQuotaSource::Undecided;
  baseUrl_ = address;
  Account().host = address;
  return true;
}

std::string tQuillbankConnectionWebDAV::UrlOf(const std::string& remotePath) const {
  std::string base = baseUrl_;
  if (!base.empty() && base.back() == '/') base.pop_back();
  std::string path = RemoteSlashes(remotePath);
  if (path.empty() || path.front() != '/') path.insert(0, "/");
  return base + path;
}

tWinInetHttp* tQuillbankConnectionWebDAV::Request(const std::string& method) {
  if (LoadInternetLibrary(kInternetAgent) == kInternetNotLoaded) {
    SetLast(kHttpInternalError, HttpErrorText(kHttpInternalError));
    return nullptr;
  }
  // A request object whose thread was given up answers every run with 600: a new one.
  if (!request_ || request_->State() == kHttpDead) request_ = std::make_unique<tWinInetHttp>();
  tWinInetHttp& request = *request_;
  request.Method = method;
  request.RequestHeaders.clear();
  request.RequestBodyFile.clear();
  request.OutputStream = nullptr;
  request.MaxResponseBytes = 0;
  request.SetRequestBody("");
  request.SetUserName(GetUserName());
  request.SetPassword(GetPassword());
  request.TimeOut = timeOut;
  request.CaFile = ReadSetting(kTLSZertifikat);
  request.Host = Host();
  request.ProgressHandler = [this](tWinInetHttp& r) {
    return Report(static_cast<float>(r.GetProgress()), r.BytesReceived());
  };
  return &request;
}

tConnectionResult tQuillbankConnectionWebDAV::Run(tWinInetHttp& request, const std::string& url) {
  const std::int32_t status = request.Run(url);
  std::string text(Trim(request.GetErrorText(status)));
  if (status == 401) text = kLoginRefusedText;
  if (status == 403) text = kForbiddenText;
  SetLast(status, std::move(text));
  return WebDavResultOf(status);
}

tConnectionResult tQuillbankConnectionWebDAV::Simple(const std::string& method,
                                                     const std::string& title,
                                                     const std::string& remotePath,
                                                     const std::string& displayName) {
  BeginStatus(title, displayName);
  tWinInetHttp* request = Request(method);
  if (!request) return crOther;
  return Run(*request, UrlOf(remotePath));
}

tConnectionResult tQuillbankConnectionWebDAV::Upload(const std::string& localFile,
                                                     const std::string& remotePath,
                                                     const std::string& displayName) {
  const std::string name = displayName.empty() ? localFile : displayName;
  BeginStatus("Lade Datei hinauf", "");
  std::error_code sizeError;
  const bool regular = std::filesystem::is_regular_file(localFile, sizeError);
  const auto size = regular ? std::filesystem::file_size(localFile, sizeError) : 0;
  errno = 0;
  if (!regular || sizeError || !std::ifstream(localFile, std::ios::binary)) {
    const int code = sizeError ? sizeError.value() : (errno != 0 ? errno : EISDIR);
    SetLast(kHttpLocalFileError,
            "Lokaler Dateifehler beim Upload der verschlüsselten Backupdatei von \"" + name +
                "\": " + SystemError(code));
    return crLocalFileError;
  }
  SetStatusLines(StatusLine1(),
                 name + "  (" + WebDavSizeText(static_cast<std::int64_t>(size)) + ")");
  tWinInetHttp* request = Request("PUT");
  if (!request) return crOther;
  request->RequestHeaders.push_back("Content-Length: " + std::to_string(size));
  // Streamed from the file: memory does not grow with it.
  request->RequestBodyFile = localFile;
  return Run(*request, UrlOf(remotePath));
}

tConnectionResult tQuillbankConnectionWebDAV::Download(const std::string& remotePath,
                                                       const std::string& localFile,
                                                       const std::string& displayName) {
  BeginStatus("Lade Datei herunter", displayName);
  // The answer goes into a file beside the local file, which takes its place only when the
  // download succeeded: an error page or a broken-off transfer never replaces it.
  tPendingFile pending(localFile);
  errno = 0;
  std::ofstream out;
  // The new file is empty: opened without truncating it, since ext4 writes a file out at
  // its close once it was truncated, also from nothing to nothing.
  if (pending.Created()) out.open(pending.Path(), std::ios::binary | std::ios::in | std::ios::out);
  if (!pending.Created() || !out) {
    const int code = !pending.Created() ? pending.Error() : errno;
    SetLast(kHttpLocalFileError, "Lokaler Dateifehler: " + SystemError(code ? code : EIO));
    return crLocalFileError;
  }
  tWinInetHttp* request = Request("GET");
  if (!request) return crOther;
  request->OutputStream = &out;
  tConnectionResult result = Run(*request, UrlOf(remotePath));
  request->OutputStream = nullptr;
  errno = 0;
  out.close();
  // A file that could not be completed on disk is no successful download.
  if (result == crOk && !out) {
    SetLast(kHttpLocalFileError, "Lokaler Dateifehler: " + SystemError(errno ? errno : EIO));
    result = crLocalFileError;
  }
  if (result == crOk && !pending.Commit()) {
    SetLast(kHttpLocalFileError, "Lokaler Dateifehler: " + SystemError(pending.Error()));
    result = crLocalFileError;
  }
  return result;
}

tConnectionResult tQuillbankConnectionWebDAV::DeleteFile(const std::string& remotePath,
                                                         const std::string& displayName) {
  return Simple("DELETE", "Lösche Datei", remotePath, displayName);
}

tConnectionResult tQuillbankConnectionWebDAV::MakeDir(const std::string& remotePath,
                                                      const std::string& displayName) {
  // A folder's address ends in "/" (some servers refuse MKCOL and DELETE of a folder
  // without it); a server that wants the parent first (409) gets the parent first.
  tConnectionResult result = Simple("MKCOL", "Ordner anlegen", FolderPath(remotePath), displayName);
  if (result != crOther || GetLastCode() != 409) return result;
  std::string parent = RemoteSlashes(remotePath);
  while (!parent.empty() && parent.back() == '/')
    parent.pop_back();
  const size_t slash = parent.rfind('/');
  if (slash == std::string::npos || slash == 0) return result;
  parent.resize(slash);
  if (MakeDir(parent, displayName) != crOk) return result;
  return Simple("MKCOL", "Ordner anlegen", FolderPath(remotePath), displayName);
}

tConnectionResult tQuillbankConnectionWebDAV::RemoveDir(const std::string& remotePath,
                                                        const std::string& displayName) {
  return Simple("DELETE", "Lösche Ordner", FolderPath(remotePath), displayName);
}

tConnectionResult tQuillbankConnectionWebDAV::ListDir(const std::string& remoteFolder,
                                                      tListMode mode,
                                                      std::vector<std::string>& output) {
  BeginStatus("Reorganisiere WebDAV-Verzeichnis", "Lade Dateiliste");
  tWinInetHttp* request = Request("PROPFIND");
  if (!request) return crOther;
  request->RequestHeaders.push_back("Depth: 1");
  request->RequestHeaders.push_back(kXmlContentType);
  request->SetRequestBody(kPropfindBody);
  request->MaxResponseBytes = maxListingBytes;
  const tConnectionResult result = Run(*request, UrlOf(FolderPath(remoteFolder)));
  if (GetLastCode() == kHttpAnswerTooLarge)
    SetLast(kHttpAnswerTooLarge, ListingTooLargeText(maxListingBytes));
  if (result != crOk) return result;
  SetStatusLines(StatusLine1(), "Verarbeite Dateiliste");
  ReadFolderListing(request->GetResponseText(), baseUrl_, remoteFolder, mode, output);
  return crOk;
}

tConnectionResult tQuillbankConnectionWebDAV::StampFile(const std::string& remotePath,
                                                        tRemoteStamp& stamp) {
  BeginStatus("Prüfe Indexdatei", "");
  tWinInetHttp* request = Request("PROPFIND");
  if (!request) return crOther;
  request->RequestHeaders.push_back("Depth: 0");
  request->RequestHeaders.push_back(kXmlContentType);
  request->SetRequestBody(kStampBody);
  const tConnectionResult result = Run(*request, UrlOf(remotePath));
  if (result != crOk) return result;
  if (!ReadFileStamp(request->GetResponseText(), stamp)) {
    SetLast(GetLastCode(), "Ungültige Antwort des Servers auf die Abfrage von " + remotePath);
    return crOther;
  }
  return crOk;
}

void tQuillbankConnectionWebDAV::GetQuota(tQuota& quota) {
  // Where the quota comes from is decided once per connection: the provider's USERINFO,
  // else (a server that does not know the method) the standard quota properties, else none.
  if (quotaSource_ == tQuotaSource::Standard) {
    AskQuotaProperties(quota);
    return;
  }
  if (quotaSource_ == tQuotaSource::None) {
    quota.known = false;
    quota.error.clear();
    return;
  }
  tWinInetHttp* request = Request("USERINFO");
  if (!request) {
    quota.error = "Ungültige Antwort des Servers auf die Quotaanfrage: " + GetLastText();
    return;
  }
  request->MaxResponseBytes = kMaxQuotaAnswerBytes;
  const std::int32_t status = request->Run(baseUrl_);
  if (status == 200) {
    const std::string answer = request->GetResponseText();
    TryLog(kQuotaLog + LogExcerpt(answer));
    quota.error = ReadQuotaAnswer(answer, quota);
    if (quota.error.empty()) quotaSource_ = tQuotaSource::Provider;
    return;
  }
  // 405, 501 and 400: the method is not known (an ordinary server).
  if (quotaSource_ == tQuotaSource::Undecided &&
      (status == 405 || status == 501 || status == 400)) {
    TryLog(kQuotaLog + std::to_string(status) + " - der Server kennt die Quotaanfrage nicht");
    AskQuotaProperties(quota);
    return;
  }
  std::string text(Trim(request->GetErrorText(status)));
  if (status == 401) text = kLoginRefusedText;
  if (status == 403) text = kForbiddenText;
  if (status == kHttpAnswerTooLarge)
    text = "Die Antwort des Servers ist zu groß (mehr als " + SizeBoundText(kMaxQuotaAnswerBytes) +
           ").";
  SetLast(status, std::move(text));
  quota.error = "Ungültige Antwort des Servers auf die Quotaanfrage: " + GetLastText();
  TryLog(kQuotaLog + LogExcerpt(GetLastText()));
}

void tQuillbankConnectionWebDAV::AskQuotaProperties(tQuota& quota) {
  quota.error.clear();
  tWinInetHttp* request = Request("PROPFIND");
  if (!request) {
    quota.error = "Ungültige Antwort des Servers auf die Quotaanfrage: " + GetLastText();
    return;
  }
  request->MaxResponseBytes = kMaxQuotaAnswerBytes;
  request->RequestHeaders.push_back("Depth: 0");
  request->RequestHeaders.push_back(kXmlContentType);
  request->SetRequestBody(kQuotaPropfindBody);
  std::string base = baseUrl_;
  if (base.empty() || base.back() != '/') base += '/';
  const std::int32_t status = request->Run(base);
  const bool told =
      (status == 207 || status == 200) && ReadQuotaProperties(request->GetResponseText(), quota);
  if (told) {
    if (quotaSource_ != tQuotaSource::Standard)
      TryLog("Quota: aus den Quota-Eigenschaften des Servers (" + std::to_string(quota.usedKb) +
             " KB von " + std::to_string(quota.totalKb) + " KB belegt)");
    quotaSource_ = tQuotaSource::Standard;
    return;
  }
  if (status == 401 || status == 403) {
    SetLast(status, status == 401 ? kLoginRefusedText : kForbiddenText);
    quota.error = "Ungültige Antwort des Servers auf die Quotaanfrage: " + GetLastText();
    return;
  }
  // A server that tells no quota at all: nothing is charged against one.
  TryLog("Quota: der Server nennt keine Quota; sie gilt als unbekannt");
  quotaSource_ = tQuotaSource::None;
  quota.known = false;
}

}  // namespace qb
