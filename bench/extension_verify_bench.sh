#!/usr/bin/env bash
# The seal content extension in timed runs of the installed sealcad: a drawing of N entities
# (default 100000; lines, circles and polylines on the layers WALLS and FREE, both protected) is
# signed,
# then verified RUNS times (default 5) in two forms, both written by ezdxf so that they differ
# in nothing else: with the seal's content extension, and with it removed (the seal then
# verifies by its record alone). Prints the median verify times, their ratio (the goal: at most
# 1.5), and the bytes the extension adds to the file.
#
#   bench/extension_verify_bench.sh BUILD_DIR [WORK_DIR]
#
# The workspace (installed tree, software key, sealcloud on loopback) is made by
# tests/data/flow_workspace.sh. The in-process comparison of sign and verify work, including
# signing (which sealcad cannot do without the extension), is bench/extension_bench.cpp.
set -euo pipefail
build=$(cd "${1:?usage: extension_verify_bench.sh BUILD_DIR [WORK_DIR]}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/extension-bench-XXXXXX")}
n=${N:-100000}
runs=${RUNS:-5}
mkdir -p "$work"
# The trap is set first: a set-up that fails after starting sealcloud must not leave it running.
trap 'kill $(cat "$work/cloud.pid" 2>/dev/null) 2>/dev/null || true' EXIT
bash "$source_dir/tests/data/flow_workspace.sh" "$(command -v cmake)" "$build" "$source_dir" "$work" >"$work/setup.log" 2>&1 ||
  { cat "$work/setup.log"; exit 1; }
cd "$work"
export XDG_DATA_HOME=$work/appdata

seconds() {  # seconds COMMAND...: wall time of one run, in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
column_median() {  # column_median AWK_EXPRESSION: the median over rounds.txt of a value per round
  awk "{ print $1 }" rounds.txt | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}
sealcad() { prefix/bin/sealcad --ukey ukey "$@" </dev/null; }

/usr/bin/python3 - "big.dxf" "$n" <<'PY'
import sys, ezdxf
path, n = sys.argv[1], int(sys.argv[2])
doc = ezdxf.new("R2010")
msp = doc.modelspace()
for layer in ("WALLS", "FREE"):
    doc.layers.add(layer)
for i in range(n):
    layer = "WALLS" if i % 2 == 0 else "FREE"
    x, y = (i % 1000) * 10.0, (i // 1000) * 10.0
    kind = i % 3
    if kind == 0:
        msp.add_line((x, y), (x + 5, y + 5), dxfattribs={"layer": layer})
    elif kind == 1:
        msp.add_circle((x, y), 2.5, dxfattribs={"layer": layer})
    else:
        msp.add_lwpolyline([(x, y), (x + 4, y), (x + 4, y + 4)], dxfattribs={"layer": layer})
doc.saveas(path)
PY
sign_s=$(seconds sealcad sign big.dxf -o signed.dxf --cert 1 --pin-file pin --layers WALLS:FREE \
  --at 100,100 --corner 2000,2000)
/usr/bin/python3 - <<'PY'
import ezdxf
doc = ezdxf.readfile("signed.dxf")
doc.saveas("with.dxf")
extensions = doc.rootdict["SEAL_CONTENT_EXT"]
for name in list(extensions.keys()):
    doc.objects.delete_entity(extensions[name])
del doc.rootdict["SEAL_CONTENT_EXT"]
doc.objects.delete_entity(extensions)
doc.saveas("without.dxf")
PY
for _ in $(seq "$runs"); do
  echo "$(seconds sealcad verify with.dxf) $(seconds sealcad verify without.dxf)"
done >rounds.txt
printf 'entities %s (all covered), sign %.2f s\n' "$n" "$sign_s"
printf 'verify with the extension %.2f s, without %.2f s, ratio %.2f\n' "$(column_median '$1')" \
  "$(column_median '$2')" "$(column_median '$1 / $2')"
printf 'file bytes with %s, without %s\n' "$(stat -c %s with.dxf)" "$(stat -c %s without.dxf)"
sealcad verify with.dxf | grep -E 'content extension|status' || true
