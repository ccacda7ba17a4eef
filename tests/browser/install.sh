#!/usr/bin/env bash
# Installs the browser tests' packages from the lock file (npm ci), again only
# when the lock file changed since the last install.
set -euo pipefail
cd "$(dirname "$0")"
if ! cmp -s package-lock.json node_modules/.installed-lock.json 2>/dev/null; then
    npm ci --no-audit --no-fund --loglevel=error
    cp package-lock.json node_modules/.installed-lock.json
fi
