#!/usr/bin/python3
# The built program at its prompt in a pseudo-terminal whose output is
# blocked, by a stop (as XOFF does) or by a full buffer nobody reads: the
# processor time it uses meanwhile, and how long it takes to end at SIGTERM.
# Usage: blocked_output_figures.py LAUNCHER [runs]
import fcntl, os, pty, select, struct, sys, tempfile, termios, time

def run(launcher, mode):
    work = tempfile.mkdtemp(prefix="blocked-output-")
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.environ.update(SDL_AUDIODRIVER="dummy", TERM="xterm")
        os.execv(launcher, [launcher])
    end = time.monotonic() + 2.0  # the probe unanswered, the menu drawn
    while time.monotonic() < end:
        if select.select([master], [], [], 0.05)[0]:
            os.read(master, 65536)
    if mode == "stopped":
        slave = os.open("/proc/%d/fd/0" % pid, os.O_RDWR | os.O_NOCTTY)
        termios.tcflow(slave, termios.TCOOFF)
    for i in range(12):  # repaints the terminal does not take
        fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25 + i % 2, 80, 0, 0))
        os.kill(pid, 28)
        time.sleep(0.05)
    os.write(master, b"1")
    time.sleep(0.3)

    def cpu():
        ticks = 0
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/stat" % (pid, task)) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks += int(fields[11]) + int(fields[12])
        return ticks / os.sysconf("SC_CLK_TCK")

    c0, t0 = cpu(), time.monotonic()
    time.sleep(2.0)
    share = (cpu() - c0) / (time.monotonic() - t0)
    t0 = time.monotonic()
    os.kill(pid, 15)
    while os.waitpid(pid, os.WNOHANG)[0] == 0:
        if time.monotonic() - t0 > 10:
            os.kill(pid, 9)
        time.sleep(0.002)
    os.close(master)
    return share, (time.monotonic() - t0) * 1000

launcher = os.path.abspath(sys.argv[1])
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
for mode in ("stopped", "full buffer"):
    shares, ends = zip(*(run(launcher, mode) for _ in range(runs)))
    print("%-11s  cpu %.2f-%.2f of a core   end at SIGTERM %.0f-%.0f ms   (%d runs)"
          % (mode, min(shares), max(shares), min(ends), max(ends), runs))
