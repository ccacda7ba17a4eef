# Sourced, not run: makes the project's Wine prefix build/wine/prefix when it
# is missing or was made by another Wine version, and sets `wine_env`, the
# environment every Wine launch of the project uses (quiet, no display).
#
# One prefix serves both word sizes (64-bit, with the 32-bit system folder).
# It is made with wine64 while every i386 program fails at once (qemu is
# handed an invalid reserved size): wineboot's 32-bit half would take minutes
# through qemu and is not needed. The 32-bit system folder then gets Wine's
# own 32-bit DLLs and programs, as links where the file system allows.
wine_prefix_dir=$PWD/build/wine
prefix=$wine_prefix_dir/prefix
wine_env=(env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all
    WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=")

make_wine_prefix() {
    local version start dlls
    version=$(dpkg-query -W -f='${Package} ${Version}\n' wine64 wine32:i386)
    if [ "$(cat "$prefix/.skeilo-wine" 2>/dev/null || true)" = "$version" ]; then
        return 0
    fi
    start=$SECONDS
    mkdir -p "$wine_prefix_dir"
    rm -rf "$prefix"
    if ! "${wine_env[@]}" QEMU_RESERVED_VA=none /usr/lib/wine/wine64 wineboot -i \
        >"$wine_prefix_dir/wineboot.log" 2>&1; then
        echo "wineboot failed: $wine_prefix_dir/wineboot.log" >&2
        return 1
    fi
    "${wine_env[@]}" /usr/lib/wine/wineserver -w
    dlls=/usr/lib/i386-linux-gnu/wine/i386-windows
    if [ ! -d "$dlls" ]; then
        echo "$dlls is missing (package wine32:i386)" >&2
        return 1
    fi
    cp -l "$dlls"/*.dll "$dlls"/*.exe "$prefix/drive_c/windows/syswow64/" 2>/dev/null ||
        cp "$dlls"/*.dll "$dlls"/*.exe "$prefix/drive_c/windows/syswow64/"
    echo "$version" >"$prefix/.skeilo-wine"
    echo "made the Wine prefix in $((SECONDS - start)) s" >&2
}
