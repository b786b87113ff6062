/*
 * Wraps TFtpClient in blocking operations that return cr* codes for one account. Login creates a
 * client and runs connect, PWD and TYPE; each later call starts one client operation and waits in
 * WaitForClient, which polls in short slices, reports progress to the owner, and applies the
 * connect and transfer timeouts and user cancellation. Folder changes go through Change, which
 * restarts from the home folder whenever the target differs from the path cached in currentFolder_
 * and walks the target one component at a time. Results come back as a code, with the message in
 * lastText_ and the server code in lastCode_. Exceptions become kFtpFault results, except
 * assertion failures, which propagate.
 */
#include "storage/ftp_obj.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/file_system.h"
#include "platform/temp_files.h"
#include "platform/text.h"
#include "shell/core/assertion.h"
#include "shell/core/paths.h"
#include "storage/connection_base.h"

namespace qb {

namespace {

constexpr const char* kUnit = "ftphandler";

// A positive completion reply (2xx): servers answer CWD with 250 or 200.
bool IsSuccess(std::int32_t code) {
  return code >= 200 && code <= 299;
}
// How long one pass of the wait loop lets the client wait for socket events.
constexpr int kPollSliceMs = 25;

// The local file name, then the client's error message on a new line.
std::string LocalFileErrorText(const std::string& localFile, const TFtpClient& client) {
  return "Lokaler Dateifehler bei \"" + localFile + "\":\n" + client.ErrorMessage();
}

std::string WrongSizeText(const std::string& name, std::int64_t expected, std::int64_t actual) {
  return "Hostfile \"" + name + "\" hat falsche Größe.\n(Soll=" + std::to_string(expected) +
         ", Ist=" + std::to_string(actual) + ")";
}

// An empty string is false, so "host:" is not treated as naming a port.
bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The client of a connected session; operations without one fail as the client does.
TFtpClient& Need(const std::unique_ptr<TFtpClient>& client) {
  if (!client) throw EFtpClient("FTP component not connected");
  return *client;
}

}  // namespace

// Cuts at the last backslash or colon, and the separator stays with the folder: "a\b\c.txt" gives
// "a\b\" and "c.txt". A forward slash is not a separator, so "a/b.txt" gives an empty folder and
// the name "a/b.txt".
tRemoteParts SplitRemotePath(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\:");
  if (cut == std::string_view::npos) return {"", std::string(path)};
  return {std::string(path.substr(0, cut + 1)), std::string(path.substr(cut + 1))};
}

// Collapses each run of spaces into one and drops leading and trailing spaces: "  12  KB " becomes
// "12 KB".
std::string TransferSizeText(std::int64_t size) {
  const std::string padded = FormatSize("Byte", "KB", "MB", "GB", size);
  std::string text;
  for (char c : padded) {
    if (c == ' ' && (text.empty() || text.back() == ' ')) continue;
    text.push_back(c);
  }
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

FTPobj::FTPobj(tFtpObjOwner& owner) : owner_(owner) {}

// Logs out if a client exists; any exception is swallowed because a destructor must not throw.
FTPobj::~FTPobj() {
  try {
    Logout();
  } catch (...) {
    // A destructor cannot report; the client closes its connections when it goes.
  }
}

// Returns the code unchanged so callers can store the message and return in one statement.
std::uint8_t FTPobj::Fail(std::uint8_t result, std::string text) {
  lastText_ = std::move(text);
  return result;
}

// With no client, the server-side folder is no longer known.
void FTPobj::DropClient() {
  client_.reset();
  currentFolder_ = kUnknownFolder;
}

// Returns crOk whenever the client operation ended, whatever the server replied; callers judge
// lastCode_. Other codes mean this loop aborted the operation itself.
std::uint8_t FTPobj::WaitForClient() {
  TFtpClient& client = Need(client_);
  const std::int64_t start = NowMs();
  std::int64_t lastChange = start;
  // Reset for each wait, so the stall timer counts from the start of this operation.
  lastByteCount_ = 0;
  for (;;) {
    client.Poll(kPollSliceMs);
    const std::int64_t now = NowMs();
    const auto elapsed = static_cast<double>(now - start);
    double fraction = 0;
    if (client.Busy()) {
      if (client.Opening()) {
        // While opening, progress is the share of the connect timeout used; going past the timeout
        // aborts the attempt.
        fraction = elapsed / std::max(1, connectTimeoutMs);
        if (fraction > 1.0) {
          client.Abort();
          return Fail(crNoInternet, "Keine Verbindung zum Internet");
        }
      } else {
        const std::int64_t bytes = client.ByteCount();
        if (bytes != lastByteCount_) {
          lastByteCount_ = bytes;
          lastChange = now;
        } else if (now - lastChange > transferTimeoutMs) {
          client.Abort();
          return Fail(crTimeout, "TimeOut beim Übertragen der Datei");
        }
      }
    }
    // With no known size, progress follows a curve that never reaches 1: 0.5 after 2 s and 0.75
    // after 6 s.
    if (!client.Opening()) {
      if (fileSize_ > 0)
        fraction = static_cast<double>(client.ByteCount()) / static_cast<double>(fileSize_);
      else
        fraction = 1.0 - 2000.0 / (elapsed + 2000.0);
    }
    fraction = std::clamp(fraction, 0.0, 1.0);
    // The owner is asked on every slice, including the last one, and a false answer aborts the
    // operation.
    if (!owner_.FtpReport(static_cast<float>(fraction), fileSize_)) {
      client.Abort();
      return Fail(crAborted, "Abbruch durch Benutzer");
    }
    // Results are copied only when the operation ended by itself; on timeout or cancel the text
    // set by Fail is kept instead.
    if (!client.Busy()) {
      lastText_ = client.ErrorMessage();
      lastCode_ = client.StatusCode();
      return crOk;
    }
  }
}

void FTPobj::SetServerAddress(std::string_view address) {
  // A user part ("user:password@host") is no part of the host: the account's user name and
  // password log in, and status lines and messages show the host.
  const std::string withoutUser = WithoutCredentials(address);
  address = withoutUser;
  if (StartsWithNoCase(address, "http://")) address.remove_prefix(7);
  const std::size_t slash = address.find('/');
  std::string host(address.substr(0, slash));
  std::string root = slash == std::string_view::npos ? "/" : std::string(address.substr(slash));
  if (StartsWithNoCase(host, "http://")) host.erase(0, 7);
  while (!host.empty() && host.back() == '/')
    host.pop_back();
  // The root always starts with '/' and loses trailing slashes, except when it is "/" alone.
  if (root.empty() || root.front() != '/') root.insert(root.begin(), '/');
  while (root.size() > 1 && root.back() == '/')
    root.pop_back();
  tAccountData& account = owner_.FtpAccount();
  account.host = host;
  account.rootFolder = root;
}

std::uint8_t FTPobj::Login() {
  // Login requires that no session is open.
  Check(client_ == nullptr, kUnit);
  const tAccountData& account = owner_.FtpAccount();
  try {
    client_ = std::make_unique<TFtpClient>();
    TFtpClient& client = *client_;
    // Binary mode applies to every transfer, so the SIZE checks after transfers compare byte
    // counts.
    client.binary = true;
    client.port = "ftp";
    client.commandTrace = commandTrace;
    currentFolder_ = kUnknownFolder;
    // The host may name its port: "host:2121".
    std::string host = account.host;
    // Only digits after the last colon count as a port, so "host:abc" stays whole as the host
    // name.
    const std::size_t colon = host.rfind(':');
    if (colon != std::string::npos && AllDigits(std::string_view(host).substr(colon + 1))) {
      client.port = host.substr(colon + 1);
      host.erase(colon);
    }
    if (!proxyHost.empty()) {
      client.proxyHost = proxyHost;
      client.proxyPort = std::to_string(proxyPort);
      client.connectionType = tFtpConnectionType::Proxy;
    }
    client.hostName = host;
    client.userName = account.userName;
    client.password = account.password;
    client.passive = account.passive;
    // An invalid range throws here and ends in the catch below with no client.
    client.SetDataPortRange(dataPortRangeStart, dataPortRangeEnd);

    owner_.FtpBeginStatus("Verbinde mit Host \"" + account.host + "\"", "");
    // Waits for the step just started; a failure or a refusal ends the session.
    auto failed = [this](std::uint8_t refused,
                         const std::string& text) -> std::optional<std::uint8_t> {
      const std::uint8_t result = WaitForClient();
      // A wait that ended normally but with a reply outside 2xx maps to the refused code passed
      // in; a timeout or cancel keeps its own code. Either way the client is dropped.
      if (result == crOk && lastCode_ >= 200 && lastCode_ < 300) return std::nullopt;
      DropClient();
      return result != crOk ? result : Fail(refused, text);
    };
    // Connect covers resolving, connecting, the greeting, USER and PASS; any end outside 2xx maps
    // to crHostNotFound.
    client.Connect();
    if (auto result =
            failed(crHostNotFound, "Server \"" + account.host + "\" kann nicht gefunden werden"))
      return *result;
    client.Pwd();
    if (auto result = failed(crLoginRefused,
                             "Die Verbindung kann nicht aufgebaut werden, da wahrscheinlich das "
                             "FTP-Passwort falsch ist."))
      return *result;
    const std::string home = client.DirResult();
    client.TypeSet();
    if (auto result = failed(crServerError, "Verbindungsaufbau nicht erfolgreich")) return *result;
    // The home folder is stored only after TYPE has also succeeded, so a failed login leaves it
    // unchanged.
    homeFolder_ = home;
    return crOk;
  } catch (const std::exception& error) {
    // Throws from the client, such as an invalid port or an empty user name, leave no client
    // behind.
    DropClient();
    return Fail(kFtpFault, error.what());
  }
}

// Does nothing without a session. QUIT failures are ignored and the client is dropped in every
// case.
void FTPobj::Logout() {
  if (!client_) return;
  owner_.FtpBeginStatus("Trenne Verbindung zu Host \"" + owner_.FtpAccount().host + "\"", "");
  try {
    client_->Quit();
    WaitForClient();
  } catch (const std::exception&) {
    // The session ends either way.
  }
  DropClient();
}

// Public entry point: turns client exceptions into kFtpFault, while assertion failures still
// propagate.
std::uint8_t FTPobj::ChangeFolder(const std::string& base, const std::string& sub,
                                  bool createMissing) {
  try {
    return Change(base, sub, createMissing);
  } catch (const EAssertionFailed&) {
    throw;
  } catch (const std::exception& error) {
    return Fail(kFtpFault, error.what());
  }
}

std::uint8_t FTPobj::Change(const std::string& base, const std::string& sub, bool createMissing) {
  try {
    // Backslashes become slashes and doubled slashes collapse: base "/web" and sub "a\b" give
    // "//web/a\b/", then "/web/a/b/".
    std::string target = "/" + base + "/" + sub + "/";
    std::replace(target.begin(), target.end(), '\\', '/');
    for (std::size_t at; (at = target.find("//")) != std::string::npos;)
      target.erase(at, 1);
    if (target == currentFolder_) return crOk;

    TFtpClient& client = Need(client_);
    owner_.FtpSetLines("Wechsele das Verzeichnis", owner_.FtpLine2());
    // Marked unknown before the first CWD, so any early return leaves no stale path cached.
    currentFolder_ = kUnknownFolder;
    // The walk always starts from the home folder reported by PWD, so each component resolves from
    // a known place.
    client.hostDirName = homeFolder_;
    client.Cwd();
    std::uint8_t result = WaitForClient();
    if (result != crOk) return result;
    if (!IsSuccess(lastCode_))
      return Fail(crServerError, "Das FTP-Server-Rootverzeichnis kann nicht erreicht werden. (" +
                                     client.LastResponse() + ")");
    currentFolder_ = "/";
    // A wait that ended early leaves the folder unknown.
    auto waited = [this](std::uint8_t& outcome) {
      outcome = WaitForClient();
      if (outcome != crOk) currentFolder_ = kUnknownFolder;
      return outcome == crOk;
    };
    std::size_t at = 0;
    // Walks one component per pass: for "/web/a/", "web" is taken between offsets 0 and 4, then
    // "a" between 4 and 6; the loop stops at the last slash.
    while (at + 1 < target.size()) {
      Check(target[at] == '/', kUnit);
      const std::size_t next = target.find('/', at + 1);
      const std::string component = target.substr(at + 1, next - at - 1);
      at = next;
      client.hostDirName = component;
      client.Cwd();
      if (!waited(result)) return result;
      // A 550 means the folder is missing; it is created only when the caller allows it.
      if (lastCode_ == 550 && !createMissing)
        return Fail(crFolderMissing,
                    "Verzeichnis \"" + component + "\" existiert nicht auf dem Server");
      if (lastCode_ == 550) {
        owner_.FtpSetLines("Erzeuge neues Verzeichnis", owner_.FtpLine2());
        client.Mkd();
        if (!waited(result)) return result;
        // The MKD code and reply are kept because the following CWD overwrites lastCode_.
        const std::int32_t made = lastCode_;
        const std::string madeReply = client.LastResponse();
        client.Cwd();
        if (!waited(result)) return result;
        // Some servers refuse MKD (550) for a folder that exists by now: entering it decides.
        if (made != 257 && !IsSuccess(lastCode_))
          return Fail(crServerError, "Fehler beim Erzeugen vom Verzeichnis \"" + component +
                                         "\" (" + madeReply + ")");
        // MKD reported 257, but the new folder still could not be entered.
        if (!IsSuccess(lastCode_))
          return Fail(crServerError, "Fehler beim Wechseln ins neue Verzeichnis \"" + component +
                                         "\" (" + client.LastResponse() + ")");
      } else if (!IsSuccess(lastCode_)) {
        return Fail(crServerError, "Fehler beim Wechseln ins Verzeichnis \"" + component + "\" (" +
                                       client.LastResponse() + ")");
      }
      // The cache grows only after each component has been entered.
      currentFolder_ += component + "/";
    }
    return crOk;
  } catch (const std::exception&) {
    // Any exception leaves the position unknown before it is passed on.
    currentFolder_ = kUnknownFolder;
    throw;
  }
}

std::uint8_t FTPobj::PutFile(const std::string& localFile, const std::string& remotePath,
                             const std::string& displayName) {
  // Until a reply arrives, 999 stands in for any server code, so an early return cannot leave the
  // previous code.
  lastCode_ = 999;
  const tRemoteParts parts = SplitRemotePath(remotePath);
  try {
    std::uint8_t result = Change(owner_.FtpAccount().rootFolder, parts.folder, true);
    if (result != crOk) return result;
    TFtpClient& client = Need(client_);
    // A negative local size is treated as 0, which switches progress to the time-based curve.
    fileSize_ = std::max<std::int64_t>(0, FileSizeOf(localFile));
    owner_.FtpSetLines("Lade Datei hinauf", (displayName.empty() ? localFile : displayName) +
                                                "  (" + TransferSizeText(fileSize_) + ")");
    client.hostFileName = parts.name;
    client.localFileName = localFile;
    client.Put();
    if ((result = WaitForClient()) != crOk) return result;
    // The client reports local file failures with 426, so that code maps to a local error.
    if (lastCode_ == 426) return Fail(crLocalFileError, LocalFileErrorText(localFile, client));
    if (lastCode_ >= 300)
      return Fail(crServerError, "Fehler beim Hochspeichern der Datei " + remotePath + ": " +
                                     client.ErrorMessage());
    owner_.FtpSetLines("Bestimme Dateigröße", owner_.FtpLine2());
    client.Size();
    if ((result = WaitForClient()) != crOk) return result;
    if (lastCode_ >= 300)
      return Fail(kFtpFault, "Fehler beim Ermitteln der Dateigröße von " + parts.name + ": " +
                                 client.ErrorMessage());
    // The upload counts only when the server's SIZE equals the local size; an unparsable size (-1)
    // never matches.
    if (client.SizeResult() == fileSize_) return crOk;
    return Fail(kFtpFault, WrongSizeText(parts.name, fileSize_, client.SizeResult()));
  } catch (const EAssertionFailed&) {
    throw;
  } catch (const std::exception& error) {
    return Fail(kFtpFault,
                "Fehler beim Hochspeichern der Datei " + remotePath + ": " + error.what());
  }
}

std::uint8_t FTPobj::GetFile(const std::string& localFile, const std::string& remotePath,
                             const std::string& displayName) {
  lastCode_ = 999;
  const tRemoteParts parts = SplitRemotePath(remotePath);
  const std::string notFound = "Die Datei " + remotePath + " wurde nicht auf dem Server gefunden.";
  // The file is received beside the local file and takes its place only when it is
  // complete: a failed download leaves an older local file as it was. A local file that
  // cannot be made is a local error, found before anything is asked of the server.
  tPendingFile pending(localFile);
  // Fails before any server contact when the pending file cannot be created; every return before
  // Commit leaves the pending file uncommitted.
  if (!pending.Created())
    return Fail(crLocalFileError,
                "Lokaler Dateifehler bei \"" + localFile + "\":\n" + ErrorText(pending.Error()));
  try {
    std::uint8_t result = Change(owner_.FtpAccount().rootFolder, parts.folder, false);
    if (result != crOk) return result;
    TFtpClient& client = Need(client_);
    const std::string shown = displayName.empty() ? remotePath : displayName;
    owner_.FtpBeginStatus("Bestimme Dateigröße", shown);
    owner_.FtpSetLines("Bestimme Dateigröße", owner_.FtpLine2());
    client.hostFileName = parts.name;
    client.Size();
    if ((result = WaitForClient()) != crOk) return result;
    // A 550 to SIZE means the file is missing, and the download is never started.
    if (lastCode_ == 550) return Fail(crNotFound, notFound);
    if (lastCode_ >= 300)
      return Fail(crServerError, "Fehler beim Ermitteln der Dateigröße von " + parts.name + ": " +
                                     client.ErrorMessage());
    if (client.SizeResult() < 0)
      return Fail(kFtpFault, "Fehler beim Ermitteln der Dateigröße von " + parts.name + ": " +
                                 client.LastResponse());
    // The server's size drives progress and is the expected size checked after the download.
    fileSize_ = client.SizeResult();
    owner_.FtpSetLines("Lade Datei herunter", shown + "  (" + TransferSizeText(fileSize_) + ")");
    client.localFileName = pending.Path();
    client.Get();
    if ((result = WaitForClient()) != crOk) return result;
    if (lastCode_ == 426) return Fail(crLocalFileError, LocalFileErrorText(localFile, client));
    if (lastCode_ == 550) return Fail(crNotFound, notFound);
    if (lastCode_ >= 300)
      return Fail(crServerError,
                  "Dateifehler beim Host: \"" + remotePath + "\":\n" + client.ErrorMessage());
    const std::int64_t localSize = FileSizeOf(pending.Path());
    // The received byte count must equal the size SIZE reported before the file replaces the local
    // one.
    if (localSize != fileSize_)
      return Fail(kFtpFault, WrongSizeText(parts.name, fileSize_, localSize));
    if (!pending.Commit())
      return Fail(crLocalFileError,
                  "Lokaler Dateifehler bei \"" + localFile + "\":\n" + ErrorText(pending.Error()));
    return crOk;
  } catch (const EAssertionFailed&) {
    throw;
  } catch (const std::exception& error) {
    return Fail(kFtpFault,
                "Fehler beim Herunterladen der Datei " + remotePath + ": " + error.what());
  }
}

std::uint8_t FTPobj::ListFiles(const std::string& localFile, const std::string& remotePathOrMask) {
  const tRemoteParts parts = SplitRemotePath(remotePathOrMask);
  try {
    std::uint8_t result = Change(owner_.FtpAccount().rootFolder, parts.folder, false);
    if (result != crOk) return result;
    TFtpClient& client = Need(client_);
    owner_.FtpBeginStatus("Lade Dateiliste",
                          owner_.FtpAccount().host + "/" + RemoteSlashes(remotePathOrMask));
    client.hostFileName = parts.name;
    client.localFileName = localFile;
    // NLST writes the listing straight into localFile, with no pending file.
    client.Nlst();
    if ((result = WaitForClient()) != crOk) return result;
    if (lastCode_ == 426) return Fail(crLocalFileError, LocalFileErrorText(localFile, client));
    if (lastCode_ >= 300)
      return Fail(crServerError,
                  "Dateifehler beim Host: \"" + remotePathOrMask + "\":\n" + client.ErrorMessage());
    return crOk;
  } catch (const EAssertionFailed&) {
    throw;
  } catch (const std::exception& error) {
    return Fail(kFtpFault,
                std::string("Fehler beim Herunterladen der Dateiliste: ") + error.what());
  }
}

std::uint8_t FTPobj::HostCommand(const std::string& command) {
  lastCode_ = 999;
  // No folder change comes first; the command runs in whatever folder the session is in.
  owner_.FtpBeginStatus("Ermittle die Quota", "Führe Host-Befehl \"" + command + "\" aus");
  // A size of 0 selects time-based progress.
  fileSize_ = 0;
  const std::string failed = "Fehler beim Ausführen von \"" + command + "\": ";
  try {
    TFtpClient& client = Need(client_);
    client.localFileName = command;
    client.Quote();
    const std::uint8_t result = WaitForClient();
    if (result != crOk) return result;
    if (lastCode_ >= 300) return Fail(crServerError, failed + client.ErrorMessage());
    // On success lastText_ holds "ok " and the server's reply line.
    lastText_ = "ok " + client.LastResponse();
    return crOk;
  } catch (const std::exception& error) {
    return Fail(kFtpFault, failed + error.what());
  }
}

std::uint8_t FTPobj::StampFile(const std::string& remotePath, std::int64_t& size,
                               std::string& tag) {
  lastCode_ = 999;
  const tRemoteParts parts = SplitRemotePath(remotePath);
  try {
    std::uint8_t result = Change(owner_.FtpAccount().rootFolder, parts.folder, false);
    // A missing folder is reported as the file not being found.
    if (result == crFolderMissing)
      return Fail(crNotFound, "Der Ordner von " + remotePath + " existiert nicht auf dem Server.");
    if (result != crOk) return result;
    TFtpClient& client = Need(client_);
    owner_.FtpBeginStatus("Bestimme Dateigröße", remotePath);
    fileSize_ = 0;
    client.hostFileName = parts.name;
    client.Size();
    if ((result = WaitForClient()) != crOk) return result;
    if (lastCode_ == 550)
      return Fail(crNotFound, "Die Datei " + remotePath + " wurde nicht auf dem Server gefunden.");
    if (lastCode_ >= 300 || client.SizeResult() < 0)
      return Fail(crServerError, "Fehler beim Ermitteln der Dateigröße von " + parts.name + ": " +
                                     client.LastResponse());
    // The size is stored before MDTM, so a server that refuses MDTM still gives size with an empty
    // tag.
    size = client.SizeResult();
    // The time of the last change, where the server tells it ("213 YYYYMMDDHHMMSS").
    client.localFileName = "MDTM " + parts.name;
    client.Quote();
    if ((result = WaitForClient()) != crOk) return result;
    tag.clear();
    const std::string& reply = client.LastResponse();
    // Needs more than four characters so there is text after the code: the reply "213 abc" gives
    // the tag "mdtm:abc".
    if (lastCode_ == 213 && reply.size() > 4) tag = "mdtm:" + std::string(Trim(reply.substr(4)));
    lastText_.clear();
    return crOk;
  } catch (const EAssertionFailed&) {
    throw;
  } catch (const std::exception& error) {
    return Fail(kFtpFault,
                "Fehler beim Ermitteln der Dateigröße von " + remotePath + ": " + error.what());
  }
}

// The remembered path is a whole normalized path, and Change collapses the extra slashes: base ""
// with "/web/a/" gives "//web/a//", then "/web/a/".
std::uint8_t FTPobj::MakeFolder(const std::string& remotePath) {
  const std::string remembered = currentFolder_;
  const std::uint8_t result = ChangeFolder(owner_.FtpAccount().rootFolder, remotePath, true);
  if (result != crOk) return result;
  // The remembered folder is a whole path already (the root folder included); when none
  // was known there is nothing to go back to.
  if (remembered == kUnknownFolder) return crOk;
  return ChangeFolder("", remembered, false);
}

std::uint8_t FTPobj::RemoveFolder(const std::string& remotePath) {
  return Remove(remotePath, true);
}

std::uint8_t FTPobj::DeleteRemoteFile(const std::string& remotePath) {
  return Remove(remotePath, false);
}

// The parent folder must already exist; only its last part is removed, with RMD for a folder or
// DELE for a file.
std::uint8_t FTPobj::Remove(const std::string& remotePath, bool folder) {
  const tRemoteParts parts = SplitRemotePath(remotePath);
  const std::string failed = std::string(folder ? "Fehler beim Löschen des Verzeichnisses "
                                                : "Fehler beim Löschen der Datei ") +
                             remotePath + ": ";
  try {
    std::uint8_t result = Change(owner_.FtpAccount().rootFolder, parts.folder, false);
    if (result != crOk) return result;
    TFtpClient& client = Need(client_);
    owner_.FtpBeginStatus(folder ? "Lösche Verzeichnis" : "Lösche Datei",
                          owner_.FtpAccount().host + "/" + remotePath);
    if (folder) {
      client.hostDirName = parts.name;
      client.Rmd();
    } else {
      client.hostFileName = parts.name;
      client.Dele();
    }
    if ((result = WaitForClient()) != crOk) return result;
    // Any reply of 300 or above fails with the client's error text, that is, the server's reply
    // line.
    if (lastCode_ >= 300) return Fail(crServerError, failed + client.ErrorMessage());
    return crOk;
  } catch (const EAssertionFailed&) {
    throw;
  } catch (const std::exception& error) {
    return Fail(kFtpFault, failed + error.what());
  }
}

}  // namespace qb
