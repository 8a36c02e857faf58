#!/usr/bin/env bash
# scripts/uninstall.sh PREFIX: removes what `cmake --install build --prefix PREFIX` put there,
# and nothing else. The list of files comes from installing the same build into a scratch folder
# (never from build/install_manifest.txt, which names whatever the build's last install wrote,
# a `cpack` run's /usr included); each is removed only under PREFIX, only when it is a file or a
# link, and never when a Debian package owns it. Then the folders the install writes into go when
# they are empty, deepest first, but for PREFIX itself and the folders right below it (bin,
# share: other programs look for them), and never one a Debian package owns: a folder that holds
# anything, the user's own files or the viewer's data folder share/tarvolique, stays.
# TARVOLIQUE_BUILD names the build folder (default: build/ beside this script's folder).
set -euo pipefail
[[ $# -eq 1 && -n $1 ]] || {
    echo "usage: uninstall.sh PREFIX" >&2
    exit 2
}
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARVOLIQUE_BUILD:-$root/build}"
prefix=$(realpath -m -- "$1")
[[ -d $prefix ]] || {
    echo "uninstall.sh: $prefix: no such folder" >&2
    exit 1
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarvolique-uninstall-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# The install into the scratch folder writes its own manifest into the build folder: the one
# there before is put back, so this leaves the build as it found it.
manifest=$build/install_manifest.txt
[[ -e $manifest ]] && cp -p -- "$manifest" "$scratch.manifest"
status=0
DESTDIR=$scratch/root cmake --install "$build" --prefix "$prefix" >"$scratch/log" 2>&1 || status=$?
if [[ -e $scratch.manifest ]]; then mv -- "$scratch.manifest" "$manifest"; else rm -f -- "$manifest"; fi
if [[ $status -ne 0 ]]; then
    cat "$scratch/log" >&2
    echo "uninstall.sh: cannot list what $build installs" >&2
    exit 1
fi

removed=0
while IFS= read -r -d '' staged; do
    path=${staged#"$scratch/root"}
    [[ $path == "$prefix"/* ]] || continue
    [[ -f $path || -L $path ]] || continue
    if dpkg-query -S "$path" >/dev/null 2>&1; then
        echo "uninstall.sh: $path belongs to a Debian package: left alone" >&2
        continue
    fi
    rm -f -- "$path"
    removed=$((removed + 1))
done < <(find "$scratch/root" \( -type f -o -type l \) -print0)

# The folders, deepest first: a folder emptied by removing the one below it goes too.
folders=0
while IFS= read -r -d '' staged; do
    path=${staged#"$scratch/root"}
    [[ $path == "$prefix"/*/* && -d $path && ! -L $path ]] || continue
    dpkg-query -S "$path" >/dev/null 2>&1 && continue
    rmdir -- "$path" 2>/dev/null && folders=$((folders + 1))
done < <(find "$scratch/root" -mindepth 1 -depth -type d -print0)

echo "removed $removed files and $folders empty folders from $prefix"
