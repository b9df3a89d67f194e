#!/usr/bin/env bash
# Prepares the workspace of sign_verify_revoke_tests: CMAKE BUILD_DIR SOURCE_DIR WORKSPACE.
# Installs the build into WORKSPACE/prefix, makes two certificate authorities (ca/ with an
# ECDSA key for RSA certificates, ca_sm2/ for SM2 certificates: the service tells SM2
# certificates by their SM2 issuer signature), the key devices they issue (ukey: SM2 slot 0
# and RSA slot 1; rsa_only: one other RSA certificate), a PEM bundle of both as trust anchors
# (anchors.pem),
# a forger's key device with a self-signed certificate of the same subject as ukey's RSA slot
# (forged), a key device with one ECDSA P-256 certificate (ec_only), starts sealcloud on a free
# loopback port (its pid in WORKSPACE/cloud.pid), writes the module profile (with the authority
# as trust anchor) and the user profile, and puts the example drawing and the ezdxf edit script
# into the workspace.
set -euo pipefail
cmake_bin=$1 build=$2 source=$3 work=$4
cd "$work"
"$cmake_bin" --install "$build" --prefix "$work/prefix" >/dev/null
bin=$work/prefix/bin
mkdir -p appdata/VEMOData/Profile cloud
printf '135790\n' > pin
/usr/bin/python3 - seal.bmp <<'PY'
import struct, sys
w = h = 120
rows = []
for y in range(h):
    r = b"".join(b"\x00\x00\xe0" if (x // 12 + y // 12) % 2 else b"\xff\xff\xff" for x in range(w))
    rows.append(r)
data = b"".join(rows)
head = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(head + info + data)
PY
"$bin/ukeytool" ca create ca --algo ec --subject "/CN=测试院 CA/O=测试院" >/dev/null
"$bin/ukeytool" ca create ca_sm2 --algo sm2 --subject "/CN=测试院 SM2 CA/O=测试院" >/dev/null
for authority in ca ca_sm2; do openssl x509 -inform DER -in $authority/ca-cert.der; done > anchors.pem
# make_slot DEVICE ALGO SUBJECT SEAL_NAME SEAL_CODE [ukeytool options]
make_slot() {
  "$bin/ukeytool" create "$1" --algo "$2" --subject "$3" --pin-file pin --seal-name "$4" --seal-type "法人章" \
    --seal-code "$5" --seal-picture seal.bmp --kdf-iterations 10000 "${@:6}" >/dev/null
}
make_slot ukey sm2 "/CN=张工/O=测试院" "测试院专用章" 1101000000001 --issuer ca_sm2
make_slot ukey rsa "/CN=李工/O=测试院" "李工注册章" 1101000000002 --issuer ca
make_slot rsa_only rsa "/CN=王工/O=测试院" "王工注册章" 1101000000003 --issuer ca
make_slot forged rsa "/CN=李工/O=测试院" "李工注册章" 1101000000002
# An ECDSA P-256 certificate, for the hardware-token tests (they put it on a token).
make_slot ec_only ec "/CN=赵工/O=测试院" "赵工注册章" 1101000000004 --issuer ca
serials=($("$bin/sealcad" --ukey ukey keys 2>/dev/null | sed -n 's/^ *serial: *//p'))
forged_serial=$("$bin/sealcad" --ukey forged keys 2>/dev/null | sed -n 's/^ *serial: *//p')
ec_serial=$("$bin/sealcad" --ukey ec_only keys 2>/dev/null | sed -n 's/^ *serial: *//p')
printf '[SERVER]\nPictureKey=TestPictureKey16\n' > cloud/config.ini
{
  echo '{"seals": ['
  echo "{\"certSN\": \"${serials[0]}\", \"signName\": \"测试院专用章\", \"signCode\": \"1101000000001\", \"signCompany\": \"测试院\"},"
  # Only the RSA slot's seal has a credit code: a second seal signed in the same process with
  # the SM2 slot must not take it over.
  echo "{\"certSN\": \"${serials[1]}\", \"signName\": \"李工注册章\", \"signCode\": \"1101000000002\", \"signCompany\": \"测试院\", \"creditCode\": \"91110000MA0000002X\"},"
  # The forger's key signs through the same service, which knows its serial: the seal texts
  # look the same; only the certificate's issuer tells them apart.
  echo "{\"certSN\": \"$forged_serial\", \"signName\": \"李工注册章\", \"signCode\": \"1101000000002\", \"signCompany\": \"测试院\"},"
  echo "{\"certSN\": \"$ec_serial\", \"signName\": \"赵工注册章\", \"signCode\": \"1101000000004\", \"signCompany\": \"测试院\"}"
  echo ']}'
} > cloud/service.json
"$bin/sealcloud" --data cloud > cloud/address 2> cloud/errors &
echo $! > cloud.pid
url=
for _ in $(seq 100); do
  url=$(sed -n 's/^listening on //p' cloud/address 2>/dev/null || true)
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { cat cloud/errors; exit 1; }
printf '[SERVER]\nSaasUrl=%s/seal\nSaasNewUrl=%s/log\nCYUrl=%s/seal\nLogUrl=%s/log\nPictureKey=TestPictureKey16\n[CONFIG]\nClientType=1\n[TRUST]\nAnchorPath=%s\n' \
  "$url" "$url" "$url" "$url" "$work/anchors.pem" > prefix/lib/sealcad/config.ini
printf '[TSA]\nEnable=0\n' > appdata/VEMOData/Profile/config.ini
cp "$source/examples/floor_plan.dxf" floor_plan.dxf
cat > edit.py <<'PY'
import sys, ezdxf
src, dst, action, layer = sys.argv[1:5]
doc = ezdxf.readfile(src)
msp = doc.modelspace()
if action == "move-seal":
    for image in msp.query("IMAGE"):
        image.translate(100, 0, 0)
else:
    entities = [e for e in msp if e.dxf.layer == layer and e.dxftype() != "IMAGE"]
    if action == "move":
        entities[0].translate(10, 0, 0)
    elif action == "add":
        msp.add_line((0, 0), (500, 500), dxfattribs={"layer": layer})
    elif action == "erase":
        msp.delete_entity(entities[0])
doc.saveas(dst)
PY
