#!/usr/bin/env bash
# scripts/prepare-demo.sh [DIR=demo]: fills DIR with what the viewer looks for in its working
# directory: a sample word list made from Debian's English word lists, and the two font files
# (copies of unifont, which FreeType reads by content whatever the name). Files already
# present are kept, so running it again changes nothing.
# The sample list's tool is built in $TARVOLIQUE_BUILD (default build/) when it is missing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${1:-$root/demo}"
build="${TARVOLIQUE_BUILD:-$root/build}"
wordlist='Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'
fonts=(MxPlus_ToshibaTxL2_8x16.ttf Px437_Cordata_PPC-400.ttf)
font_source=/usr/share/fonts/opentype/unifont/unifont.otf

mkdir -p "$dir"

if [[ ! -f "$dir/$wordlist" ]]; then
    tool="$build/make-sample-wordlist"
    if [[ ! -x "$tool" ]]; then
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build "$build" -j2 --target make-sample-wordlist
    fi
    "$tool" "$dir/$wordlist"
fi

for font in "${fonts[@]}"; do
    if [[ ! -f "$dir/$font" ]]; then
        [[ -f $font_source ]] || {
            echo "prepare-demo: $font_source is missing (apt-get install fonts-unifont)" >&2
            exit 1
        }
        cp "$font_source" "$dir/$font"
    fi
done
