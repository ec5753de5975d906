#!/usr/bin/env bash
# Installs a build into a scratch prefix, as a user installs into ~/.local, checks what
# arrived (the program, a desktop entry the desktop accepts, the icon it names), and
# removes it again with the uninstall script. Usage: install-test.sh <build folder> <source folder>
set -euo pipefail
build_dir=$1
source_dir=$2

scratch=$(mktemp -d)
# The install writes its manifest into the build folder; the user's own is put back.
manifest="$build_dir/install_manifest.txt"
[[ -e "$manifest" ]] && cp -p "$manifest" "$scratch/manifest.saved"
restore() {
    if [[ -e "$scratch/manifest.saved" ]]; then
        mv -f "$scratch/manifest.saved" "$manifest"
    else
        rm -f "$manifest"
    fi
    rm -rf "$scratch"
}
trap restore EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# A prefix with a space in it: the entry must still start the program.
prefix="$scratch/home of a user/.local"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null

binary="$prefix/bin/quillorna"
entry="$prefix/share/applications/quillorna.desktop"
icon="$prefix/share/icons/hicolor/scalable/apps/quillorna.svg"
[[ -x "$binary" ]] || fail "no program at $binary"
[[ -f "$entry" ]] || fail "no desktop entry at $entry"
[[ -f "$icon" ]] || fail "no icon at $icon"
cmp -s "$icon" "$source_dir/data/quillorna.svg" || fail "the installed icon is not the one the tray draws"

if [[ -f "$entry" ]]; then
    # Errors, warnings and hints alike: a clean entry gives no output at all.
    if ! validation=$(desktop-file-validate "$entry" 2>&1) || [[ -n "$validation" ]]; then
        fail "desktop-file-validate: $validation"
    fi
    value() { sed -n "s/^$1=//p" "$entry"; }
    [[ "$(value Exec)" == "\"$binary\"" ]] || fail "Exec is '$(value Exec)', not the installed program"
    [[ "$(value Icon)" == "$(basename "$icon" .svg)" ]] || fail "Icon '$(value Icon)' does not name the installed icon"
    [[ "$(value Terminal)" == false ]] || fail "Terminal is '$(value Terminal)'"
    [[ ";$(value Categories)" == *";Utility;"* ]] || fail "Categories '$(value Categories)' lack Utility"
    [[ -n "$(value Name)" && -n "$(value Comment)" ]] || fail "Name or Comment is empty"
    [[ -n "$(value StartupWMClass)" ]] || fail "no StartupWMClass"
fi

# The installed program answers on its own, with no display.
if [[ -x "$binary" ]]; then
    version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$binary" --version) || fail "--version failed"
    [[ "$version" == Quillorna\ * ]] || fail "--version printed '$version'"
fi

# Removing: every installed file goes, and only those.
touch "$prefix/share/applications/another.desktop"
cmake -DMANIFEST="$manifest" -P "$source_dir/cmake/Uninstall.cmake" >/dev/null
left=$(find "$prefix" -type f ! -name another.desktop)
[[ -z "$left" ]] || fail "left after removing: $left"
[[ -f "$prefix/share/applications/another.desktop" ]] || fail "removing took a file it had not installed"

if ((failures > 0)); then
    exit 1
fi
echo "Installed, checked and removed again under $prefix"
