#pragma once
// The registry: typed values (DWORD or string) in keys below a hive, kept in one text file
// in the ".reg" export form:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\Software\Orvane\KTX]
//   "Sicherungstoleranz"=dword:00000003
//   "Sprache"="ger"
//
// docs/formats.md ("Registry file") gives the exact form. Key paths and value names
// compare without regard to ASCII case and keep the spelling they were created with; keys
// and values keep their order.
//
// Several processes share the file. A change takes an exclusive lock on "<file>.lock",
// reads the file anew under it, applies the change and replaces the file atomically, so
// that no change of another process is lost and a reader always finds a whole file.
// Readers take no lock. A file that is not a registry file reads as empty and is copied
// to "<file>.defekt-YYYYMMDD-HHMMSS" before the next change replaces it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qb {

enum class tRegHive : std::uint8_t { LocalMachine, CurrentUser };

// "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER".
std::string_view HiveName(tRegHive hive);
// The full path of a key below a hive: hive name + "\" + key ("" gives the hive itself).
std::string RegKeyPath(tRegHive hive, std::string_view key);

// True when the two names are equal without regard to ASCII case (how key paths and
// value names compare).
bool SameRegName(std::string_view a, std::string_view b);

enum class tRegType : std::uint8_t { Dword, String };

struct tRegValue {
  std::string name;  // "" is the key's default value, written "@"
  tRegType type = tRegType::String;
  std::uint32_t dword = 0;  // of a Dword value
  std::string text;         // of a String value (bytes, usually UTF-8)

  static tRegValue Dword(std::string name, std::uint32_t value);
  static tRegValue String(std::string name, std::string text);
  bool operator==(const tRegValue&) const = default;
};

struct tRegKey {
  std::string path;  // the full path, beginning with the hive: "HKEY_CURRENT_USER\software\x"
  std::vector<tRegValue> values;
};

// A key path is valid when it is not empty, none of its parts between "\" is empty, it
// does not begin with "-" and it holds no line break.
bool IsValidKeyPath(std::string_view path);

// The keys and values of a registry file.
class tRegistry {
 public:
  const std::vector<tRegKey>& Keys() const { return keys_; }
  bool Empty() const { return keys_.empty(); }

  const tRegKey* FindKey(std::string_view path) const;
  const tRegValue* FindValue(std::string_view keyPath, std::string_view name) const;

  // Adds an empty key at the end unless it exists; false when the path is not valid.
  bool AddKey(std::string_view path);
  // Sets a value, adding the key at the end when it is missing. A value that exists keeps
  // its place and the spelling of its name; a new one goes to the end of its key. False,
  // and nothing changed, when the key path is not valid.
  bool SetValue(std::string_view keyPath, tRegValue value);
  // Deletes a value (its key stays); true when it existed.
  bool DeleteValue(std::string_view keyPath, std::string_view name);

 private:
  tRegKey* FindKeyToChange(std::string_view path);
  // The position of a value in its key; -1 when there is none.
  std::ptrdiff_t ValuePosition(std::size_t key, std::string_view name) const;
  std::vector<tRegKey> keys_;
  // Lookups by name cost the same for ten values or a hundred thousand: the position of
  // each key by its path, and of each value in its key by its name, both in ASCII lower
  // case (names compare without regard to ASCII case).
  std::unordered_map<std::string, std::size_t> keyPositions_;
  std::vector<std::unordered_map<std::string, std::size_t>> valuePositions_;
};

// The registry a text describes; nothing when the text is not a registry file. Bytes that
// are not UTF-8 are taken as they are.
std::optional<tRegistry> ParseRegistryText(std::string_view text);
// The text of a registry file: the header line, then each key after a blank line with its
// values, lines ending in "\n".
std::string RegistryText(const tRegistry& registry);

// The program's registry file: $QUILLBANK_CONFIG if set, else
// <configuration folder>/quillbank/registry.reg (platform ConfigDirectoryFromEnvironment).
std::string RegistryFileFromEnvironment();

enum class tRegistryFileState : std::uint8_t {
  Missing,     // no file: an empty registry
  Valid,       // a registry file
  Broken,      // not a registry file: reads as empty; kept aside before the next change
  Unreadable,  // cannot be read (no permission, a folder in its place): reads as empty and
               // cannot be changed
};

struct tRegistryLoad {
  tRegistryFileState state = tRegistryFileState::Missing;
  tRegistry registry;  // empty unless the state is Valid
};

// One registry file and its update protocol. Never throws.
class tRegistryFile {
 public:
  explicit tRegistryFile(std::string path) : path_(std::move(path)) {}
  const std::string& Path() const { return path_; }

  // Reads and parses the whole file now.
  tRegistryLoad Load() const;
  // The registry of the file; empty when it is missing, broken or unreadable.
  tRegistry Read() const { return Load().registry; }

  // Changes the file: creates its folder (0700) when missing, locks "<file>.lock"
  // (created 0600), reads the file, passes its registry to `change`, and when that
  // returns true (something changed) writes the result atomically (mode 0600). A broken
  // file is first copied to path + ".defekt-YYYYMMDD-HHMMSS" (local time; "-2", "-3", ...
  // follow when that name is taken, mode 0600); when that fails nothing is written.
  // Leftover temporary files of writers that died are removed under the lock. True when
  // the file holds the change afterwards.
  bool Update(const std::function<bool(tRegistry&)>& change);
  // Update with one value set; false for an invalid key path.
  bool SetValue(std::string_view keyPath, tRegValue value);
  // Update with one value deleted; true also when there was no such value.
  bool DeleteValue(std::string_view keyPath, std::string_view name);

 private:
  std::string path_;
};

// For tests: called with the temporary file's path once the new content is written and
// flushed, just before it replaces the registry file (nullptr: no call).
void SetRegistryBeforeRenameHook(void (*hook)(const std::string& tempPath));

}  // namespace qb
