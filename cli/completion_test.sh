#!/usr/bin/env bash
# Completes mirelund-generate command lines in a folder of folders and files, as bash does on Tab,
# and compares what is offered. Usage: completion_test.sh BASH_COMPLETION COMPLETION_FILE
set -uo pipefail
. "$1" || exit 1
. "$2" || exit 1
compopt() { :; }  # bash's own works only while it completes a real command line
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" && mkdir "drv a" drv-b -- -dash && touch drv.xml -- -file

failures=0
# check LINE EXPECTED: LINE is completed at its end; EXPECTED is the offers, sorted, one per line.
check() {
  local line=$1 expected=$2
  COMP_LINE=$line COMP_POINT=${#line}
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _mirelund_generate mirelund-generate "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | sed '/^$/d')
  if [ "$got" != "$expected" ]; then
    printf 'FAIL: "%s"\n  expected: %s\n  got:      %s\n' "$line" "${expected//$'\n'/ | }" "${got//$'\n'/ | }"
    failures=$((failures + 1))
  fi
}

check "mirelund-generate --ch" "--check"
check "mirelund-generate --w" "--windows-1252"
check "mirelund-generate --p" "--players="
check "mirelund-generate -q --st" "--strict"
check "mirelund-generate -" "$(printf '%s\n' -- --check --diff --help --players= --quiet --strict --version \
  --windows-1252 -h -p -q | sort)"
check "mirelund-generate -p " ""
check "mirelund-generate --players " ""
check "mirelund-generate --players=" ""
check "mirelund-generate d" "$(printf '%s\n' "drv a" drv-b | sort)"
check "mirelund-generate -p 4 " "$(printf '%s\n' "drv a" drv-b -dash | sort)"
check "mirelund-generate -- -" "-dash"
check "mirelund-generate --diff -- --" ""

[ "$failures" -eq 0 ] || exit 1
echo "every completion as expected"
