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
# shellcheck source=bench/bench_workspace.sh
source "$source_dir/bench/bench_workspace.sh"

/usr/bin/python3 "$source_dir/bench/make_seal_bench_drawing.py" "big.dxf" "$n"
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
