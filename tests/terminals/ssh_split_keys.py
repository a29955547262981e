#!/usr/bin/python3
"""How far apart the bytes of an arrow key arrive over SSH on a slow link.

Starts an sshd of its own on a loopback port (own host and client keys), a
forwarder that holds each client-to-server chunk back by DELAY ms plus up to
JITTER ms (in order, as a queueing link does; the kernel's netem is not
available everywhere), and an ssh client on a pseudo-terminal. The remote side
reads its terminal in raw mode and logs when each byte arrives. Left arrows
(ESC [ D) are typed into the client's terminal as one write and as three
writes 2 ms apart, and the gaps between a key's first and last byte are printed.
Usage: ssh_split_keys.py [DELAY_MS] [JITTER_MS] [KEYS]   (needs openssh-server)
"""
import os
import pty
import random
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

RECORDER = r"""
import os, sys, termios, time, tty
fd = sys.stdin.fileno(); tty.setraw(fd); log = []
sys.stdout.write("READY\r\n"); sys.stdout.flush()
while True:
    b = os.read(fd, 64)
    t = time.monotonic()
    if b"q" in b: break
    log.append((t, b))
print(repr(log), end="\r\n", flush=True)
"""


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def forwarder(listen, target, delay, jitter):
    """Accepts one connection and relays it; client-to-server chunks are delayed."""
    conn, _ = listen.accept()
    up = socket.create_connection(("127.0.0.1", target))
    for s in (conn, up):
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    queue, lock, last = [], threading.Condition(), [0.0]

    def sender():
        while True:
            with lock:
                while not queue:
                    lock.wait()
                due, data = queue.pop(0)
            time.sleep(max(0.0, due - time.monotonic()))
            if data is None:
                up.shutdown(socket.SHUT_WR)
                return
            up.sendall(data)

    threading.Thread(target=sender, daemon=True).start()
    while True:
        r, _, _ = select.select([conn, up], [], [])
        if conn in r:
            data = conn.recv(65536)
            due = max(last[0], time.monotonic() + (delay + random.uniform(0, jitter)) / 1000)
            last[0] = due
            with lock:
                queue.append((due, data or None))
                lock.notify()
            if not data:
                return
        if up in r:
            data = up.recv(65536)
            if not data:
                conn.close()
                return
            conn.sendall(data)


def main():
    delay = float(sys.argv[1]) if len(sys.argv) > 1 else 50
    jitter = float(sys.argv[2]) if len(sys.argv) > 2 else 40
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 60
    sshd = shutil.which("sshd") or "/usr/sbin/sshd"
    if not os.path.exists(sshd):
        print("SKIPPED: no sshd (openssh-server)")
        return 0
    work = tempfile.mkdtemp(prefix="tarnwick-ssh-")
    key = os.path.join(work, "id")
    host = os.path.join(work, "host")
    for k in (key, host):
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", k], check=True)
    shutil.copy(key + ".pub", os.path.join(work, "authorized_keys"))
    os.makedirs("/run/sshd", exist_ok=True)
    port = free_port()
    config = os.path.join(work, "sshd_config")
    with open(config, "w") as f:
        f.write(f"Port {port}\nListenAddress 127.0.0.1\nHostKey {host}\nPidFile {work}/pid\n"
                f"AuthorizedKeysFile {work}/authorized_keys\nPermitRootLogin yes\n"
                "StrictModes no\nUsePAM no\nPasswordAuthentication no\n")
    daemon = subprocess.Popen([sshd, "-D", "-e", "-f", config], stderr=subprocess.DEVNULL)
    listen = socket.socket()
    listen.bind(("127.0.0.1", 0))
    listen.listen(1)
    threading.Thread(target=forwarder, args=(listen, port, delay, jitter), daemon=True).start()
    time.sleep(0.5)  # sshd binding its port; the client below retries anyway
    recorder = os.path.join(work, "recorder.py")
    with open(recorder, "w") as f:
        f.write(RECORDER)
    pid, master = pty.fork()
    if pid == 0:
        os.execvp("ssh", ["ssh", "-tt", "-i", key, "-p", str(listen.getsockname()[1]),
                          "-o", "StrictHostKeyChecking=no", "-o", f"UserKnownHostsFile={work}/kh",
                          "-o", "ConnectionAttempts=5", "-o", "LogLevel=ERROR",
                          f"{os.environ.get('USER', 'root')}@127.0.0.1",
                          f"/usr/bin/python3 {recorder}"])
    out = b""
    deadline = time.monotonic() + 30
    while b"READY" not in out and time.monotonic() < deadline:
        if select.select([master], [], [], 0.5)[0]:
            out += os.read(master, 4096)
    if b"READY" not in out:
        print("SKIPPED: ssh did not connect:", out.decode(errors="replace")[-300:])
        daemon.terminate()
        return 0
    sent = []
    for i in range(count):
        split = i % 2 == 1
        t = time.monotonic()
        if split:
            for b in (b"\x1b", b"[", b"D"):
                os.write(master, b)
                time.sleep(0.002)  # the terminal's bytes reaching ssh in separate reads
        else:
            os.write(master, b"\x1b[D")
        sent.append((t, split))
        time.sleep(0.15)
    os.write(master, b"q")
    out = b""
    deadline = time.monotonic() + 30
    while b"]\r\n" not in out and time.monotonic() < deadline:
        if select.select([master], [], [], 0.5)[0]:
            try:
                out += os.read(master, 65536)
            except OSError:
                break
    daemon.terminate()
    shutil.rmtree(work, ignore_errors=True)
    text = out.decode(errors="replace")
    log = eval(text[text.index("["):text.rindex("]") + 1])  # the recorder's own repr
    # Take the byte stream apart into keys: each ESC starts one.
    keys, current = [], None
    for t, data in log:
        for ch in data:
            if ch == 0x1B:
                current = [t, t, 1]
                keys.append(current)
            elif current is not None:
                current[1] = t
                current[2] += 1
    for kind, split in (("one write", False), ("three writes", True)):
        gaps = [(k[1] - k[0]) * 1000 for k, (_, s) in zip(keys, sent) if s == split]
        arrived_split = sum(1 for g in gaps if g > 0)
        print(f"{kind:12}: {len(gaps)} keys, {arrived_split} arrived in more than one read;"
              f" ESC to final byte max {max(gaps):.1f} ms, mean {sum(gaps) / len(gaps):.1f} ms")
    print(f"link: {delay:.0f} ms + up to {jitter:.0f} ms jitter per chunk, client to server")
    return 0


if __name__ == "__main__":
    sys.exit(main())
