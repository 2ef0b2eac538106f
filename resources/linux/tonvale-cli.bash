# Bash completion for tonvale-cli: its commands and options, and the names the
# settings hold (templates, presets, output formats), asked of tonvale-cli
# itself so they are always those of the installed program and its settings.

# The --help text of the program into _tonvale_cli_helptext, read once per shell.
_tonvale_cli_help()
{
    if [[ ${_tonvale_cli_helpof-} != "$1" ]]; then
        _tonvale_cli_helptext=$("$1" --help 2>/dev/null)
        _tonvale_cli_helpof=$1
    fi
}

# The word as the shell will read it: quotes and backslashes taken away.
_tonvale_cli_dequote()
{
    local word=$1 plain='' i c
    case $word in
    \"*) word=${word#\"} word=${word%\"} ;;
    \'*) word=${word#\'} word=${word%\'} ;;
    *)
        for ((i = 0; i < ${#word}; i++)); do
            c=${word:i:1}
            if [[ $c == \\ ]]; then
                ((i++))
                c=${word:i:1}
            fi
            plain+=$c
        done
        word=$plain
        ;;
    esac
    printf '%s' "$word"
}

# Adds the lines of standard input that begin with $1. Readline quotes them
# ("-o filenames"), so names with spaces or brackets stay one word.
_tonvale_cli_matches()
{
    local line
    while IFS= read -r line; do
        [[ -n $line && $line == "$1"* ]] && COMPREPLY+=("$line")
    done
}

_tonvale_cli()
{
    local program=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]} option='' i word command='' ended=''
    [[ $program == \~/* ]] && program=$HOME/${program:2} # "~/bin/tonvale-cli" as typed
    COMPREPLY=()
    _tonvale_cli_help "$program"
    local help=$_tonvale_cli_helptext
    # Options that take a value: "--template NAME" in the help.
    local valued
    valued=" $(grep -oE -- '--[a-z][a-z0-9-]* [A-Z][A-Z/]*' <<<"$help" | cut -d' ' -f1 | tr '\n' ' ')"

    # "--preset=EBU": the shell splits at "=", so the option stands before it.
    if [[ $cur == = ]]; then
        cur=
        option=${COMP_WORDS[COMP_CWORD - 1]}
    elif ((COMP_CWORD > 1)) && [[ ${COMP_WORDS[COMP_CWORD - 1]} == = ]]; then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    elif ((COMP_CWORD > 1)) && [[ $valued == *" ${COMP_WORDS[COMP_CWORD - 1]} "* ]]; then
        option=${COMP_WORDS[COMP_CWORD - 1]}
    fi

    # The command is the first word that is neither an option nor its value.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == -- ]]; then
            ended=1
            break
        elif [[ $word == = ]]; then
            ((i++))
        elif [[ $word == -* ]]; then
            [[ $valued == *" $word "* && ${COMP_WORDS[i + 1]-} != = ]] && ((i++))
        elif [[ -z $command ]]; then
            command=$word
        fi
    done

    local typed
    typed=$(_tonvale_cli_dequote "$cur")
    if [[ -n $option && -z $ended ]]; then
        case $option in
        --template) _tonvale_cli_matches "$typed" < <("$program" templates 2>/dev/null) ;;
        --preset) _tonvale_cli_matches "$typed" < <("$program" presets 2>/dev/null) ;;
        --format) _tonvale_cli_matches "$typed" < <("$program" formats 2>/dev/null) ;;
        --orphans)
            # The policies are quoted in the option's help.
            _tonvale_cli_matches "$typed" < <(sed -n '/^  --orphans /,/^  --[a-z]/p' <<<"$help" |
                grep -o '"[^"]*"' | tr -d '"')
            ;;
        --fps | --project-fps)
            _tonvale_cli_matches "$typed" \
                < <(printf '%s\n' 0 23.976 24 25 29.97 29.97d 30 47.952 48 50 59.94 59.94d 60)
            ;;
        --out | --plot)
            compopt -o dirnames 2>/dev/null
            return 0
            ;;
        esac
        compopt -o filenames 2>/dev/null
        return 0
    fi

    if [[ -z $ended && $cur == -* ]]; then
        _tonvale_cli_matches "$cur" < <(grep -oE -- '--[a-z][a-z0-9-]*' <<<"$help" | sort -u)
        return 0
    fi
    if [[ -z $command ]]; then
        _tonvale_cli_matches "$cur" < <(sed -n 's/^\(Usage:\)\{0,1\} *tonvale-cli \([a-z|-]*\).*/\2/p' <<<"$help" |
            tr '|' '\n' | sort -u)
        return 0
    fi
    case $command in
    report)
        if [[ $COMP_CWORD -ge 2 && ${COMP_WORDS[COMP_CWORD - 1]} == report ]]; then
            _tonvale_cli_matches "$cur" <<<merge
        else
            compopt -o dirnames 2>/dev/null
        fi
        ;;
    watch | verify-manifest) compopt -o dirnames 2>/dev/null ;;
    analyze | deliver | plan) compopt -o default 2>/dev/null ;;
    esac
    return 0
}
complete -F _tonvale_cli tonvale-cli
