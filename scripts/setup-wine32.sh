#!/usr/bin/env bash
# Makes sure this machine can start 32-bit x86 Linux programs, which the
# 32-bit Wine is (the Wine comparison's 32-bit route, tests/wine/compare.sh).
# Most x86-64 machines run them natively; that is tried first, with a tiny
# i386 program, and then nothing is changed. Only where it cannot run does
# this install qemu-user-static and register its qemu-i386 handler with the
# kernel's binfmt_misc (kernel-wide), saying each thing it changes.
# Idempotent; needs root only when something has to change.
set -euo pipefail

dir=/proc/sys/fs/binfmt_misc
interpreter=/usr/bin/qemu-i386-static

# The smallest i386 Linux program: one ELF header, one loaded segment and
# the code `mov eax, 1; mov ebx, 42; int 0x80`, the system call exit(42).
# The status 42 says that the program ran, natively or through a handler
# already registered; anything else (126: exec format error) that it did not.
# It is written under build/, where the project runs its own programs (a
# temporary folder may be mounted noexec).
build=$(cd "$(dirname "$0")/.." && pwd)/build
mkdir -p "$build"
probe_dir=$(mktemp -d "$build/i386-probe.XXXXXX")
trap 'rm -rf "$probe_dir"' EXIT
probe=$probe_dir/probe
{
    # e_ident: ELF, 32-bit, little-endian, version 1, System V; padding.
    printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'
    # e_type executable, e_machine i386, e_version 1, e_entry 0x08048054,
    # e_phoff 52, e_shoff 0, e_flags 0.
    printf '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00'
    printf '\x00\x00\x00\x00\x00\x00\x00\x00'
    # e_ehsize 52, e_phentsize 32, e_phnum 1, no section headers.
    printf '\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00'
    # PT_LOAD of the whole 96-byte file at 0x08048000, readable and
    # executable, page aligned.
    printf '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08'
    printf '\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00'
    # The code at offset 84.
    printf '\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80'
} >"$probe"
chmod +x "$probe"
runs_i386() {
    local status=0
    "$probe" 2>/dev/null || status=$?
    [ "$status" = 42 ]
}

if runs_i386; then
    exit 0
fi

needs_root() {
    if [ "$(id -u)" != 0 ]; then
        echo "setup-wine32: this machine cannot run i386 programs; run as root to $1" >&2
        exit 1
    fi
}
if [ ! -x "$interpreter" ]; then
    needs_root "install qemu-user-static"
    apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        qemu-user-static >/dev/null
    echo "setup-wine32: installed qemu-user-static (this machine cannot run i386 programs)"
fi
if [ ! -e "$dir/register" ]; then
    needs_root "mount binfmt_misc"
    mount -t binfmt_misc binfmt_misc "$dir"
    echo "setup-wine32: mounted binfmt_misc on $dir"
fi
if [ ! -e "$dir/qemu-i386" ]; then
    needs_root "register qemu-i386"
    # ELF, 32-bit, little-endian, executable or shared object, machine i386.
    # The kernel reads the \x escapes itself. F: the interpreter is opened
    # now, so it serves every mount namespace and chroot too.
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    printf '%s\n' ":qemu-i386:M::$magic:$mask:$interpreter:F" >"$dir/register"
    echo "setup-wine32: registered the qemu-i386 handler with the kernel ($dir/qemu-i386)"
fi
if [ "$(head -n 1 "$dir/qemu-i386")" != enabled ]; then
    needs_root "enable qemu-i386"
    echo 1 >"$dir/qemu-i386"
    echo "setup-wine32: enabled the qemu-i386 handler ($dir/qemu-i386)"
fi
if ! runs_i386; then
    echo "setup-wine32: i386 programs still do not run (is $probe_dir executable?)" >&2
    exit 1
fi
