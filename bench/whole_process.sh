#!/usr/bin/env bash
# Whole processes timed by hyperfine, against the floor: ../shared/bench/io_floor.c, compiled here
# with `cc -O2`, which reads the six templates and writes the six outputs' final bytes as a user's
# own minimal script would (a temporary file each, fdatasync, rename, one folder sync).
#   changed:   `mirelund-generate --players 100` over outputs of 99 players, put back before every
#              run, so that every run writes outputs that differ;
#   unchanged: `mirelund-generate --players 100` over outputs that already hold those bytes.
# The floor runs after the same preparation as the changed run. The disk flush makes single
# timings noisy, so it runs ROUNDS rounds of RUNS runs of each, in turn, prints each round's
# medians and ratios, then the median of the rounds' ratios.
# Usage: bench/whole_process.sh [BUILD_DIR] [ROUNDS] [RUNS]   (default build/default, 15, 10)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/common.sh
ensure_packages hyperfine
build=${1:-build/default}
rounds=${2:-15}
runs=${3:-10}
generate=$build/cli/mirelund-generate
floor_source=../shared/bench/io_floor.c
[ -x "$generate" ] || { echo "missing $generate (build first)" >&2; exit 2; }
[ -f "$floor_source" ] || { echo "missing $floor_source" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
floor=$scratch/io_floor
cc -O2 -o "$floor" "$floor_source"
for dir in changed unchanged floor; do
  mkdir "$scratch/$dir"
  cp examples/music-server/Template_* "$scratch/$dir/"
done
"$generate" -q --players 100 "$scratch/unchanged"
mkdir "$scratch/floor/expected"
for output in "$scratch"/unchanged/[0-9]_*.xml; do cp "$output" "$scratch/floor/expected/"; done
back_to_99="$generate -q --players 99 $scratch/changed"
floor_back="$generate -q --players 99 $scratch/floor"
for round in $(seq "$rounds"); do
  hyperfine --shell=none --warmup 3 --runs "$runs" --style none --export-csv "$scratch/round.csv" \
    --command-name changed --prepare "$back_to_99" "$generate -q --players 100 $scratch/changed" \
    --command-name floor --prepare "$floor_back" "$floor $scratch/floor" \
    --command-name unchanged --prepare "$floor_back" "$generate -q --players 100 $scratch/unchanged" \
    >/dev/null 2>"$scratch/hyperfine.err" || { cat "$scratch/hyperfine.err" >&2; exit 1; }
  awk -F, -v round="$round" 'NR > 1 { median[$1] = $4 }
    END { printf "round %d: changed %.2f ms, unchanged %.2f ms, floor %.2f ms, ratios %.2f %.2f\n", round,
          median["changed"] * 1000, median["unchanged"] * 1000, median["floor"] * 1000,
          median["changed"] / median["floor"], median["unchanged"] / median["floor"] }' "$scratch/round.csv"
done | tee "$scratch/rounds.txt"
awk '{ changed[NR] = $(NF - 1); unchanged[NR] = $NF }
  function median(values, n,    i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (values[j] < values[i]) { t = values[i]; values[i] = values[j]; values[j] = t }
    return (n % 2) ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
  }
  END { printf "median ratios to the floor over %d rounds: changed %.2f (target 1.25), unchanged %.2f (target 0.6)\n",
        NR, median(changed, NR), median(unchanged, NR) }' "$scratch/rounds.txt"
