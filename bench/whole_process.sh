#!/usr/bin/env bash
# Whole processes timed by hyperfine: `mirelund-generate --players 100` over the example templates
# against mirelund_io_floor, which reads the same templates and writes the same bytes the safe way.
# Prints both medians and their ratio.
# Usage: bench/whole_process.sh [BUILD_DIR] [RUNS]   (default build/default, 60 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/common.sh
ensure_packages hyperfine
build=${1:-build/default}
runs=${2:-60}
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
hyperfine --shell=none --warmup 5 --runs "$runs" --style basic --export-csv "$scratch/times.csv" \
  --command-name generate "$generate --players 100 $scratch/run" \
  --command-name floor "$floor $scratch/run $scratch/ready" >&2
awk -F, 'NR > 1 { median[$1] = $4 }
  END { printf "generate median %.2f ms, floor median %.2f ms, ratio %.2f\n",
        median["generate"] * 1000, median["floor"] * 1000, median["generate"] / median["floor"] }' "$scratch/times.csv"
