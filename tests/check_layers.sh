#!/usr/bin/env bash
# tests/check_layers.sh SOURCE_DIR: the program's layers point one way. Each folder of src/ may
# include its own headers and those of the folders listed for it here, nothing else; the index
# tool's commands reach the word-list library only through wordlist_access. Prints every include
# that breaks the rule and fails when there is one.
set -euo pipefail
root=${1:?usage: check_layers.sh SOURCE_DIR}

# folder: the folders below it that it may include (ARCHITECTURE.md draws the same picture).
declare -A allowed=(
    [text]=""
    [fileio]=""
    [console]="fileio text"
    [platform/headless]="console text"
    [platform/glut]="console text"
    [panels]="console"
    [filter]="panels console text"
    [browse/jobs]="fileio wordlist"
    [browse/panels]="panels console text wordlist"
    [browse/view]="browse/panels browse/jobs panels console text fileio wordlist"
    [shell]="browse filter panels console text fileio wordlist"
    [wordlist/list]="fileio text"
    [wordlist/indexing]="wordlist/list fileio text"
    [wordlist/pattern]="wordlist/list fileio text"
    [wordlist/ngram]="wordlist/pattern wordlist/indexing wordlist/list fileio text"
    [wordlist/scan]="wordlist/ngram wordlist/pattern wordlist/indexing wordlist/list fileio text"
)

failures=0
complain() {
    echo "$1" >&2
    failures=$((failures + 1))
}

# Every folder that holds sources must have a row, so a new folder is placed on purpose.
while IFS= read -r dir; do
    folder=${dir#"$root/src/"}
    [[ -v "allowed[$folder]" ]] || complain "src/$folder: a folder the layer table does not place"
done < <(find "$root/src" -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' \) -printf '%h\n' | sort -u)

# Whether an include of `target` (a path below src/) is one of `folder`'s own or allowed ones.
permits() {
    local folder=$1 target=$2 entry
    for entry in "$folder" ${allowed[$folder]}; do
        [[ $target == "$entry"/* ]] && return 0
    done
    return 1
}

for folder in "${!allowed[@]}"; do
    [[ -d $root/src/$folder ]] || continue
    for file in "$root/src/$folder"/*.h "$root/src/$folder"/*.cpp; do
        [[ -e $file ]] || continue
        while IFS= read -r target; do
            # Only the program's own folders are layered; system headers are not.
            [[ -d $root/src/${target%%/*} ]] || continue
            permits "$folder" "$target" ||
                complain "${file#"$root/"} includes $target, above or beside its layer"
        done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
    done
done

# The index tool: no console, window or sound; the library only through its one door.
for file in "$root"/tools/index/*.h "$root"/tools/index/*.cpp "$root"/tools/tarvolique_index.cpp; do
    while IFS= read -r target; do
        case $target in
        console/* | platform/* | panels/* | filter/* | browse/* | shell/*)
            complain "${file#"$root/"} includes $target: the tool links the word-list library alone"
            ;;
        wordlist/*)
            [[ $(basename "$file") == wordlist_access.* ]] ||
                complain "${file#"$root/"} includes $target past tools/index/wordlist_access.h"
            ;;
        esac
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done

if ((failures > 0)); then
    echo "$failures include(s) against the layers" >&2
    exit 1
fi
echo "layers hold"
