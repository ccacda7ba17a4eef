#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset) and runs every one of them for
# SECONDS, side by side on at most as many cores as the machine has. Each
# target starts from the seeds (fuzz/make_corpus.sh, fuzz/regressions/) and
# grows its own corpus in build/fuzz/corpus/TARGET. Fails when any target
# reports a finding; the input is then left in build/fuzz/findings/.
#
#   bash fuzz/run.sh SECONDS [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(number_fuzz key_line_fuzz whole_run_fuzz envelope_fuzz scene_fuzz account_fuzz)
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

build=build/fuzz
rm -rf "$build/seeds"
bash fuzz/make_corpus.sh "$build/seeds" >/dev/null
mkdir -p "$build/logs" "$build/findings"

# Longest input per target: numbers past the 780 digits that the conversion
# keeps, one key line, whole files with lines past the 249-character pieces.
max_len() {
    case $1 in
    number_fuzz) echo 2048 ;;
    key_line_fuzz) echo 300 ;;
    *) echo 8192 ;;
    esac
}

run_one() {
    local target=$1 name=${1%_fuzz}
    local corpus=$build/corpus/$name
    mkdir -p "$corpus"
    local seeds=("$build/seeds/$name")
    if [ -d "fuzz/regressions/$name" ]; then
        seeds+=("fuzz/regressions/$name")
    fi
    local dict=()
    if [ -f "fuzz/$name.dict" ]; then
        dict=(-dict="fuzz/$name.dict")
    fi
    "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$(max_len "$target")" \
        -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 "${dict[@]}" \
        -artifact_prefix="$build/findings/$name-" "$corpus" "${seeds[@]}" \
        >"$build/logs/$name.log" 2>&1
}

jobs=$(nproc)
status=0
pids=()
names=()
for target in "${targets[@]}"; do
    if [ ! -x "$build/fuzz/$target" ]; then
        echo "fuzz: $target was not built" >&2
        status=1
        continue
    fi
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        sleep 1
    done
    run_one "$target" &
    pids+=($!)
    names+=("$target")
done

for i in "${!pids[@]}"; do
    target=${names[$i]}
    log=$build/logs/${target%_fuzz}.log
    if wait "${pids[$i]}"; then
        echo "fuzz: $target ${seconds}s: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1)"
    else
        echo "fuzz: $target FAILED, see $log" >&2
        grep -E 'ERROR|SUMMARY|runtime error|^[a-z_]+: ' "$log" | head -20 >&2 || true
        status=1
    fi
done
exit $status
