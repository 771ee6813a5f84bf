#!/bin/sh
# Installs what is missing, builds Kelvane, makes an example folder and
# converts it with the batch front end.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
[ -d example/in ] || scripts/make-example-folder.sh example/in
mkdir -p example/out
build/batch/kelvane-batch --settings example/kelvane.ini example/in example/out
ls -l example/out
