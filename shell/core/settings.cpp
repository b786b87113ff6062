/*
 * Keeps the program's settings as registry-style values in a file, and writes desktop autostart
 * entries. A tSettingsStore holds the key pair, the registry file path and the autostart folder
 * under one mutex. Every read goes through CurrentRegistry, which parses the file again only when
 * its stat data has changed; every write opens the file again through tRegistryFile. Target splits
 * a name into a key path and a value name; the short overloads resolve names relative to the sub
 * key. Reads and writes catch every exception and give the fallback or false, and the free
 * functions forward to one process-wide store.
 */
#include "shell/core/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/data_dir.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "shell/core/paths.h"

namespace qb {
namespace {

// Strips all leading and trailing backslashes, e.g. "\Soft\Key\" becomes "Soft\Key"; inner
// backslashes stay.
std::string TrimBackslashes(std::string_view path) {
  while (!path.empty() && path.front() == '\\')
    path.remove_prefix(1);
  while (!path.empty() && path.back() == '\\')
    path.remove_suffix(1);
  return std::string(path);
}

// ---- desktop entries ----

// A value of a desktop entry in the escapes of string values.
std::string DesktopString(std::string_view text) {
  // Escapes backslash, newline, tab and CR, so a\b is written as a\\b.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (const char c = text[i]) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case ' ':
        out += i == 0 ? "\\s" : " ";  // a leading blank would be taken for layout
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// One argument of an Exec line: quoted when it holds a reserved character, "%" doubled.
std::string ExecArgument(std::string_view argument) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  const bool quote =
      argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  std::string out;
  if (quote) out.push_back('"');
  for (const char c : argument) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out.push_back('\\');
    out.push_back(c);
    if (c == '%') out.push_back('%');
  }
  if (quote) out.push_back('"');
  return out;
}

std::string DesktopEntryText(std::string_view name, const std::vector<std::string>& command) {
  std::string exec;
  for (const std::string& argument : command) {
    if (!exec.empty()) exec.push_back(' ');
    exec += ExecArgument(argument);
  }
  // The whole Exec text then goes through DesktopString, so every backslash added by quoting is
  // doubled again: "x\"y" is stored as "x\\"y".
  return "[Desktop Entry]\nType=Application\nName=" + DesktopString(name) +
         "\nExec=" + DesktopString(exec) + "\nX-GNOME-Autostart-enabled=true\n";
}

// Keeps ASCII letters, digits, "-", "_" and any "." that is not first; every other byte becomes
// "_". So ".my app" becomes "_my_app", a two-byte UTF-8 letter gives "__", and empty input gives
// "_".
std::string SafeFileName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || (c == '.' && i > 0);
    out.push_back(safe ? c : '_');
  }
  return out.empty() ? "_" : out;
}

// Makes, writes and deletes the first free "~~zudfg<n>.~t~" in the program directory.
bool CanWriteProgramDir() {
  const std::string dir = ProgramDir();
  for (int n = 1; n < 100000; ++n) {
    const std::string path = dir + "~~zudfg" + std::to_string(n) + ".~t~";
    if (PathExists(path)) continue;
    // O_EXCL makes open fail instead of using a file that appeared after the PathExists check. Any
    // failure here ends the probe with false rather than trying the next number.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    constexpr std::string_view kProbe = "huhu";
    const bool written =
        write(fd, kProbe.data(), kProbe.size()) == static_cast<ssize_t>(kProbe.size());
    // Close and delete run even when the write fell short, so the probe file is not left behind;
    // the result needs all three steps to succeed.
    const bool closed = close(fd) == 0;
    const bool deleted = DeleteFileAt(path);
    return written && closed && deleted;
  }
  // Reached only when every name from 1 to 99999 already exists.
  return false;
}

}  // namespace

// ---- the table ----

std::span<const tSettingDef> AllSettings() {
  return kSettingTable;
}

const tSettingDef* FindSetting(std::string_view name) {
  // A linear search; the first entry that SameRegName matches wins.
  for (const tSettingDef& def : kSettingTable)
    if (SameRegName(def.name, name)) return &def;
  return nullptr;
}

// ---- the store ----

tSettingsStore::tSettingsStore()
    : tSettingsStore(RegistryFileFromEnvironment(),
                     ConfigDirectoryFromEnvironment() + "/autostart") {}

// Both keys start at kInitialRegKey until SetKeys changes them.
tSettingsStore::tSettingsStore(std::string registryFile, std::string autostartFolder)
    : base_(kInitialRegKey),
      sub_(kInitialRegKey),
      file_(std::move(registryFile)),
      autostart_(std::move(autostartFolder)) {}

void tSettingsStore::SetKeys(std::string_view base, std::string_view sub) {
  // Trimming runs before the lock is taken. Both keys are then replaced under one hold, so no
  // reader sees a new base key with an old sub key.
  std::string trimmedBase = TrimBackslashes(base);
  std::string trimmedSub = TrimBackslashes(sub);
  std::lock_guard lock(mutex_);
  base_ = std::move(trimmedBase);
  sub_ = std::move(trimmedSub);
}

std::string tSettingsStore::BaseKey() const {
  std::lock_guard lock(mutex_);
  return base_;
}

std::string tSettingsStore::SubKey() const {
  std::lock_guard lock(mutex_);
  return sub_;
}

std::string tSettingsStore::RegistryFile() const {
  std::lock_guard lock(mutex_);
  return file_;
}

void tSettingsStore::SetRegistryFile(std::string path) {
  std::lock_guard lock(mutex_);
  file_ = std::move(path);
}

std::string tSettingsStore::AutostartFolder() const {
  std::lock_guard lock(mutex_);
  return autostart_;
}

void tSettingsStore::SetAutostartFolder(std::string folder) {
  std::lock_guard lock(mutex_);
  autostart_ = std::move(folder);
}

tSettingsStore::tTarget tSettingsStore::Target(tRegHive hive, std::string_view key,
                                               std::string_view name) const {
  // Example: key "\Soft\App\" with name "Win\Left" gives the full path "Soft\App\Win\Left". That
  // is split at the last backslash into the key path "Soft\App\Win" and the name "Left". With an
  // empty key, a name without a backslash goes to the hive's root key path.
  const std::string trimmed = TrimBackslashes(key);
  const std::string full = trimmed.empty() ? std::string(name) : trimmed + "\\" + std::string(name);
  const auto split = full.rfind('\\');
  tTarget target;
  if (split == std::string::npos) {
    target.key = RegKeyPath(hive, "");
    target.name = full;
  } else {
    target.key = RegKeyPath(hive, std::string_view(full).substr(0, split));
    target.name = full.substr(split + 1);
  }
  // "@" names the value with the empty name.
  if (target.name == "@") target.name.clear();
  return target;
}

tSettingsStore::tTarget tSettingsStore::SubKeyTarget(std::string_view name) const {
  return Target(tRegHive::LocalMachine, SubKey(), name);
}

std::shared_ptr<const tRegistry> tSettingsStore::CurrentRegistry() const {
  // RegistryFile takes mutex_ itself, so it and stat run before the lock below is held.
  const std::string path = RegistryFile();
  struct stat st {};
  const bool exists = stat(path.c_str(), &st) == 0;
  std::lock_guard lock(mutex_);
  // The modification time in nanoseconds, or -1 for a missing file.
  const std::int64_t modified =
      exists ? static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : -1;
  // The cached registry is reused only for the same path and an existing file whose device, inode,
  // size and modification time all match. A replaced file (new inode) or an edit that changes size
  // or time forces a new parse.
  if (cache_.registry && cache_.path == path && exists &&
      cache_.device == static_cast<std::int64_t>(st.st_dev) &&
      cache_.inode == static_cast<std::int64_t>(st.st_ino) && cache_.size == st.st_size &&
      cache_.modifiedNs == modified)
    return cache_.registry;
  // A file that is missing is read every time: it may come at any moment.
  auto registry = std::make_shared<const tRegistry>(tRegistryFile(path).Read());
  // The stat data and the registry are stored together. For a missing file the registry stays
  // null, which the check above needs before it can reuse anything.
  cache_ = {path,
            exists ? static_cast<std::int64_t>(st.st_dev) : -1,
            exists ? static_cast<std::int64_t>(st.st_ino) : -1,
            exists ? static_cast<std::int64_t>(st.st_size) : -1,
            modified,
            exists ? registry : nullptr};
  return registry;
}

std::optional<tRegValue> tSettingsStore::ValueAt(const tTarget& target) const {
  const std::shared_ptr<const tRegistry> registry = CurrentRegistry();
  // CurrentRegistry always returns an object, so the pointer is used without a check.
  const tRegValue* value = registry->FindValue(target.key, target.name);
  if (!value) return std::nullopt;
  return *value;
}

bool tSettingsStore::WriteAt(const tTarget& target, tRegValue value) {
  // The empty name given by the callers is overwritten here with the target's value name.
  value.name = target.name;
  // The write goes straight to the file and leaves the cache alone; the next read compares the
  // file's stat data again.
  return tRegistryFile(RegistryFile()).SetValue(target.key, std::move(value));
}

namespace {

std::int32_t IntegerOr(const std::optional<tRegValue>& value, std::int32_t fallback) {
  // A value of another type counts as missing. The unsigned Dword is reinterpreted, so 0xFFFFFFFF
  // reads as -1.
  if (!value || value->type != tRegType::Dword) return fallback;
  return static_cast<std::int32_t>(value->dword);
}

std::string StringOr(const std::optional<tRegValue>& value, std::string_view fallback) {
  if (!value || value->type != tRegType::String) return std::string(fallback);
  // A value that is not a string gives the fallback; stored text goes through CutAtCharacter with
  // kMaxSettingString.
  return std::string(CutAtCharacter(value->text, kMaxSettingString));
}

}  // namespace

std::int32_t tSettingsStore::ReadInteger(std::string_view name, std::int32_t fallback) const {
  // Any exception from the file or the lookup gives the fallback.
  try {
    return IntegerOr(ValueAt(SubKeyTarget(name)), fallback);
  } catch (...) {
    return fallback;
  }
}

bool tSettingsStore::ReadBool(std::string_view name, bool fallback) const {
  // The fallback is passed as 1 or 0. A stored 0 or 1 decides the result; any other number, such
  // as 2, gives the fallback.
  const std::int32_t value = ReadInteger(name, fallback ? 1 : 0);
  if (value == 0) return false;
  if (value == 1) return true;
  return fallback;
}

std::string tSettingsStore::ReadString(std::string_view name, std::string_view fallback) const {
  try {
    return StringOr(ValueAt(SubKeyTarget(name)), fallback);
  } catch (...) {
    return std::string(fallback);
  }
}

bool tSettingsStore::WriteInteger(std::string_view name, std::int32_t value) {
  try {
    // The signed value is stored bit for bit as unsigned, so -1 becomes 0xFFFFFFFF and IntegerOr
    // turns it back into -1.
    return WriteAt(SubKeyTarget(name), tRegValue::Dword("", static_cast<std::uint32_t>(value)));
  } catch (...) {
    return false;
  }
}

bool tSettingsStore::WriteBool(std::string_view name, bool value) {
  // false and true become 0 and 1, the two numbers ReadBool accepts.
  return WriteInteger(name, static_cast<std::int32_t>(value) & 0x7F);
}

bool tSettingsStore::WriteString(std::string_view name, std::string_view text) {
  try {
    return WriteAt(SubKeyTarget(name), tRegValue::String("", std::string(text)));
  } catch (...) {
    return false;
  }
}

bool tSettingsStore::DeleteValue(std::string_view name) {
  try {
    const tTarget target = SubKeyTarget(name);
    // The result is what tRegistryFile::DeleteValue reports for the target's key and value name.
    return tRegistryFile(RegistryFile()).DeleteValue(target.key, target.name);
  } catch (...) {
    return false;
  }
}

// The hive overloads name their key explicitly instead of using the sub key, and fall back the
// same way.
std::int32_t tSettingsStore::ReadInteger(tRegHive hive, std::string_view key, std::string_view name,
                                         std::int32_t fallback) const {
  try {
    return IntegerOr(ValueAt(Target(hive, key, name)), fallback);
  } catch (...) {
    return fallback;
  }
}

std::string tSettingsStore::ReadString(tRegHive hive, std::string_view key, std::string_view name,
                                       std::string_view fallback) const {
  try {
    return StringOr(ValueAt(Target(hive, key, name)), fallback);
  } catch (...) {
    return std::string(fallback);
  }
}

bool tSettingsStore::WriteInteger(tRegHive hive, std::string_view key, std::string_view name,
                                  std::int32_t value) {
  try {
    return WriteAt(Target(hive, key, name),
                   tRegValue::Dword("", static_cast<std::uint32_t>(value)));
  } catch (...) {
    return false;
  }
}

bool tSettingsStore::WriteString(tRegHive hive, std::string_view key, std::string_view name,
                                 std::string_view text) {
  try {
    return WriteAt(Target(hive, key, name), tRegValue::String("", std::string(text)));
  } catch (...) {
    return false;
  }
}

std::int32_t tSettingsStore::Read(tDwordSetting setting) const {
  return Read(setting.Def());
}

std::int32_t tSettingsStore::Read(const tSettingDef& dwordSetting) const {
  // The stored number, or the definition's number when nothing is stored, goes through the
  // definition's Checked before it is returned.
  return dwordSetting.Checked(ReadInteger(dwordSetting.name, dwordSetting.number));
}

bool tSettingsStore::Read(tBoolSetting setting) const {
  // The default is true for any nonzero number in the definition.
  return ReadBool(setting.Def().name, setting.Def().number != 0);
}

std::string tSettingsStore::Read(tStringSetting setting) const {
  return ReadString(setting.Def().name, setting.Def().text);
}

bool tSettingsStore::Write(tDwordSetting setting, std::int32_t value) {
  return WriteInteger(setting.Def().name, value);
}

bool tSettingsStore::Write(tBoolSetting setting, bool value) {
  return WriteBool(setting.Def().name, value);
}

bool tSettingsStore::Write(tStringSetting setting, std::string_view text) {
  return WriteString(setting.Def().name, text);
}

// ---- autostart ----

std::string tSettingsStore::AutostartFile(std::string_view name) const {
  // The entry name is reduced by SafeFileName, so "My App" is written as "My_App.desktop" in the
  // autostart folder.
  return AutostartFolder() + "/" + SafeFileName(name) + ".desktop";
}

bool tSettingsStore::SetAutostart(std::string_view name, const std::vector<std::string>& command) {
  try {
    // The folder is created first so the replacement has a directory to write into; failing that,
    // nothing is written.
    if (!CreateFolders(AutostartFolder())) return false;
    return ReplaceFileAtomically(AutostartFile(name), DesktopEntryText(name, command));
  } catch (...) {
    return false;
  }
}

bool tSettingsStore::RemoveAutostart(std::string_view name) {
  try {
    int error = 0;
    // A file that is already gone counts as removed: DeleteFileAt then reports ENOENT through
    // error.
    return DeleteFileAt(AutostartFile(name), &error) || error == ENOENT;
  } catch (...) {
    return false;
  }
}

// True only when the program directory takes a probe file and an autostart entry can be written.
bool tSettingsStore::CanWriteSystem() {
  try {
    if (!CanWriteProgramDir()) return false;
    const bool written = SetAutostart("blub", {"blubber"});
    // The test entry is removed whatever the result; a failed removal does not change the answer.
    RemoveAutostart("blub");
    return written;
  } catch (...) {
    return false;
  }
}

// ---- the process-wide store ----

tSettingsStore& Settings() {
  // A function-local static: it is made on the first call, when the environment is read. The
  // language makes its initialization thread-safe.
  static tSettingsStore store;
  return store;
}

void RegSetKeys(std::string_view base, std::string_view sub) {
  Settings().SetKeys(base, sub);
}

std::int32_t RegReadInteger(std::string_view name, std::int32_t fallback) {
  return Settings().ReadInteger(name, fallback);
}

bool RegReadBool(std::string_view name, bool fallback) {
  return Settings().ReadBool(name, fallback);
}

std::string RegReadString(std::string_view name, std::string_view fallback) {
  return Settings().ReadString(name, fallback);
}

bool RegWriteInteger(std::string_view name, std::int32_t value) {
  return Settings().WriteInteger(name, value);
}

bool RegWriteBool(std::string_view name, bool value) {
  return Settings().WriteBool(name, value);
}

bool RegWriteString(std::string_view name, std::string_view text) {
  return Settings().WriteString(name, text);
}

bool RegSetAutostart(std::string_view name, const std::vector<std::string>& command) {
  return Settings().SetAutostart(name, command);
}

bool RegRemoveAutostart(std::string_view name) {
  return Settings().RemoveAutostart(name);
}

bool CanWriteSystem() {
  return Settings().CanWriteSystem();
}

std::int32_t ReadSetting(tDwordSetting setting) {
  return Settings().Read(setting);
}

bool ReadSetting(tBoolSetting setting) {
  return Settings().Read(setting);
}

std::string ReadSetting(tStringSetting setting) {
  return Settings().Read(setting);
}

bool WriteSetting(tDwordSetting setting, std::int32_t value) {
  return Settings().Write(setting, value);
}

bool WriteSetting(tBoolSetting setting, bool value) {
  return Settings().Write(setting, value);
}

bool WriteSetting(tStringSetting setting, std::string_view text) {
  return Settings().Write(setting, text);
}

int GetOsKind() {
  // Always the constant kOsKindNewest; nothing is probed.
  return kOsKindNewest;
}

}  // namespace qb
