#!/usr/bin/env bash
# Verifying a folder of drawings on every core against one drawing after another in one
# process: COUNT drawings (default 200) of about 1 MB (ENTITIES entities, default 5500) with one
# seal each, verified as `sealcad verify FOLDER` (worker processes, one per processor) and as
# `sealcad verify FOLDER --jobs 1`, in RUNS rounds (default 5) side by side. Prints the median
# times, the median of the per-round speed-ups, the drawings per second, the processor time
# per drawing (this process and its workers: what a core costs whatever else runs), and the
# machine's load average before and after, since a shared machine slows the parallel run most.
# Where the kernel shares processors out by session (Linux's autogroup scheduling, on when
# /proc/sys/kernel/sched_autogroup_enabled is 1), a run competing with other busy sessions gets
# the same share of the machine with one worker as with several, and the measured speed-up is
# then about 1 whatever sealcad does. The last line gives the speed-up the processor times
# allow on free processors: the processors times the ratio of processor time a drawing.
#
#   bench/folder_verify_bench.sh BUILD_DIR [WORK_DIR]
#
# The drawings are copies of one signed drawing: each is verified on its own, with nothing
# shared between drawings, so copies cost what different drawings of that size would.
set -euo pipefail
build=$(cd "${1:?usage: folder_verify_bench.sh BUILD_DIR [WORK_DIR]}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/folder-verify-bench-XXXXXX")}
count=${COUNT:-200}
entities=${ENTITIES:-5500}
runs=${RUNS:-5}
# shellcheck source=bench/bench_workspace.sh
source "$source_dir/bench/bench_workspace.sh"

/usr/bin/python3 "$source_dir/bench/make_seal_bench_drawing.py" plain.dxf "$entities"
sealcad sign plain.dxf -o sealed.dxf --cert 1 --pin-file pin --at 100,100 --corner 2000,2000 >/dev/null 2>&1
rm -rf drawings && mkdir -p drawings/a drawings/b
for i in $(seq "$count"); do
  folder=a
  [ $((i % 2)) = 0 ] && folder=b
  cp sealed.dxf "drawings/$folder/drawing_$i.dxf"
done
# Every drawing must verify: a failing set-up would time the error path.
sealcad verify drawings --jsonl >check.jsonl 2>/dev/null || true
valid=$(grep -c '"status":"valid"' check.jsonl || true)
[ "$valid" = "$count" ] || { echo "only $valid of $count drawings verified as valid"; head -c 600 check.jsonl; exit 1; }

echo "processors: $(nproc); drawing: $(du -k sealed.dxf | cut -f1) KiB, $entities entities, 1 seal; $count drawings"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); autogroup scheduling:" \
  "$(cat /proc/sys/kernel/sched_autogroup_enabled 2>/dev/null || echo unknown)"
timed() {  # timed ARGS...: "WALL CPU" seconds of one sealcad run, CPU counting the workers too
  /usr/bin/time -f '%e %U %S' -o time.txt prefix/bin/sealcad --ukey ukey "$@" </dev/null >/dev/null 2>&1 || true
  awk '{ print $1, $2 + $3 }' time.txt
}
for _ in $(seq "$runs"); do
  one=$(timed verify drawings --jobs 1)
  all=$(timed verify drawings)
  echo "$one $all"
done >rounds.txt
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'one after another (--jobs 1): %.2f s, %.1f drawings/s, %.1f ms processor time a drawing\n' \
  "$(column_median '$1')" "$(column_median "$count / \$1")" "$(column_median "\$2 * 1000 / $count")"
printf 'folder on every core:         %.2f s, %.1f drawings/s, %.1f ms processor time a drawing\n' \
  "$(column_median '$3')" "$(column_median "$count / \$3")" "$(column_median "\$4 * 1000 / $count")"
printf 'share of the processors used:  %.0f%% one after another, %.0f%% on every core (of %d%%)\n' \
  "$(column_median '$2 * 100 / $1')" "$(column_median '$4 * 100 / $3')" "$(($(nproc) * 100))"
printf 'speed-up (median of rounds):  %.2fx (worst round %.2fx)\n' "$(column_median '$1 / $3')" \
  "$(awk '{ print $1 / $3 }' rounds.txt | sort -g | head -1)"
printf 'speed-up on free processors, from the processor times: %.2fx\n' \
  "$(column_median "$(nproc) * \$2 / \$4")"
