#!/usr/bin/env bash
# Makes the release archive and checks what is in it: exactly the files a
# user needs, each module built for its word size, stripped and with its
# version, the guide as in the tree; then runs every session of the guide on
# the unpacked package with skeilo-path.exe under Wine.
set -euo pipefail
cd "$(dirname "$0")/../.."

zip=$(bash scripts/package.sh | tail -n 1)
# The archive's name and its one folder carry the version.
top=$(basename "$zip" .zip)
version=${top#zarnu_skeilo-}
version=${version%-windows}
fail() { echo "package check: $*" >&2; exit 1; }
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "no version in the archive's name: $zip"

expected=$(printf '%s\n' \
    "$top/CHANGES" "$top/GUIDE.html" "$top/GUIDE.md" "$top/LICENSE" "$top/docs/bouncing_ball.png" \
    "$top/docs/bouncing_ball_real.png" "$top/docs/bouncing_ball_page.png" \
    "$top/docs/carousel_world.png" "$top/docs/carousel_page.png" \
    "$top/docs/modeler_curve.png" "$top/docs/modeler_form.png" "$top/examples/bouncing_ball.html" \
    "$top/examples/bouncing_ball.mot" "$top/examples/carousel.lws" "$top/examples/paper_plane.lws" \
    "$top/skeilo-path.exe" \
    "$top/zarnu_skeilo32.p" "$top/zarnu_skeilo64.p" | sort)
actual=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
[ "$actual" = "$expected" ] || fail "contents differ:"$'\n'"$(diff <(echo "$expected") <(echo "$actual"))"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"

# Each module is a DLL for its own machine; the tool is a 64-bit program.
check_format() { # FILE OBJDUMP FORMAT
    "$2" -f "$work/$top/$1" | grep -q "file format $3" || fail "$1 is not $3"
}
check_format zarnu_skeilo32.p i686-w64-mingw32-objdump pei-i386
check_format zarnu_skeilo64.p x86_64-w64-mingw32-objdump pei-x86-64
check_format skeilo-path.exe x86_64-w64-mingw32-objdump pei-x86-64
# IMAGE_FILE_DLL (0x2000) in the file header's characteristics. The dump is
# read to its end: a reader that stopped at the line it wants would let
# objdump's next write fail with SIGPIPE, which pipefail turns into a failure.
for module in zarnu_skeilo32.p zarnu_skeilo64.p; do
    flags=$(x86_64-w64-mingw32-objdump -p "$work/$top/$module" | awk '/^Characteristics/ && !seen {print $2; seen = 1}')
    (( flags & 0x2000 )) || fail "$module is not a DLL"
done

# The tool and the modules are stripped: no debug sections, no symbol table.
# Each carries the version resource of its name and the archive's version.
for file in skeilo-path.exe zarnu_skeilo32.p zarnu_skeilo64.p; do
    sections=$(x86_64-w64-mingw32-objdump -h "$work/$top/$file")
    ! grep -q '\.debug' <<<"$sections" || fail "$file has debug sections"
    symbols=$(x86_64-w64-mingw32-objdump -t "$work/$top/$file")
    grep -q '^no symbols$' <<<"$symbols" || fail "$file has a symbol table"
    kind=module
    [ "$file" != skeilo-path.exe ] || kind=program
    info=$(python3 tests/package/version_info.py "$work/$top/$file") || fail "$file: no version resource"
    for want in "fixed file version: $version.0" "fixed product version: $version.0" \
        "file type: $kind" "040904B0 FileVersion: $version" "040904B0 ProductVersion: $version" \
        "040904B0 ProductName: zarnu_skeilo" "040904B0 OriginalFilename: $file"; do
        grep -qxF "$want" <<<"$info" || fail "$file's version resource lacks '$want':"$'\n'"$info"
    done
    grep -q '^040904B0 FileDescription: ..' <<<"$info" || fail "$file has no description"
done
# The newest entry of the list of changes is this version's.
[ "$(grep -m 1 -E '^[0-9]+\.[0-9]+\.[0-9]+$' "$work/$top/CHANGES")" = "$version" ] ||
    fail "CHANGES does not start with $version"

# The packed modules are the ones just built, and the guide is the tree's.
cmp -s "$work/$top/zarnu_skeilo32.p" build/win32/module/zarnu_skeilo32.p || fail "stale 32-bit module"
cmp -s "$work/$top/zarnu_skeilo64.p" build/win64/module/zarnu_skeilo64.p || fail "stale 64-bit module"
cmp -s "$work/$top/GUIDE.md" GUIDE.md || fail "guide differs from the tree's"
cmp -s "$work/$top/CHANGES" CHANGES || fail "CHANGES differs from the tree's"
python3 scripts/guide_html.py GUIDE.md "$work/GUIDE.html"
cmp -s "$work/$top/GUIDE.html" "$work/GUIDE.html" || fail "GUIDE.html is not made from the tree's guide"
! grep -qE '(src|href)="[^d#]' "$work/$top/GUIDE.html" || fail "GUIDE.html refers to something outside it"
cmp -s "$work/$top/docs/bouncing_ball.png" docs/bouncing_ball.png || fail "picture differs"
cmp -s "$work/$top/docs/bouncing_ball_real.png" docs/bouncing_ball_real.png || fail "real path picture differs"
cmp -s "$work/$top/examples/paper_plane.lws" examples/paper_plane.lws || fail "scene differs"
cmp -s "$work/$top/examples/carousel.lws" examples/carousel.lws || fail "carousel scene differs"
cmp -s "$work/$top/docs/carousel_world.png" docs/carousel_world.png ||
    fail "picture of the path in the scene differs"
cmp -s "$work/$top/docs/bouncing_ball_page.png" docs/bouncing_ball_page.png ||
    fail "picture of the page differs"
cmp -s "$work/$top/docs/carousel_page.png" docs/carousel_page.png ||
    fail "picture of the scene page differs"
# The example's page is the one the tool writes now, beside its motion file.
root=$PWD
(cd "$work/$top/examples" && "$root/build/native/skeilo-path" --html "$work/page.html" \
    bouncing_ball.mot >/dev/null)
cmp -s "$work/$top/examples/bouncing_ball.html" "$work/page.html" || fail "stale example page"

# The tool says the archive's version, under Wine as on Windows.
source scripts/wine-prefix.sh
make_wine_prefix || fail "could not make the Wine prefix"
said=$("${wine_env[@]}" /usr/lib/wine/wine64 "$work/$top/skeilo-path.exe" --version | tr -d '\r')
[ "$said" = "skeilo-path $version" ] || fail "skeilo-path.exe --version says: $said"
# Every session of the guide, typed where the guide types it, in the package.
python3 tests/package/guide_sessions.py GUIDE.md "$work/$top" -- "${wine_env[@]}" /usr/lib/wine/wine64 ||
    fail "the guide's sessions do not run as it shows them"
echo "package check: $zip holds the expected $(echo "$expected" | wc -l) files"
