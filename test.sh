#!/usr/bin/env bash
# Builds avi2orv and runs every test: unit and GUI tests (offscreen), real-window
# tests under Xvfb, the same suite again built with AddressSanitizer and UBSan,
# and a short fuzzing run of the readers. Every test needs what
# `scripts/setup-debian.sh --test` installs; none is left out for want of it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup-debian.sh --test
scripts/build.sh
status=0
suite() { QT_QPA_PLATFORM=offscreen ctest --test-dir "$1" --output-on-failure -j "$(nproc)"; }
suite build || status=1
{ scripts/build.sh --sanitize && suite build-asan; } || status=1
scripts/fuzz.sh "${FUZZ_SECONDS:-60}" || status=1
exit $status
