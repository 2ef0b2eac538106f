#!/usr/bin/env bash
# Runs the completion function of tonvale-cli as bash would on tab, on lines
# split into words as bash splits them, against the built program and a fresh
# settings folder (its factory presets, templates and formats).
# Usage: test_completion.sh PROGRAM_FOLDER COMPLETION_FILE
set -uo pipefail
export PATH="$1:$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data HOME=$work
mkdir -p "$work/cwd/Out folder" "$work/bin" && touch "$work/cwd/a.wav"
ln -s "$1/tonvale-cli" "$work/bin/tonvale-cli"
cd "$work/cwd" || exit 1
# shellcheck source=/dev/null
source "$2"
compopt() { asked=$*; } # readline's options, recorded: outside a completion there is no readline

failed=0
# check 'WORDS' 'EXPECTED|MATCHES' [compopt asked]: WORDS as bash splits the line,
# the last one being completed.
check() {
    eval "COMP_WORDS=($1)"
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    asked=
    _tonvale_cli
    local got
    got=$(IFS='|' && echo "${COMPREPLY[*]}")
    if [ "$got" != "$2" ] || [ "$asked" != "${3-$asked}" ]; then
        echo "FAIL: [$1] gave [$got] (compopt: $asked), expected [$2] (compopt: ${3-any})"
        failed=$((failed + 1))
    fi
}

check "tonvale-cli an" "analyze"
check "\\~/bin/tonvale-cli an" "analyze" # the program as typed, not on the PATH
check "tonvale-cli ''" "analyze|deliver|formats|mappings|plan|presets|report|templates|verify-manifest|watch"
check "tonvale-cli deliver --no-zi" "--no-zip"
check "tonvale-cli analyze --pre" "--preset"
check "tonvale-cli analyze --preset 'EBU\\ R128\\ S'" "EBU R128 S1 (M)|EBU R128 S1 (S)" "-o filenames"
check "tonvale-cli analyze --preset '\"EBU R128 S1 (S'" "EBU R128 S1 (S)" "-o filenames"
check "tonvale-cli --preset = Spo" "Spotify" "-o filenames"
check "tonvale-cli --preset =" "$(tonvale-cli presets | paste -sd'|')" "-o filenames"
check "tonvale-cli deliver --format '24\\ bits\\ Wave\\ \\('" "24 bits Wave (multi) mono" "-o filenames"
check "tonvale-cli analyze --template D" "Default" "-o filenames"
check "tonvale-cli deliver --orphans P" "Pass trough" "-o filenames"
check "tonvale-cli analyze --fps 29" "29.97|29.97d" "-o filenames"
check "tonvale-cli deliver --out O" "" "-o dirnames"
check "tonvale-cli deliver --preset Spotify --zip a" "" "-o default"
check "tonvale-cli report m" "merge"
check "tonvale-cli watch ''" "" "-o dirnames"
check "tonvale-cli analyze -- --pre" "" "-o default"
check "tonvale-cli presets --j" "--jobs|--json"

[ "$failed" -eq 0 ]
