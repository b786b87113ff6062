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

}  // namespace

const std::vector<tCommand>& Commands() {
  static const std::vector<tCommand> commands = {
      {"regel-test", "REGELTEXT",
       "Zeigt die Beschreibung einer Regel und dann jede Datei, die sie auswählt (voller Pfad,\n"
       "eine je Zeile). Die Regel in Anführungszeichen angeben, z. B.\n"
       "  quillbank-cli regel-test '/home/anna/Daten/*/(*.doc; *.xls) - "
       "/home/anna/Daten/alt/*/*.*'\n"
       "Teile: Ordner, \"/*\" für Unterordner, \"/\" und Dateimasken; Ausnahmen folgen nach "
       "\" - \".",
       &RunRegelTest},
      {"objekt-entschluesseln", "OBJEKT ZIEL [--schluesselwort-datei DATEI]",
       "Entschlüsselt ein gespeichertes Objekt (kt<N>.swf) mit dem Schlüsselwort und entpackt\n"
       "es nach ZIEL. Das Schlüsselwort kommt aus QUILLBANK_SCHLUESSELWORT, aus der Datei\n"
       "oder wird am Terminal erfragt; es steht nie auf der Befehlszeile.",
       &RunObjektEntschluesseln},
      {"index-anzeigen", "[INDEXDATEI] [--json] [--schluesselwort-datei DATEI]",
       "Liest eine Indexdatei (sonst die des Datenordners) mit dem Schlüsselwort und zeigt\n"
       "Zähler, Speicherplatz, die gesicherten Dateien mit ihren Versionen und die Regeln.\n"
       "Mit --json als JSON. Rückgabe 0, oder 10 + Ergebnis des Lesens (11 nicht zu öffnen,\n"
       "12 keine Indexdatei oder falsches Schlüsselwort, 13 neuere Version, 14 beschädigt).",
       &RunIndexAnzeigen},
      {"einrichten",
       "--art webdav|ftp --benutzer BENUTZER [--adresse ADRESSE] [--backupsatz NAME] "
       "[--datenrettung] [--vorhandene-loeschen]",
       "Richtet den Datenordner ein: Konto, Server, Schlüsselwort. Ohne --datenrettung eine neue\n"
       "Installation (WebDAV: ein neuer Backupsatz, sonst nach dem Namen des Computers), mit\n"
       "--datenrettung die Übernahme einer vorhandenen Sicherung nach einem Datenverlust.\n"
       "--adresse: WebDAV-Basisadresse bzw. FTP-Server (Rechner[:Port]) statt des Locators.\n"
       "Passwort aus QUILLBANK_PASSWORT oder vom Terminal, Schlüsselwort wie bei\n"
       "index-anzeigen. --vorhandene-loeschen bestätigt das Löschen einer alten FTP-Sicherung.",
       &RunEinrichten},
      {"einstellung", "NAME [WERT]",
       "Zeigt eine Einstellung oder setzt sie (Zahlen, 1/0 für ja/nein, Texte).", &RunEinstellung},
      {"regel-neu",
       "--art sofort|taeglich|woechentlich|14-taegig|monatlich|einmal [--name NAME] "
       "[--ausnahme TEXT]... REGELTEXT",
       "Legt eine Regel im Regelsatz der Art an. Der Regeltext wird an \" - \" in den\n"
       "einschließenden Teil und die Ausnahmen geteilt. Mit --ausnahme (mehrmals möglich)\n"
       "werden die Ausnahmen einzeln angegeben und REGELTEXT ist der einschließende Teil als\n"
       "Ganzes; so lassen sich auch Namen mit \" - \" nennen. Ein vorhandener Ordner ohne\n"
       "Dateimaske steht für seine Dateien (ORDNER/*.*, ohne Unterordner).",
       &RunRegelNeu},
      {"regeln", "", "Listet die Regeln: Art, Nummer im Regelsatz, Name, Regeltext.", &RunRegeln},
      {"regel-loeschen", "ART NR", "Löscht die Regel NR des Regelsatzes ART.", &RunRegelLoeschen},
      {"sichern", "[--backupsatz-uebernehmen]",
       "Sichert jetzt alle fälligen Dateien.\n"
       "--backupsatz-uebernehmen: der Backupsatz auf dem Server gehört von nun an dieser\n"
       "Installation, auch wenn eine andere Installation seine Indexdatei geschrieben hat\n"
       "(deren Sicherungsdateien, die dieser Index nicht kennt, werden dabei gelöscht).",
       &RunSichern, kRunExitCodes},
      {"pruefen", "[--online-antwort ok|abbrechen|nie]",
       "Eine planmäßige Prüfung, wie sie das Programm bei verstecktem Fenster macht. Ohne\n"
       "Internetverbindung und mit überfälligen Dateien wird nach einer Verbindung gefragt;\n"
       "--online-antwort beantwortet diese Frage (sonst am Terminal, ohne Terminal: abbrechen).",
       &RunPruefen, kRunExitCodes},
      {"dienst", "",
       "Prüft im Überwachungsintervall, bis das Programm beendet wird (Strg+C, SIGTERM).",
       &RunDienst,
       "Rückgabe: 0 beendet zwischen zwei Prüfungen, 130 (Strg+C) bzw. 143 (SIGTERM), wenn\n"
       "dabei eine Sicherung abgebrochen wurde, 1 wenn die Indexdatei nicht geschrieben werden\n"
       "konnte."},
      {"liste", "[ORDNER]", "Zeigt die gesicherten Ordner und Dateien eines Ordners.", &RunListe},
      {"versionen", "DATEI",
       "Zeigt die gesicherten Versionen einer Datei: Nummer, Dateizeit, Sicherungszeit, "
       "Größe,\nArt, Zustand.",
       &RunVersionen},
      {"wiederherstellen",
       "PFAD [--als ZIEL] [--version N] [--ueberschreiben ja|alle|nein|abbrechen]",
       "Stellt eine Datei (die neueste oder die Version N), oder einen Ordner mit allem darin,\n"
       "am alten Ort oder unter ZIEL wieder her. Braucht das Schlüsselwort.",
       &RunWiederherstellen,
       "Rückgabe: 0 wenn jede Datei wiederhergestellt oder auf Wunsch übergangen wurde; 1 wenn\n"
       "eine Datei nicht wiederhergestellt werden konnte (Verbindung, fehlende oder beschädigte\n"
       "Sicherungsdatei, falsches Schlüsselwort, Zielordner); 130 nach Strg+C, 143 nach\n"
       "SIGTERM; 2 bei falschem Aufruf."},
      {"quota", "", "Zeigt den belegten und freien Speicherplatz auf dem Server.", &RunQuota},
      {"schluesselblatt", "ZIEL [--schluesselwort-datei DATEI]",
       "Schreibt das Schlüsselblatt (RTF) mit dem Schlüsselwort und dem heutigen Datum nach\n"
       "ZIEL, zum Ausdrucken und sicheren Aufbewahren für die Datenrettung. Ist der Datenordner\n"
       "eingerichtet, muss das Schlüsselwort zu ihm passen. Schlüsselwort wie bei\n"
       "index-anzeigen; ZIEL enthält es im Klartext: nach dem Drucken löschen.",
       &RunSchluesselblatt},
      {"update-pruefen", "",
       "Fragt den Updateserver (Einstellung UpdateBasis), ob es eine neuere Version gibt, und\n"
       "zeigt das Ergebnis. Rückgabe 0, wenn die Frage beantwortet wurde, sonst 1.",
       &RunUpdatePruefen},
  };
  return commands;
}

}  // namespace qb::cli
