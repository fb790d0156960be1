#!/bin/bash
# Runs one entry of the browser tests (label web):
#
#   web_test.sh build SOURCE_DIR WEB_BUILD_DIR NATIVE_BIN_DIR WERROR
#       builds the pages with Emscripten into WEB_BUILD_DIR/web, with the native build's tools
#   web_test.sh GROUP
#       runs web_test.mjs GROUP in headless Chromium (its environment: see web_test.mjs)
#
# Exit: 0 passed, 1 failed, 77 skipped (emscripten, node or what web_test.mjs needs is missing;
# the reason is printed).
set -u
group=${1:?usage: web_test.sh build|GROUP ...}

if ! command -v emcc >/dev/null 2>&1; then
  echo "SKIP: emcc is not installed (Debian package emscripten; scripts/setup installs it)"
  exit 77
fi
if ! command -v node >/dev/null 2>&1; then
  echo "SKIP: node is not installed (Debian package nodejs; scripts/setup installs it)"
  exit 77
fi

if [ "$group" = build ]; then
  source_dir=${2:?} web_build=${3:?} tools=${4:?} werror=${5:?}
  # Emscripten's optimiser runs JavaScript tools that Debian keeps in /usr/share/nodejs.
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  emcmake cmake -S "$source_dir" -B "$web_build" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DORVANE_WERROR="$werror" -DORVANE_HOST_TOOLS_DIR="$tools" >/dev/null || exit 1
  exec cmake --build "$web_build" -j2
fi
exec node "$(dirname "$0")/web_test.mjs" "$group"
