/*
 * Reads or writes one program setting by name: with one argument it prints the current value, with
 * two it parses the value by the setting's type and stores it. A wrong argument count lists every
 * setting name; an unknown name or a value that does not parse or is out of range gives
 * kExitUsage, and a failed store gives kExitFailure.
 */
#include <cstdio>
#include <cstdlib>

#include "app/cli/command.h"
#include "platform/name_policy.h"
#include "shell/core/settings.h"

namespace qb::cli {

int RunEinstellung(tCommandContext& context) {
  if (context.args.empty() || context.args.size() > 2) {
    std::fprintf(context.err, "Aufruf: quillbank-cli einstellung NAME [WERT]\n\nEinstellungen:\n");
    for (const tSettingDef& def : AllSettings())
      std::fprintf(context.err, "  %s\n", std::string(def.name).c_str());
    return kExitUsage;
  }
  const tSettingDef* def = FindSetting(context.args[0]);
  if (!def) {
    std::fprintf(context.err, "Unbekannte Einstellung: %s\n", context.args[0].c_str());
    return kExitUsage;
  }
  RegSetKeys(kProgramRegKey, kProgramRegKey);
  tSettingsStore& store = Settings();
  const std::string name(def->name);
  if (context.args.size() == 1) {
    switch (def->type) {
      case tSettingType::Dword:
        // Integer settings are read through their definition.
        std::fprintf(context.out, "%d\n", store.Read(*def));
        break;
      case tSettingType::Bool:
        // Without a stored value the definition's number decides, with any nonzero value meaning
        // on.
        std::fprintf(context.out, "%d\n", store.ReadBool(name, def->number != 0) ? 1 : 0);
        break;
      case tSettingType::String:
        // Without a stored value the definition's text is printed.
        std::fprintf(context.out, "%s\n", store.ReadString(name, def->text).c_str());
        break;
    }
    return kExitOk;
  }
  const std::string value = context.args[1];
  bool written = false;
  switch (def->type) {
    case tSettingType::Dword: {
      char* end = nullptr;
      // Base 10; the whole string must be used, so "" and "12x" are rejected, and with a range of,
      // say, 1 to 10, "11" is rejected too.
      const long number = std::strtol(value.c_str(), &end, 10);
      const bool outside = def->HasRange() && (number < def->min || number > def->max);
      if (value.empty() || *end != '\0' || outside) {
        if (def->HasRange())
          std::fprintf(context.err,
                       "Bitte geben Sie einen ganzzahligen Wert zwischen %d und %d ein.\n",
                       def->min, def->max);
        else
          std::fprintf(context.err, "Bitte geben Sie einen ganzzahligen Wert ein.\n");
        return kExitUsage;
      }
      written = store.WriteInteger(name, static_cast<std::int32_t>(number));
      break;
    }
    case tSettingType::Bool: {
      const std::string word = LowerCase(value);
      // Case-insensitive, so "JA", "True" and "1" switch on and "Nein" or "0" switch off; any
      // other word is rejected.
      const bool on = word == "1" || word == "ja" || word == "true";
      const bool off = word == "0" || word == "nein" || word == "false";
      if (!on && !off) {
        std::fprintf(context.err, "Bitte 1 oder 0 (ja oder nein) angeben.\n");
        return kExitUsage;
      }
      written = store.WriteBool(name, on);
      break;
    }
    case tSettingType::String:
      // Strings are stored as given, with no check.
      written = store.WriteString(name, value);
      break;
  }
  if (!written) {
    std::fprintf(context.err, "Die Einstellung kann nicht gespeichert werden.\n");
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace qb::cli
