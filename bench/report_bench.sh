#!/usr/bin/env bash
# Timed runs of the installed sealcad report against sealcad verify on a large sealed drawing:
# the HTML and the PDF report of a drawing of N entities (default 100000) with one seal, and
# the HTML report's size against the drawing's. Goals: a report takes at most 3 times as long
# as verifying, and the HTML page stays below 3 times the size of the drawing.
#
#   bench/report_bench.sh BUILD_DIR [WORK_DIR]
#
# The drawing is make_seal_bench_drawing.py's (lines, circles and polylines, half on WALLS and
# half on FREE), signed once; the edited copy has one entity moved, so its report marks a
# changed entity as well. Times and ratios are medians of RUNS rounds (default 5), each round
# timing verify and the reports back to back.
set -euo pipefail
build=$(cd "${1:?usage: report_bench.sh BUILD_DIR [WORK_DIR]}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/report-bench-XXXXXX")}
n=${ENTITIES:-100000}
runs=${RUNS:-5}
# shellcheck source=bench/bench_workspace.sh
source "$source_dir/bench/bench_workspace.sh"

/usr/bin/python3 "$source_dir/bench/make_seal_bench_drawing.py" "big_$n.dxf" "$n"
sealcad sign "big_$n.dxf" -o "signed_$n.dxf" --cert 1 --pin-file pin --at 100,100 --corner 2000,2000 >/dev/null 2>&1
/usr/bin/python3 edit.py "signed_$n.dxf" "edited_$n.dxf" move WALLS

for drawing in "signed_$n" "edited_$n"; do
  for _ in $(seq "$runs"); do
    verify=$(seconds sealcad verify "$drawing.dxf")
    html=$(seconds sealcad report "$drawing.dxf" -o "$drawing.html")
    pdf=$(seconds sealcad report "$drawing.dxf" -o "$drawing.pdf")
    echo "$verify $html $pdf"
  done >rounds.txt
  dxf_size=$(stat -c %s "$drawing.dxf")
  html_size=$(stat -c %s "$drawing.html")
  printf '%s.dxf (%s entities): verify %.2f s, HTML report %.2f s (%.2fx), PDF report %.2f s (%.2fx)\n' \
    "$drawing" "$n" "$(column_median '$1')" "$(column_median '$2')" "$(column_median '$2 / $1')" \
    "$(column_median '$3')" "$(column_median '$3 / $1')"
  printf '  HTML %d bytes for a %d-byte drawing: %.2fx its size\n' "$html_size" "$dxf_size" \
    "$(awk -v a="$html_size" -v b="$dxf_size" 'BEGIN { print a / b }')"
done
