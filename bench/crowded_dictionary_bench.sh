#!/usr/bin/env bash
# Verifying a sealed drawing whose named-object dictionary holds many more entries (a hostile
# drawing): COUNTS entries (default "100000 400000", empty dictionaries named SIGN_DICT100 on),
# made by bench/make_crowded_dictionary_drawing.py from a small sealed drawing. Prints the
# median of RUNS rounds (default 3) of `sealcad verify` for each count, the seconds per 100,000
# entries and the peak memory; the time must grow in proportion to the entries (the goal: well
# under a second per 100,000).
#
#   bench/crowded_dictionary_bench.sh BUILD_DIR [WORK_DIR]
set -euo pipefail
build=$(cd "${1:?usage: crowded_dictionary_bench.sh BUILD_DIR [WORK_DIR]}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/crowded-dictionary-bench-XXXXXX")}
counts=${COUNTS:-"100000 400000"}
runs=${RUNS:-3}
# shellcheck source=bench/bench_workspace.sh
source "$source_dir/bench/bench_workspace.sh"

sealcad sign floor_plan.dxf -o sealed.dxf --cert 1 --pin-file pin --at 100,100 --corner 2000,2000 >/dev/null 2>&1
printf '%-9s %10s %10s %16s %10s\n' entries MB verify_s s_per_100k peak_MB
for n in $counts; do
  /usr/bin/python3 "$source_dir/bench/make_crowded_dictionary_drawing.py" sealed.dxf "crowded_$n.dxf" "$n"
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %M' -o time.txt prefix/bin/sealcad --ukey ukey verify "crowded_$n.dxf" </dev/null >/dev/null 2>&1 ||
      true
    cat time.txt
  done >rounds.txt
  printf '%-9s %10.1f %10.2f %16.2f %10.0f\n' "$n" "$(du -k "crowded_$n.dxf" | awk '{ print $1 / 1024 }')" \
    "$(column_median '$1')" "$(column_median "\$1 * 100000 / $n")" "$(column_median '$2 / 1024')"
done
