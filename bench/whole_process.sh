#!/usr/bin/env bash
# Whole processes timed by hyperfine: `mirelund-generate --players 100` over the example templates
# against mirelund_io_floor, which reads the same templates and writes the same bytes the safe way.
# The disk flush makes single timings noisy, so it runs ROUNDS rounds of RUNS runs of each, in
# turn, and prints each round's medians and ratio, then the median of the rounds' ratios.
# Usage: bench/whole_process.sh [BUILD_DIR] [ROUNDS] [RUNS]   (default build/default, 7, 30)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/common.sh
ensure_packages hyperfine
build=${1:-build/default}
rounds=${2:-7}
runs=${3:-30}
generate=$build/cli/mirelund-generate
floor=$build/bench/mirelund_io_floor
for tool in "$generate" "$floor"; do
  [ -x "$tool" ] || { echo "missing $tool (build first)" >&2; exit 2; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/run" "$scratch/ready"
cp examples/music-server/Template_* "$scratch/run/"
cp examples/music-server/Template_* "$scratch/ready/"
"$generate" --players 100 "$scratch/ready" >/dev/null
for round in $(seq "$rounds"); do
  hyperfine --shell=none --warmup 3 --runs "$runs" --style none --export-csv "$scratch/round.csv" \
    --command-name generate "$generate --players 100 $scratch/run" \
    --command-name floor "$floor $scratch/run $scratch/ready" >/dev/null 2>"$scratch/hyperfine.err" ||
    { cat "$scratch/hyperfine.err" >&2; exit 1; }
  awk -F, -v round="$round" 'NR > 1 { median[$1] = $4 }
    END { printf "round %d: generate %.2f ms, floor %.2f ms, ratio %.2f\n", round,
          median["generate"] * 1000, median["floor"] * 1000, median["generate"] / median["floor"] }' \
    "$scratch/round.csv"
done | tee "$scratch/rounds.txt"
sort -n -k 10 "$scratch/rounds.txt" | awk '{ ratio[NR] = $NF } END { printf "median ratio over %d rounds: %.2f\n", NR,
  (NR % 2) ? ratio[(NR + 1) / 2] : (ratio[NR / 2] + ratio[NR / 2 + 1]) / 2 }'
