/*
 * Checks the backup on the server against the local version tree and collects each deviation as a
 * finding in a report. VerifyBackup builds a tVerify whose Run connects and then works in order.
 * It checks the owner of the server's index, compares the server's object listing with every
 * version and, for a full check only, downloads each present object and restores it into /dev/null
 * to compare its size and MD5. A failing step sets report_.error and ends the chain, while the
 * findings gathered so far are kept. Compare fills present_, which CheckObjects then walks.
 */
#include "engine/verify.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_set>

#include "engine/key_chain.h"
#include "engine/model_roots.h"
#include "engine/payload_codec.h"
#include "engine/worker.h"
#include "model/version_tree.h"
#include "platform/date_time.h"
#include "platform/file_system.h"
#include "shell/core/host.h"
#include "shell/core/paths.h"
#include "storage/connection_base.h"

namespace qb {
namespace {

constexpr const char* kCheckLine = "Prüfe Sicherungsdatei";

// The backup folder passed through RemoteSlashes, then "/kt", the number and ".swf": version 17
// gives .../kt17.swf, the form the server's listing is matched against.
std::string ObjectName(tQuillbankConnection& connection, std::int32_t number) {
  return RemoteSlashes(connection.GetBackupDir()) + "/kt" + std::to_string(number) + ".swf";
}

// A version present on the server, to be checked in full.
struct tPresent {
  tVerVersion* version;
  std::string path;
  std::string object;
};

class tVerify {
 public:
  tVerify(tWorker& worker, bool full, const tVerifyProgress& progress)
      : w_(worker), c_(worker.Connection()), progress_(progress) {
    report_.full = full;
  }

  tVerifyReport Run() {
    w_.Host().SetAbortEnabled(false);
    tWorker::Log("Kontrolliere die Sicherung" +
                 std::string(report_.full ? " mit allen Sicherungsdateien" : ""));
    const bool connected = w_.Connect(true, false, w_.SimpleProgressHandler(), false);
    if (!connected) {
      report_.error = "Keine Verbindung zum Backup-Server.";
    } else if (Stopped()) {
      report_.error = "Die Kontrolle wurde abgebrochen.";
    } else if (CheckIndex() && Compare() && (!report_.full || CheckObjects())) {
      report_.completed = true;
    }
    // Disconnect is called even when connecting failed; the closing log lines are written only
    // after a connection was made.
    c_.Disconnect();
    if (connected) {
      tWorker::Log("Trenne Verbindung mit Server");
      tWorker::Log("");
    }
    // Findings without a path (index, orphans) sort first by the empty path. stable_sort keeps
    // findings with equal path and number in the order found.
    std::stable_sort(report_.findings.begin(), report_.findings.end(),
                     [](const tVerifyFinding& a, const tVerifyFinding& b) {
                       return a.path != b.path ? a.path < b.path : a.number < b.number;
                     });
    tWorker::Log("Kontrolle der Sicherung: " + std::to_string(report_.findings.size()) +
                 " Abweichungen" + (report_.completed ? "" : ", nicht vollständig"));
    return std::move(report_);
  }

 private:
  bool Stopped() const { return w_.Host().AbortRequested(); }

  void Find(tVerifyFindingKind kind, const std::string& path, std::int32_t number,
            const std::string& object, const std::string& text) {
    tWorker::Log(text);
    report_.findings.push_back({kind, path, number, object, text});
  }

  // The server's index is this installation's.
  bool CheckIndex() {
    bool none = false;
    const std::string object = RemoteSlashes(c_.GetBackupDir()) + "/" + kIndexObjectName;
    // A missing or foreign index is only a finding and the comparison goes on; only Unknown ends
    // the check, with the connection's last text as the error.
    switch (w_.CheckIndexOwner(&none)) {
      case tIndexOwner::Ours:
        if (none)
          Find(tVerifyFindingKind::IndexMissing, "", 0, object,
               "Auf dem Backup-Server fehlt die Indexdatei " + object +
                   "; ohne sie ist nach einem Datenverlust keine Datenrettung möglich.");
        return true;
      case tIndexOwner::Foreign:
        Find(tVerifyFindingKind::IndexForeign, "", 0, object,
             "Die Indexdatei " + object +
                 " auf dem Backup-Server wurde von einer anderen Quillbank-Installation "
                 "geschrieben.");
        return true;
      case tIndexOwner::Unknown:
        break;
    }
    report_.error =
        "Die Indexdatei auf dem Backup-Server kann nicht geprüft werden: " + c_.GetLastText();
    return false;
  }

  // Every version not marked missing has its object; every object has its version.
  bool Compare() {
    std::vector<std::string> listed;
    if (c_.ListDir(c_.GetBackupDir(), kListObjects, listed) != crOk) {
      report_.error =
          "Die Liste der Sicherungsdateien kann nicht gelesen werden: " + c_.GetLastText();
      return false;
    }
    report_.objects = static_cast<std::int32_t>(listed.size());
    // Each version erases its own object name from this set, so whatever remains after the walk
    // belongs to no version.
    std::unordered_set<std::string> remote(listed.begin(), listed.end());
    w_.Roots().versions->ForEachFile(false, [&](tVerFile& file) {
      for (int i = 0; i < file.Count(); ++i) {
        tVerVersion& version = *file.Version(i);
        const std::string object = ObjectName(c_, version.Number);
        const bool there = remote.erase(object) > 0;
        // A version already marked missing whose object is still absent is counted only in
        // knownMissing, not in versions, and gives no new finding.
        if (version.Missing && !there) {
          ++report_.knownMissing;
          continue;
        }
        ++report_.versions;
        if (there) {
          // This writes to the worker's own tree, so a verify changes the versions held in memory,
          // not only the report.
          version.Missing = false;  // back again, as the run's comparison finds it
          present_.push_back({&version, file.FullName(), object});
          continue;
        }
        // Reached only by a version not yet marked missing that has no object in the listing.
        MarkMissing(version, object);
      }
      return 0;
    });
    std::vector<std::string> orphans(remote.begin(), remote.end());
    // Sorted so that orphans are logged and reported in a fixed order, not in the set's hash
    // order.
    std::sort(orphans.begin(), orphans.end());
    for (const std::string& object : orphans)
      Find(tVerifyFindingKind::Orphan, "", 0, object,
           "Die Sicherungsdatei " + object + " auf dem Backup-Server gehört zu keiner Version.");
    return true;
  }

  // As the backup run's comparison marks a version whose object has vanished.
  void MarkMissing(tVerVersion& version, const std::string& object) {
    version.Missing = true;
    const std::string path = version.File->FullName();
    const std::string text = "Vermisse Version der Datei " + path + " vom " +
                             FormatDateTime(version.BackupTime) + " (" + object + ")";
    version.MissingReported = true;
    Find(tVerifyFindingKind::Missing, path, version.Number, object, text);
  }

  // Every present object downloaded, decrypted and inflated; its content is the version's.
  bool CheckObjects() {
    std::int64_t bytesTotal = 0;
    // Only the low 32 bits of each size count here and in the size comparison below: 5,368,709,120
    // bytes adds 1,073,741,824.
    for (const tPresent& p : present_)
      bytesTotal += static_cast<std::uint32_t>(p.version->Size);
    // Nothing returns between here and the overwrite at the end, so the local copy of the key is
    // overwritten on every path.
    std::string key = c_.GetKeyCheck();
    // The restored content goes nowhere: only the byte count and the MD5 it yields are compared.
    const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::int64_t bytesDone = 0;
    bool ok = sink >= 0;
    if (!ok) report_.error = "/dev/null kann nicht geöffnet werden.";
    for (std::size_t i = 0; ok && i < present_.size(); ++i) {
      const tPresent& p = present_[i];
      // Called before each object with the objects and bytes done so far: with 3 objects, the
      // second is announced as 1 of 3. A false answer or the host's abort ends the check.
      if ((progress_ &&
           !progress_(static_cast<std::int32_t>(i), static_cast<std::int32_t>(present_.size()),
                      bytesDone, bytesTotal, p.path)) ||
          Stopped()) {
        report_.error = "Die Kontrolle wurde abgebrochen.";
        ok = false;
        break;
      }
      // Unreadable or damaged objects only add findings and return true, so the loop goes on; only
      // a stop or a failed transfer ends it.
      ok = CheckObject(p, key, sink);
      bytesDone += static_cast<std::uint32_t>(p.version->Size);
    }
    // The closing call reports all objects done with an empty path, and only when the loop ran
    // through.
    if (ok && progress_)
      progress_(static_cast<std::int32_t>(present_.size()),
                static_cast<std::int32_t>(present_.size()), bytesDone, bytesTotal, "");
    if (sink >= 0) close(sink);
    OverwriteWithFiller(key);
    return ok;
  }

  // False when the check must end (a stop, a server that fails the transfer).
  bool CheckObject(const tPresent& p, const std::string& key, int sink) {
    const std::string temp = PlatformTempFile("~KT");
    if (temp.empty()) {
      report_.error = "Die Zwischendatei kann nicht angelegt werden.";
      return false;
    }
    c_.SetProgressHandler(w_.SimpleProgressHandler());
    const tConnectionResult downloaded = c_.Download(p.object, temp, p.path);
    bool goOn = true;
    // The object was in the listing but is gone now; it is marked missing as Compare would have
    // done, and the check goes on.
    if (downloaded == crNotFound) {
      MarkMissing(*p.version, p.object);
    } else if (downloaded == crAborted) {
      report_.error = "Die Kontrolle wurde abgebrochen.";
      goOn = false;
    } else if (downloaded != crOk) {
      report_.error = "Die Sicherungsdatei " + p.object +
                      " kann nicht heruntergeladen werden: " + c_.GetLastText();
      goOn = false;
    } else {
      std::string md5;
      auto report = [&](double fraction) {
        return w_.Host().ProgressTwo(kCheckLine, p.path, fraction);
      };
      const tCodecOutcome restored = RestoreObjectInto(key, temp, sink, "/dev/null", md5, report,
                                                       [&](double) { return report(-1); });
      if (restored.result == tCodecResult::Stopped) {
        report_.error = "Die Kontrolle wurde abgebrochen.";
        goOn = false;
      } else if (!restored.Ok()) {
        Find(tVerifyFindingKind::Unreadable, p.path, p.version->Number, p.object,
             "Die Sicherungsdatei " + p.object + " der Datei " + p.path +
                 " kann nicht entschlüsselt oder entpackt werden: " + restored.message);
      } else {
        ++report_.checked;
        report_.checkedBytes += restored.written;
        // Only the low 32 bits are compared: 4,294,967,306 bytes written and a stored size of 10
        // both give 10 and count as the same.
        const bool sameSize = static_cast<std::uint32_t>(restored.written & 0xffffffff) ==
                              static_cast<std::uint32_t>(p.version->Size);
        // When both size and checksum differ, the message names only the size.
        if (!sameSize || md5 != p.version->Hash)
          Find(tVerifyFindingKind::Damaged, p.path, p.version->Number, p.object,
               "Die Sicherungsdatei " + p.object + " der Datei " + p.path + " vom " +
                   FormatDateTime(p.version->BackupTime) +
                   " stimmt nicht mit der Version überein (" + (sameSize ? "Prüfsumme" : "Größe") +
                   ").");
      }
    }
    // The temporary file is deleted on every path once it was made, whether the download failed or
    // the content was checked.
    DeleteFileAt(temp);
    return goOn;
  }

  tWorker& w_;
  tQuillbankConnection& c_;
  const tVerifyProgress& progress_;
  tVerifyReport report_;
  std::vector<tPresent> present_;
};

}  // namespace

tVerifyReport VerifyBackup(tWorker& worker, bool full, const tVerifyProgress& progress) {
  // The tVerify lives only for this call; it holds a reference to the caller's progress, which
  // outlives it.
  return tVerify(worker, full, progress).Run();
}

}  // namespace qb
