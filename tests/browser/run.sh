#!/usr/bin/env bash
# Checks the page that skeilo-path --html writes in the system's Chromium
# (scripts/setup.sh installs it), with Playwright from the lock file.
#   tests/browser/run.sh [SKEILO_PATH]   (default: build/native/skeilo-path)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tool="$(realpath "${1:-$here/../../build/native/skeilo-path}")"
bash "$here/install.sh"
cd "$here"
SKEILO_PATH="$tool" node --test page.test.js
