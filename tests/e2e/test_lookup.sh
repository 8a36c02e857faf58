#!/usr/bin/env bash
# The whole lookup as a person does it: '/' pressed and released opens the filter panel with
# its blinking cursor box, a word typed in capitals and a press and release of '/' open the
# browser on that word's entry with its number in the counter and the search cue sounding, and
# a held Esc brings back the home screen exactly as it was.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

name='Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'
cp "$E2E_SOURCE/tests/data/lookup/fruits.sorted" "$E2E_TMP/$name"
# Line n of the list reads "AHD 0,000,nnn word": mango is entry 22, shown as 0,000,000,022.

black="0,0,0"          # palette colour 0
panel="110,2,25"       # 4, the filter panel
brown="148,64,0"       # 6, the dictionary panel and the current entry's text
grey="168,168,168"     # 7, panel text and the counter's digits
blue="84,84,252"       # 9, the cursor box on even seconds
lookup_title="Tarvolique (152x40) - Lookuping HUGEST English wordlist, revision 1 (2023-May-03 build); Use Alt+Enter"

# Reads screenshots cell by cell on the 8x16 grid of the 1216x640 window, and the tones file.
inspect() {
    local python=python3
    [[ -x /usr/bin/python3 ]] && python=/usr/bin/python3 # the distribution's, quick to start
    "$python" - "$@" <<'PY'
import array, struct, sys

def image(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:  # P6, width, height, maximum
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    width, height = int(fields[1]), int(fields[2])
    return width, data[pos + 1:]

def cell(img, row, column):
    width, px = img
    out = []
    for y in range((row - 1) * 16, row * 16):
        for x in range((column - 1) * 8, column * 8):
            i = 3 * (y * width + x)
            out.append("%d,%d,%d" % tuple(px[i:i + 3]))
    return out

def cells_colours(img, row, first, last):
    return {c for column in range(first, last + 1) for c in cell(img, row, column)}

def ring(img, row, column):
    px = cell(img, row, column)
    return {px[y * 8 + x] for y in range(16) for x in range(8) if x in (0, 7) or y in (0, 15)}

def tones(path):
    data = open(path, "rb").read()
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:]
        if tag == b"fmt ":
            code, channels, rate = struct.unpack("<HHI", body[:8])
            bits = struct.unpack("<H", body[14:16])[0]
            if code == 0xFFFE:
                code = struct.unpack("<H", body[24:26])[0]
            fmt = (code, channels, rate, bits)
        elif tag == b"data":
            # A file whose writer was stopped early may not carry its final size.
            samples = body if size == 0 or size > len(body) else body[:size]
            break
        pos += 8 + size + (size & 1)
    code, channels, rate, bits = fmt
    typecode = {(3, 32): "f", (1, 16): "h", (1, 32): "i"}.get((code, bits), "B")
    scale = {"f": 1, "h": 32768, "i": 2**31, "B": 128}[typecode]
    raw = array.array(typecode)
    raw.frombytes(samples[:len(samples) // raw.itemsize * raw.itemsize])
    x = [(v - 128 if typecode == "B" else v) / scale for v in raw[::channels]]
    loud = max(abs(v) for v in x)
    if loud == 0:
        return rate, []
    onset = next(i for i, v in enumerate(x) if abs(v) > loud / 10)
    found = []
    for note in range(3):  # three notes of 0.1 s; the middle 60 ms of each is measured
        a = onset + int(rate * (note * 0.1 + 0.02))
        b = a + int(rate * 0.06)
        part = x[a:b]
        mean = sum(part) / max(len(part), 1)
        # Upward zero crossings, placed between samples: whole periods from the first to the last.
        ups = [i + (mean - u) / (v - u) for i, (u, v) in enumerate(zip(part, part[1:]))
               if u < mean <= v and v != u]
        found.append((len(ups) - 1) * rate / (ups[-1] - ups[0]) if len(ups) > 1 else 0)
    return rate, found

command, args = sys.argv[1], sys.argv[2:]
if command == "colours":  # FILE ROW FIRST LAST: the colours of these cells, sorted
    img = image(args[0])
    print(" ".join(sorted(cells_colours(img, *map(int, args[1:4])))))
elif command == "ring":  # FILE ROW COLUMN: the colours of the cell's outermost pixels
    print(" ".join(sorted(ring(image(args[0]), int(args[1]), int(args[2])))))
elif command == "same-glyphs":  # FILE INK_A INK_B then ROW_A COLUMN_A ROW_B COLUMN_B ...
    img, ink_a, ink_b = image(args[0]), args[1], args[2]
    cells = list(map(int, args[3:]))
    for i in range(0, len(cells), 4):
        a = [p == ink_a for p in cell(img, cells[i], cells[i + 1])]
        b = [p == ink_b for p in cell(img, cells[i + 2], cells[i + 3])]
        if a != b or not any(a):
            print("cell %d,%d" % (cells[i], cells[i + 1]))
            sys.exit(1)
elif command == "tones":  # FILE: the frequencies of the first three notes
    rate, found = tones(args[0])
    print(" ".join("%.1f" % f for f in found))
PY
}

ppm() { convert "$1" "ppm:${1%.png}.ppm" && echo "${1%.png}.ppm"; }

# expect_colours FILE ROW FIRST LAST "COLOURS" WHAT: the cells hold exactly these colours.
expect_colours() {
    local got want
    got=$(inspect colours "$1" "$2" "$3" "$4")
    want=$(tr ' ' '\n' <<<"$5" | LC_ALL=C sort | paste -sd' ')
    [[ "$got" == "$want" ]] || fail "$6: row $2, columns $3-$4 show colours '$got', not '$want'"
}

# wait_for FILE X Y TEST COLOUR WHAT: screenshots into FILE until the pixel at (X, Y) is (==)
# or is no longer (!=) COLOUR.
wait_for() {
    local tries=0 now
    while :; do
        screenshot "$1"
        now=$(pixel "$1" "$2" "$3")
        if [[ "$4" == "==" ]]; then [[ "$now" == "$5" ]] && break; else [[ "$now" != "$5" ]] && break; fi
        ((++tries < 100)) || fail "$6 did not happen"
        sleep 0.1
    done
}

start_display 1920x1080
start_app "$E2E_TMP/$name"
wait_window
home="$E2E_TMP/home.png"
wait_screen_still "$home"

# '/' pressed and released: the panel opens after the shadow's pause.
keydown slash
sleep 0.2
keyup slash
# A blank cell of the panel, right of the first help line, in cell (7, 100).
wait_for "$E2E_TMP/panel.png" 792 96 == "$panel" "the panel's opening"
shot=$(ppm "$E2E_TMP/panel.png")
[[ "$(window_title)" == "$lookup_title" ]] || fail "title while editing: '$(window_title)'"
expect_colours "$shot" 3 5 83 "$grey $panel" "title"
expect_colours "$shot" 7 5 80 "$grey $panel" "first help line"
expect_colours "$shot" 7 81 106 "$panel" "after the first help line"
expect_colours "$shot" 8 5 86 "$grey $panel" "second help line"
expect_colours "$shot" 8 87 106 "$panel" "after the second help line"
expect_colours "$shot" 5 6 105 "$panel" "the empty field"
box=$(inspect ring "$shot" 5 5)
[[ "$box" == "$grey" || "$box" == "$blue" ]] || fail "cursor box on the field's first cell: '$box'"

# A word in capitals; the cursor box follows it.
xdotool type --delay 80 MANGO
# The cursor box reaches cell (5, 10) with the fifth letter.
wait_for "$E2E_TMP/typed.png" 72 64 != "$panel" "the cursor's move after the word"
shot=$(ppm "$E2E_TMP/typed.png")
expect_colours "$shot" 5 5 9 "$grey $panel" "the typed word"
box=$(inspect ring "$shot" 5 10)
[[ "$box" == "$grey" || "$box" == "$blue" ]] || fail "cursor box after the word: '$box'"

# '/' pressed and released again: the browser opens on entry 22.
keydown slash
sleep 0.2
keyup slash
opened="$E2E_TMP/opened.png"
# The first page row turns black behind the current entry once the browser has drawn it.
wait_for "$opened" 320 128 == "$black" "the browser's opening"
sleep 0.3
screenshot "$opened"
shot=$(ppm "$opened")
# The first page row is the current entry: its text in 6 on 0, the rest of the row too.
expect_colours "$shot" 9 6 123 "$black $brown" "the current entry's row"
expect_colours "$shot" 9 25 50 "$black" "the padding of the current entry"
expect_colours "$shot" 10 6 123 "$black $brown" "the next row, in 0 on 6"
# The counter: "[ Entry: " in 0 on 6, then the number in 7 on 6, and " ]".
expect_colours "$shot" 38 101 109 "$black $brown" "the counter's label"
expect_colours "$shot" 38 110 122 "$grey $brown" "the counter's number"
# Its 13 characters read 0,000,000,022: each has the shape of the same character in the current
# row's text "AHD 0,000,022 mango", where '0' is in column 10, ',' in 11 and '2' in 17. So the
# row shows entry 22 as well.
number="0,000,000,022"
pairs=()
for i in $(seq 0 12); do
    case "${number:i:1}" in 0) source_column=10 ;; ,) source_column=11 ;; 2) source_column=17 ;; esac
    pairs+=(38 $((110 + i)) 9 "$source_column")
done
mismatch=$(inspect same-glyphs "$shot" "$grey" "$brown" "${pairs[@]}") ||
    fail "the counter does not read $number: $mismatch differs"
# The word itself: "mango" from column 20, as the lower-cased key found it.
expect_colours "$shot" 9 20 24 "$black $brown" "the word"

# A held Esc: back to the home screen as it was, with the main title.
leave_browser_expect_home "$home"

# Q ends the viewer, which completes the tones file: the search cue G, E, B of octave 2.
key q
wait_app_exit 10
notes=$(inspect tones "$(tones_file)")
awk -v got="$notes" 'BEGIN {
    split(got, f, " "); split("196.0 164.8 246.9", w, " ")
    for (i = 1; i <= 3; i++) if (f[i] < 0.97 * w[i] || f[i] > 1.03 * w[i]) exit 1
}' || fail "the search cue's notes measured '$notes' Hz, not 196 164.8 246.9"

echo "PASS: lookup (search cue measured at $notes Hz)"
