#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses what was installed as a user would: the
# programs from the prefix's bin, both man pages through man, the desktop entry through
# desktop-file-validate, the icons, and the bash completion of tarvolique-index.
# Usage: test_install.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1 source=$2 version=$3
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tarvolique-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 ||
    { cat "$prefix.log" >&2; rm -f "$prefix.log"; echo "FAIL: cmake --install" >&2; exit 1; }
rm -f "$prefix.log"

share=$prefix/share
for file in bin/tarvolique bin/tarvolique-index; do
    [[ -x $prefix/$file ]] || fail "$file is not installed as a program"
done
for file in man/man1/tarvolique.1 man/man1/tarvolique-index.1 applications/tarvolique.desktop \
    bash-completion/completions/tarvolique-index; do
    [[ -s $share/$file ]] || fail "share/$file is not installed"
done

# The installed tarvolique-index: its version, and a lookup on a fixture list.
index=$prefix/bin/tarvolique-index
got=$("$index" --version) || fail "tarvolique-index --version exits with $?"
[[ $got == "tarvolique-index (Tarvolique) $version" ]] || fail "--version printed '$got'"
list=$prefix/list
mkdir "$list"
cp "$source/tests/data/lookup/fruits.sorted" \
    "$list/Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted"
"$index" build "$list" >/dev/null || fail "tarvolique-index build exits with $?"
got=$("$index" find Cherry "$list") || fail "find Cherry exits with $?"
[[ $got == "0,000,000,007  AHD 0,000,007 cherry "* ]] || fail "find Cherry printed '$got'"
status=0
got=$("$index" find cherryx "$list" 2>/dev/null) || status=$?
[[ $status -eq 1 && $got == *cherry* ]] || fail "find cherryx: status $status, printed '$got'"

# Both man pages render without a warning, and man finds them by name under the prefix.
for page in tarvolique tarvolique-index; do
    file=$share/man/man1/$page.1
    text=$(MANWIDTH=80 man --warnings -l "$file" 2>"$prefix/man.err") ||
        fail "man -l $page.1 exits with $?"
    [[ ! -s $prefix/man.err ]] && rm -f "$prefix/man.err" ||
        fail "man -l $page.1 warns: $(cat "$prefix/man.err")"
    [[ $text =~ NAME.*\ $page\ +-\ .*SYNOPSIS ]] || fail "$page.1 renders without NAME/SYNOPSIS"
    [[ $(man -w -M "$share/man" "$page") == "$file" ]] || fail "man does not find $page by name"
done
[[ $(MANWIDTH=80 man -l "$share/man/man1/tarvolique.1") == *PgDn* ]] ||
    fail "tarvolique.1 has no browser keys"
[[ $(MANWIDTH=80 man -l "$share/man/man1/tarvolique-index.1") == *--all*--force* ]] ||
    fail "tarvolique-index.1 lacks the commands' options"

# The desktop entry: valid, off the terminal, naming the installed program and its icon.
desktop=$share/applications/tarvolique.desktop
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate exits with $?"
[[ -z $report ]] || fail "desktop-file-validate: $report"
for line in Terminal=false Icon=tarvolique Exec=tarvolique; do
    grep -qx "$line" "$desktop" || fail "tarvolique.desktop lacks $line"
done

# The icon in each hicolor size, as a PNG of that size.
for size in 16 32 48 256; do
    icon=$share/icons/hicolor/${size}x${size}/apps/tarvolique.png
    got=$(python3 -c 'import struct, sys
d = open(sys.argv[1], "rb").read(24)
print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8] == b"\x89PNG\r\n\x1a\n" else "no PNG")' \
        "$icon" 2>&1) || true
    [[ $got == "${size}x${size}" ]] || fail "icon ${size}x${size}: $got"
done

# The completion offers the installed program's commands, a command's options and folders.
complete_words() {
    PATH="$prefix/bin:$PATH" bash -c 'source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tarvolique_index; echo "${COMPREPLY[*]}"' \
        _ "$share/bash-completion/completions/tarvolique-index" "$@"
}
cd "$prefix"
[[ $(complete_words tarvolique-index "") == "build find grep check" ]] ||
    fail "completion of the command: '$(complete_words tarvolique-index "")'"
[[ $(complete_words tarvolique-index find --a) == "--all" ]] ||
    fail "completion of find's option: '$(complete_words tarvolique-index find --a)'"
[[ $(complete_words tarvolique-index build li) == "list" ]] ||
    fail "completion of a folder: '$(complete_words tarvolique-index build li)'"

[[ $failures -eq 0 ]] || exit 1
echo "installed and used: $prefix"
