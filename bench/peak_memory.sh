#!/usr/bin/env bash
# Peak memory of mirelund-generate at 100 players on a folder whose system-variables template is
# the benchmark's large template, once per encoding, measured with /usr/bin/time -v.
# Usage: bench/peak_memory.sh [BUILD_DIR]   (default build/default; MIRELUND_BENCH_LARGE_MB sets the size)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
bench=$build/bench/mirelund_bench
generate=$build/cli/mirelund-generate
for tool in "$bench" "$generate" /usr/bin/time; do
  [ -x "$tool" ] || { echo "missing $tool (build first; /usr/bin/time is Debian's package time)" >&2; exit 2; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf '%-8s %14s %14s %10s %8s\n' encoding template_bytes peak_rss_KiB limit_KiB wall
for encoding in ansi utf8 utf16; do
  folder=$scratch/$encoding
  mkdir "$folder"
  read -r _ bytes < <("$bench" --write-large-template="$folder" --large-encoding="$encoding")
  /usr/bin/time -v "$generate" --players 100 "$folder" >/dev/null 2>"$scratch/time.txt"
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$scratch/time.txt")
  wall=$(awk -F'): ' '/Elapsed \(wall clock\)/ {print $2}' "$scratch/time.txt")
  printf '%-8s %14s %14s %10s %8s\n' "$encoding" "$bytes" "$rss" $(( (2 * bytes + 10 * 1048576) / 1024 )) "$wall"
  rm -rf "$folder"
done
