#!/usr/bin/env bash
# Builds both plug-in modules and runs the command on the bundled example the
# way the host does: the real zarnu_skeilo64.p, loaded under Wine into the
# substitute host, with the form answered by the example's name. Then the
# preview tool writes the example's path as OBJ and SVG.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

cmake --preset native >/dev/null
cmake --build --preset native >/dev/null
for preset in win32 win64; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" >/dev/null
done
echo "built build/win32/module/zarnu_skeilo32.p and build/win64/module/zarnu_skeilo64.p"

source scripts/wine-prefix.sh
make_wine_prefix

example=examples/bouncing_ball.mot
echo "== zarnu_skeilo64.p under Wine on $example: the points and the curve it adds =="
"${wine_env[@]}" /usr/lib/wine/wine64 build/win64/host/skeilo-host64.exe \
    --module build/win64/module/zarnu_skeilo64.p "$example"

out=build/example
mkdir -p "$out"
build/native/skeilo-path --obj "$out/bouncing_ball.obj" --svg "$out/bouncing_ball.svg" \
    "$example" >/dev/null
echo "== preview written: $out/bouncing_ball.obj (the path as a Wavefront OBJ curve)"
echo "   and $out/bouncing_ball.svg (top, front and side views; open it in a browser) =="
