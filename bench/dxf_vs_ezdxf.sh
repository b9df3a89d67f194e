#!/usr/bin/env bash
# Load and save of large drawings: sealcad's host against the independent reader (ezdxf),
# measured in the same run. For each size, with and without 100 seal-sized XRecords, prints the
# wall time and peak memory of `sealcad shell` (OPEN, SAVE) and of ezdxf readfile/saveas.
#
#   bench/dxf_vs_ezdxf.sh BUILD_DIR [WORK_DIR]      (SIZES="10000 100000 500000" by default)
set -euo pipefail
build=$(cd "${1:?usage: dxf_vs_ezdxf.sh BUILD_DIR [WORK_DIR]}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/dxf-bench-XXXXXX")}
sizes=${SIZES:-"10000 100000 500000"}
py=/usr/bin/python3
mkdir -p "$work"

measure() {  # prints "seconds peak_kib" of the command
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/cmd.err" || {
    cat "$work/cmd.err" >&2; return 1; }
  cat "$work/time.txt"
}

printf '%-9s %-5s %9s | %9s %9s %8s | %9s %9s %8s | %7s %7s\n' entities xrec "size MB" \
  "ours s" "ezdxf s" ratio "ours MB" "ezdxf MB" "x size" "" ""
for n in $sizes; do
  for x in 0 100; do
    f="$work/d_${n}_${x}.dxf"
    [ -f "$f" ] || $py "$here/make_dxf_bench_drawing.py" "$f" "$n" "$x"
    size=$(stat -c %s "$f")
    read -r ours_s ours_k < <(measure "$build/bin/sealcad" --no-module shell <<<"OPEN $f
SAVE $work/ours.dxf
QUIT")
    read -r ez_s ez_k < <(measure $py -c "import ezdxf,sys; ezdxf.readfile(sys.argv[1]).saveas(sys.argv[2])" "$f" "$work/ez.dxf")
    awk -v n="$n" -v x="$x" -v size="$size" -v os="$ours_s" -v es="$ez_s" -v ok="$ours_k" -v ek="$ez_k" 'BEGIN {
      mb = size / 1048576; r = (os > 0) ? es / os : 0;
      printf "%-9s %-5s %9.1f | %9.2f %9.2f %7.1fx | %9.1f %9.1f %7.2fx\n", n, x, mb, os, es, r, ok/1024, ek/1024, (ok*1024)/size }'
  done
done
