#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine, as root.
# Idempotent and quick when everything is already there.
set -euo pipefail

packages=(
    cmake g++ make googletest libgtest-dev libfast-float-dev
    valgrind clang-14 libclang-rt-14-dev clang-format
    g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64
    wine wine64 librsvg2-bin libxml2-utils zip unzip
    wine32:i386 python3
    libpng-dev fonts-dejavu-core
    chromium
    cmark-gfm
)
# Node.js and npm drive the browser tests; a machine that has them from
# elsewhere (npm bundled with Node.js) keeps its own.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" != 0 ]; then
        echo "setup: missing packages (run as root to install): ${missing[*]}" >&2
        exit 1
    fi
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # The 32-bit Wine comes from the i386 architecture.
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    apt-get update -q >/dev/null
    apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi

# The 32-bit Wine's i386 code: natively, or through qemu-user where this
# machine cannot run it (installed and registered with the kernel only then).
bash "$(dirname "$0")/setup-wine32.sh"
