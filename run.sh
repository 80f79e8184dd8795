#!/usr/bin/env bash
# Builds avi2orv and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup-debian.sh
scripts/build.sh --program
exec build/bin/avi2orv
