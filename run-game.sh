#!/usr/bin/env bash
# Installs what is missing, builds the program and the sample game folder, and runs the game there.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target vngame sample_data sample_packs sample_generated
cd build/gamedir
exec ./vngame "$@"
