#!/usr/bin/env bash
# The demo: build, install into a temporary prefix, and run what the system can do so far.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
prefix=$(mktemp -d /tmp/sealcad-demo.XXXXXX)
cmake --install build --prefix "$prefix" >/dev/null
echo "installed into $prefix"
