#!/bin/sh
# The system calls one run of tarnwick makes on the game file, taken with
# strace: the working directory, every open of the game's name, the read of
# the directory for another letter case, and every call on the descriptors
# those opens return.
#
#   bench/strace_game_file.sh [TARNWICK] [ANSWER]
#
# Runs three cases in fresh directories: "nascar.exe" present (the usual
# lower-case copy), "NASCAR.EXE" present, and no game file at all. The answer
# (default 2) arrives on standard input; the run has no controlling terminal.
set -eu

bin=${1:-build/release/tarnwick}
answer=${2:-2}
case $bin in /*) ;; *) bin=$(pwd)/$bin ;; esac
[ -x "$bin" ] || { echo "no program at $bin" >&2; exit 2; }
command -v strace >/dev/null || { echo "strace is not installed" >&2; exit 2; }

work=$(mktemp -d /tmp/tarnwick-strace-XXXXXX)
trap 'rm -rf "$work"' EXIT

filter() {  # $1: strace log, $2: the run's directory
  awk -v dir="$2" '
    function fd_of(line,   m) {  # the first argument when it is a number
      if (match(line, /^[a-z0-9_]+\([0-9]+[,)]/)) {
        m = substr(line, 1, RLENGTH); sub(/^[a-z0-9_]+\(/, "", m); sub(/[,)]$/, "", m)
        return m
      }
      return ""
    }
    {
      if ($0 ~ /^getcwd\(/) { print; n++; next }
      if ($0 ~ /^(openat|open)\(/) {
        path = $0; sub(/^[^"]*"/, "", path); sub(/".*/, "", path)
        leaf = path; sub(/.*\//, "", leaf)
        if (tolower(leaf) == "nascar.exe" || path == dir) {
          print; n++
          res = $0; sub(/.*= /, "", res)
          if (res ~ /^[0-9]+$/) watched[res] = 1
        }
        next
      }
      fd = fd_of($0)
      if (fd != "" && (fd in watched)) {
        print; n++
        if ($0 ~ /^close\(/) delete watched[fd]
      }
    }
    END { printf "-- %d calls\n", n }
  ' "$1"
}

run_case() {  # $1: label, $2: name of the stand-in file or "" for none
  d="$work/$1"
  mkdir -p "$d"
  [ -z "$2" ] || head -c 1048576 /dev/zero > "$d/$2"
  echo "== $1 (answer \"$answer\")"
  (cd "$d" && printf '%s\r' "$answer" |
     setsid strace -f -ff -qq -o "$work/$1.log" "$bin" >/dev/null 2>&1) || true
  # One log a thread (no calls split by other threads); the files are the
  # main thread's business, and its log is the one with the exec.
  filter "$(grep -l '^execve(' "$work/$1.log".* | head -n 1)" "$d"
  echo
}

run_case lower-case-file nascar.exe
run_case upper-case-file NASCAR.EXE
run_case no-file ""
