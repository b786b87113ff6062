#include "storage/connection_ftp.h"

#include <unistd.h>

#include <fstream>
#include <optional>

#include "platform/name_policy.h"
#include "platform/text.h"
#include "shell/core/host.h"
#include "shell/core/log.h"
#include "shell/core/message_box.h"
#include "shell/core/paths.h"

namespace qb {

namespace {

constexpr const char* kConnecting = "Verbinde mit FTP-Server";

// The session's result as the connection gives it: 0 to 9 as they are, anything else (10, the
// session's own fault) as crOther.
tConnectionResult Mapped(std::uint8_t result) {
  return result <= crNotFound ? static_cast<tConnectionResult>(result) : crOther;
}

// The lines of a listing file; nothing when it holds more than `limit` bytes.
std::optional<std::vector<std::string>> ReadLines(const std::string& fileName, std::int64_t limit) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in.seekg(0, std::ios::end)) return std::vector<std::string>{};
  if (in.tellg() > limit) return std::nullopt;
  in.seekg(0);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

// The last part of a listed path: servers answer a listing with bare names or with the
// path as it was asked for.
std::string ListedName(const std::string& entry) {
  const std::size_t slash = entry.find_last_of("/\\");
  return slash == std::string::npos ? entry : entry.substr(slash + 1);
}

// A temporary "~KT" file, removed when it goes.
class tTempListing {
 public:
  tTempListing() : name_(PlatformTempFile("~KT")) {}
  ~tTempListing() {
    if (!name_.empty()) ::unlink(name_.c_str());
  }
  tTempListing(const tTempListing&) = delete;
  tTempListing& operator=(const tTempListing&) = delete;
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

}  // namespace

tQuillbankConnectionFTP::tQuillbankConnectionFTP(tHost* host)
    : tConnectionBase(host), ftp_(std::make_unique<FTPobj>(static_cast<tFtpObjOwner&>(*this))) {
  SetNeverBackwards(true);
  Account().host = "ftp.orvane.invalid";
  Account().userName = "kunden";
  Account().passive = true;
}

tQuillbankConnectionFTP::~tQuillbankConnectionFTP() {
  // While this object is whole: the session reports through it.
  try {
    ftp_->Logout();
  } catch (...) {
    // A destructor cannot report; the client closes its connections when it goes.
  }
}

bool tQuillbankConnectionFTP::Connect(const std::string& address, bool setUp, bool interactive,
                                      bool overdue) {
  TryLog(std::string("  ") + kConnecting + " " + WithoutCredentials(address));
  ftp_->SetServerAddress(address);
  for (;;) {
    SetStatusLine1(kConnecting);
    const std::uint8_t result = ftp_->Login();
    if (result == crOk) {
      TryLog("  Verbindungsaufbau erfolgreich");
      return true;
    }
    SetStatusLine1(kConnecting);
    ftp_->Logout();
    if (result == crAborted) return false;
    std::string caption = "Server-Verbindung aufbauen";
    std::string text;
    if (setUp) {
      text =
          "Die Verbindung zum FTP-Server konnte (noch) nicht hergestellt werden. Bitte überprüfen "
          "Sie, ob eine Internetverbindung besteht. Es kann auch sein, daß Ihr FTP-Account noch "
          "nicht entgültig beim Orvane Rechenzentrum eingerichtet wurde. Bitte versuchen Sie es "
          "in ein paar Minuten noch einmal, dann sollte Ihr Account zur Verfügung stehen. ";
    } else if (interactive) {
      text =
          "Es kann keine Verbindung zum Backup-Server aufgebaut werden. Bitte überprüfen Sie noch "
          "einmal Ihre Login-ID und Ihr Passwort.";
    } else if (overdue) {
      caption = "Orvane Quillbank";
      text =
          "Es müssen dringend Dateien gesichert werden.\nObwohl eine Verbindung zum Internet "
          "besteht, kann keine Verbindung zum Backup-Server aufgebaut werden.\nBitte überprüfen "
          "Sie noch einmal Ihre Login-ID und Ihr Passwort.";
    } else {
      return false;
    }
    if (Host() == nullptr) return false;
    const int answer = Host()->MessageBox(caption, text, kStyleRetryCancel | kMbTopmostForeground);
    if (answer != kIdRetry) return false;
  }
}

void tQuillbankConnectionFTP::Disconnect() {
  SetStatusLine1("Trenne Verbindung mit Server");
  ftp_->Logout();
}

tConnectionResult tQuillbankConnectionFTP::Upload(const std::string& localFile,
                                                  const std::string& remotePath,
                                                  const std::string& displayName) {
  return Mapped(ftp_->PutFile(localFile, remotePath, displayName));
}

tConnectionResult tQuillbankConnectionFTP::Download(const std::string& remotePath,
                                                    const std::string& localFile,
                                                    const std::string& displayName) {
  return Mapped(ftp_->GetFile(localFile, remotePath, displayName));
}

tConnectionResult tQuillbankConnectionFTP::StampFile(const std::string& remotePath,
                                                     tRemoteStamp& stamp) {
  return Mapped(ftp_->StampFile(remotePath, stamp.size, stamp.tag));
}

tConnectionResult tQuillbankConnectionFTP::DeleteFile(const std::string& remotePath,
                                                      const std::string&) {
  return Mapped(ftp_->DeleteRemoteFile(remotePath));
}

tConnectionResult tQuillbankConnectionFTP::MakeDir(const std::string& remotePath,
                                                   const std::string&) {
  return Mapped(ftp_->MakeFolder(remotePath));
}

tConnectionResult tQuillbankConnectionFTP::RemoveDir(const std::string& remotePath,
                                                     const std::string&) {
  return Mapped(ftp_->RemoveFolder(remotePath));
}

tConnectionResult tQuillbankConnectionFTP::ListDir(const std::string& remoteFolder, tListMode mode,
                                                   std::vector<std::string>& output) {
  if (mode != kListFolders && mode != kListObjects) return crOther;
  const tTempListing listing;
  if (mode == kListFolders) {
    SetStatusLine1("Reorganisiere Server-Verzeichnis ");
    SetStatusLine2("Lade Dateiliste");
    const tConnectionResult result = Mapped(ftp_->ListFiles(listing.Name(), remoteFolder + "/"));
    if (result != crOk) return result;
    const auto lines = ReadLines(listing.Name(), maxListingBytes);
    if (!lines) return ListingTooLarge();
    for (const std::string& line : *lines) {
      const std::string entry(Trim(line));
      if (entry.empty() || entry == "." || entry == ".." || entry.find('.') != std::string::npos)
        continue;
      output.push_back(ListedName(entry));
    }
    return crOk;
  }
  tConnectionResult result = Mapped(ftp_->ListFiles(listing.Name(), remoteFolder + "/kt*.swf"));
  // Servers answer a mask that matches nothing with 450 or 550, and some refuse masks
  // altogether: the folder's own listing, filtered here, tells which objects there are (an
  // empty folder is an empty listing; a folder that is not there stays an error).
  const bool filter =
      result == crServerError && (ftp_->LastCode() == 450 || ftp_->LastCode() == 550);
  if (filter) result = Mapped(ftp_->ListFiles(listing.Name(), remoteFolder + "/"));
  if (result != crOk) return result;
  const auto lines = ReadLines(listing.Name(), maxListingBytes);
  if (!lines) return ListingTooLarge();
  // Every object as folder + "/" + name, whichever form the server answered in: the
  // engine compares the listing with names of that form, and an entry in another form
  // would make the object look like an orphan to be deleted.
  std::string folder = RemoteSlashes(remoteFolder);
  while (!folder.empty() && folder.back() == '/')
    folder.pop_back();
  output.clear();
  for (const std::string& line : *lines) {
    const std::string entry(Trim(line));
    if (entry.empty()) continue;
    const std::string name = ListedName(entry);
    if (name.empty() || (filter && !MaskMatches("kt*.swf", name))) continue;
    output.push_back(folder.empty() ? name : folder + "/" + name);
  }
  return crOk;
}

tConnectionResult tQuillbankConnectionFTP::ListingTooLarge() {
  ftp_->SetLastText(ListingTooLargeText(maxListingBytes));
  return crOther;
}

std::string ParseQuotaAnswer(const std::string& lastText, tQuota& quota) {
  const std::string syntaxError = "Syntaxfehler in der Antwort des Servers auf die Quotaanfrage: ";
  std::string rest = lastText.size() > 7 ? lastText.substr(7) : std::string();
  for (char& c : rest)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::int32_t numbers[6] = {};
  std::string_view unread(rest);
  for (int i = 0; i < 6; ++i) {
    const std::size_t colon = unread.find(':');
    std::string_view field = unread.substr(0, colon);
    while (!field.empty() && field.front() == ' ')
      field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ')
      field.remove_suffix(1);
    const auto value = ParseInteger<std::int32_t>(field);
    // A negative figure is no figure of space or files.
    if (!value || *value < 0) return syntaxError + std::string(unread);
    numbers[i] = *value;
    if (i < 5 && colon == std::string_view::npos) return syntaxError;
    unread = colon == std::string_view::npos ? std::string_view() : unread.substr(colon + 1);
  }
  quota.usedKb = numbers[0];
  quota.totalKb = numbers[1];
  quota.filesUsed = numbers[3];
  quota.fileLimit = numbers[4];
  quota.trafficUsedKb = 0;
  quota.trafficLimitKb = 1000000;
  quota.error.clear();
  return "";
}

void tQuillbankConnectionFTP::GetQuota(tQuota& quota) {
  ftp_->HostCommand("site quota");
  TryLog("Erfrage Quota beim Server. Antwort: " + LogExcerpt(ftp_->LastText()));
  // 500, 502, 504: the server does not know the command (an ordinary FTP server): the
  // quota is unknown, and nothing is charged against one.
  const std::int32_t code = ftp_->LastCode();
  if (code == 500 || code == 502 || code == 504) {
    if (!quotaUnknownLogged_) TryLog("Quota: der Server nennt keine Quota; sie gilt als unbekannt");
    quotaUnknownLogged_ = true;
    quota.known = false;
    quota.error.clear();
    return;
  }
  if (ftp_->LastCode() != 200) {
    quota.error = "Ungültige Antwort des Servers auf die Quotaanfrage: " + ftp_->LastText();
    return;
  }
  quota.error = ParseQuotaAnswer(ftp_->LastText(), quota);
}

}  // namespace qb
