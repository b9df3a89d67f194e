#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, only when missing.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libcurl4-openssl-dev libjsoncpp-dev libssl-dev
  libpng-dev libzip-dev zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev libedit-dev libsqlite3-dev python3-ezdxf python3-jsonschema librecad openssl clang
  libclang-rt-14-dev zip unzip softhsm2 libp11-dev libp11-kit-dev groff-base man-db
  libcairo2-dev libpango1.0-dev fonts-wqy-zenhei chromium poppler-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}" >&2
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
