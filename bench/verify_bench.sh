#!/usr/bin/env bash
# Timed runs of the installed sealcad on large drawings: sign and verify of drawings with
# SIZES entities (default "10000 100000 500000") carrying 1 seal and SEALS seals (default 100),
# plus reading the 100k drawing with ezdxf for comparison.
#
#   bench/verify_bench.sh BUILD_DIR [WORK_DIR]
#
# The workspace (installed tree, software key, sealcloud on loopback) is made by
# tests/data/flow_workspace.sh. Drawings are generated with ezdxf (lines, circles and
# polylines, half on layer WALLS, half on FREE); every seal protects all layers (the signing
# dialog's default), and the extra seals are added by signing the drawing again. Seal counts
# above 1 take a sign run each, so large SEALS on the biggest drawings take a while. Verify
# and ezdxf times, and the ratios, are medians of RUNS rounds (default 5); sign times are one
# run. The many-seal drawing is also verified with the signer's certificate as trust anchor
# ($SEALCAD_TRUST), so that every seal's signer is checked by OpenSSL's certificate
# verification, and the ratio to the run without anchors is printed (the goal: at most 1.2).
set -euo pipefail
build=$(cd "${1:?usage: verify_bench.sh BUILD_DIR [WORK_DIR]}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/verify-bench-XXXXXX")}
sizes=${SIZES:-"10000 100000 500000"}
seals=${SEALS:-100}
runs=${RUNS:-5}
# shellcheck source=bench/bench_workspace.sh
source "$source_dir/bench/bench_workspace.sh"
# The signing certificate (slot 1) as the one trust anchor: an anchor may be the signer's own.
trusting_sealcad() { SEALCAD_TRUST="$work/ukey/slot1/cert.der" prefix/bin/sealcad --ukey ukey "$@" </dev/null; }
sign() { sealcad sign "$1" -o "$2" --cert 1 --pin-file pin --at 100,100 --corner 2000,2000; }

printf '%-9s %-6s %10s %10s\n' entities seals sign_s verify_s
for n in $sizes; do
  /usr/bin/python3 "$source_dir/bench/make_seal_bench_drawing.py" "big_$n.dxf" "$n"
  sign_one=$(seconds sign "big_$n.dxf" "one_$n.dxf")
  last_sign=0
  if [ "$seals" -gt 1 ]; then
    cp "one_$n.dxf" "many_$n.dxf"
    for _ in $(seq 2 "$seals"); do last_sign=$(seconds sign "many_$n.dxf" "many_$n.dxf"); done
  fi
  # Each round times the one-seal drawing, the many-seal drawing and (at 100k) ezdxf's load
  # back to back, and the ratios are taken within a round: the machine's speed drifts, and
  # both sides of a ratio then see the same drift. Times and ratios are medians of rounds.
  for _ in $(seq "$runs"); do
    one=$(seconds sealcad verify "one_$n.dxf")
    many=0 trusting=0
    [ "$seals" -gt 1 ] && many=$(seconds sealcad verify "many_$n.dxf")
    [ "$seals" -gt 1 ] && trusting=$(seconds trusting_sealcad verify "many_$n.dxf")
    ezdxf=0
    [ "$n" = 100000 ] && ezdxf=$(seconds /usr/bin/python3 -c "import ezdxf, sys; ezdxf.readfile(sys.argv[1])" "one_$n.dxf")
    echo "$one $many $ezdxf $trusting"
  done >rounds.txt
  printf '%-9s %-6s %10.2f %10.2f\n' "$n" 1 "$sign_one" "$(column_median '$1')"
  if [ "$seals" -gt 1 ]; then
    printf '%-9s %-6s %10.2f %10.2f   verify ratio %s/1 seals: %.2f\n' "$n" "$seals" "$last_sign" \
      "$(column_median '$2')" "$seals" "$(column_median '$2 / $1')"
    printf '%-9s %-6s %10s %10.2f   with trust anchors; ratio to without: %.2f\n' "$n" "$seals" "" \
      "$(column_median '$4')" "$(column_median '$4 / $2')"
  fi
  if [ "$n" = 100000 ]; then
    printf 'ezdxf readfile of one_%s.dxf: %.2f s; sealcad verify is %.1fx faster\n' "$n" "$(column_median '$3')" \
      "$(column_median '$3 / $1')"
  fi
done
