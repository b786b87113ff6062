/*
 * Holds the one table of CLI commands and the lookup and help printing built on it. Commands()
 * builds the vector on its first call and returns the same object after that, so the pointers that
 * FindCommand and NearestCommand return stay valid for the whole run. NearestCommand suggests a
 * command that is at most two edits away, or that starts with what was typed, using EditDistance.
 * PrintOverview and PrintCommandHelp write the German help text from the table's fields. RunHilfe
 * is the "hilfe" handler: it picks one of the two printers, or reports an unknown name with a
 * suggestion and returns the usage exit code.
 */
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/cli/command.h"

namespace qb::cli {
namespace {

// The exit codes of the commands that back up.
constexpr const char* kRunExitCodes =
    "Rückgabe: 0 wenn jede fällige Datei gesichert ist (oder keine fällig war); 1 bei einem\n"
    "Fehler (Server nicht erreichbar, Anmeldung abgelehnt, unbrauchbare Quota-Antwort, kein\n"
    "Platz mehr, Indexdatei nicht geschrieben oder nicht übertragen, Dateien übrig, keine\n"
    "Internetverbindung, Backupsatz einer anderen Installation); 130 nach Strg+C, 143 nach\n"
    "SIGTERM; 2 bei falschem Aufruf.";

// The exit codes of the commands that only show what is stored.
constexpr const char* kReadExitCodes =
    "Rückgabe: 0 bei Erfolg; 1 wenn der Datenordner nicht eingerichtet ist, der Index nicht\n"
    "gelesen werden kann oder das Genannte nicht gesichert ist; 2 bei falschem Aufruf.";

// Options text shared by the "objekt-entschluesseln" and "schluesselblatt" entries; the other
// commands that read a key word spell out their own shorter line.
constexpr const char* kKeyWordOption =
    "  --schluesselwort-datei DATEI  das Schlüsselwort aus der ersten Zeile der DATEI (sonst aus\n"
    "                                QUILLBANK_SCHLUESSELWORT oder am Terminal erfragt)";
// Options text shared by the entries that take only --json: regeln, liste, versionen and quota.
constexpr const char* kJsonOption =
    "  --json  Ausgabe als JSON (Zeiten nach ISO 8601, Zahlen als Zahlen)";

// The options every command takes.
constexpr const char* kProgramOptions =
    "  --home ORDNER   Datenordner (sonst $QUILLBANK_HOME oder ~/.local/share/quillbank)\n"
    "  --config DATEI  Einstellungsdatei (sonst $QUILLBANK_CONFIG)\n"
    "  -h, --hilfe     diese Hilfe\n"
    "  --              was folgt, ist keine Option (für Namen, die mit \"-\" beginnen)";

// The distance of two words in single-character edits (insert, delete, replace).
size_t EditDistance(const std::string& a, const std::string& b) {
  // Single-row Levenshtein: before pass i, row[j] holds the distance between the first i-1
  // characters of a and the first j of b. Row 0 starts at j because it takes j insertions to turn
  // an empty prefix into j characters.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j)
    row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // diagonal keeps the previous row's value at j-1 before it is overwritten; row[0] becomes i
    // because i deletions turn i characters into an empty prefix.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      // The minimum of a deletion (the value above plus 1), an insertion (the value to the left
      // plus 1), and a match or replacement from the diagonal. Example: "regln" against "regeln"
      // gives 1, because one insertion is enough.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  // The last cell is the distance between the whole strings; memory grows only with the length of
  // b.
  return row[b.size()];
}

}  // namespace

// Each entry fills tCommand in field order: name, usage, help, handler, then optionally exit text,
// options text and a trailing flag; fields left out take their defaults. An entry with no exit
// text (nullptr or left out) gets the generic exit line in PrintCommandHelp. The table's order is
// also the order of the overview and the tie-break order in NearestCommand.
const std::vector<tCommand>& Commands() {
  static const std::vector<tCommand> commands = {
      {"einrichten",
       "--art webdav|ftp --benutzer BENUTZER [--adresse ADRESSE] [--backupsatz NAME] "
       "[--datenrettung] [--vorhandene-loeschen] [--aktiv] [--zertifikat DATEI]",
       "Richtet den Datenordner ein: Konto, Server, Schlüsselwort. Ohne --datenrettung eine neue\n"
       "Installation (WebDAV: ein neuer Backupsatz, sonst nach dem Namen des Computers), mit\n"
       "--datenrettung die Übernahme einer vorhandenen Sicherung nach einem Datenverlust.\n"
       "Passwort aus QUILLBANK_PASSWORT oder vom Terminal. Das Schlüsselwort kommt aus\n"
       "QUILLBANK_SCHLUESSELWORT, aus der Datei oder wird am Terminal zweimal erfragt.\n"
       "Danach: das Schlüsselblatt mit \"quillbank-cli schluesselblatt ZIEL\" schreiben und\n"
       "ausdrucken.",
       &RunEinrichten, nullptr,
       "  --art webdav|ftp          die Art des Servers\n"
       "  --benutzer BENUTZER       der Benutzername des Kontos\n"
       "  --adresse ADRESSE         WebDAV-Basisadresse bzw. FTP-Server (Rechner[:Port][/Ordner])\n"
       "                            statt des Locators\n"
       "  --backupsatz NAME         der Backupsatz (WebDAV)\n"
       "  --datenrettung            eine vorhandene Sicherung übernehmen\n"
       "  --vorhandene-loeschen     eine alte FTP-Sicherung löschen (ohne Rückfrage)\n"
       "  --aktiv                   aktive FTP-Datenverbindungen\n"
       "  --zertifikat DATEI        ein eigenes Zertifikat des Servers (zusätzlich vertraut)\n"
       "  --schluesselwort-datei DATEI  das Schlüsselwort aus der ersten Zeile der DATEI"},
      {"passwort", "",
       "Ändert das gespeicherte Passwort des Serverkontos: es kommt aus QUILLBANK_PASSWORT oder\n"
       "wird am Terminal verdeckt erfragt, wird am Server geprüft und nur dann in die\n"
       "Kontodatei geschrieben, wenn der Server es annimmt.",
       &RunPasswort,
       "Rückgabe: 0 wenn das neue Passwort angenommen und gespeichert ist; 1 wenn es fehlt, der\n"
       "Server es ablehnt oder nicht erreichbar ist (nichts wird geändert); 2 bei falschem\n"
       "Aufruf."},
      {"einstellung", "NAME [WERT]",
       "Zeigt eine Einstellung oder setzt sie (Zahlen, 1/0 für ja/nein, Texte).", &RunEinstellung},
      {"regel-neu",
       "--art sofort|taeglich|woechentlich|14-taegig|monatlich|einmal [--name NAME] "
       "[--ausnahme TEXT]... REGELTEXT",
       "Legt eine Regel im Regelsatz der Art an. Der Regeltext wird an \" - \" in den\n"
       "einschließenden Teil und die Ausnahmen geteilt. Mit --ausnahme (mehrmals möglich)\n"
       "werden die Ausnahmen einzeln angegeben und REGELTEXT ist der einschließende Teil als\n"
       "Ganzes; so lassen sich auch Namen mit \" - \" nennen. Ein vorhandener Ordner ohne\n"
       "Dateimaske steht für seine Dateien (ORDNER/*.*, ohne Unterordner). Relative Pfade\n"
       "gelten vom aktuellen Ordner aus; ein Ordner, den es nicht gibt, wird abgelehnt.",
       &RunRegelNeu, nullptr,
       "  --art ART        der Regelsatz: sofort, taeglich, woechentlich, 14-taegig, monatlich,\n"
       "                   einmal\n"
       "  --name NAME      der Name der Regel (sonst ihre Beschreibung)\n"
       "  --ausnahme TEXT  eine Ausnahme (mehrmals möglich)"},
      {"regeln", "[--json]", "Listet die Regeln: Art, Nummer im Regelsatz, Name, Regeltext.",
       &RunRegeln, kReadExitCodes, kJsonOption, true},
      {"regel-loeschen", "ART NR", "Löscht die Regel NR des Regelsatzes ART.", &RunRegelLoeschen},
      {"regel-test", "REGELTEXT",
       "Zeigt die Beschreibung einer Regel und dann jede Datei, die sie auswählt (voller Pfad,\n"
       "eine je Zeile). Die Regel in Anführungszeichen angeben, z. B.\n"
       "  quillbank-cli regel-test '/home/anna/Daten/*/(*.doc; *.xls) - "
       "/home/anna/Daten/alt/*/*.*'\n"
       "Teile: Ordner, \"/*\" für Unterordner, \"/\" und Dateimasken; Ausnahmen folgen nach "
       "\" - \".\nRelative Pfade gelten vom aktuellen Ordner aus.",
       &RunRegelTest},
      {"sichern", "[--alle] [--backupsatz-uebernehmen]",
       "Sichert jetzt alle fälligen Dateien und zeigt am Ende, was gesichert wurde. Geänderte\n"
       "Dateien, deren Zeitplan noch nicht fällig ist, werden genannt (wie viele, ab wann).",
       &RunSichern, kRunExitCodes,
       "  --alle                     jede geänderte Datei jetzt sichern, unabhängig vom Zeitplan\n"
       "                             (Dateien der Art \"einmal\" bleiben, wie sie gesichert sind)\n"
       "  --backupsatz-uebernehmen   der Backupsatz auf dem Server gehört von nun an dieser\n"
       "                             Installation, auch wenn eine andere seine Indexdatei\n"
       "                             geschrieben hat (deren Sicherungsdateien, die dieser Index\n"
       "                             nicht kennt, werden dabei gelöscht)"},
      {"pruefen", "[--online-antwort ok|abbrechen|nie]",
       "Eine planmäßige Prüfung, wie sie das Programm bei verstecktem Fenster macht. Ohne\n"
       "Internetverbindung und mit überfälligen Dateien wird nach einer Verbindung gefragt.",
       &RunPruefen, kRunExitCodes,
       "  --online-antwort ok|abbrechen|nie  beantwortet die Frage nach einer Verbindung (sonst\n"
       "                                     am Terminal, ohne Terminal: abbrechen)"},
      {"dienst", "[--online-antwort ok|abbrechen|nie]",
       "Prüft im Überwachungsintervall (Einstellung Ueberwachung), bis das Programm beendet wird\n"
       "(Strg+C, SIGTERM). Der Datenordner ist nur während einer Prüfung gesperrt; dazwischen\n"
       "arbeiten alle anderen Befehle. Index, Konto und Einstellungen werden vor jeder Prüfung\n"
       "neu gelesen, wenn ein anderes Programm sie geändert hat; danach darf auch die Frage nach\n"
       "einer Verbindung wieder kommen und der Hinweis auf zu wenig Platz wieder erscheinen\n"
       "(spätestens nach einem Tag auch ohne das).\n"
       "Als Dienst des Benutzers (systemd):\n"
       "  systemctl --user enable --now quillbank-dienst.service\n"
       "Ohne Dienst, mit cron (eine Prüfung alle 15 Minuten):\n"
       "  */15 * * * * quillbank-cli pruefen --online-antwort abbrechen",
       &RunDienst,
       "Rückgabe: 0 beendet zwischen zwei Prüfungen (auch mit SIGTERM oder Strg+C), 143\n"
       "(SIGTERM) bzw. 130 (Strg+C), wenn dabei eine Sicherung abgebrochen wurde; 1 wenn der\n"
       "Datenordner nicht eingerichtet ist oder die Indexdatei nicht geschrieben oder gelesen\n"
       "werden konnte; 2 bei falschem Aufruf.",
       "  --online-antwort ok|abbrechen|nie  beantwortet die Frage nach einer Verbindung (sonst:\n"
       "                                     abbrechen)"},
      {"liste", "[ORDNER] [--json]",
       "Zeigt die gesicherten Ordner und Dateien eines Ordners (Name, Größe, Dateizeit,\n"
       "Sicherungszeit). Relative Pfade gelten vom aktuellen Ordner aus.",
       &RunListe, kReadExitCodes, kJsonOption, true},
      {"versionen", "DATEI [--json]",
       "Zeigt die gesicherten Versionen einer Datei: Nummer, Dateizeit, Sicherungszeit, "
       "Größe,\nArt, Zustand. Relative Pfade gelten vom aktuellen Ordner aus.",
       &RunVersionen, kReadExitCodes, kJsonOption, true},
      {"wiederherstellen",
       "PFAD [--als ZIEL] [--version N] [--ueberschreiben ja|alle|nein|abbrechen]",
       "Stellt eine Datei (die neueste oder die Version N), oder einen Ordner mit allem darin,\n"
       "am alten Ort oder unter ZIEL wieder her und zeigt am Ende, was wiederhergestellt\n"
       "wurde. Braucht das Schlüsselwort. Relative Pfade gelten vom aktuellen Ordner aus.",
       &RunWiederherstellen,
       "Rückgabe: 0 wenn jede Datei wiederhergestellt oder auf Wunsch übergangen wurde; 1 wenn\n"
       "eine Datei nicht wiederhergestellt werden konnte (Verbindung, fehlende oder beschädigte\n"
       "Sicherungsdatei, falsches Schlüsselwort, Zielordner); 130 nach Strg+C, 143 nach\n"
       "SIGTERM; 2 bei falschem Aufruf.",
       "  --als ZIEL          wiederherstellen unter ZIEL statt am alten Ort\n"
       "  --version N         die Version mit der Nummer N (siehe \"versionen\")\n"
       "  --ueberschreiben A  Antwort, wenn das Ziel existiert: ja, alle, nein, abbrechen\n"
       "  --schluesselwort-datei DATEI  das Schlüsselwort aus der ersten Zeile der DATEI"},
      {"loeschen", "PFAD [--version N] [--ja]",
       "Löscht eine Version, eine Datei mit allen Versionen oder einen Ordner mit allem darin\n"
       "aus dem Backup, wie es die Wiederherstellungsansicht tut. Auf dem Server werden die\n"
       "Sicherungsdateien erst beim nächsten Lauf gelöscht, der Dateien sichert. Fragt am\n"
       "Terminal nach; ohne Terminal muss --ja angegeben sein.",
       &RunLoeschen,
       "Rückgabe: 0 wenn gelöscht wurde; 1 wenn nichts gelöscht wurde (nicht gesichert, keine\n"
       "solche Version, Antwort Nein oder ohne Terminal ohne --ja, Index nicht geschrieben); 2\n"
       "bei falschem Aufruf.",
       "  --version N  nur die Version mit der Nummer N (siehe \"versionen\")\n"
       "  --ja         ohne Rückfrage löschen"},
      {"kontrollieren", "[--vollstaendig] [--json]",
       "Vergleicht den Index mit den Sicherungsdateien auf dem Server: jede Version, die nicht\n"
       "als fehlend markiert ist, hat ihre Datei; keine Datei ist übrig; die Indexdatei auf dem\n"
       "Server ist die dieser Installation. Mit --vollstaendig wird jede Sicherungsdatei\n"
       "heruntergeladen, entschlüsselt und entpackt und Größe und Prüfsumme werden verglichen.\n"
       "Eine fehlende Version wird als fehlend markiert, wie es eine Sicherung tut; die Datei\n"
       "wird dann beim nächsten Lauf neu gesichert.",
       &RunKontrollieren,
       "Rückgabe: 0 wenn alles übereinstimmt; 1 wenn etwas nicht übereinstimmt oder die\n"
       "Kontrolle nicht vollständig war (Server nicht erreichbar); 130 nach Strg+C, 143 nach\n"
       "SIGTERM; 2 bei falschem Aufruf.",
       "  --vollstaendig  jede Sicherungsdatei herunterladen und prüfen\n"
       "  --json          Ausgabe als JSON"},
      {"quota", "[--json]", "Zeigt den belegten und freien Speicherplatz auf dem Server.",
       &RunQuota,
       "Rückgabe: 0 bei Erfolg; 1 wenn der Datenordner nicht eingerichtet ist oder der Server\n"
       "nicht antwortet; 2 bei falschem Aufruf.",
       kJsonOption, true},
      {"index-anzeigen", "[INDEXDATEI] [--json] [--schluesselwort-datei DATEI]",
       "Liest eine Indexdatei (sonst die des Datenordners) mit dem Schlüsselwort und zeigt\n"
       "Zähler, Speicherplatz, die gesicherten Dateien mit ihren Versionen und die Regeln.",
       &RunIndexAnzeigen,
       "Rückgabe: 0, oder 10 + Ergebnis des Lesens (11 nicht zu öffnen, 12 keine Indexdatei oder\n"
       "falsches Schlüsselwort, 13 neuere Version, 14 beschädigt); 1 ohne Schlüsselwort; 2 bei\n"
       "falschem Aufruf.",
       "  --json  Ausgabe als JSON (Zeiten als gespeicherte Zahlen)\n"
       "  --schluesselwort-datei DATEI  das Schlüsselwort aus der ersten Zeile der DATEI",
       true},
      {"objekt-entschluesseln", "OBJEKT ZIEL [--schluesselwort-datei DATEI]",
       "Entschlüsselt ein gespeichertes Objekt (kt<N>.swf) mit dem Schlüsselwort und entpackt\n"
       "es nach ZIEL. Das Schlüsselwort steht nie auf der Befehlszeile.",
       &RunObjektEntschluesseln, nullptr, kKeyWordOption},
      {"schluesselblatt", "ZIEL [--schluesselwort-datei DATEI]",
       "Schreibt das Schlüsselblatt (RTF) mit dem Schlüsselwort und dem heutigen Datum nach\n"
       "ZIEL, zum Ausdrucken und sicheren Aufbewahren für die Datenrettung. Ist der Datenordner\n"
       "eingerichtet, muss das Schlüsselwort zu ihm passen. ZIEL enthält es im Klartext: nach\n"
       "dem Drucken löschen.",
       &RunSchluesselblatt, nullptr, kKeyWordOption},
      {"update-pruefen", "",
       "Fragt den Updateserver (Einstellung UpdateBasis), ob es eine neuere Version gibt, und\n"
       "zeigt das Ergebnis.",
       &RunUpdatePruefen,
       "Rückgabe: 0, wenn die Frage beantwortet wurde, sonst 1; 2 bei falschem Aufruf."},
      {"hilfe", "[BEFEHL]", "Zeigt die Übersicht der Befehle oder die Hilfe eines Befehls.",
       &RunHilfe},
  };
  // The local static is initialised once, thread-safely under C++11, and lives until program end,
  // so handing out references and pointers into it is sound.
  return commands;
}

// An exact, case-sensitive match of the std::string against each entry's C-string name; returns
// nullptr when no entry matches.
const tCommand* FindCommand(const std::string& name) {
  for (const tCommand& command : Commands())
    if (name == command.name) return &command;
  return nullptr;
}

// Returns the closest entry within two edits, or nullptr. Because the comparison is strict, the
// first entry in table order wins a tie.
const tCommand* NearestCommand(const std::string& name) {
  const tCommand* nearest = nullptr;
  // Any distance of 3 or more is never accepted, so nearest stays nullptr for names that are far
  // from every command.
  size_t best = 3;  // at most two edits away
  for (const tCommand& command : Commands()) {
    const std::string candidate = command.name;
    // A beginning of a command that fits only one is near too ("kontr").
    size_t distance = EditDistance(name, candidate);
    // rfind(name, 0) == 0 is a starts-with test. A prefix of at least three characters counts as
    // distance 1, even if several commands share it. Example: "regel" begins regel-neu,
    // regel-loeschen and regel-test and is also one edit from "regeln"; regel-neu comes first in
    // the table, so it is suggested.
    if (name.size() >= 3 && candidate.rfind(name, 0) == 0) distance = 1;
    if (distance < best) {
      best = distance;
      nearest = &command;
    }
  }
  return nearest;
}

// Prints the general usage line, then one line per command with its name padded to 22 columns. The
// longest name, "objekt-entschluesseln", has 21 characters, so the usage columns line up.
void PrintOverview(std::FILE* out) {
  std::fprintf(out, "Aufruf: quillbank-cli [OPTIONEN] BEFEHL [ARGUMENTE]\n\nBefehle:\n");
  for (const tCommand& command : Commands())
    std::fprintf(out, "  %-22s %s\n", command.name, command.usage);
  // --version is listed only here and not in kProgramOptions, so it does not appear in the help of
  // a single command.
  std::fprintf(out,
               "\nquillbank-cli BEFEHL --hilfe (oder: quillbank-cli hilfe BEFEHL) zeigt die "
               "Hilfe eines\nBefehls mit seinen Optionen und Rückgabewerten.\n"
               "Optionen (an jeder Stelle):\n%s\n  --version       Version und Build\n",
               kProgramOptions);
}

// Prints in this order: usage line, help text, the command's own options if it has any, the
// program options, and then its exit text or the generic one.
void PrintCommandHelp(const tCommand& command, std::FILE* out) {
  std::fprintf(out, "Aufruf: quillbank-cli %s %s\n\n%s\n", command.name, command.usage,
               command.help);
  std::fprintf(out, "\nOptionen (an jeder Stelle):\n");
  if (command.options) std::fprintf(out, "%s\n", command.options);
  std::fprintf(out, "%s\n", kProgramOptions);
  std::fprintf(out, "\n%s\n",
               command.exits
                   ? command.exits
                   : "Rückgabe: 0 bei Erfolg, 1 bei einem Fehler, 2 bei falschem Aufruf.");
}

// No argument prints the overview, and a single known name prints that command's help; both return
// kExitOk.
int RunHilfe(tCommandContext& context) {
  if (context.args.empty()) {
    PrintOverview(context.out);
    return kExitOk;
  }
  if (context.args.size() == 1) {
    if (const tCommand* command = FindCommand(context.args[0])) {
      PrintCommandHelp(*command, context.out);
      return kExitOk;
    }
    // An unknown single name is reported, followed by a suggestion when one is within reach, and
    // then falls through to the usage line.
    std::fprintf(context.err, "Unbekannter Befehl: %s\n", context.args[0].c_str());
    if (const tCommand* near = NearestCommand(context.args[0]))
      std::fprintf(context.err, "Meinten Sie: quillbank-cli %s ?\n", near->name);
  }
  // Reached for an unknown name or for two or more arguments; both count as a wrong call.
  std::fprintf(context.err, "Aufruf: quillbank-cli hilfe [BEFEHL]\n");
  return kExitUsage;
}

}  // namespace qb::cli
