#!/usr/bin/env bash
# Builds the native preset, generates the motion files into build/bench-data
# (about 830 MB in all; the two largest are some 375 MB each) and runs the
# benchmark, which prints the table of ratios against the targets.
#   bash bench/run.sh [--rounds R]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

cmake --preset native >/dev/null
cmake --build --preset native --target skeilo-bench skeilo-bench-gen >/dev/null

gen=build/native/bench/skeilo-bench-gen
data=build/bench-data
mkdir -p "$data"
for exponent in 3 4 5 6; do
    keys=$((10 ** exponent))
    for variant in shared different; do
        file="$data/$variant-1e$exponent.mot"
        # Made again whenever the generator is newer than the file.
        if [ ! -s "$file" ] || [ "$gen" -nt "$file" ]; then
            echo "generating $file" >&2
            flag=()
            [ "$variant" = different ] && flag=(--different)
            "$gen" "${flag[@]}" "$keys" "$file.tmp"
            mv "$file.tmp" "$file"
        fi
    done
done

build/native/bench/skeilo-bench "$@" "$data"
