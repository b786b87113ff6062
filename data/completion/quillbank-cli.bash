# bash completion of quillbank-cli: commands, their options, the words of options with a
# fixed choice, and file names where a path is taken.

_quillbank_cli() {
  local cur prev words cword
  _init_completion 2>/dev/null || {
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  }
  local commands="einrichten passwort einstellung regel-neu regeln regel-loeschen regel-test
    sichern pruefen dienst liste versionen wiederherstellen loeschen kontrollieren quota
    index-anzeigen objekt-entschluesseln schluesselblatt update-pruefen hilfe"
  local program_options="--home --config --hilfe -h --version"

  case $prev in
    --home) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --config | --schluesselwort-datei | --zertifikat | --als)
      COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --art)
      if [[ " ${words[*]} " == *" einrichten "* ]]; then
        COMPREPLY=($(compgen -W "webdav ftp" -- "$cur"))
      else
        COMPREPLY=($(compgen -W "sofort taeglich woechentlich 14-taegig monatlich einmal" -- "$cur"))
      fi
      return ;;
    --online-antwort) COMPREPLY=($(compgen -W "ok abbrechen nie" -- "$cur")); return ;;
    --ueberschreiben) COMPREPLY=($(compgen -W "ja alle nein abbrechen" -- "$cur")); return ;;
    --benutzer | --adresse | --backupsatz | --name | --ausnahme | --version) return ;;
  esac

  # The command: the first word that is not a program option or its value.
  local command="" i
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      --home | --config) ((i++)) ;;
      -*) ;;
      *) command=${words[i]}; break ;;
    esac
  done
  if [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "$commands $program_options" -- "$cur"))
    return
  fi

  local options=""
  case $command in
    einrichten) options="--art --benutzer --adresse --backupsatz --datenrettung --vorhandene-loeschen --aktiv --zertifikat --schluesselwort-datei" ;;
    regel-neu) options="--art --name --ausnahme" ;;
    regeln | liste | versionen | quota) options="--json" ;;
    sichern) options="--alle --backupsatz-uebernehmen" ;;
    pruefen | dienst) options="--online-antwort" ;;
    wiederherstellen) options="--als --version --ueberschreiben --schluesselwort-datei" ;;
    loeschen) options="--version --ja" ;;
    kontrollieren) options="--vollstaendig --json" ;;
    index-anzeigen) options="--json --schluesselwort-datei" ;;
    objekt-entschluesseln | schluesselblatt) options="--schluesselwort-datei" ;;
    hilfe) COMPREPLY=($(compgen -W "$commands" -- "$cur")); return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options --hilfe --home --config" -- "$cur"))
    return
  fi
  case $command in
    liste | versionen | wiederherstellen | loeschen | regel-neu | regel-test | index-anzeigen | objekt-entschluesseln | schluesselblatt)
      COMPREPLY=($(compgen -f -- "$cur")) ;;
  esac
}
complete -F _quillbank_cli quillbank-cli
