#!/usr/bin/env bash
# Times the self test: runs `sayloft --selftest` three times and reads each run's own timing lines
# (the OCR medians on standard output, the recognition total on standard error), then checks the
# medians of the three runs against two goals:
#   - recognising the band takes at most 0.45 times as long as recognising the whole page;
#   - the whole process takes at most 1.2 times its recognitions: drawing, reading order, the
#     calibration, the environment report and the start-up add at most 20 %.
# Build first (./dev build). Exits 1 when a goal is missed or a run gives no timing lines.
set -euo pipefail
cd "$(dirname "$0")/.."

program=${SAYLOFT_BUILD_DIR:-build}/src/app/sayloft
if [ ! -x "$program" ]; then
    echo "bench/selftest.sh: no $program; run ./dev build first" >&2
    exit 2
fi
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

bands=() pages=() recognitions=() processes=()
for run in 1 2 3; do
    started=$(date +%s%N)
    "$program" --selftest >"$folder/out" 2>"$folder/err" || true
    ended=$(date +%s%N)
    process=$(((ended - started) / 1000000))
    band=$(sed -n 's/^     OCR median of 5: band \([0-9]*\) ms vs whole page [0-9]* ms.*/\1/p' "$folder/out")
    page=$(sed -n 's/^     OCR median of 5: band [0-9]* ms vs whole page \([0-9]*\) ms.*/\1/p' "$folder/out")
    recognition=$(sed -n 's/^selftest: [0-9]* recognitions took \([0-9]*\) ms of a run of [0-9]* ms$/\1/p' "$folder/err")
    if [ -z "$band" ] || [ -z "$page" ] || [ -z "$recognition" ]; then
        echo "run $run: no timing lines; its output:" >&2
        cat "$folder/out" "$folder/err" >&2
        exit 1
    fi
    echo "run $run: band $band ms, whole page $page ms; recognitions $recognition ms of a process of $process ms; $(tail -n 1 "$folder/out")"
    bands+=("$band") pages+=("$page") recognitions+=("$recognition") processes+=("$process")
done

median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
band=$(median "${bands[@]}")
page=$(median "${pages[@]}")
recognition=$(median "${recognitions[@]}")
process=$(median "${processes[@]}")
awk -v band="$band" -v page="$page" -v recognition="$recognition" -v process="$process" 'BEGIN {
    bandRatio = band / page
    processRatio = process / recognition
    printf "median of 3: band %d ms / whole page %d ms = %.2f (goal <= 0.45)\n", band, page, bandRatio
    printf "median of 3: process %d ms / recognitions %d ms = %.2f (goal <= 1.20)\n", process, recognition, processRatio
    exit (bandRatio <= 0.45 && processRatio <= 1.2) ? 0 : 1
}'
