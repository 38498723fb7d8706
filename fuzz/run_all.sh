#!/usr/bin/env bash
# Installs clang 16 and its libFuzzer runtime when missing, builds the fuzz preset and runs each
# target for SECONDS (default 60). New inputs go to build-fuzz/found/<target>; the seed corpora
# in fuzz/corpus stay as they are. Exits non-zero at the first target that finds a fault.
# Run from anywhere: fuzz/run_all.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

tools/ensure_packages.sh clang-16 libclang-rt-16-dev
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target request_decoder_fuzz reply_parser_fuzz command_line_fuzz \
    scheduler_fuzz

run() {
    local target=$1 corpus=$2
    shift 2
    mkdir -p "build-fuzz/found/$target"
    echo "== $target, $seconds s" >&2
    "build-fuzz/fuzz/$target" -max_total_time="$seconds" "$@" "build-fuzz/found/$target" \
        "fuzz/corpus/$corpus"
}
run request_decoder_fuzz requests
run reply_parser_fuzz replies
# Long enough for arguments around the 8 KiB arena.
run command_line_fuzz command_lines -max_len=9000
# Every choice of a scenario takes four bytes; a few hundred choices make a long one.
run scheduler_fuzz scheduler -max_len=4096
