#!/bin/sh
# Fails system calls of whole runs of tarnwick in turn with strace's
# injection and prints a table: call, n (its n-th call in the run), error,
# what the run did. A run is answered on standard input (no terminal), in a
# fresh directory holding a 1 MiB stand-in game file.
#
#   bench/syscall_sweep.sh [TARNWICK] [ANSWER] [MAX_N]
#
# SWEEP_ROWS, when set, replaces the table of calls ("call:ERR,ERR call:ERR").
# n counts from the program's own first call: the dynamic loader's calls
# (its opens and reads of the libraries) are counted in a plain traced run
# and left alone. Outcomes: "normal" (the closing text), a report ("Disk
# full ..."), "quiet" (neither, exit 0), "crash SIG" (ended by a signal),
# "exit N" (another exit code); then the run's time (a normal run plays
# the closing sound, about 1 s). A run that takes over 10 s is killed. The
# sound goes to SDL's dummy driver unless SDL_AUDIODRIVER says otherwise.
set -u

bin=${1:-build/test/tarnwick}
answer=${2:-2}
max_n=${3:-4}
case $bin in /*) ;; *) bin=$(pwd)/$bin ;; esac
[ -x "$bin" ] || { echo "no program at $bin" >&2; exit 2; }
command -v strace >/dev/null || { echo "strace is not installed" >&2; exit 2; }

export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
work=$(mktemp -d /tmp/tarnwick-sweep-XXXXXX)
trap 'rm -rf "$work"' EXIT

# The calls of the game file and the streams, with the errors each can give.
rows=${SWEEP_ROWS:-"openat:ENOENT,EACCES,EMFILE,EINTR,ENOMEM
read:EIO,EINTR,EAGAIN
write:EIO,ENOSPC,EINTR,EAGAIN
lseek:EIO,EBADF
fcntl:EINTR,ENOLCK,EBADF
fdatasync:EIO,ENOSPC
close:EIO,EINTR
getcwd:ENOENT,ENOMEM
getdents64:EIO,ENOMEM"}

printf '%-11s %3s %-7s %s\n' call n error outcome
total=0
# The calls of `call` made before the program's first own call (the check
# of its standard descriptors, fcntl(0, F_GETFD)).
loader_calls() {
  d="$work/base"
  rm -rf "$d" && mkdir -p "$d" && head -c 1048576 /dev/zero > "$d/NASCAR.EXE"
  (cd "$d" && printf '%s\r' "$answer" | timeout -s KILL 10 setsid strace -qq -o "$work/base.log" \
     -e trace="$1,fcntl" "$bin" > /dev/null 2>&1)
  awk -v c="$1" '/^fcntl\(0, F_GETFD/ { exit } index($0, c "(") == 1 { n++ } END { print n + 0 }' \
    "$work/base.log"
}

for row in $rows; do
  call=${row%%:*}
  skip=$(loader_calls "$call")
  for error in $(echo "${row#*:}" | tr , ' '); do
    n=1
    while [ "$n" -le "$max_n" ]; do
      d="$work/run"
      rm -rf "$d" && mkdir -p "$d" && head -c 1048576 /dev/zero > "$d/NASCAR.EXE"
      start=$(date +%s%N)
      (cd "$d" && printf '%s\r' "$answer" | timeout -s KILL 10 setsid strace -f -qq -o /dev/null \
         -e trace="$call" -e inject="$call:error=$error:when=$((skip + n))" "$bin" > out 2>&1)
      code=$?
      ms=$(( ($(date +%s%N) - start) / 1000000 ))
      report=$(tr -d '\r' < "$d/out" | grep -E ' in (line [0-9]+ of )?module TRN-WICK' | head -n 1 |
               sed 's/ in .*//')
      if [ "$code" -gt 128 ]; then
        outcome="crash $(kill -l $((code - 128)))"
      elif grep -q 'Start Your Engines' "$d/out"; then
        outcome=normal
      elif [ -n "$report" ]; then
        outcome="report: $report"
      elif [ "$code" -eq 0 ]; then
        outcome=quiet
      else
        outcome="exit $code"
      fi
      outcome="$outcome, $ms ms"
      printf '%-11s %3d %-7s %s\n' "$call" "$n" "$error" "$outcome"
      total=$((total + 1))
      n=$((n + 1))
    done
  done
done
echo "-- $total runs"
