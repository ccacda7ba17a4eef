#!/usr/bin/env bash
# Regenerates the guide's pictures of the bundled example: docs/bouncing_ball.svg
# as skeilo-path writes it, docs/bouncing_ball_real.svg (the real path over the
# command's curve, --evaluated --svg), the PNG files rendered from them, and
# docs/bouncing_ball_page.png, the page of --html in headless Chromium with
# the time marker at 1.4 s, the drawings of the command's steps in Modeler
# (docs/modeler_form.*, docs/modeler_curve.*), docs/carousel_world.svg and
# .png, the horse of examples/carousel.lws: its path in the scene beside its
# own path, and docs/carousel_page.png, the scene page of the carousel at
# 1.3 s.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

cmake --preset native >/dev/null
cmake --build --preset native --target skeilo-path >/dev/null

mkdir -p docs
build/native/skeilo-path --svg docs/bouncing_ball.svg examples/bouncing_ball.mot >/dev/null
rsvg-convert -o docs/bouncing_ball.png docs/bouncing_ball.svg
build/native/skeilo-path --evaluated --svg docs/bouncing_ball_real.svg examples/bouncing_ball.mot \
    >/dev/null
rsvg-convert -o docs/bouncing_ball_real.png docs/bouncing_ball_real.svg
build/native/skeilo-path --world horse --svg docs/carousel_world.svg examples/carousel.lws \
    >/dev/null
rsvg-convert -o docs/carousel_world.png docs/carousel_world.svg

# The drawings of the command's steps in Modeler, from the substitute host's
# log of the command on the example.
cmake --build --preset native --target skeilo-host >/dev/null
python3 scripts/draw_host_steps.py build/native/host/skeilo-host examples/bouncing_ball.mot docs
for drawing in modeler_form modeler_curve; do
    rsvg-convert -o "docs/$drawing.png" "docs/$drawing.svg"
done

page=$(mktemp -d)
trap 'rm -rf "$page"' EXIT
build/native/skeilo-path --html "$page/bouncing_ball.html" examples/bouncing_ball.mot >/dev/null
bash tests/browser/install.sh
node tests/browser/screenshot.js "$page/bouncing_ball.html" docs/bouncing_ball_page.png 1.4
build/native/skeilo-path --html "$page/carousel.html" --scene examples/carousel.lws
node tests/browser/screenshot.js "$page/carousel.html" docs/carousel_page.png 1.3
echo "wrote docs/bouncing_ball{,_real}.svg, docs/bouncing_ball{,_real}.png," \
    "docs/modeler_{form,curve}.{svg,png}, docs/bouncing_ball_page.png," \
    "docs/carousel_world.{svg,png} and docs/carousel_page.png"
