#!/usr/bin/env bash
# Makes the release archive and checks what is in it: exactly the files a
# user needs, each module built for its word size, the guide as in the tree.
set -euo pipefail
cd "$(dirname "$0")/../.."

zip=$(bash scripts/package.sh | tail -n 1)
top=zarnu_skeilo-1.0.0-windows
fail() { echo "package check: $*" >&2; exit 1; }

expected=$(printf '%s\n' \
    "$top/GUIDE.md" "$top/LICENSE" "$top/docs/bouncing_ball.png" "$top/docs/bouncing_ball_real.png" \
    "$top/docs/bouncing_ball_page.png" "$top/docs/carousel_world.png" "$top/docs/carousel_page.png" \
    "$top/examples/bouncing_ball.html" "$top/examples/bouncing_ball.mot" \
    "$top/examples/carousel.lws" "$top/examples/paper_plane.lws" "$top/skeilo-path.exe" \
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

# The tool is stripped: no debug sections, no symbol table.
sections=$(x86_64-w64-mingw32-objdump -h "$work/$top/skeilo-path.exe")
! grep -q '\.debug' <<<"$sections" || fail "skeilo-path.exe has debug sections"
symbols=$(x86_64-w64-mingw32-objdump -t "$work/$top/skeilo-path.exe")
grep -q '^no symbols$' <<<"$symbols" || fail "skeilo-path.exe has a symbol table"

# The packed modules are the ones just built, and the guide is the tree's.
cmp -s "$work/$top/zarnu_skeilo32.p" build/win32/module/zarnu_skeilo32.p || fail "stale 32-bit module"
cmp -s "$work/$top/zarnu_skeilo64.p" build/win64/module/zarnu_skeilo64.p || fail "stale 64-bit module"
cmp -s "$work/$top/GUIDE.md" GUIDE.md || fail "guide differs from the tree's"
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
echo "package check: $zip holds the expected $(echo "$expected" | wc -l) files"
