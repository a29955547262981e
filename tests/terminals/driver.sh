#!/bin/sh
# Runs inside the terminal under test: $1 work directory, $2 game directory, $3 launcher.
# Records the terminal as the shell sees it, draws reference texts for the
# screenshots, then runs the launcher three times, each run when the harness says go.
D=$1 G=$2 T=$3
cd "$G" || exit 1
wait_for() { while [ ! -e "$D/$1" ]; do sleep 0.05; done; }
stty -a > "$D/stty0"
env > "$D/env"
if [ -x /usr/bin/python3 ]; then
  /usr/bin/python3 -c 'import fcntl, struct, termios
print(*struct.unpack("4H", fcntl.ioctl(0, termios.TIOCGWINSZ, bytes(8))))' > "$D/size"
else  # a guest with busybox alone: no pixel size
  echo "$(stty size) 0 0" > "$D/size"
fi
# The answer's and the break report's attributes, as the launcher shows them:
# the answer with SGR 5 and as the plain text that the launcher blinks itself.
printf '\033[H\033[2J\033[0;40;5;93maXc abc\033[2;1H\033[0;40;37m*Break*\033[3;1H\033[0;40;93maXc abc\033[0m'
: > "$D/calibrate"
wait_for go1
stty -a > "$D/before1"
"$T"; rc=$?; stty -a > "$D/stty1"; echo $rc > "$D/rc1"
wait_for go2
stty -a > "$D/before2"
"$T"; rc=$?; stty -a > "$D/stty2"; echo $rc > "$D/rc2"
wait_for go3
stty -a > "$D/before3"
"$T"; rc=$?; stty -a > "$D/stty3"; echo $rc > "$D/rc3"
wait_for go4
stty -a > "$D/before4"
"$T"; rc=$?; stty -a > "$D/stty4"; echo $rc > "$D/rc4"
wait_for quit
