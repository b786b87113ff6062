#include "app/cli/command.h"

namespace qb::cli {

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
  };
  return commands;
}

}  // namespace qb::cli
