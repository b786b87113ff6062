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
  };
  return commands;
}

}  // namespace qb::cli
