"""A virtual X server and the X tools that drive windows on it."""
import os
import subprocess
import time


class XServer:
    """An Xvfb of its own; the display number is chosen by the server."""

    def __init__(self, width=1280, height=1024):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            self.proc.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display)

    def run(self, *args, timeout=20):
        return subprocess.run(args, env=self.env, capture_output=True, timeout=timeout)

    def find_window(self, pid, timeout=30.0):
        """The first visible window of process `pid`, or None."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            r = self.run("xdotool", "search", "--onlyvisible", "--pid", str(pid))
            ids = r.stdout.split()
            if ids:
                return ids[0].decode()
            time.sleep(0.1)
        return None

    def find_window_by_class(self, name, timeout=30.0):
        """The first visible window of class `name` on this server, or None."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ids = self.run("xdotool", "search", "--onlyvisible", "--class", name).stdout.split()
            if ids:
                return ids[0].decode()
            time.sleep(0.1)
        return None

    def window_size(self, wid):
        r = self.run("xwininfo", "-id", wid)
        size = {}
        for line in r.stdout.decode().splitlines():
            key, _, value = line.strip().partition(":")
            if key in ("Width", "Height"):
                size[key] = int(value)
        return size.get("Width", 0), size.get("Height", 0)

    def screenshot(self, wid):
        """The window's pixels as an Image, or None if it cannot be read."""
        r = self.run("import", "-window", wid, "-depth", "8", "ppm:-")
        if r.returncode != 0:
            return None
        return Image.from_ppm(r.stdout)

    def keys(self, wid, *keys, delay_ms=40):
        """Focus the window, then type X key names (xdotool's)."""
        self.run("xdotool", "windowfocus", "--sync", wid)
        self.run("xdotool", "key", "--clearmodifiers", "--delay", str(delay_ms), *keys)

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()


class Image:
    """24-bit pixels, row-major."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    @staticmethod
    def from_ppm(blob):
        fields = []
        pos = 0
        while len(fields) < 4:  # magic, width, height, maxval
            while blob[pos:pos + 1].isspace():
                pos += 1
            if blob[pos:pos + 1] == b"#":
                pos = blob.index(b"\n", pos)
                continue
            end = pos
            while not blob[end:end + 1].isspace():
                end += 1
            fields.append(blob[pos:end])
            pos = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("not an 8-bit PPM")
        w, h = int(fields[1]), int(fields[2])
        return Image(w, h, blob[pos + 1:pos + 1 + 3 * w * h])

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return self.data[i], self.data[i + 1], self.data[i + 2]

    def region(self, x0, y0, w, h):
        """The pixels of a rectangle, clipped to the image."""
        out = []
        for y in range(max(0, y0), min(self.height, y0 + h)):
            row = 3 * y * self.width
            for x in range(max(0, x0), min(self.width, x0 + w)):
                i = row + 3 * x
                out.append((self.data[i], self.data[i + 1], self.data[i + 2]))
        return out
