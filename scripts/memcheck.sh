#!/usr/bin/env bash
# Runs the native build's test programs, and the two command-line programs on
# the fuzz seeds (the examples among them; skeilo-path also writing their
# page, baking them and drawing their evaluated path), under valgrind's
# memcheck. Any memory error or leak fails the run. The programs run side by
# side, one per core.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/native
# Cases that take minutes at valgrind's pace; the native and sanitized suites
# run them in full.
skip='TextToDouble.AgreesWithStrtodOnGeneratedText'

cmake --preset native >/dev/null
cmake --build --preset native >/dev/null

logs=$build/memcheck
rm -rf "$logs"
mkdir -p "$logs/files"
bash fuzz/make_corpus.sh "$logs/files" >/dev/null

# One line per run: a log name, then the command.
{
    ctest --test-dir "$build" -N -V |
        sed -n 's/^[0-9]*: Test command: \([^ ]*\) "--gtest_filter=.*/\1/p' | sort -u |
        while read -r program; do
            echo "$(basename "$program") $program --gtest_filter=-$skip"
        done
    for file in "$logs"/files/whole_run/*; do
        name=$(basename "$file")
        echo "path-$name $build/skeilo-path --html $logs/$name.html $file"
        echo "host-$name $build/host/skeilo-host $file"
        echo "bake-$name $build/skeilo-path --bake $file $logs/$name.baked.mot"
        echo "evaluated-$name $build/skeilo-path --evaluated --svg $logs/$name.svg" \
            "--html $logs/$name.real.html $file"
    done
    # The scene options on the scene seeds (the old format is refused with
    # status 1, which would count as a failure here).
    for file in "$logs"/files/scene/*; do
        [ "$(basename "$file")" = old_format ] && continue
        echo "items-$(basename "$file") $build/skeilo-path --items $file"
    done
    echo "extract $build/skeilo-path --extract ball $logs/files/scene/fixture_crlf $logs/ball.mot"
} >"$logs/runs"

# A bake or an evaluation refuses a seed that is no well-formed envelope with
# status 1; every other run, and every other status, must be 0.
run_one() {
    local name=$1
    shift
    local status=0
    valgrind --quiet --error-exitcode=99 --leak-check=full \
        --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
        "$@" >"$logs/$name.log" 2>&1 || status=$?
    if [ "$status" -eq 0 ] ||
        { [ "$status" -eq 1 ] && [[ $name == bake-* || $name == evaluated-* ]] &&
            ! grep -q '^==[0-9]*==' "$logs/$name.log"; }; then
        return 0
    fi
    if grep -q '^==[0-9]*==' "$logs/$name.log" || [ "$status" -eq 99 ]; then
        echo "memcheck: $name: valgrind reported errors" >&2
    else
        echo "memcheck: $name: exited with $status" >&2
    fi
    grep '^==[0-9]*==' "$logs/$name.log" | head -30 >&2 || true
    return 1
}
export -f run_one
export logs

runs=$(wc -l <"$logs/runs")
if xargs -P "$(nproc)" -L 1 bash -c 'run_one "$@"' _ <"$logs/runs"; then
    echo "memcheck: $runs programs and runs clean"
else
    echo "memcheck: FAILED (logs in $logs)" >&2
    exit 1
fi
