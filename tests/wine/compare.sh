#!/usr/bin/env bash
# The Windows modules against the native build. Builds the win32 and win64
# presets, checks what the two modules import and export, then runs one list
# of runs (a generated corpus of motion files, the bundled examples and the
# rows where the host or the file fails) three times, each in one launch:
#
#   native   build/native/host/skeilo-host, the linked-in command
#   64-bit   skeilo-host64.exe with zarnu_skeilo64.p under wine64
#   32-bit   skeilo-host32.exe with zarnu_skeilo32.p under the 32-bit Wine,
#            whose i386 code runs through qemu-user where the processor
#            cannot run it (scripts/setup-wine32.sh)
#
# The three outputs must be the same bytes, and the failure rows must give
# the outputs written out below. The native run and the Wine runs get the
# same list, but for the rows of names that only Windows spells so (drive
# letters, backslashes, the code page): there the two lists name the same
# file each in its own way. While the launches run, a Windows program of the
# tests (hold-open) holds one of the files open for writing. Everything goes
# to build/wine/, the Wine prefix too (made once, about 20 s; kept while the
# Wine version is the same). Last, the preview tool's scene options and its
# page: skeilo-path.exe under wine64 against the native skeilo-path.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
out=$root/build/wine
mkdir -p "$out"

fail() {
    echo "wine compare: FAILED: $*" >&2
    exit 1
}
seconds() { # seconds since START
    echo $((SECONDS - $1))
}

bash scripts/setup.sh

# --- Builds ------------------------------------------------------------------
start=$SECONDS
cmake --preset native >/dev/null
cmake --build --preset native --target skeilo-host skeilo-path >/dev/null
for preset in win64 win32; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" >/dev/null
done
echo "wine compare: built native, win64, win32 in $(seconds $start) s"

native_host=$root/build/native/host/skeilo-host
host64=$root/build/win64/host/skeilo-host64.exe
host32=$root/build/win32/host/skeilo-host32.exe
module64=$root/build/win64/module/zarnu_skeilo64.p
module32=$root/build/win32/module/zarnu_skeilo32.p

# --- Import and export tables ---------------------------------------------------
# Only KERNEL32.dll and only these functions of it, only the export
# _mod_descrip, and the export directory names the file itself.
want_imports="AreFileApisANSI CloseHandle CreateFileA CreateFileW GetFileType GetFullPathNameW \
GetProcessHeap HeapAlloc HeapFree MultiByteToWideChar ReadFile SetLastError"
check_tables() { # check_tables OBJDUMP MODULE
    local objdump=$1 module=$2 name dump
    name=$(basename "$module")
    dump=$("$objdump" -p "$module")
    local dlls exports addresses export_name
    dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | sort -u | tr '\n' ' ')
    exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
        sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | tr '\n' ' ')
    addresses=$(sed -n '/^Export Address Table -- /,/^$/p' <<<"$dump" | grep -c '\[' || true)
    export_name=$(sed -n 's/^Name[[:space:]]*[0-9a-fA-F]* //p' <<<"$dump")
    [ "$dlls" = "KERNEL32.dll " ] || fail "$name imports from: $dlls"
    if awk '/Delay Import Directory$/ && ($3 !~ /^0+$/ || $4 !~ /^0+$/) { found = 1 }
            END { exit !found }' <<<"$dump"; then
        fail "$name has delay-loaded imports"
    fi
    [ "$exports" = "_mod_descrip " ] || fail "$name exports by name: $exports"
    [ "$addresses" = 1 ] || fail "$name has $addresses exported addresses, not 1"
    [ "$export_name" = "$name" ] || fail "$name names itself '$export_name' in its exports"
    local functions
    functions=$(sed -n '/DLL Name: KERNEL32.dll/,/^$/p' <<<"$dump" |
        awk 'NF == 3 && $2 ~ /^[0-9]+$/ { print $3 }' | LC_ALL=C sort | tr '\n' ' ')
    [ "${functions% }" = "$want_imports" ] || fail "$name imports from KERNEL32.dll: $functions"
    echo "wine compare: $name ($(stat -c %s "$module") bytes) imports KERNEL32.dll:" \
        "${functions% }; exports _mod_descrip"
}
check_tables x86_64-w64-mingw32-objdump "$module64"
check_tables i686-w64-mingw32-objdump "$module32"

# --- Wine prefix and the held file ----------------------------------------------
# The prefix and the environment of every launch (scripts/wine-prefix.sh).
source scripts/wine-prefix.sh
make_wine_prefix || fail "could not make the Wine prefix"
if [ "$(head -n 1 /proc/sys/fs/binfmt_misc/qemu-i386 2>/dev/null)" != enabled ]; then
    fail "qemu-i386 is not registered with binfmt_misc: run scripts/setup-wine32.sh as root"
fi

# hold-open writes held.mot and holds it open for writing (sharing reading
# only) until the launches are over; it fails unless that refuses an open
# that shares reading only. It also reports Wine's ANSI code page.
held_dir=$out/held
held=$held_dir/held.mot
rm -rf "$held_dir"
mkdir -p "$held_dir"
printf 'Channel 0\n{ Envelope\n  1\n  Key 99.25 0 0 0 0 0 0 0\n}\n' >"$held_dir/source.mot"
timeout 2400 "${wine_env[@]}" /usr/lib/wine/wine64 "$root/build/win64/tests/wine/hold-open.exe" \
    "$held_dir/source.mot" "$held" "$held_dir/ready" "$held_dir/stop" >"$held_dir/log" 2>&1 &
holder=$!
trap 'touch "$held_dir/stop"' EXIT
for _ in $(seq 1200); do
    grep -qs '^code page [0-9]*$' "$held_dir/ready" && break
    kill -0 $holder 2>/dev/null || fail "hold-open ended early: $(cat "$held_dir/log")"
    sleep 0.1
done
code_page=$(sed -n 's/^code page \([0-9]*\)$/\1/p' "$held_dir/ready" 2>/dev/null || true)
[ -n "$code_page" ] || fail "hold-open did not get ready: $(cat "$held_dir/log")"
echo "wine compare: hold-open holds $held for writing; ANSI code page $code_page"

# --- The run lists ------------------------------------------------------------
# One run per line, its options and FILE separated by tabs: runs.txt for the
# native launch, runs-win.txt for the two Wine launches.
corpus=$out/corpus
python3 tests/wine/make_corpus.py "$corpus" >/dev/null
example=$root/examples/bouncing_ball.mot
unopenable="$out/no such file.mot"
rm -f "$unopenable"
runs=$out/runs.txt
{
    for file in "$corpus"/*.mot "$root"/examples/*.mot; do
        printf '%s\n' "$file"
    done
} >"$runs"
runs_win=$out/runs-win.txt
cp "$runs" "$runs_win"
files=$(wc -l <"$runs")

# The failure rows, each with the output it must give.
declare -A expected
row() { # row EXPECTED FIELD...
    local want=$1
    shift
    local IFS=$'\t'
    printf '%s\n' "$*" | tee -a "$runs_win" >>"$runs"
    expected[$(wc -l <"$runs")]=$want
}
name_row() { # name_row EXPECTED NATIVE-NAME WINDOWS-NAME
    printf '%s\n' "$2" >>"$runs"
    printf '%s\n' "$3" >>"$runs_win"
    expected[$(wc -l <"$runs")]=$1
}
row $'result 2' --missing LWXPanel --log "$example"
lwxpanel_row=$(wc -l <"$runs")
row $'result 2' --missing "Surface Functions 4" "$example"
row $'result 0' --cancel "$example"
row $'result 0' --no-form "$example"
row $'result 0' --answer none
row $'message could not open file\nresult 0' "$unopenable"
row $'message could not open file\nresult 0' --answer "$unopenable" "$example"
row $'result 0' --missing "Info Messages 2" "$unopenable"
# A folder is not a motion file: refused at the open on every build.
row $'message could not open file\nresult 0' "$out"
# Devices are refused before they are opened (natively no such file is
# there).
for device in NUL CON COM1 '\\.\C:' '\\.\pipe\skeilo'; do
    row $'message could not open file\nresult 0' "$device"
done
# Devices whose names the full path keeps (Unix devices seen through drive
# Z:) and a FIFO, which opens at once as a pipe: each is refused once opened,
# as it is not a disk file, and never read (/dev/zero would never end, the
# FIFO would wait for a writer).
fifo=$out/fifo.mot
rm -f "$fifo"
mkfifo "$fifo"
name_row $'message could not open file\nresult 0' /dev/null 'Z:\dev\null'
name_row $'message could not open file\nresult 0' /dev/zero 'Z:\dev\zero'
name_row $'message could not open file\nresult 0' "$fifo" "Z:${fifo//\//\\}"
# The held file, and the names of tests/wine/make_names.py.
row $'99.25 0 0\ncurve 1\nresult 0' "$held"
while IFS=$'\t' read -r want native windows; do
    name_row "$(printf '%b' "$want")" "$native" "$windows"
done < <(python3 tests/wine/make_names.py "$out/names" "$root" "$code_page")
total=$(wc -l <"$runs")

section() { # section N OUTPUT: the lines of run N, without its header
    awk -v n="$1" '/^run [0-9]+$/ { on = ($2 == n); next } on' "$2"
}

# --- Native ----------------------------------------------------------------------
# Every heap refuses the two key arrays of 32 GB that the corpus asks for;
# the limit makes sure the native one does too, whatever the machine.
limit_kib=8388608
start=$SECONDS
(ulimit -v $limit_kib && exec "$native_host" --runs "$runs") >"$out/native.out" 2>"$out/native.err"
echo "wine compare: native launch: $total runs in $(seconds $start) s"

# The batch must give what the runs give one launch each.
start=$SECONDS
n=0
while IFS=$'\t' read -r -a fields; do
    n=$((n + 1))
    echo "run $n"
    (ulimit -v $limit_kib && exec "$native_host" "${fields[@]}" 2>/dev/null)
done <"$runs" >"$out/native-single.out"
cmp -s "$out/native.out" "$out/native-single.out" ||
    fail "the native batch differs from single runs: diff $out/native.out $out/native-single.out"
echo "wine compare: native batch = $total single launches ($(seconds $start) s)"

# --- Wine ---------------------------------------------------------------------
# The two launches side by side. qemu gets 2.25 GiB of guest address space:
# enough for the runner and Wine, and much quicker to set up than the 3 GiB
# that is the most a 32-bit Windows process could have.
start=$SECONDS
(
    ulimit -v $limit_kib
    exec timeout 600 "${wine_env[@]}" /usr/lib/wine/wine64 "$host64" --module "$module64" \
        --runs "$runs_win" >"$out/win64.out" 2>"$out/win64.err"
) &
pid64=$!
timeout 1200 "${wine_env[@]}" QEMU_RESERVED_VA=${SKEILO_QEMU_RESERVED_VA:-0x90000000} \
    /usr/lib/wine/wine "$host32" --module "$module32" --runs "$runs_win" \
    >"$out/win32.out" 2>"$out/win32.err" &
pid32=$!
status64=0
status32=0
wait $pid64 || status64=$?
echo "wine compare: 64-bit launch: $(seconds $start) s"
wait $pid32 || status32=$?
echo "wine compare: 32-bit launch: $(seconds $start) s"
touch "$held_dir/stop"
status_holder=0
wait $holder || status_holder=$?
"${wine_env[@]}" /usr/lib/wine/wineserver -w
[ $status_holder = 0 ] || fail "hold-open exited with $status_holder: $(cat "$held_dir/log")"
[ $status64 = 0 ] || fail "the 64-bit launch exited with $status64 ($out/win64.err)"
[ $status32 = 0 ] || fail "the 32-bit launch exited with $status32 ($out/win32.err)"

# --- Comparison --------------------------------------------------------------
compare() { # compare NAME OUTPUT
    if cmp -s "$out/native.out" "$2"; then
        return 0
    fi
    local line run
    line=$(cmp "$out/native.out" "$2" 2>&1 | sed -n 's/.*line \([0-9]*\).*/\1/p' || true)
    run=$(head -n "${line:-1}" "$out/native.out" | grep -c '^run ' || true)
    echo "wine compare: $1 differs from native first in run $run:" >&2
    sed -n "${run}p" "$runs" | tr '\t' ' ' >&2
    sed -n "${run}p" "$runs_win" | tr '\t' ' ' >&2
    echo "first differing line, $line of the output:" >&2
    echo "  native: $(sed -n "${line}p" "$out/native.out")" >&2
    echo "  $1: $(sed -n "${line}p" "$2")" >&2
    fail "$1 output differs (cmp $out/native.out $2)"
}
compare 64-bit "$out/win64.out"
compare 32-bit "$out/win32.out"

# The failure rows, in each output.
for name in native win64 win32; do
    for n in "${!expected[@]}"; do
        got=$(section "$n" "$out/$name.out")
        [ "$got" = "${expected[$n]}" ] ||
            fail "$name, run $n ($(sed -n "${n}p" "$runs" | tr '\t' ' ')): got '$got'"
    done
done
# Without LWXPanel the form is never made: the log of that run has the three
# look-ups and nothing after them.
want_log=$'lookup "Info Messages 2" 0\nlookup "LWXPanel" 0\nlookup "Surface Functions 4" 0'
for name in native win64 win32; do
    got=$(section "$lwxpanel_row" "$out/$name.err" | grep -v '^wine: ' || true)
    [ "$got" = "$want_log" ] || fail "$name: the run without LWXPanel logged: $got"
done

# --- The preview tool's scene options on Windows ------------------------------------
# skeilo-path.exe lists a scene's items as the native tool does, and writes an
# item's motion over an existing file: the rename that replaces a file is
# another call on Windows. Nothing but the motion file is left in its folder.
# The scene as written (LF) and as Windows saves it (CR LF).
scenes=$out/scene
rm -rf "$scenes"
mkdir -p "$scenes"
cp "$root/tests/fixtures/scene.lws" "$scenes/lf.lws"
sed 's/$/\r/' "$root/tests/fixtures/scene.lws" >"$scenes/crlf.lws"
for ends in lf crlf; do
    scene=$scenes/$ends.lws
    got=$scenes/$ends
    mkdir -p "$got/win64"
    "$root/build/native/skeilo-path" --items "$scene" >"$got/native-items.txt"
    "$root/build/native/skeilo-path" --extract ball "$scene" "$got/native.mot" >/dev/null
    echo old >"$got/win64/ball.mot"
    "${wine_env[@]}" /usr/lib/wine/wine64 "$root/build/win64/skeilo-path.exe" --items "$scene" |
        tr -d '\r' >"$got/win64-items.txt" || fail "skeilo-path.exe --items failed ($ends)"
    "${wine_env[@]}" /usr/lib/wine/wine64 "$root/build/win64/skeilo-path.exe" --extract ball \
        "$scene" "$got/win64/ball.mot" >/dev/null || fail "skeilo-path.exe --extract failed ($ends)"
    cmp -s "$got/native-items.txt" "$got/win64-items.txt" ||
        fail "skeilo-path.exe --items differs: diff $got/native-items.txt $got/win64-items.txt"
    cmp -s "$got/native.mot" "$got/win64/ball.mot" ||
        fail "skeilo-path.exe --extract wrote other bytes: cmp $got/native.mot $got/win64/ball.mot"
    [ "$(ls -A "$got/win64")" = ball.mot ] || fail "skeilo-path.exe --extract left: $(ls -A "$got/win64")"
done
echo "wine compare: skeilo-path.exe lists a scene's items and extracts one as the native tool does" \
    "(LF and CR LF)"

# skeilo-path.exe keeps what OUT is: a read-only file and a folder are refused
# and stay, a link is followed, NUL is written through, and the temporary
# file a killed run left is removed.
path_exe() {
    (cd "$scenes/win64" &&
        "${wine_env[@]}" /usr/lib/wine/wine64 "$root/build/win64/skeilo-path.exe" "$@")
}
# In a folder of its own, with the last scene's item as the native tool wrote it.
mkdir -p "$scenes/win64"
cp "$got/native.mot" "$scenes/native.mot"
echo kept >"$scenes/win64/read-only.mot"
chmod 444 "$scenes/win64/read-only.mot"
mkdir "$scenes/win64/folder"
for refused in read-only.mot:"it is read-only" folder:"it is a folder" \
    'nodir\':"it ends in a separator, so it names a folder, and there is no such folder"; do
    got=$(path_exe --extract ball "$scene" "${refused%%:*}" 2>&1 >/dev/null | tr -d '\r') &&
        fail "skeilo-path.exe wrote ${refused%%:*}"
    [ "$got" = "could not write file: ${refused%%:*}: ${refused#*:}" ] ||
        fail "skeilo-path.exe on ${refused%%:*} said: $got"
done
[ "$(cat "$scenes/win64/read-only.mot")" = kept ] || fail "skeilo-path.exe changed a read-only file"
ln -s ball.mot "$scenes/win64/link.mot"
echo old >"$scenes/win64/ball.mot"
echo left >"$scenes/win64/.ball.mot.skeilo-tmp"
path_exe --extract ball "$scene" link.mot >/dev/null || fail "skeilo-path.exe --extract to a link failed"
path_exe --obj NUL "$scenes/native.mot" >/dev/null || fail "skeilo-path.exe --obj NUL failed"
[ -L "$scenes/win64/link.mot" ] || fail "skeilo-path.exe replaced a link"
cmp -s "$scenes/native.mot" "$scenes/win64/ball.mot" || fail "skeilo-path.exe did not write through a link"
# A hidden file replaced stays hidden. (Wine keeps the mark in an extended
# attribute: a file system without them cannot show it.)
attributes() { # the attribute columns of `attrib NAME`
    (cd "$scenes/win64" && "${wine_env[@]}" /usr/lib/wine/wine64 cmd /c attrib "$@" | tr -d '\r' |
        cut -c1-12)
}
echo old >"$scenes/win64/hidden.mot"
attributes +h hidden.mot >/dev/null
hidden=kept
if [[ "$(attributes hidden.mot)" == *H* ]]; then
    path_exe --extract ball "$scene" hidden.mot >/dev/null || fail "skeilo-path.exe --extract to a hidden file failed"
    cmp -s "$scenes/native.mot" "$scenes/win64/hidden.mot" || fail "skeilo-path.exe did not replace a hidden file"
    [[ "$(attributes hidden.mot)" == *H* ]] || fail "skeilo-path.exe did not keep a replaced file hidden"
else
    hidden="not checked (Wine cannot mark a file hidden on this file system)"
fi
[ "$(ls -A "$scenes/win64" | tr '\n' ' ')" = "ball.mot folder hidden.mot link.mot read-only.mot " ] ||
    fail "skeilo-path.exe left: $(ls -A "$scenes/win64")"
# An output whose entry name has 250 of the 255 units a name may have: its
# temporary name is cut to fit, and a temporary file of that cut name that a
# killed run left is removed.
long_entry=$(printf 'n%.0s' $(seq 246)).mot
cut_temporary=".${long_entry:0:243}.skeilo-tmp"
echo left >"$scenes/win64/$cut_temporary"
path_exe --extract ball "$scene" "$long_entry" >/dev/null ||
    fail "skeilo-path.exe --extract to a name of 250 characters failed"
cmp -s "$scenes/native.mot" "$scenes/win64/$long_entry" ||
    fail "skeilo-path.exe wrote other bytes to a name of 250 characters"
[ ! -e "$scenes/win64/$cut_temporary" ] || fail "skeilo-path.exe left $cut_temporary"
rm "$scenes/win64/$long_entry"
echo "wine compare: skeilo-path.exe refuses a read-only file and a folder, follows a link," \
    "writes through NUL and removes a left temporary file, its name cut for a long entry;" \
    "refuses a name that is not there; a hidden file stays hidden: $hidden"

# No output is the file being read, by whatever name: each output and each
# name of the input is refused (exit 2, both named) and the input stays.
aliases=$scenes/aliases
rm -rf "$aliases"
mkdir -p "$aliases"
cp "$root/examples/bouncing_ball.mot" "$aliases/long motion name.mot"
cp "$scene" "$aliases/long scene name.lws"
for input in "long motion name.mot" "long scene name.lws"; do
    ln "$aliases/$input" "$aliases/hard-$input"
    ln -s "$input" "$aliases/link-$input"
done
alias_exe() {
    (cd "$aliases" && "${wine_env[@]}" /usr/lib/wine/wine64 "$root/build/win64/skeilo-path.exe" "$@")
}
# A short name, where Wine gives the file one.
short_name() {
    (cd "$aliases" && "${wine_env[@]}" /usr/lib/wine/wine64 cmd /c "for %I in (\"$1\") do @echo %~sI" \
        2>/dev/null | tr -d '\r"' || true)
}
alias_rows=0
for output in "--svg OUT IN" "--obj OUT IN" "--html OUT IN" "--evaluated --svg OUT IN" \
    "--bake IN OUT" "--extract 1 IN OUT" "--extract 1 IN OUT --bake"; do
    case $output in --extract*) input="long scene name.lws" role=SCENE ;;
    *) input="long motion name.mot" role=FILE ;; esac
    case $output in --bake* | --extract*) option=OUT.mot ;; *) option=${output%% OUT*} option=${option##* } ;; esac
    names=("$input" ".\\$input" "Z:$aliases/$input" "hard-$input" "link-$input")
    short=$(short_name "$input")
    short=${short##*\\}
    if [ -n "$short" ] && [ "$short" != "$input" ] && [ -e "$aliases/$short" ]; then
        names+=("$short")
    fi
    for name in "${names[@]}"; do
        read -ra words <<<"${output//IN/@IN@}"
        arguments=()
        for word in "${words[@]}"; do
            case $word in @IN@) arguments+=("$input") ;; OUT) arguments+=("$name") ;; *) arguments+=("$word") ;; esac
        done
        status=0
        got=$(alias_exe "${arguments[@]}" 2>&1 >/dev/null | tr -d '\r') || status=$?
        [ "$status" = 2 ] && [ "$got" = "skeilo-path: $option $name is $role $input itself (the same file); give the output another name" ] ||
            fail "skeilo-path.exe ${arguments[*]} (status $status) said: $got"
        alias_rows=$((alias_rows + 1))
    done
done
cmp -s "$root/examples/bouncing_ball.mot" "$aliases/long motion name.mot" &&
    cmp -s "$scene" "$aliases/long scene name.lws" || fail "skeilo-path.exe changed an input"
[ "$(find "$aliases" -newer "$aliases/link-long scene name.lws" | wc -l)" = 0 ] ||
    fail "skeilo-path.exe left: $(find "$aliases" -newer "$aliases/link-long scene name.lws")"
if [ -n "${short:-}" ] && [ "$short" != "long scene name.lws" ]; then
    short_said="and a short name"
else
    short_said="(Wine gives these files no short name)"
fi
echo "wine compare: skeilo-path.exe refuses $alias_rows outputs that are the input: the same" \
    "name, .\\, a full path, a hard link, a link $short_said"

# On a console, a run shows its progress line, titled by the run (with no
# delay: these runs are short).
for run in "--bake:--bake examples/bouncing_ball.mot $scenes/progress.mot" \
    "--items:--items $scene" "--evaluated:--evaluated examples/bouncing_ball.mot"; do
    title=${run%%:*}
    status=0
    got=$(timeout 120 script -qec "$(printf '%q ' "${wine_env[@]}" SKEILO_PROGRESS_DELAY_MS=0 \
        /usr/lib/wine/wine64 "$root/build/win64/skeilo-path.exe") ${run#*:} >/dev/null" /dev/null \
        </dev/null) || status=$?
    got=$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' <<<"$got")
    [[ "$got" == *"skeilo-path $title: "* ]] ||
        fail "skeilo-path.exe $title showed no progress on a console (status $status): $(printf '%q' "$got")"
done
echo "wine compare: skeilo-path.exe shows the progress of --bake, --items and --evaluated on a console"

# The tool prints numbers with the code the runners print them with: its
# point list and keys on a few corpus files are the native tool's bytes too.
for file in "$corpus"/000_baked_shared.mot "$corpus"/052_baked_long.mot "$corpus"/048_baked_rates.mot \
    "$example"; do
    for report in "" --tracks; do
        "$root/build/native/skeilo-path" $report "$file" >"$scenes/native-numbers.txt"
        "${wine_env[@]}" /usr/lib/wine/wine64 "$root/build/win64/skeilo-path.exe" $report "$file" |
            tr -d '\r' >"$scenes/win64-numbers.txt" || fail "skeilo-path.exe $report $file failed"
        cmp -s "$scenes/native-numbers.txt" "$scenes/win64-numbers.txt" ||
            fail "skeilo-path.exe $report $file prints other numbers:" \
                "diff $scenes/native-numbers.txt $scenes/win64-numbers.txt"
    done
done
echo "wine compare: skeilo-path.exe prints the points and keys of 4 files as the native tool does"

# Names in any script: skeilo-path.exe takes its arguments in UTF-16 and
# opens the name as typed, past the classic limit and past 1023 bytes too,
# and prints what the native tool prints. Where one name's bytes read in the
# code page name another file (make_names.py's "both"), the tool opens the
# name typed. A message names the file as typed: UTF-8 bytes into a pipe,
# the characters on a console (the launch under script(1) has one). A FIFO
# is refused at once.
tool_rows=$out/tool-names
rm -rf "$tool_rows"
mkdir -p "$tool_rows"
long=$tool_rows/$(python3 -c 'print("/".join(["путь" * 25] * 11) + "/длинный.mot")')
mkdir -p "$(dirname "$long")"
cp "$root/examples/bouncing_ball.mot" "$tool_rows/Траектория.mot"
cp "$root/examples/bouncing_ball.mot" "$tool_rows/軌跡.mot"
cp "$root/examples/bouncing_ball.mot" "$long"
cp "$scene" "$tool_rows/場面.lws"
tool_row() { # tool_row OPTION... FILE: the same output and status as natively
    local want got status_want=0 status_got=0
    want=$("$root/build/native/skeilo-path" "$@" 2>&1) || status_want=$?
    got=$(timeout 60 "${wine_env[@]}" /usr/lib/wine/wine64 "$root/build/win64/skeilo-path.exe" \
        "$@" 2>&1 | tr -d '\r') || status_got=$?
    [ "$got" = "$want" ] && [ $status_got = $status_want ] ||
        fail "skeilo-path.exe $* gave (status $status_got):"$'\n'"$got"$'\n'"natively (status $status_want):"$'\n'"$want"
}
tool_row --tracks "$tool_rows/Траектория.mot"
tool_row "$tool_rows/軌跡.mot"
tool_row --explain "$long"
tool_row --items "$tool_rows/場面.lws"
tool_row "$out/names/both/café.mot"
tool_row "$tool_rows" # a folder: refused with the tool's own words
missing="$tool_rows/нет такого.mot"
got=$("${wine_env[@]}" /usr/lib/wine/wine64 "$root/build/win64/skeilo-path.exe" "$missing" 2>&1 |
    tr -d '\r' || true)
[[ "$got" == "could not open file: $missing: "* ]] || fail "skeilo-path.exe named $missing: $got"
got=$(timeout 60 script -qec "$(printf '%q ' "${wine_env[@]}" /usr/lib/wine/wine64 \
    "$root/build/win64/skeilo-path.exe" "$missing")" /dev/null </dev/null |
    sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' || true)
[[ "$got" == *"/нет"* ]] || fail "skeilo-path.exe on a console named $missing: $(printf '%q' "$got")"
# Many kilobytes of Cyrillic and CJK names on a console: the relay reads
# the pipe in pieces that cut characters, and every character comes whole.
many=$tool_rows/многие.lws
python3 - "$many" <<'PYTHON'
import sys
with open(sys.argv[1], "w", encoding="utf-8") as scene:
    scene.write("LWSC\n5\n\n")
    for i in range(600):
        name = "Траектория軌跡" + "ё" * (i % 7)  # pieces end anywhere in a character
        scene.write(f"AddNullObject 1{i:07X} {name} {i}\nObjectMotion\nNumChannels 1\n"
                    "Channel 0\n{ Envelope\n  1\n  Key 0 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n")
PYTHON
got=$(timeout 120 script -qec "$(printf '%q ' "${wine_env[@]}" /usr/lib/wine/wine64 \
    "$root/build/win64/skeilo-path.exe" --items "$many")" /dev/null </dev/null |
    sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' || true)
names=$(grep -o 'Траектория軌跡' <<<"$got" | wc -l)
[ "$names" = 600 ] && ! grep -q $'\xef\xbf\xbd' <<<"$got" ||
    fail "skeilo-path.exe on a console showed $names of 600 names whole"
got=$(timeout 60 "${wine_env[@]}" /usr/lib/wine/wine64 "$root/build/win64/skeilo-path.exe" \
    "$fifo" 2>&1 | tr -d '\r') && fail "skeilo-path.exe read a FIFO: $got"
[[ "$got" == "could not open file: $fifo: "* ]] || fail "skeilo-path.exe on a FIFO: $got"
echo "wine compare: skeilo-path.exe opens and names Cyrillic, CJK and long names as typed"

# The page of --html is the same bytes from skeilo-path.exe: of the example,
# of a scene, whose page carries notes, of the example's evaluated path, and
# of the carousel horse's path in the scene beside its own path, and the page
# of the whole carousel scene.
for run in "bouncing_ball examples/bouncing_ball.mot" "scene tests/fixtures/scene.lws" \
    "evaluated --evaluated examples/bouncing_ball.mot" "world --world horse examples/carousel.lws" \
    "carousel --scene examples/carousel.lws"; do
    read -r page arguments <<<"$run"
    # shellcheck disable=SC2086 # the arguments are words
    "$root/build/native/skeilo-path" --html "$scenes/native-$page.html" $arguments >/dev/null
    # shellcheck disable=SC2086
    "${wine_env[@]}" /usr/lib/wine/wine64 "$root/build/win64/skeilo-path.exe" \
        --html "$scenes/win64-$page.html" $arguments >/dev/null || fail "skeilo-path.exe --html failed"
    cmp -s "$scenes/native-$page.html" "$scenes/win64-$page.html" ||
        fail "skeilo-path.exe --html wrote other bytes: cmp $scenes/native-$page.html $scenes/win64-$page.html"
done
echo "wine compare: skeilo-path.exe writes the same pages as the native tool"

# The path of a scene item through its parents, and its bake, are the same
# bytes from skeilo-path.exe: the transforms' sines and angles are computed
# by the tool itself, not by either C library. LF and CR LF scenes.
cp "$root/tests/fixtures/rig.lws" "$scenes/rig-lf.lws"
sed 's/$/\r/' "$root/tests/fixtures/rig.lws" >"$scenes/rig-crlf.lws"
for ends in lf crlf; do
    rig=$scenes/rig-$ends.lws
    for fps in "" "--fps 240"; do
        # shellcheck disable=SC2086 # the rate is words or nothing
        "$root/build/native/skeilo-path" --world Horse "$rig" $fps >"$scenes/native-world.txt"
        # shellcheck disable=SC2086
        "${wine_env[@]}" /usr/lib/wine/wine64 "$root/build/win64/skeilo-path.exe" --world Horse \
            "$rig" $fps | tr -d '\r' >"$scenes/win64-world.txt" || fail "skeilo-path.exe --world failed"
        cmp -s "$scenes/native-world.txt" "$scenes/win64-world.txt" ||
            fail "skeilo-path.exe --world $fps prints other numbers ($ends):" \
                "diff $scenes/native-world.txt $scenes/win64-world.txt"
        # shellcheck disable=SC2086
        "$root/build/native/skeilo-path" --extract Horse "$rig" "$scenes/native-world.mot" \
            --bake --world $fps >/dev/null
        # shellcheck disable=SC2086
        "${wine_env[@]}" /usr/lib/wine/wine64 "$root/build/win64/skeilo-path.exe" --extract Horse \
            "$rig" "$scenes/win64-world.mot" --bake --world $fps >/dev/null ||
            fail "skeilo-path.exe --extract --bake --world failed"
        cmp -s "$scenes/native-world.mot" "$scenes/win64-world.mot" ||
            fail "skeilo-path.exe --extract --bake --world $fps wrote other bytes ($ends):" \
                "cmp $scenes/native-world.mot $scenes/win64-world.mot"
    done
done
echo "wine compare: skeilo-path.exe prints and bakes a path in the scene as the native tool does" \
    "(LF and CR LF)"

points=$(grep -c '^[^rcm]' "$out/native.out" || true)
echo "wine compare: $files files, $total runs, $points points:" \
    "native, 64-bit and 32-bit outputs identical"
