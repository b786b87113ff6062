#pragma once
// One queued file on its way to the server as a new version (engine/backup_file.cpp): the
// steps share the temporary file, the object's number and what the compressor read. The
// run stores a file in three parts, so that its upload may run on a lane of its own
// (engine/transfer_lanes.h) while the run prepares the next file: Prepare (open, make the
// object, charge the quota), the upload (here or elsewhere, then Uploaded), and Conclude
// (status text, log line, result). A step variable names the step in progress; the step
// that ended the sequence chooses the status text and the result.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/object_maker.h"
#include "engine/payload_codec.h"
#include "engine/worker.h"

namespace qb {

class tStoreFile {
 public:
  // The object becomes number `number` of the backup folder.
  tStoreFile(tWorker& worker, tFileJob& job, std::int32_t number);
  // The temporary file goes, and the local copy of the key is overwritten.
  ~tStoreFile();
  tStoreFile(const tStoreFile&) = delete;
  tStoreFile& operator=(const tStoreFile&) = delete;

  // Opens the file, makes its object and charges the quota: true when the object is ready
  // to go up.
  bool Prepare();
  // The upload on the worker's own connection (a stop of the user's ends it).
  void UploadHere();
  // How an upload of the object ended; with `stopAfterUpload` a stop the user asked for in
  // the moment after it keeps the version out, as on the worker's own connection (an upload
  // on a lane began before the stop and keeps its version).
  void Uploaded(tConnectionResult uploaded, std::int32_t code, const std::string& text,
                bool stopAfterUpload);
  // The user stopped the run before the prepared object went up.
  void StoppedBeforeUpload();
  // The status text and the log line; the result of storing the file.
  tBackupResult Conclude(std::string& status);

  std::int32_t Number() const { return number_; }
  const std::string& ObjectFile() const { return second_; }
  const std::string& RemoteName() const { return remote_; }
  const std::string& Path() const { return job_.Path; }

 private:
  bool Open();
  bool MakeTheObject();
  bool Charge();
  void AddVersion();
  std::optional<tMadeObject> TakeMadeAhead();
  bool Report(const char* line1, double fraction);

  int step_ = 0;
  tWorker& worker_;
  tQuillbankConnection& connection_;
  tFileJob& job_;
  std::string key_;
  const std::int32_t number_;
  const std::string remote_;
  std::string second_;  // the object on its way
  std::string uploadError_;
  int tempError_ = 0;
  std::int64_t stored_ = 0;
  tSourceRead read_;
};

}  // namespace qb
