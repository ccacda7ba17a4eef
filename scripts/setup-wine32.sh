#!/usr/bin/env bash
# Lets this machine start 32-bit x86 Linux programs through qemu-user, which
# the 32-bit Wine needs where the processor cannot run i386 code itself (the
# Wine comparison's 32-bit route, tests/wine/compare.sh). Registers the
# qemu-i386 handler with the kernel's binfmt_misc, kernel-wide, and enables
# it. Idempotent; needs root only when something is missing.
set -euo pipefail

dir=/proc/sys/fs/binfmt_misc
interpreter=/usr/bin/qemu-i386-static

if [ ! -x "$interpreter" ]; then
    echo "setup-wine32: $interpreter is missing (package qemu-user-static)" >&2
    exit 1
fi
needs_root() {
    if [ "$(id -u)" != 0 ]; then
        echo "setup-wine32: run as root to $1" >&2
        exit 1
    fi
}
if [ ! -e "$dir/register" ]; then
    needs_root "mount binfmt_misc"
    mount -t binfmt_misc binfmt_misc "$dir"
fi
if [ ! -e "$dir/qemu-i386" ]; then
    needs_root "register qemu-i386"
    # ELF, 32-bit, little-endian, executable or shared object, machine i386.
    # The kernel reads the \x escapes itself. F: the interpreter is opened
    # now, so it serves every mount namespace and chroot too.
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    printf '%s\n' ":qemu-i386:M::$magic:$mask:$interpreter:F" >"$dir/register"
    echo "setup-wine32: registered qemu-i386"
fi
if [ "$(head -n 1 "$dir/qemu-i386")" != enabled ]; then
    needs_root "enable qemu-i386"
    echo 1 >"$dir/qemu-i386"
    echo "setup-wine32: enabled qemu-i386"
fi
