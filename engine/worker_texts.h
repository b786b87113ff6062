#pragma once
// Texts of the worker's messages that more than one of its steps shows.

namespace qb {

inline constexpr const char* kWorkerCaption = "Orvane Quillbank";
inline constexpr const char* kNeedInternetText =
    "Orvane Quillbank benötigt eine Verbindung zum Internet.\nBitte stellen Sie jetzt eine "
    "Internetverbindung her. Wollen Sie dies jetzt tun?";
// The question for an internet connection when files are overdue (two lines).
inline constexpr const char* kOverdueText1 =
    "Die Sicherung von Dateien ist überfällig. Damit diese Sicherung durchgeführt werden kann, "
    "benötigt Orvane Quillbank eine Internetverbindung.";
inline constexpr const char* kOverdueText2 = "Bitte stellen Sie jetzt eine Internetverbindung her.";

}  // namespace qb
