#!/usr/bin/env bash
# The demo: builds, installs into a temporary prefix, and in a temporary workspace
#   1. makes two certificate authorities (SM2 and RSA) and a software key with an SM2 and an
#      RSA certificate that they issued (each with its seal),
#   2. starts sealcloud on a free loopback port and points the module profile at it,
#   3. seals the example floor plan twice (SM2 seal on WALLS and DOORS, RSA seal on all layers),
#   4. verifies it with the authorities as trust anchors, moves one wall with an independent DXF
#      program, verifies again,
#   5. writes a report to look at (HTML page and PDF) for the signed and for the edited drawing,
#   6. revokes the RSA seal and verifies the edited drawing once more,
#   7. seals the floor plan with a forger's key (a self-signed certificate with the RSA holder's
#      very name) and shows that its seal is reported as not trusted.
# It stops the service it started and says where the drawings are.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
jobs=${JOBS:-2}
# SEALCAD_DEMO_BUILD names another build folder (a developer's own) to reuse.
build=${SEALCAD_DEMO_BUILD:-build}

step() { printf '\n\033[1m== %s ==\033[0m\n' "$*"; }

step "Installing what is missing and building"
bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$jobs" --target sealcad ukeytool sealcloud ArxVemoCad ui_skin >/dev/null

prefix=$(mktemp -d /tmp/sealcad-demo-prefix.XXXXXX)
work=$(mktemp -d /tmp/sealcad-demo.XXXXXX)
cmake --install "$build" --prefix "$prefix" >/dev/null
bin=$prefix/bin
echo "installed into $prefix"
echo "workspace:     $work"

cloud_pid=
cleanup() {
  if [ -n "$cloud_pid" ]; then kill "$cloud_pid" 2>/dev/null || true; wait "$cloud_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

cd "$work"
# Picture files and the user profile live in this workspace, not in the user's own folders.
export XDG_DATA_HOME=$work/appdata
mkdir -p "$XDG_DATA_HOME/VEMOData/Profile" cloud
umask 077
printf '246810\n' > pin
umask 022

step "Making certificate authorities and a software key with an SM2 and an RSA certificate"
/usr/bin/python3 - seal.bmp <<'PY'
import math, struct, sys
w = h = 160
rows = []
for y in range(h):
    row = bytearray()
    for x in range(w):
        d = math.hypot(x - w / 2 + 0.5, y - h / 2 + 0.5)
        star = abs(x - w / 2) + abs(y - h / 2) < 28
        row += b"\x00\x00\xe0" if (70 <= d <= 77 or star) else b"\xff\xff\xff"
    row += b"\x00" * ((4 - len(row) % 4) % 4)
    rows.append(bytes(row))
data = b"".join(reversed(rows))
head = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(head + info + data)
PY
# The organisation's authorities, one for SM2 and one for RSA certificates (an SM2 certificate is
# one that an SM2 authority signed): whoever verifies the drawings takes their certificates
# (ca-*/ca-cert.der) as trust anchors. Their keys stay in ca-*/, as a real authority's stay
# offline.
"$bin/ukeytool" ca create ca-sm2 --algo sm2 --subject "/CN=示例设计院 SM2 CA/O=示例设计院"
"$bin/ukeytool" ca create ca-rsa --algo rsa --subject "/CN=示例设计院 RSA CA/O=示例设计院"
"$bin/ukeytool" create ukey --algo sm2 --subject "/CN=张工/O=示例设计院" --pin-file pin \
  --seal-name "示例设计院设计专用章" --seal-type "法人章" --seal-code 1101000000001 \
  --seal-picture seal.bmp --kdf-iterations 20000 --issuer ca-sm2
"$bin/ukeytool" create ukey --algo rsa --subject "/CN=李工/O=示例设计院" --pin-file pin \
  --seal-name "李工注册章" --seal-type "个人章" --seal-code 1101000000002 \
  --seal-picture seal.bmp --kdf-iterations 20000 --issuer ca-rsa
"$bin/sealcad" --ukey ukey keys 2>/dev/null
serials=($("$bin/sealcad" --ukey ukey keys 2>/dev/null | sed -n 's/^ *serial: *//p'))
# The forger's own key: a self-signed certificate carrying the RSA holder's very name.
"$bin/ukeytool" create forged --algo rsa --subject "/CN=李工/O=示例设计院" --pin-file pin \
  --seal-name "李工注册章" --seal-type "个人章" --seal-code 1101000000002 \
  --seal-picture seal.bmp --kdf-iterations 20000 >/dev/null
forged_serial=$("$bin/sealcad" --ukey forged keys 2>/dev/null | sed -n 's/^ *serial: *//p')

step "Starting sealcloud on a free loopback port"
picture_key=$(head -c 64 /dev/urandom | tr -dc 'A-Za-z0-9' | head -c 16)
while [ ${#picture_key} -lt 16 ]; do picture_key+=x; done
printf '[SERVER]\nPictureKey=%s\n' "$picture_key" > cloud/config.ini
cat > cloud/service.json <<EOF
{"seals": [
  {"certSN": "${serials[0]}", "signName": "示例设计院设计专用章", "signCompany": "示例设计院",
   "signCode": "1101000000001", "signTypeName": "法人章", "creditCode": "91110000MA0000001X",
   "validityBefore": "2024-01-01 00:00:00", "validityAfter": "2034-01-01 00:00:00"},
  {"certSN": "${serials[1]}", "signName": "李工注册章", "signCompany": "示例设计院",
   "signCode": "1101000000002", "signTypeName": "个人章", "creditCode": "91110000MA0000001X",
   "validityBefore": "2024-01-01 00:00:00", "validityAfter": "2034-01-01 00:00:00"},
  {"certSN": "$forged_serial", "signName": "李工注册章", "signCompany": "示例设计院",
   "signCode": "1101000000002", "signTypeName": "个人章", "creditCode": "91110000MA0000001X",
   "validityBefore": "2024-01-01 00:00:00", "validityAfter": "2034-01-01 00:00:00"}
]}
EOF
"$bin/sealcloud" --data cloud > cloud/address 2> cloud/errors &
cloud_pid=$!
url=
for _ in $(seq 50); do
  url=$(sed -n 's/^listening on //p' cloud/address 2>/dev/null || true)
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { echo "sealcloud did not start:" >&2; cat cloud/errors >&2; exit 1; }
echo "sealcloud listens on $url"
cat > "$prefix/lib/sealcad/config.ini" <<EOF
; Module profile written by demo.sh: the cloud seal service of this demo.
[SERVER]
SaasUrl=$url/seal
SaasNewUrl=$url/log
CYUrl=$url/seal
LogUrl=$url/log
PictureKey=$picture_key
[CONFIG]
ClientType=1
EOF
printf '[TSA]\nEnable=0\n' > "$XDG_DATA_HOME/VEMOData/Profile/config.ini"
echo "module profile: $prefix/lib/sealcad/config.ini"

cp "$root/examples/floor_plan.dxf" floor_plan.dxf
step "Sealing the floor plan with the SM2 seal (protects WALLS and DOORS)"
seal=$("$bin/sealcad" --ukey ukey sign floor_plan.dxf -o signed.dxf --cert 0 --pin-file pin \
  --layers WALLS:DOORS --at 9000,-2500 --corner 11000,-500 2>/dev/null)
echo "seal placed: $seal in signed.dxf"
step "Sealing it again with the RSA seal (protects every layer)"
seal=$("$bin/sealcad" --ukey ukey sign signed.dxf --cert 1 --pin-file pin \
  --at 6500,-2500 --corner 8500,-500 2>/dev/null)
echo "seal placed: $seal in signed.dxf"

step "Verifying signed.dxf with the two authorities as trust anchors"
trust=(--trust ca-sm2/ca-cert.der --trust ca-rsa/ca-cert.der)
"$bin/sealcad" verify signed.dxf "${trust[@]}" 2>/dev/null && echo "=> every seal is valid (exit status 0)"

step "Moving one wall with an independent DXF program (ezdxf)"
/usr/bin/python3 - signed.dxf edited.dxf <<'PY'
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
wall = next(e for e in doc.modelspace() if e.dxf.layer == "WALLS" and e.dxftype() == "LINE")
wall.translate(150, 0, 0)
doc.saveas(sys.argv[2])
print("moved the wall line", wall.dxf.handle, "by 150 mm")
PY

step "Verifying edited.dxf"
status=0
"$bin/sealcad" verify edited.dxf "${trust[@]}" 2>/dev/null || status=$?
echo "=> exit status $status: the seals covering WALLS are broken"

step "Writing reports to look at: the drawing, each seal's place and verdicts, what changed"
for drawing in signed edited; do
  for kind in html pdf; do
    "$bin/sealcad" report "$drawing.dxf" -o "$drawing-report.$kind" "${trust[@]}" 2>/dev/null >/dev/null || true
  done
  echo "  $work/$drawing-report.html (open in a browser), $work/$drawing-report.pdf"
done

step "Revoking the RSA seal (SIGN_DICT1) from edited.dxf"
"$bin/sealcad" --ukey ukey revoke edited.dxf SIGN_DICT1 -o revoked.dxf --pin-file pin 2>/dev/null
status=0
"$bin/sealcad" verify revoked.dxf --json "${trust[@]}" 2>/dev/null > revoked.json || status=$?
/usr/bin/python3 -c '
import json, sys
report = json.load(open(sys.argv[1]))
for d in report["drawings"]:
    print(d["drawing"] + ":", d["total"], "seal(s) left")
    for s in d["seals"]:
        print(" ", s["name"], "valid" if s["valid"] else "invalid (" + s["reason"] + ")", "-", s["signer"]["holder"])
' revoked.json
echo "=> exit status $status"

step "A forger seals the floor plan with a self-signed certificate of the same name"
seal=$("$bin/sealcad" --ukey forged sign floor_plan.dxf -o forged.dxf --cert 0 --pin-file pin \
  --at 6500,-2500 --corner 8500,-500 2>/dev/null)
echo "seal placed: $seal in forged.dxf"
status=0
"$bin/sealcad" verify forged.dxf "${trust[@]}" 2>/dev/null || status=$?
echo "=> exit status $status: the content is intact, but the signer is not trusted"

step "Done"
echo "drawings in $work:"
echo "  floor_plan.dxf  the example, untouched"
echo "  signed.dxf      two valid seals"
echo "  edited.dxf      one wall moved: both seals broken"
echo "  revoked.dxf     the RSA seal revoked, the broken SM2 seal left"
echo "  forged.dxf      a seal of the forger's self-signed certificate: not trusted"
echo "reports: signed-report.html, signed-report.pdf (both seals valid), edited-report.html,"
echo "  edited-report.pdf (the moved wall marked, both seals broken) in $work"
echo "trust anchors: $work/ca-sm2/ca-cert.der, $work/ca-rsa/ca-cert.der (sealcad verify --trust)"
echo "installed programs in $prefix (remove both folders when done)"
