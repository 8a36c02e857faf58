#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses what was installed as a user would: the
# programs from the prefix's bin, both man pages through man, the desktop entry through
# desktop-file-validate, the icons, the fonts and both bash completions. Then packs the build
# with `cpack -G DEB` and checks the package's files and declared dependencies with dpkg-deb, and
# uninstalls the prefix's files with scripts/uninstall.sh after that cpack run.
# Usage: test_install.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$(realpath -- "$1") source=$2 version=$3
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
installed_files=(man/man1/tarvolique.1.gz man/man1/tarvolique-index.1.gz
    applications/tarvolique.desktop
    bash-completion/completions/tarvolique-index bash-completion/completions/tarvolique
    doc/tarvolique/copyright doc/tarvolique/changelog.Debian.gz doc/tarvolique/README.md.gz)
for file in "${installed_files[@]}"; do
    [[ -s $share/$file ]] || fail "share/$file is not installed"
done
# No font of its own: the viewer draws with the distribution's file in place.
[[ ! -e $share/tarvolique ]] || fail "fonts are installed: $(ls "$share/tarvolique")"

# Both programs are built hardened: position-independent (the static tool a static PIE), with
# read-only relocations bound at start.
for program in tarvolique tarvolique-index; do
    header=$(readelf -h -d -l "$prefix/bin/$program" 2>&1)
    [[ $header =~ Type:\ +DYN ]] || fail "$program is not position-independent"
    [[ $header == *GNU_RELRO* && $header =~ FLAGS.*NOW ]] || fail "$program lacks relro/now"
done

# The installed viewer's own words: help on standard output within 80 columns, its version,
# and wrong usage.
viewer=$prefix/bin/tarvolique
help=$("$viewer" --help) || fail "tarvolique --help exits with $?"
[[ $help == "usage: tarvolique "*PgDn* ]] || fail "tarvolique --help printed '$help'"
wide=$(awk 'length > 80' <<<"$help")
[[ -z $wide ]] || fail "tarvolique --help has lines over 80 columns: $wide"
got=$("$viewer" --version) || fail "tarvolique --version exits with $?"
[[ $got == "tarvolique $version" ]] || fail "tarvolique --version printed '$got'"
status=0
"$viewer" --bogus 2>/dev/null || status=$?
[[ $status -eq 2 ]] || fail "tarvolique --bogus exits with $status, not 2"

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
    file=$share/man/man1/$page.1.gz
    text=$(MANWIDTH=80 man --warnings -l "$file" 2>"$prefix/man.err") ||
        fail "man -l $page.1 exits with $?"
    [[ ! -s $prefix/man.err ]] && rm -f "$prefix/man.err" ||
        fail "man -l $page.1 warns: $(cat "$prefix/man.err")"
    [[ $text =~ NAME.*\ $page\ +-\ .*SYNOPSIS ]] || fail "$page.1 renders without NAME/SYNOPSIS"
    [[ $(man -w -M "$share/man" "$page") == "$file" ]] || fail "man does not find $page by name"
done
# Both pages fill to the reader's width: at MANWIDTH=80 no line passes 80 columns.
for page in tarvolique tarvolique-index; do
    wide=$(MANWIDTH=80 man -l "$share/man/man1/$page.1.gz" 2>/dev/null | awk 'length > 80')
    [[ -z $wide ]] || fail "$page.1 passes 80 columns at MANWIDTH=80: $wide"
done
# Every command's help within 80 columns, as the general help.
for command in "" import build find grep anagram check; do
    wide=$("$index" $command --help | awk 'length > 80')
    [[ -z $wide ]] || fail "tarvolique-index $command --help passes 80 columns: $wide"
done
[[ $(MANWIDTH=80 man -l "$share/man/man1/tarvolique.1.gz") == *PgDn* ]] ||
    fail "tarvolique.1 has no browser keys"
[[ $(MANWIDTH=80 man -l "$share/man/man1/tarvolique-index.1.gz") == *--force*--all*--words*--count* ]] ||
    fail "tarvolique-index.1 lacks the commands' options"
for page in tarvolique tarvolique-index; do
    sections=$(MANWIDTH=80 man -l "$share/man/man1/$page.1.gz" 2>/dev/null | grep -E '^[A-Z]' | tr '\n' '|')
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
        [[ $sections == *"|$section|"* ]] || fail "$page.1 has no $section section: $sections"
    done
done
[[ $(MANWIDTH=80 man -l "$share/man/man1/tarvolique-index.1.gz") != *OPTIONS*"Exit status"*COMMANDS* ]] ||
    fail "tarvolique-index.1 files its exit status under OPTIONS"

# The desktop entry: valid, off the terminal, naming the installed program and its icon.
desktop=$share/applications/tarvolique.desktop
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate exits with $?"
[[ -z $report ]] || fail "desktop-file-validate: $report"
for line in Terminal=false Icon=tarvolique Exec=tarvolique StartupWMClass=Tarvolique; do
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

# The completions offer the installed programs' commands and options, and folders where a DIR
# goes, nothing where a TEXT or PATTERN does.
complete_words() {
    local file=$1 function=$2
    shift 2
    PATH="$prefix/bin:$PATH" bash -c 'source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); '"$function"'; echo "${COMPREPLY[*]}"' \
        _ "$share/bash-completion/completions/$file" "$@"
}
cd "$prefix"
mkdir "$prefix/my dir"
while IFS='|' read -r words want; do
    read -ra line <<<"$words"
    [[ $words == *"''" ]] && line[-1]=""
    case ${line[0]} in
    tarvolique) got=$(complete_words tarvolique _tarvolique "${line[@]}") ;;
    *) got=$(complete_words tarvolique-index _tarvolique_index "${line[@]}") ;;
    esac
    [[ $got == "$want" ]] || fail "completion of '$words': '$got', not '$want'"
done <<'CASES'
tarvolique-index ''|import build find grep anagram check
tarvolique-index import my|my dir
tarvolique-index import --a|--add
tarvolique-index find --a|--all
tarvolique-index build li|list
tarvolique-index grep ''|
tarvolique-index grep 'x*' li|list
tarvolique-index find -- x li|list
tarvolique-index check list ''|
tarvolique-index build my|my dir
tarvolique-index grep 'x*' my|my dir
tarvolique -|--help --version --
tarvolique li|list
tarvolique my|my dir
tarvolique list ''|
CASES
# A folder whose name has a space is one candidate, not one a word, for both programs.
for words in "tarvolique my" "tarvolique-index build my"; do
    read -ra line <<<"$words"
    case ${line[0]} in
    tarvolique) file=tarvolique function=_tarvolique ;;
    *) file=tarvolique-index function=_tarvolique_index ;;
    esac
    count=$(PATH="$prefix/bin:$PATH" bash -c 'source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); '"$function"'; echo "${#COMPREPLY[@]}"' \
        _ "$share/bash-completion/completions/$file" "${line[@]}")
    [[ $count == 1 ]] || fail "completion of '$words': $count candidates, not 1 ('my dir')"
done

# The Debian package of the same build: its files and its declared run-time dependencies.
debs=$prefix/debs
mkdir "$debs"
(cd "$debs" && cpack -G DEB -B "$debs" --config "$build/CPackConfig.cmake" >"$debs/cpack.log" 2>&1) ||
    { cat "$debs/cpack.log" >&2; fail "cpack -G DEB"; }
deb=$(ls "$debs"/tarvolique_*.deb 2>/dev/null | head -1)
if [[ -n $deb ]]; then
    contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./||')
    for file in usr/bin/tarvolique usr/bin/tarvolique-index "${installed_files[@]/#/usr/share/}" \
        usr/share/icons/hicolor/48x48/apps/tarvolique.png; do
        grep -qx "$file" <<<"$contents" || fail "the package lacks $file"
    done
    [[ $(dpkg-deb -f "$deb" Package Version) == $'Package: tarvolique\nVersion: '"$version-1" ]] ||
        fail "package name and version: $(dpkg-deb -f "$deb" Package Version)"
    ! grep -q '^usr/share/tarvolique' <<<"$contents" || fail "the package ships font copies"
    depends=$(dpkg-deb -f "$deb" Depends)
    for library in libglut libglew libfreetype6 libopenal1 libfontconfig1 libxkbcommon0 libre2-9 fonts-unifont; do
        [[ $depends == *"$library"* ]] || fail "the package does not depend on $library: $depends"
    done
    # lintian: no error and no warning (its notes on running as root go to standard error).
    tags=$(lintian --tag-display-limit 0 "$deb" 2>"$debs/lintian.err") ||
        fail "lintian exits with $?: $(cat "$debs/lintian.err")"
    bad=$(grep -E '^[EW]: ' <<<"$tags" || true)
    [[ -z $bad ]] || fail "lintian reports: $bad"
else
    fail "cpack made no .deb"
fi

# The uninstall after the cpack run (whose install rewrote the build's manifest with the
# package's /usr files): it removes the prefix's installed files and the folders they leave
# empty, and nothing else, neither the user's word list there nor the package's staged tree, and
# leaves the build's manifest as it was.
manifest_before=$(cat "$build/install_manifest.txt" 2>/dev/null || true)
staged=$(find "$debs" -path '*/usr/bin/tarvolique-index' -type f | head -1)
TARVOLIQUE_BUILD=$build "$source/scripts/uninstall.sh" "$prefix" >"$prefix/uninstall.log" 2>&1 ||
    fail "uninstall.sh exits with $?: $(cat "$prefix/uninstall.log")"
left=$(cd "$prefix" && find bin share -type f -o -type l 2>/dev/null)
[[ -z $left ]] || fail "uninstall.sh left installed files: $left"
empty=$(cd "$prefix" && find bin share -mindepth 1 -type d -empty 2>/dev/null)
[[ -z $empty ]] || fail "uninstall.sh left empty folders: $empty"
[[ -s $list/Tarvoliquefield_Corpus_revision_D_\(45-corpora_-unique-words\).sorted ]] ||
    fail "uninstall.sh removed the user's word list"
[[ -n $staged && -x $staged ]] || fail "uninstall.sh removed the package's staged files"
[[ $(cat "$build/install_manifest.txt" 2>/dev/null || true) == "$manifest_before" ]] ||
    fail "uninstall.sh changed the build's install manifest"
status=0
"$source/scripts/uninstall.sh" "$prefix/none" 2>/dev/null || status=$?
[[ $status -eq 1 ]] || fail "uninstall.sh of a missing prefix exits with $status, not 1"

[[ $failures -eq 0 ]] || exit 1
echo "installed, packed and used: $prefix"
