#pragma once
// The program's settings: single typed values in the registry file
// (platform/registry_file.h), read at the point of use and written one at a time.
//
// A store holds two key paths, a base key and a sub key, both "Software\Mirabol\Reghdl"
// at first; the program points both at "Software\Orvane\KTX" at start (RegSetKeys). The
// values live under HKEY_LOCAL_MACHINE. A value name is appended to the sub key with "\"
// and the whole is split at its last "\" into key and value name, so the name "a\b" is the
// value "b" of the key <sub>\a. The value name "@" stands for the key's default value.
//
// Reads never throw: whatever goes wrong gives the default. Writes report success.
//
// Every setting the program knows is in kSettingTable with its type, default and range;
// the typed handles (kSicherungstoleranz, kSprache, ...) read and write them without
// repeating a default. A typed read of a number outside its range gives the default: the
// registry file is a text file that people edit, and "Dateiversionen"=0 would otherwise
// make the next reorganisation delete every stored version.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry_file.h"

namespace qb {

inline constexpr std::string_view kInitialRegKey = "Software\\Mirabol\\Reghdl";
inline constexpr std::string_view kProgramRegKey = "Software\\Orvane\\KTX";

// A string read is cut to this many bytes (at a character boundary).
inline constexpr std::size_t kMaxSettingString = 2047;

// ---- the settings table ----

enum class tSettingType : std::uint8_t { Dword, Bool, String };

struct tSettingDef {
  std::string_view name = {};
  tSettingType type = tSettingType::Dword;
  std::int32_t number = 0;     // the default of a Dword or Bool (0 or 1) setting
  std::string_view text = {};  // the default of a String setting
  // The range of a Dword setting; none when min > max. The settings dialog accepts only
  // numbers in it, and a typed read of a stored number outside it gives the default.
  std::int32_t min = 0;
  std::int32_t max = -1;
  // The values the settings dialog offers for a String setting, "|" between them; "" when
  // any text is accepted.
  std::string_view choices = {};

  constexpr bool HasRange() const { return min <= max; }
  constexpr bool InRange(std::int32_t value) const {
    return !HasRange() || (value >= min && value <= max);
  }
  // The value when it lies in the range, else the default.
  constexpr std::int32_t Checked(std::int32_t value) const {
    return InRange(value) ? value : number;
  }
};

inline constexpr tSettingDef kSettingTable[] = {
    // days a scheduled backup may be overdue
    {.name = "Sicherungstoleranz", .type = tSettingType::Dword, .number = 3, .min = 1, .max = 30},
    // versions kept per file
    {.name = "Dateiversionen", .type = tSettingType::Dword, .number = 5, .min = 1, .max = 20},
    // index of the monitoring period
    {.name = "Ueberwachung", .type = tSettingType::Dword, .number = 2, .min = 0, .max = 4},
    {.name = "StartAuto", .type = tSettingType::Bool, .number = 1},
    {.name = "StartMinimieren", .type = tSettingType::Bool, .number = 1},
    {.name = "TrayIcon", .type = tSettingType::Bool, .number = 1},
    {.name = "EndeMinIcon", .type = tSettingType::Bool, .number = 1},
    {.name = "AutoUpdate", .type = tSettingType::Bool, .number = 1},
    {.name = "Sprache", .type = tSettingType::String, .text = "ger", .choices = "ger|eng|fra"},
    // the storage kind: WebDAV when true, FTP when false
    {.name = "WebDAV", .type = tSettingType::Bool, .number = 1},
    {.name = "IndexFileChanged", .type = tSettingType::Bool, .number = 0},
    {.name = "ErwModus", .type = tSettingType::Bool, .number = 1},
    {.name = "ShowBanner", .type = tSettingType::Bool, .number = 0},
    // the base address of the WebDAV space
    {.name = "WebDAVBasis",
     .type = tSettingType::String,
     .text = "https://webdav.example.invalid/"},
    // host or host:port of the two locator endpoints
    {.name = "LocatorHost1", .type = tSettingType::String, .text = "locator1.example.invalid"},
    {.name = "LocatorHost2", .type = tSettingType::String, .text = "locator2.example.invalid"},
    // the folder the update check reads from
    {.name = "UpdateBasis",
     .type = tSettingType::String,
     .text = "https://update.example.invalid/quillbank/"},
    // when set, the FTP kind connects here (host, or host:port) instead of asking the locator
    {.name = "FTPServer", .type = tSettingType::String, .text = ""},
    // an update server for tests
    {.name = "TestServer", .type = tSettingType::String, .text = ""},
    // a CA or server certificate file (PEM) that HTTPS trusts besides the system's
    {.name = "TLSZertifikat", .type = tSettingType::String, .text = ""},
};

// A handle of one setting of the table, typed by the setting's type.
template <tSettingType Type>
struct tSettingId {
  std::size_t index;
  constexpr const tSettingDef& Def() const { return kSettingTable[index]; }
};
using tDwordSetting = tSettingId<tSettingType::Dword>;
using tBoolSetting = tSettingId<tSettingType::Bool>;
using tStringSetting = tSettingId<tSettingType::String>;

// The table index of a setting; does not compile for an unknown name or another type.
consteval std::size_t SettingIndex(std::string_view name, tSettingType type) {
  for (std::size_t i = 0; i < std::size(kSettingTable); ++i) {
    if (kSettingTable[i].name != name) continue;
    if (kSettingTable[i].type != type) throw "the setting has another type";
    return i;
  }
  throw "no such setting";
}

inline constexpr tDwordSetting kSicherungstoleranz{
    SettingIndex("Sicherungstoleranz", tSettingType::Dword)};
inline constexpr tDwordSetting kDateiversionen{SettingIndex("Dateiversionen", tSettingType::Dword)};
inline constexpr tDwordSetting kUeberwachung{SettingIndex("Ueberwachung", tSettingType::Dword)};
inline constexpr tBoolSetting kStartAuto{SettingIndex("StartAuto", tSettingType::Bool)};
inline constexpr tBoolSetting kStartMinimieren{SettingIndex("StartMinimieren", tSettingType::Bool)};
inline constexpr tBoolSetting kTrayIcon{SettingIndex("TrayIcon", tSettingType::Bool)};
inline constexpr tBoolSetting kEndeMinIcon{SettingIndex("EndeMinIcon", tSettingType::Bool)};
inline constexpr tBoolSetting kAutoUpdate{SettingIndex("AutoUpdate", tSettingType::Bool)};
inline constexpr tStringSetting kSprache{SettingIndex("Sprache", tSettingType::String)};
inline constexpr tBoolSetting kWebDAV{SettingIndex("WebDAV", tSettingType::Bool)};
inline constexpr tBoolSetting kIndexFileChanged{
    SettingIndex("IndexFileChanged", tSettingType::Bool)};
inline constexpr tBoolSetting kErwModus{SettingIndex("ErwModus", tSettingType::Bool)};
inline constexpr tBoolSetting kShowBanner{SettingIndex("ShowBanner", tSettingType::Bool)};
inline constexpr tStringSetting kWebDAVBasis{SettingIndex("WebDAVBasis", tSettingType::String)};
inline constexpr tStringSetting kLocatorHost1{SettingIndex("LocatorHost1", tSettingType::String)};
inline constexpr tStringSetting kLocatorHost2{SettingIndex("LocatorHost2", tSettingType::String)};
inline constexpr tStringSetting kUpdateBasis{SettingIndex("UpdateBasis", tSettingType::String)};
inline constexpr tStringSetting kFTPServer{SettingIndex("FTPServer", tSettingType::String)};
inline constexpr tStringSetting kTestServer{SettingIndex("TestServer", tSettingType::String)};
inline constexpr tStringSetting kTLSZertifikat{SettingIndex("TLSZertifikat", tSettingType::String)};

// Every setting of the table.
std::span<const tSettingDef> AllSettings();
// The setting of a name (compared without regard to ASCII case); nullptr when there is none.
const tSettingDef* FindSetting(std::string_view name);

// ---- the store ----

class tSettingsStore {
 public:
  // The registry file (RegistryFileFromEnvironment) and the autostart folder
  // (<configuration folder>/autostart) of the environment.
  tSettingsStore();
  tSettingsStore(std::string registryFile, std::string autostartFolder);

  // Sets both key paths, leading and trailing "\" removed.
  void SetKeys(std::string_view base, std::string_view sub);
  std::string BaseKey() const;
  std::string SubKey() const;
  std::string RegistryFile() const;
  void SetRegistryFile(std::string path);
  std::string AutostartFolder() const;
  void SetAutostartFolder(std::string folder);

  // Values of the sub key below HKEY_LOCAL_MACHINE.
  // The DWORD value as a signed number; the default when the key or value is missing or
  // the value is not a DWORD.
  std::int32_t ReadInteger(std::string_view name, std::int32_t fallback) const;
  // ReadInteger with the default as 0 or 1; a value other than 0 or 1 gives the default.
  bool ReadBool(std::string_view name, bool fallback) const;
  // The string value, cut to kMaxSettingString bytes; the default when the key or value is
  // missing or the value is not a string.
  std::string ReadString(std::string_view name, std::string_view fallback) const;
  // Writes a DWORD (the number's unsigned 32-bit pattern).
  bool WriteInteger(std::string_view name, std::int32_t value);
  // Writes a DWORD of the value's lowest 7 bits: 1 for true, 0 for false.
  bool WriteBool(std::string_view name, bool value);
  bool WriteString(std::string_view name, std::string_view text);
  // Deletes a value; true also when there was none.
  bool DeleteValue(std::string_view name);

  // The same for a value of any key below a hive: the name is appended to `key` as above.
  std::int32_t ReadInteger(tRegHive hive, std::string_view key, std::string_view name,
                           std::int32_t fallback) const;
  std::string ReadString(tRegHive hive, std::string_view key, std::string_view name,
                         std::string_view fallback) const;
  bool WriteInteger(tRegHive hive, std::string_view key, std::string_view name, std::int32_t value);
  bool WriteString(tRegHive hive, std::string_view key, std::string_view name,
                   std::string_view text);

  // Settings of the table, with the table's defaults; a Dword value outside the table's
  // range reads as the default.
  std::int32_t Read(tDwordSetting setting) const;
  std::int32_t Read(const tSettingDef& dwordSetting) const;
  bool Read(tBoolSetting setting) const;
  std::string Read(tStringSetting setting) const;
  bool Write(tDwordSetting setting, std::int32_t value);
  bool Write(tBoolSetting setting, bool value);
  bool Write(tStringSetting setting, std::string_view text);

  // The autostart entry <autostart folder>/<name>.desktop; in the file name every byte
  // other than ASCII letters, digits, "-", "_" and a "." that does not begin the name is
  // replaced by "_".
  std::string AutostartFile(std::string_view name) const;
  // Writes the autostart entry (atomically, creating the folder): `command` is the program
  // and its arguments, each quoted in the Exec line as desktop entries require.
  bool SetAutostart(std::string_view name, const std::vector<std::string>& command);
  // Deletes the autostart entry; true also when there was none.
  bool RemoveAutostart(std::string_view name);

  // Whether the program may change its installation before an update: a file
  // "~~zudfg<n>.~t~" (the first free n from 1) can be made, written ("huhu") and deleted in
  // the program directory (ProgramDir()), and the autostart entry "blub" (command
  // "blubber") can be written; it is removed again.
  bool CanWriteSystem();

 private:
  struct tTarget {
    std::string key;   // the full key path with the hive
    std::string name;  // "" for the default value
  };
  // Where a value name leads (see above); the sub key's target for ReadInteger(name, ...).
  tTarget Target(tRegHive hive, std::string_view key, std::string_view name) const;
  tTarget SubKeyTarget(std::string_view name) const;
  // The value of a target in the file as it is now; nothing when it is missing.
  std::optional<tRegValue> ValueAt(const tTarget& target) const;
  bool WriteAt(const tTarget& target, tRegValue value);

  mutable std::mutex mutex_;
  std::string base_;
  std::string sub_;
  std::string file_;
  std::string autostart_;
  // The registry as last read, kept until the file changes (its identity, size and time
  // say so): a run reads its settings many times, the file rarely changes.
  struct tCache {
    std::string path;
    std::int64_t device = -1, inode = -1, size = -1, modifiedNs = -1;
    std::shared_ptr<const tRegistry> registry;
  };
  mutable tCache cache_;
  // The registry of the file, read anew only when the file changed.
  std::shared_ptr<const tRegistry> CurrentRegistry() const;
};

// The process-wide store the program uses.
tSettingsStore& Settings();

// The process-wide store's calls under the program's names.
void RegSetKeys(std::string_view base, std::string_view sub);
std::int32_t RegReadInteger(std::string_view name, std::int32_t fallback);
bool RegReadBool(std::string_view name, bool fallback);
std::string RegReadString(std::string_view name, std::string_view fallback);
bool RegWriteInteger(std::string_view name, std::int32_t value);
bool RegWriteBool(std::string_view name, bool value);
bool RegWriteString(std::string_view name, std::string_view text);
bool RegSetAutostart(std::string_view name, const std::vector<std::string>& command);
bool RegRemoveAutostart(std::string_view name);
bool CanWriteSystem();

std::int32_t ReadSetting(tDwordSetting setting);
bool ReadSetting(tBoolSetting setting);
std::string ReadSetting(tStringSetting setting);
bool WriteSetting(tDwordSetting setting, std::int32_t value);
bool WriteSetting(tBoolSetting setting, bool value);
bool WriteSetting(tStringSetting setting, std::string_view text);

// The kind of operating system: 0 unknown, 1 Windows 95, 2 Windows 98/ME, 3 NT before 5,
// 4 NT 5 or later. Linux answers as the newest kind.
inline constexpr int kOsKindNewest = 4;
int GetOsKind();

}  // namespace qb
