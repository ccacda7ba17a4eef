#!/usr/bin/env bash
# Builds the native and win64 presets, generates the motion files into
# build/bench-data (about 830 MB in all; the two largest are some 375 MB each)
# and runs the benchmark, which prints the table of ratios against the targets
# and writes that table into README.md, between the two marker lines of its
# Benchmarks section.
#   bash bench/run.sh [--rounds R] [--no-readme]
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=()
readme=1
while [ $# -gt 0 ]; do
    case $1 in
    --rounds)
        rounds=(--rounds "$2")
        shift 2
        ;;
    --no-readme)
        readme=0
        shift
        ;;
    *)
        echo "usage: bash bench/run.sh [--rounds R] [--no-readme]" >&2
        exit 2
        ;;
    esac
done

bash scripts/setup.sh

cmake --preset native >/dev/null
cmake --build --preset native --target skeilo-bench skeilo-bench-gen skeilo-path skeilo-host \
    >/dev/null
cmake --preset win64 >/dev/null
cmake --build --preset win64 >/dev/null

gen=build/native/bench/skeilo-bench-gen
data=build/bench-data
mkdir -p "$data/out"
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

# Wine's own server is started first and kept running through the rounds, so
# that each timed launch is one program's start, not the server's.
source scripts/wine-prefix.sh
make_wine_prefix
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
unset DISPLAY WAYLAND_DISPLAY
/usr/lib/wine/wineserver -p || true # already running for this prefix
trap '/usr/lib/wine/wineserver -k || true' EXIT

table=$data/out/table.md
build/native/bench/skeilo-bench "${rounds[@]}" --markdown "$table" \
    --path-tool build/native/skeilo-path --host-tool build/native/host/skeilo-host \
    --wine /usr/lib/wine/wine64 build/win64/host/skeilo-host64.exe \
    build/win64/module/zarnu_skeilo64.p --out "$data/out" "$data"

# The README's table is this run's: everything between the markers is
# replaced.
if [ "$readme" = 1 ]; then
    begin='<!-- benchmark table: written by bash bench/run.sh -->'
    end='<!-- end of benchmark table -->'
    grep -qxF "$begin" README.md && grep -qxF "$end" README.md ||
        { echo "README.md lacks the benchmark table markers" >&2; exit 1; }
    awk -v begin="$begin" -v end="$end" -v table="$table" '
        $0 == begin { print; print ""; while ((getline line < table) > 0) print line; print ""; skip = 1; next }
        $0 == end { skip = 0 }
        !skip' README.md >README.md.tmp
    mv README.md.tmp README.md
    echo "bench: README.md table replaced" >&2
fi
