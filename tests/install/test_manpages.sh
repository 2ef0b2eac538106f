#!/usr/bin/env bash
# The manual pages written at build time read without a warning from man, and
# name every option their program's --help names.
# Usage: test_manpages.sh PROGRAM_FOLDER MAN_FOLDER
set -uo pipefail
bin=$1
pages=$2
failed=0
for program in tonvale-cli tonvale; do
    page=$pages/$program.1
    if [ ! -s "$page" ] || ! zcat "$page.gz" | cmp -s - "$page"; then
        echo "FAIL: $page or its .gz is missing or differs"
        failed=$((failed + 1))
        continue
    fi
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "FAIL: man --warnings on $page:"
        echo "$warnings"
        failed=$((failed + 1))
    fi
    # The page's own text with its dashes as typed.
    text=$(sed 's/\\-/-/g' "$page")
    for option in $("$bin/$program" --help | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u); do
        if ! grep -qF -- "$option" <<<"$text"; then
            echo "FAIL: $program(1) does not name $option"
            failed=$((failed + 1))
        fi
    done
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS; do
        grep -q "^\.SH \"\?$section" "$page" || {
            echo "FAIL: $program(1) has no $section section"
            failed=$((failed + 1))
        }
    done
done
[ "$failed" -eq 0 ]
