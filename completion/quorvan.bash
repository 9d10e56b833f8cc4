# bash completion for quorvan: the options (one or two dashes), file names after -config, and
# true/false after a switch's "=".
# Installed as share/bash-completion/completions/quorvan; bash-completion loads it on first use.

_quorvan() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev='' opt='' prefix=''
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  local -a values=(-config -cookie) switches=(-demo -api -offline -version) help=(-h -help)

  # "-config=path": with "=" among COMP_WORDBREAKS (bash's default) the option, "=" and the
  # value are words of their own; without it the value is part of the word, and so are the
  # completions.
  if [[ $cur == -*=* ]]; then
    opt=${cur%%=*}
    prefix=$opt=
    cur=${cur#*=}
  elif [[ $cur == = ]] && ((COMP_CWORD > 0)); then
    opt=$prev
    cur=''
  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
    opt=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $prev == -* ]]; then
    # "-config path": a value option takes the next word.
    case ${prev#-} in
      config | -config)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
        ;;
      cookie | -cookie)
        COMPREPLY=()
        return
        ;;
    esac
  fi

  if [[ -n $opt ]]; then
    case ${opt#-} in
      config | -config)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        ;;
      demo | -demo | api | -api | offline | -offline | version | -version)
        mapfile -t COMPREPLY < <(compgen -W 'true false' -- "$cur")
        ;;
      *) COMPREPLY=() ;;
    esac
    ((${#COMPREPLY[@]})) && COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
    return
  fi

  # The options end at "--" and at the first argument that is not an option.
  local i word
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $word in
      --) COMPREPLY=(); return ;;
      =) ;;
      -*) ;;
      *)
        # The value of the option before it (or after its "=") is not the end of the options.
        local before=${COMP_WORDS[i - 1]}
        [[ $before == = || $before == -config || $before == --config || $before == -cookie || $before == --cookie ]] ||
          { COMPREPLY=(); return; }
        ;;
    esac
  done

  if [[ $cur == --* ]]; then
    mapfile -t COMPREPLY < <(compgen -P - -W "${values[*]} ${switches[*]} -help" -- "${cur#-}")
  else
    mapfile -t COMPREPLY < <(compgen -W "${values[*]} ${switches[*]} ${help[*]}" -- "$cur")
  fi
} && complete -F _quorvan quorvan
