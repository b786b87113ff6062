/*
 * Keeps a registry of keys and values in a text file and changes it under a lock file. The parser
 * accepts a header, bracketed key lines, and value lines that pair a quoted name (or @) with a
 * quoted string or up to eight hex digits. RegistryText writes keys and values back in that form.
 * tRegistry keeps keys and values in insertion order and finds them through position maps keyed by
 * AsciiLower of their names, which each change keeps in step with the vectors. SetValue and
 * DeleteValue on the file go through Update: lock, remove leftover temporaries, load, change, copy
 * a broken file aside, then replace the file atomically.
 */
#include "platform/registry_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "platform/data_dir.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace qb {
namespace {

// Accepted only as the very first line when parsing, and always written first by RegistryText.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
// A leading UTF-8 byte-order mark is skipped when parsing.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kDwordPrefix = "dword:";
// Has to match the suffix ReplaceFileAtomically appends, or RemoveLeftoverTempFiles would miss the
// files it leaves.
constexpr std::string_view kTempInfix = ".tmp-";  // ReplaceFileAtomically: path + ".tmp-XXXXXX"

// Stored and loaded atomically, so setting the hook does not race with an Update on another
// thread.
std::atomic<void (*)(const std::string&)> beforeRenameHook{nullptr};

// Reads a quoted text at the start of `rest` ("\\", "\"" and "\n" are the escapes) and
// moves `rest` behind its closing quote. False when it is not one.
bool ReadQuoted(std::string_view& rest, std::string& out) {
  if (rest.empty() || rest.front() != '"') return false;
  out.clear();
  for (std::size_t i = 1; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '"') {
      rest.remove_prefix(i + 1);
      return true;
    }
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    // A backslash as the last character leaves the escape unfinished, which fails.
    if (++i == rest.size()) return false;
    switch (rest[i]) {
      case '\\':
        out.push_back('\\');
        break;
      case '"':
        out.push_back('"');
        break;
      case 'n':
        out.push_back('\n');
        break;
      // Any other escape, such as "\t", makes the text invalid.
      default:
        return false;
    }
  }
  return false;  // no closing quote
}

// Escapes exactly the three characters ReadQuoted decodes, so the quoted text reads back
// unchanged; tabs and carriage returns are written as they are.
void WriteQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out.push_back(c);
    }
  }
  out.push_back('"');
}

// Parses a value line into `value`; false when it is not one.
bool ParseValueLine(std::string_view line, tRegValue& value) {
  value = tRegValue{};
  // '@' is the value with an empty name, as RegistryText writes it.
  if (line.front() == '@') {
    line.remove_prefix(1);
  } else if (!ReadQuoted(line, value.name)) {
    return false;
  }
  if (line.empty() || line.front() != '=') return false;
  line.remove_prefix(1);
  if (!line.empty() && line.front() == '"') {
    value.type = tRegType::String;
    // Nothing may follow the closing quote.
    return ReadQuoted(line, value.text) && line.empty();
  }
  if (line.substr(0, kDwordPrefix.size()) != kDwordPrefix) return false;
  line.remove_prefix(kDwordPrefix.size());
  // One to eight hex digits fit in 32 bits; "dword:1f" gives (1 << 4) | 15 = 31.
  if (line.empty() || line.size() > 8) return false;
  std::uint32_t number = 0;
  for (const char c : line) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return false;
    number = number << 4 | static_cast<std::uint32_t>(digit);
  }
  value.type = tRegType::Dword;
  value.dword = number;
  return true;
}

// No slash means the working folder, and a slash only at the start means the root: "/r.reg" gives
// "/".
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads a whole file; 0 or the error number.
int ReadBytes(const std::string& path, std::string& bytes) {
  // Reads to end of file and retries on EINTR; on a read error the bytes read so far stay in
  // `bytes` and the error number is returned.
  bytes.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A missing file reports ENOENT, which LoadFile tells apart from other failures.
  if (fd < 0) return errno;
  char buffer[65536];
  int error = 0;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return error;
}

// Keeps the raw bytes beside the parse result, so Update can still copy a broken file aside.
struct tLoaded {
  tRegistryLoad load;
  std::string bytes;
};

// Only a read that succeeds and parses yields a registry; Missing and Broken leave it empty for
// the change to fill.
tLoaded LoadFile(const std::string& path) {
  tLoaded result;
  const int error = ReadBytes(path, result.bytes);
  if (error == ENOENT) {
    result.load.state = tRegistryFileState::Missing;
  } else if (error != 0) {
    result.load.state = tRegistryFileState::Unreadable;
  } else if (auto parsed = ParseRegistryText(result.bytes)) {
    result.load.state = tRegistryFileState::Valid;
    result.load.registry = std::move(*parsed);
  } else {
    result.load.state = tRegistryFileState::Broken;
  }
  return result;
}

// Writes `bytes` to a new file (never replacing one) and flushes it. False when the name
// is taken or the write fails (the partial file is then removed).
bool WriteNewFile(const std::string& path, std::string_view bytes, bool* nameTaken) {
  *nameTaken = false;
  // O_EXCL makes the open fail on an existing name, which is how KeepAside finds a free one.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    *nameTaken = errno == EEXIST;
    return false;
  }
  bool ok = true;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<std::size_t>(n);
  }
  // The copy is flushed before close, so it is on disk before Update goes on to replace the
  // original.
  ok = ok && fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (!ok) unlink(path.c_str());
  return ok;
}

// Copies the bytes of a broken file to path + ".defekt-YYYYMMDD-HHMMSS[-n]".
bool KeepAside(const std::string& path, std::string_view bytes) {
  // The name carries the local time to the second. Another copy in the same second gets "-2", then
  // "-3", for up to 999 names in all, and any failure other than a taken name ends the attempts.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = path + ".defekt-" + stamp;
  for (int attempt = 1; attempt < 1000; ++attempt) {
    const std::string name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
    bool taken = false;
    if (WriteNewFile(name, bytes, &taken)) return true;
    if (!taken) return false;
  }
  return false;
}

// Removes the temporary files of writers that died before their rename. Only called under
// the lock: then no living writer has one.
void RemoveLeftoverTempFiles(const std::string& path) {
  // Matches the file name, the infix and exactly six more characters, the length of mkostemp's
  // suffix, e.g. "registry.reg.tmp-a1B2c3".
  const std::string prefix = NameOf(path) + std::string(kTempInfix);
  for (const tDirEntry& entry : ListFolder(FolderOf(path))) {
    // Only regular files that are not links are removed, so a link with a matching name is left
    // alone.
    if (entry.kind != tEntryKind::File || entry.symlink) continue;
    if (entry.name.size() == prefix.size() + 6 && entry.name.compare(0, prefix.size(), prefix) == 0)
      DeleteFileAt(FolderOf(path) + "/" + entry.name);
  }
}

// An exclusive flock on a lock file, held while the object lives.
class tFileLock {
 public:
  // Creates the lock file when it is absent and blocks until the exclusive lock is granted; a
  // failed open or flock leaves Held() false.
  explicit tFileLock(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    // A flock interrupted by a signal is retried; any other error gives up the lock.
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      close(fd_);
      fd_ = -1;
      return;
    }
  }
  ~tFileLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  tFileLock(const tFileLock&) = delete;
  tFileLock& operator=(const tFileLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

// ---- names ----

std::string_view HiveName(tRegHive hive) {
  // Any hive other than CurrentUser gets the local-machine name.
  return hive == tRegHive::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// An empty key gives the hive name alone; otherwise hive and key are joined by one backslash.
std::string RegKeyPath(tRegHive hive, std::string_view key) {
  std::string path(HiveName(hive));
  if (!key.empty()) {
    path.push_back('\\');
    path.append(key);
  }
  return path;
}

bool SameRegName(std::string_view a, std::string_view b) {
  // Registry names compare without regard to case, unlike file names.
  return EqualsNoCase(a, b);
}

bool IsValidKeyPath(std::string_view path) {
  if (path.empty() || path.front() == '-') return false;
  if (path.find_first_of("\r\n") != std::string_view::npos) return false;
  if (path.front() == '\\' || path.back() == '\\') return false;
  return path.find("\\\\") == std::string_view::npos;
}

// ---- values and the registry ----

tRegValue tRegValue::Dword(std::string name, std::uint32_t value) {
  tRegValue result;
  result.name = std::move(name);
  result.type = tRegType::Dword;
  result.dword = value;
  return result;
}

tRegValue tRegValue::String(std::string name, std::string text) {
  tRegValue result;
  result.name = std::move(name);
  result.type = tRegType::String;
  result.text = std::move(text);
  return result;
}

const tRegKey* tRegistry::FindKey(std::string_view path) const {
  // keyPositions_ maps AsciiLower of a path to the key's index in keys_.
  const auto found = keyPositions_.find(AsciiLower(path));
  return found == keyPositions_.end() ? nullptr : &keys_[found->second];
}

// Reuses the const lookup; the const_cast is well-defined because this object itself is not const.
tRegKey* tRegistry::FindKeyToChange(std::string_view path) {
  return const_cast<tRegKey*>(std::as_const(*this).FindKey(path));
}

// -1 when the key has no value of that name; otherwise the index into that key's values.
std::ptrdiff_t tRegistry::ValuePosition(std::size_t key, std::string_view name) const {
  const auto& positions = valuePositions_[key];
  const auto found = positions.find(AsciiLower(name));
  return found == positions.end() ? -1 : static_cast<std::ptrdiff_t>(found->second);
}

const tRegValue* tRegistry::FindValue(std::string_view keyPath, std::string_view name) const {
  const tRegKey* key = FindKey(keyPath);
  if (!key) return nullptr;
  // The key's index is recovered from its address in keys_, which is also its index in
  // valuePositions_.
  const std::ptrdiff_t at = ValuePosition(static_cast<std::size_t>(key - keys_.data()), name);
  return at < 0 ? nullptr : &key->values[static_cast<std::size_t>(at)];
}

// A key already present under the same AsciiLower form keeps its first spelling, and the call
// still returns true.
bool tRegistry::AddKey(std::string_view path) {
  if (!IsValidKeyPath(path)) return false;
  if (keyPositions_.try_emplace(AsciiLower(path), keys_.size()).second) {
    // keys_ and valuePositions_ grow together, so index i in each belongs to the same key.
    keys_.push_back(tRegKey{std::string(path), {}});
    valuePositions_.emplace_back();
  }
  return true;
}

// Adds the key when it is missing. A new value name is appended at the end; an existing one is
// overwritten in place and keeps its position and its stored spelling.
bool tRegistry::SetValue(std::string_view keyPath, tRegValue value) {
  if (!AddKey(keyPath)) return false;
  const std::size_t keyAt = keyPositions_.at(AsciiLower(keyPath));
  tRegKey& key = keys_[keyAt];
  const auto [found, added] =
      valuePositions_[keyAt].try_emplace(AsciiLower(value.name), key.values.size());
  if (added) {
    key.values.push_back(std::move(value));
    return true;
  }
  tRegValue& existing = key.values[found->second];
  value.name = std::move(existing.name);
  existing = std::move(value);
  return true;
}

// False when the key or the value is absent; keys themselves are never removed.
bool tRegistry::DeleteValue(std::string_view keyPath, std::string_view name) {
  const auto keyFound = keyPositions_.find(AsciiLower(keyPath));
  if (keyFound == keyPositions_.end()) return false;
  const std::size_t keyAt = keyFound->second;
  const std::ptrdiff_t at = ValuePosition(keyAt, name);
  if (at < 0) return false;
  std::vector<tRegValue>& values = keys_[keyAt].values;
  values.erase(values.begin() + at);
  // The values behind it move up by one.
  auto& positions = valuePositions_[keyAt];
  positions.erase(AsciiLower(name));
  // Deleting position 1 of three values turns the remaining positions 0 and 2 into 0 and 1.
  for (auto& [lowerName, position] : positions)
    if (position > static_cast<std::size_t>(at)) --position;
  return true;
}

// ---- text ----

std::optional<tRegistry> ParseRegistryText(std::string_view text) {
  // Returns nothing at the first malformed line, so one bad line marks the whole file as broken.
  if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
  tRegistry registry;
  std::string currentKey;  // empty before the first key line
  bool firstLine = true;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Trailing carriage returns, spaces and tabs are cut, so CRLF files parse the same; leading
    // whitespace is kept.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    const bool isFirst = firstLine;
    firstLine = false;
    if (line.empty() || line.front() == ';') continue;
    // Only the very first line can be the header, blank and comment lines included in that count;
    // anywhere else it fails as a value line before any key.
    if (isFirst && line == kHeader) continue;
    if (line.front() == '[') {
      // A key line must end with ']': "[" alone or "[a" is malformed.
      if (line.size() < 2 || line.back() != ']') return std::nullopt;
      const std::string_view path = line.substr(1, line.size() - 2);
      if (!IsValidKeyPath(path)) return std::nullopt;
      registry.AddKey(path);
      // Looked up again because AddKey may have kept an earlier spelling; the values that follow
      // go under that spelling.
      currentKey = registry.FindKey(path)->path;
      continue;
    }
    // A value line before any key line is malformed.
    if (currentKey.empty()) return std::nullopt;
    tRegValue value;
    if (!ParseValueLine(line, value)) return std::nullopt;
    // A value name repeated within the file overwrites the earlier one in place.
    registry.SetValue(currentKey, std::move(value));
  }
  return registry;
}

// Writes the header, then each key in insertion order after a blank line, with its values in
// stored order.
std::string RegistryText(const tRegistry& registry) {
  std::string out(kHeader);
  out.push_back('\n');
  for (const tRegKey& key : registry.Keys()) {
    out += "\n[";
    out += key.path;
    out += "]\n";
    for (const tRegValue& value : key.values) {
      if (value.name.empty())
        out.push_back('@');
      else
        WriteQuoted(out, value.name);
      out.push_back('=');
      if (value.type == tRegType::String) {
        WriteQuoted(out, value.text);
      } else {
        static constexpr char kDigits[] = "0123456789abcdef";
        out += kDwordPrefix;
        // Dwords are always written as eight lowercase hex digits, most significant first: 31
        // gives "dword:0000001f".
        for (int shift = 28; shift >= 0; shift -= 4)
          out.push_back(kDigits[(value.dword >> shift) & 0xF]);
      }
      out.push_back('\n');
    }
  }
  return out;
}

// ---- the file ----

std::string RegistryFileFromEnvironment() {
  // A non-empty path in the environment takes precedence over the configuration folder.
  if (const char* path = std::getenv("QUILLBANK_CONFIG"); path && *path) return path;
  return ConfigDirectoryFromEnvironment() + "/quillbank/registry.reg";
}

// Any exception while reading or parsing counts as an unreadable file instead of leaving this
// call.
tRegistryLoad tRegistryFile::Load() const {
  try {
    return LoadFile(path_).load;
  } catch (...) {
    return tRegistryLoad{tRegistryFileState::Unreadable, {}};
  }
}

// Reads, changes and replaces the file while the lock is held, so updaters using the same lock
// file run one after another. A change that returns false means there is nothing to write, which
// still counts as success. An unreadable file is never overwritten, and a broken one is first
// copied aside; if that copy fails, nothing is written.
bool tRegistryFile::Update(const std::function<bool(tRegistry&)>& change) {
  try {
    // The folder has to exist before the lock file can be created in it.
    if (path_.empty() || !CreateFolders(FolderOf(path_))) return false;
    const tFileLock lock(path_ + ".lock");
    if (!lock.Held()) return false;
    // Under the lock, any temporary file of this path was left by a writer that ended before its
    // rename.
    RemoveLeftoverTempFiles(path_);
    tLoaded current = LoadFile(path_);
    if (current.load.state == tRegistryFileState::Unreadable) return false;
    // Missing and broken files reach the change with an empty registry.
    if (!change(current.load.registry)) return true;
    if (current.load.state == tRegistryFileState::Broken && !KeepAside(path_, current.bytes))
      return false;
    // The hook is read at each update, so a hook set later applies to the next write.
    return ReplaceFileAtomically(path_, RegistryText(current.load.registry),
                                 beforeRenameHook.load());
  } catch (...) {
    return false;
  }
}

// The key path is checked before locking, so an invalid one fails without touching the file. An
// equal existing value makes the change return false, which leaves the file unwritten.
bool tRegistryFile::SetValue(std::string_view keyPath, tRegValue value) {
  if (!IsValidKeyPath(keyPath)) return false;
  return Update([&](tRegistry& registry) {
    if (const tRegValue* existing = registry.FindValue(keyPath, value.name)) {
      if (existing->type == value.type && existing->dword == value.dword &&
          existing->text == value.text)
        return false;  // already so
    }
    return registry.SetValue(keyPath, value);
  });
}

bool tRegistryFile::DeleteValue(std::string_view keyPath, std::string_view name) {
  // A missing key or value makes the change return false, so Update writes nothing and still
  // reports true.
  return Update([&](tRegistry& registry) { return registry.DeleteValue(keyPath, name); });
}

// One hook is shared by every tRegistryFile.
void SetRegistryBeforeRenameHook(void (*hook)(const std::string& tempPath)) {
  beforeRenameHook.store(hook);
}

}  // namespace qb
