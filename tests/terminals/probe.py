#!/usr/bin/python3
"""Runs inside a terminal: sends each query in raw mode and records the raw replies,
draws test patterns for screenshots, then records the bytes of keys the harness sends.

Usage: probe.py WORKDIR [KITTY-FLAGS...]  (e.g. "0 1 9": key rounds with those flags pushed)
Writes WORKDIR/probe.json; handshakes with the harness through files in WORKDIR.
"""
import json
import re
import os
import select
import sys
import termios
import time
import tty

QUERIES = [
    ("XTVERSION", b"\x1b[>0q"),
    ("DA2", b"\x1b[>c"),
    ("DA1", b"\x1b[c"),
    ("DECRQM 2026", b"\x1b[?2026$p"),
    ("DECRQSS DECSCUSR", b"\x1bP$q q\x1b\\"),
    ("kitty keyboard", b"\x1b[?u"),
]
KEY_SENTINEL = re.compile(rb"z|\x1b\[122(;[0-9:]+)?u")  # z, plain or as a kitty key code
REPLY_WAIT = 1.0


def read_until(fd, stop, timeout):
    """Bytes read until `stop(buffer)` gives an end index or the time is up."""
    buf = b""
    deadline = time.monotonic() + timeout
    while True:
        end = stop(buf)
        if end is not None:
            return buf, end
        left = deadline - time.monotonic()
        if left <= 0:
            return buf, None
        r, _, _ = select.select([fd], [], [], left)
        if r:
            buf += os.read(fd, 1024)


def cpr_end(buf):
    """End of a cursor position report (ESC [ row ; col R) at the end of `buf`."""
    i = buf.rfind(b"\x1b[")
    if i < 0 or not buf.endswith(b"R"):
        return None
    body = buf[i + 2:-1]
    if body.count(b";") == 1 and body.replace(b";", b"").isdigit():
        return i
    return None


def wait_file(path):
    while not os.path.exists(path):
        time.sleep(0.02)


def main():
    work = sys.argv[1]
    kitty_rounds = [int(a) for a in sys.argv[2:]] or [0]
    fd = os.open("/dev/tty", os.O_RDWR)
    saved = termios.tcgetattr(fd)
    tty.setraw(fd)
    import fcntl
    import struct
    size = struct.unpack("4H", fcntl.ioctl(fd, termios.TIOCGWINSZ, bytes(8)))
    with open(os.path.join(work, "size"), "w") as f:
        f.write(" ".join(map(str, size)))
    out = {"TERM": os.environ.get("TERM", ""), "COLORTERM": os.environ.get("COLORTERM"),
           "queries": {}, "keys": {}}
    try:
        os.write(fd, b"\x1b[H\x1b[2J")
        for row, (name, query) in enumerate(QUERIES, 1):
            # Each query on a row of its own, then a cursor report as the sentinel:
            # the column it reports shows whether the query was printed as text.
            os.write(fd, b"\x1b[%d;1H" % row + query + b"\x1b[6n")
            buf, end = read_until(fd, cpr_end, REPLY_WAIT)
            reply = buf if end is None else buf[:end]
            col = None if end is None else int(buf[end + 2:-1].split(b";")[1])
            out["queries"][name] = {"reply": reply.decode("latin-1"), "cursor_col": col}
        os.write(fd, b"\x1b[10;1H\x1b[44m\x1b[20X\x1b[0m"  # ECH on blue
                 b"\x1b[11;1H\x1b[44m\x1b[K\x1b[0m"  # EL on blue
                 b"\x1b[12;1H\x1b[5mBLINKBLINK\x1b[0m"
                 b"\x1b[13;1H\x1b[48;2;200;100;50m          \x1b[0m"
                 b"\x1b[20;1H")
        open(os.path.join(work, "drawn"), "w").close()
        wait_file(os.path.join(work, "keys"))
        for flags in kitty_rounds:
            if flags:
                os.write(fd, b"\x1b[>%du" % flags)
            n = 0
            results = {}
            while True:
                go = os.path.join(work, f"key-{flags}-{n}")
                wait_file(go)
                with open(go) as f:
                    key = f.read().strip()
                if key == "end":
                    break

                def sentinel(buf):
                    m = KEY_SENTINEL.search(buf)
                    return m.start() if m else None

                buf, end = read_until(fd, sentinel, 5.0)
                results[key] = buf[:end].decode("latin-1") if end is not None else None
                open(os.path.join(work, f"ack-{flags}-{n}"), "w").close()
                n += 1
            if flags:
                os.write(fd, b"\x1b[<u")
            out["keys"][str(flags)] = results
    finally:
        termios.tcsetattr(fd, termios.TCSAFLUSH, saved)
        with open(os.path.join(work, "probe.json.tmp"), "w") as f:
            json.dump(out, f, indent=1)
        os.rename(os.path.join(work, "probe.json.tmp"), os.path.join(work, "probe.json"))
        time.sleep(3600)  # keep the window for the harness, which ends it


if __name__ == "__main__":
    main()
