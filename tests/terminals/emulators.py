"""The terminal emulators under test: how each is started and how its screen is read."""
import os
import shutil
import subprocess
import time

from screen_cells import VGA, DEFAULT_BG, DEFAULT_FG, CURSOR, Grid, hex_colour

XTERM_FONT = ("9x15", 9, 15)  # bitmap font: cells of 9x15 pixels from the top left
TRUETYPE_FONT = ("DejaVu Sans Mono", 11)
VTE_CELL = (9, 18)  # VTE reports no pixel size: its cell for TRUETYPE_FONT at 96 dpi
ANSI_NAMES = ["black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"]
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]  # ANSI colour n is PC colour ANSI_TO_PC[n]


def ansi_palette():
    """The 16 ANSI colour slots filled with the PC colours."""
    return [VGA[ANSI_TO_PC[i % 8] + (8 if i >= 8 else 0)] for i in range(16)]


def xterm_args(term, command, blink_as_bold=True):
    args = ["xterm", "-fn", XTERM_FONT[0], "-b", "0", "-geometry", "80x25+0+0",
            "-bg", hex_colour(DEFAULT_BG), "-fg", hex_colour(DEFAULT_FG),
            "-cr", hex_colour(CURSOR), "-tn", term,
            "-xrm", "XTerm*cursorBlink: false"]
    if blink_as_bold:  # a screenshot then never catches blinking text dark
        args += ["-xrm", "XTerm*showBlinkAsBold: true"]
    for i, c in enumerate(ansi_palette()):
        args += ["-xrm", f"XTerm*color{i}: {hex_colour(c)}"]
    return args + ["-e"] + command


class Emulator:
    """One terminal set-up. `start` returns the process; `grid` the cell geometry."""

    needs = ()
    gl = False
    delete_to_end = "ctrl+End"  # the key that deletes to the end of the line
    blink_as_bold = True
    kitty_protocol = False

    def __init__(self, name):
        self.name = name

    def missing(self):
        gone = [p for p in self.needs if shutil.which(p) is None]
        return f"not installed: {' '.join(gone)}" if gone else None

    def env(self, base):
        env = {k: v for k, v in base.items()
               if k not in ("COLORTERM", "TERM", "TMUX", "STY", "WINDOWID", "KITTY_WINDOW_ID",
                            "ALACRITTY_SOCKET", "TERM_PROGRAM", "VTE_VERSION")}
        if self.gl:
            env["LIBGL_ALWAYS_SOFTWARE"] = "1"
        return env

    def grid(self, size):
        return Grid(0, 0, XTERM_FONT[1], XTERM_FONT[2])

    probes = True  # scripts/terminal-probe can run its probe (Python) inside

    def display_server(self):
        """Where the terminal shows: an X server of its own."""
        from display import XServer
        return XServer()

    def window(self, x, proc):
        """The terminal's window on X server `x`."""
        return x.find_window(proc.pid)

    def text_dump(self, workdir):
        return None

    def stop(self, workdir):
        pass


class Xterm(Emulator):
    needs = ("xterm",)

    def __init__(self, term):
        super().__init__(f"xterm TERM={term}")
        self.term = term

    def start(self, env, workdir, command):
        return subprocess.Popen(xterm_args(self.term, command, self.blink_as_bold),
                                env=self.env(env), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)


class Kitty(Emulator):
    needs = ("kitty",)
    gl = True
    kitty_protocol = True

    def __init__(self):
        super().__init__("kitty")

    def start(self, env, workdir, command):
        o = {"font_family": TRUETYPE_FONT[0], "font_size": str(TRUETYPE_FONT[1]),
             "background": hex_colour(DEFAULT_BG), "foreground": hex_colour(DEFAULT_FG),
             "cursor": hex_colour(CURSOR), "cursor_blink_interval": "0",
             "placement_strategy": "top-left", "window_padding_width": "0",
             "initial_window_width": "80c", "initial_window_height": "25c",
             "remember_window_size": "no", "enable_audio_bell": "no",
             "update_check_interval": "0"}
        for i, c in enumerate(ansi_palette()):
            o[f"color{i}"] = hex_colour(c)
        args = ["kitty", "--config", "NONE"]
        for k, v in o.items():
            args += ["-o", f"{k}={v}"]
        return subprocess.Popen(args + command, env=self.env(env), cwd=workdir,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def grid(self, size):
        rows, cols, xpix, ypix = size
        return Grid(0, 0, xpix // cols, ypix // rows)


class Alacritty(Emulator):
    needs = ("alacritty",)
    gl = True

    def __init__(self):
        super().__init__("alacritty")

    def start(self, env, workdir, command):
        pal = ansi_palette()
        colours = lambda part: "\n".join(
            f"    {ANSI_NAMES[i]}: '{hex_colour(pal[i + part])}'" for i in range(8))
        config = f"""
window:
  dimensions: {{columns: 80, lines: 25}}
  padding: {{x: 0, y: 0}}
  dynamic_padding: false
font:
  normal: {{family: {TRUETYPE_FONT[0]}}}
  size: {TRUETYPE_FONT[1]}
cursor:
  style: {{shape: Block, blinking: Never}}
colors:
  primary: {{background: '{hex_colour(DEFAULT_BG)}', foreground: '{hex_colour(DEFAULT_FG)}'}}
  cursor: {{text: '#000000', cursor: '{hex_colour(CURSOR)}'}}
  normal:
{colours(0)}
  bright:
{colours(8)}
"""
        path = os.path.join(workdir, "alacritty.yml")
        with open(path, "w") as f:
            f.write(config)
        return subprocess.Popen(["alacritty", "--config-file", path, "-e"] + command,
                                env=self.env(env), cwd=workdir,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def grid(self, size):
        rows, cols, xpix, ypix = size
        return Grid(0, 0, xpix // cols, ypix // rows)


class ScreenInXterm(Emulator):
    needs = ("xterm", "screen")

    def __init__(self):
        super().__init__("screen in xterm")

    def env(self, base):
        env = super().env(base)
        env["SCREENDIR"] = self.screendir
        return env

    def start(self, env, workdir, command):
        self.screendir = os.path.join(workdir, "screens")
        os.makedirs(self.screendir, mode=0o700, exist_ok=True)
        rc = os.path.join(workdir, "screenrc")
        with open(rc, "w") as f:
            f.write("startup_message off\nvbell off\nhardstatus ignore\n")
        self.session = f"tw{os.getpid()}x{id(self)}"
        return subprocess.Popen(
            xterm_args("xterm", ["screen", "-c", rc, "-S", self.session] + command,
                       self.blink_as_bold),
            env=self.env(env), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def text_dump(self, workdir):
        path = os.path.join(workdir, "hardcopy")
        if os.path.exists(path):
            os.remove(path)
        subprocess.run(["screen", "-S", self.session, "-X", "hardcopy", path],
                       env=self.env(os.environ), capture_output=True, timeout=10)
        for _ in range(50):
            if os.path.exists(path) and os.path.getsize(path) > 0:
                with open(path, encoding="latin-1") as f:
                    return f.read().split("\n")
            time.sleep(0.05)
        return None

    def stop(self, workdir):
        subprocess.run(["screen", "-S", self.session, "-X", "quit"], env=self.env(os.environ),
                       capture_output=True, timeout=10)


class TmuxInXterm(Emulator):
    needs = ("xterm", "tmux")

    def __init__(self):
        super().__init__("tmux in xterm")

    def start(self, env, workdir, command):
        self.socket = os.path.join(workdir, "tmux.sock")
        conf = os.path.join(workdir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\n")
        return subprocess.Popen(
            xterm_args("xterm", ["tmux", "-S", self.socket, "-f", conf, "new-session"] + command,
                       self.blink_as_bold),
            env=self.env(env), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def text_dump(self, workdir):
        r = subprocess.run(["tmux", "-S", self.socket, "capture-pane", "-p"],
                           capture_output=True, timeout=10)
        return r.stdout.decode("utf-8", "replace").split("\n") if r.returncode == 0 else None

    def stop(self, workdir):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True,
                       timeout=10)


def palette_osc(fg=DEFAULT_FG):
    """OSC 4, 10, 11 and 12: the PC palette and the test defaults, for terminals whose
    colours are set by the program running in them."""
    s = "".join(f"\x1b]4;{i};{hex_colour(c)}\x1b\\" for i, c in enumerate(ansi_palette()))
    return (s + f"\x1b]10;{hex_colour(fg)}\x1b\\\x1b]11;{hex_colour(DEFAULT_BG)}\x1b\\"
            f"\x1b]12;{hex_colour(CURSOR)}\x1b\\\x1b[H\x1b[2J")


def with_palette(command, fg=DEFAULT_FG):
    return ["/bin/sh", "-c", 'printf "%s" "$0"; exec "$@"', palette_osc(fg)] + command


class Urxvt(Emulator):
    needs = ("urxvt",)
    blink_as_bold = False

    def __init__(self):
        super().__init__("rxvt-unicode")

    def start(self, env, workdir, command):
        args = ["urxvt", "-fn", XTERM_FONT[0], "-geometry", "80x25+0+0", "-b", "0", "-w", "0",
                "+sb", "-bg", hex_colour(DEFAULT_BG), "-fg", hex_colour(DEFAULT_FG),
                "-cr", hex_colour(CURSOR), "-xrm", "URxvt.cursorBlink: false"]
        for i, c in enumerate(ansi_palette()):
            args += [f"-color{i}", hex_colour(c)]
        return subprocess.Popen(args + ["-e"] + command, env=self.env(env), cwd=workdir,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class St(Emulator):
    needs = ("st",)
    border = 2  # st's compiled-in border, in pixels

    def __init__(self):
        super().__init__("st")

    def start(self, env, workdir, command):
        args = ["st", "-f", "DejaVu Sans Mono:pixelsize=15", "-g", "80x25+0+0", "-e"]
        return subprocess.Popen(args + with_palette(command), env=self.env(env), cwd=workdir,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def grid(self, size):
        rows, cols, xpix, ypix = size
        return Grid(self.border, self.border, xpix // cols, ypix // rows)


class Pterm(Emulator):
    """PuTTY's terminal on its own, with the X server's 9x15 font."""
    needs = ("pterm",)
    blink_as_bold = False
    delete_to_end = "ctrl+e"  # PuTTY sends Ctrl+End as End
    gap = 1  # PuTTY's gap between the text and the window's edge, in pixels

    def __init__(self):
        super().__init__("pterm")

    def start(self, env, workdir, command):
        args = ["pterm", "-fn", "server:" + XTERM_FONT[0], "-geometry", "80x25+0+0",
                "-sb-", "-bg", hex_colour(DEFAULT_BG), "-fg", hex_colour(DEFAULT_FG),
                "-cbg", hex_colour(CURSOR), "-cfg", hex_colour(DEFAULT_BG),
                "-xrm", "pterm*BlinkCur: 0"]
        return subprocess.Popen(args + ["-e"] + with_palette(command), env=self.env(env),
                                cwd=workdir, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def grid(self, size):
        return Grid(self.gap, self.gap, XTERM_FONT[1], XTERM_FONT[2])


class Zutty(Emulator):
    needs = ("zutty",)
    blink_as_bold = False
    gl = True

    def __init__(self):
        super().__init__("zutty")

    def env(self, base):
        env = super().env(base)
        env["COLORTERM"] = "truecolor"  # it takes no palette (OSC 4), but 24-bit colour
        return env

    def start(self, env, workdir, command):
        args = ["zutty", "-font", "9x18", "-geometry", "80x25", "-border", "0", "-bg", hex_colour(DEFAULT_BG)[1:], "-fg",
                hex_colour(DEFAULT_FG)[1:], "-cr", hex_colour(CURSOR)[1:], "-e"]
        return subprocess.Popen(args + with_palette(command), env=self.env(env), cwd=workdir,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def grid(self, size):
        return Grid(0, 0, 9, 18)  # no pixel size reported: the 9x18 font, no border


class DvtmInXterm(Emulator):
    """dvtm in xterm, its one window the whole screen. dvtm adds "-256color" to the TERM
    it is given where the outer terminal has 256 colours: the outer TERM chooses."""
    needs = ("xterm", "dvtm")
    delete_to_end = "ctrl+e"  # dvtm passes Ctrl+End on as End

    def __init__(self, term):
        super().__init__(f"dvtm in xterm TERM={term}")
        self.outer = "xterm-256color" if term.endswith("-256color") else "xterm"

    def env(self, base):
        env = super().env(base)
        env["DVTM_TERM"] = "dvtm"
        return env

    def start(self, env, workdir, command):
        return subprocess.Popen(
            xterm_args(self.outer, ["dvtm", "-d", "1", " ".join(command)], self.blink_as_bold),
            env=self.env(env), cwd=workdir, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)


class NeovimInXterm(Emulator):
    """Neovim's :terminal (libvterm) in xterm: the terminal on the top 25 rows, Neovim's
    status and command lines below, the terminal in its insert mode so keys go through."""
    needs = ("xterm", "nvim")
    delete_to_end = "ctrl+e"  # Ctrl+End does not come through as Ctrl+End

    def __init__(self):
        super().__init__("neovim :terminal in xterm")

    def start(self, env, workdir, command):
        # The terminal's default colours as the harness sets them elsewhere; no
        # termguicolors, so palette colours pass on as their index.
        job = " ".join("'" + a.replace("'", "'\\''") + "'" for a in command)
        args = xterm_args("xterm-256color",
                          ["nvim", "-u", "NONE", "-i", "NONE", "-n", "--cmd", "set laststatus=0",
                           # Its own cursor in the harness's cursor colour (xterm's 46).
                           "-c", "highlight TermCursor ctermbg=46 ctermfg=46 cterm=NONE",
                           "-c", f"terminal {job}", "-c", "startinsert"], self.blink_as_bold)
        args[args.index("80x25+0+0")] = "80x26+0+0"
        return subprocess.Popen(args, env=self.env(env), cwd=workdir,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Mlterm(Emulator):
    needs = ("mlterm",)

    def __init__(self):
        super().__init__("mlterm")

    def env(self, base):
        env = super().env(base)
        env["HOME"] = self.home
        return env

    def start(self, env, workdir, command):
        self.home = os.path.join(workdir, "home")
        os.makedirs(os.path.join(self.home, ".mlterm"), exist_ok=True)
        with open(os.path.join(self.home, ".mlterm", "main"), "w") as f:
            f.write("fontsize=15\nuse_scrollbar=false\nscrollbar_mode=none\n"
                    f"inner_border=0\nuse_anti_alias=false\ncursor_bg_color={hex_colour(CURSOR)}\n")
        with open(os.path.join(self.home, ".mlterm", "font"), "w") as f:
            f.write("ISO10646_UCS4_1=DejaVu Sans Mono\n")
        # mlterm draws an underline cursor in the default foreground, whatever the
        # cursor colours: that foreground is the harness's cursor colour here.
        args = ["mlterm", "-g", "80x25+0+0", "-w", "15", "--border=0", "--sb=false",
                "--blink=false", "--bg", hex_colour(DEFAULT_BG), "--fg", hex_colour(CURSOR),
                "--crbg", hex_colour(CURSOR)]
        return subprocess.Popen(args + ["-e"] + with_palette(command, CURSOR), env=self.env(env),
                                cwd=workdir, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def grid(self, size):
        return Grid(0, 0, 10, 22)  # no pixel size reported: DejaVu Sans Mono at 15 px


class Xfce4Terminal(Emulator):
    needs = ("xfce4-terminal",)
    blink_as_bold = False

    def __init__(self):
        super().__init__("xfce4-terminal")

    def env(self, base):
        env = super().env(base)
        env["XDG_CONFIG_HOME"] = self.config
        env["NO_AT_BRIDGE"] = "1"
        return env

    def start(self, env, workdir, command):
        self.config = os.path.join(workdir, "config")
        os.makedirs(os.path.join(self.config, "xfce4", "terminal"), exist_ok=True)
        with open(os.path.join(self.config, "xfce4", "terminal", "terminalrc"), "w") as f:
            f.write("[Configuration]\nColorPalette=" +
                    ";".join(hex_colour(c) for c in ansi_palette()) +
                    f"\nColorBackground={hex_colour(DEFAULT_BG)}\n"
                    f"ColorForeground={hex_colour(DEFAULT_FG)}\n"
                    f"ColorCursor={hex_colour(CURSOR)}\nColorCursorUseDefault=FALSE\n"
                    "FontName=DejaVu Sans Mono 11\nMiscCursorBlinks=FALSE\n"
                    "ScrollingBar=TERMINAL_SCROLLBAR_NONE\nMiscMenubarDefault=FALSE\n"
                    "MiscToolbarDefault=FALSE\nMiscBordersDefault=FALSE\n")
        args = ["xfce4-terminal", "--disable-server", "--geometry", "80x25+0+0",
                "--hide-menubar", "--hide-toolbar", "--hide-scrollbar", "-x"]
        return subprocess.Popen(args + command, env=self.env(env), cwd=workdir,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def grid(self, size):
        return Grid(1, 1, *VTE_CELL)


class GnomeTerminal(Emulator):
    """gnome-terminal in a D-Bus session of its own; colours through OSC."""
    needs = ("gnome-terminal", "dbus-run-session")
    blink_as_bold = False

    def __init__(self):
        super().__init__("gnome-terminal")

    def env(self, base):
        env = super().env(base)
        env["XDG_CONFIG_HOME"] = self.config
        env["NO_AT_BRIDGE"] = "1"
        env["GSETTINGS_BACKEND"] = "memory"
        return env

    def start(self, env, workdir, command):
        self.config = os.path.join(workdir, "config")
        os.makedirs(self.config, exist_ok=True)
        args = ["dbus-run-session", "--", "gnome-terminal", "--wait", "--hide-menubar",
                "--geometry", "80x25+0+0", "--"]
        proc = subprocess.Popen(args + with_palette(command), env=self.env(env), cwd=workdir,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        self.pgid = proc.pid
        return proc

    def grid(self, size):
        return Grid(1, 1, 9, 21)  # its default profile: Monospace 12

    def window(self, x, proc):
        # The window belongs to gnome-terminal-server, started through D-Bus.
        return x.find_window_by_class("gnome-terminal")

    def stop(self, workdir):
        try:
            os.killpg(self.pgid, 15)
        except (ProcessLookupError, AttributeError):
            pass


class Konsole(Emulator):
    needs = ("konsole",)
    blink_as_bold = False

    def __init__(self):
        super().__init__("konsole")

    def env(self, base):
        env = super().env(base)
        env["XDG_CONFIG_HOME"] = os.path.join(self.home, "config")
        env["XDG_DATA_HOME"] = os.path.join(self.home, "data")
        env["HOME"] = self.home
        env["QT_QPA_PLATFORM"] = "xcb"
        return env

    def start(self, env, workdir, command):
        self.home = os.path.join(workdir, "home")
        data = os.path.join(self.home, "data", "konsole")
        os.makedirs(data, exist_ok=True)
        with open(os.path.join(data, "Test.colorscheme"), "w") as f:
            rgb = lambda c: ",".join(str(v) for v in c)
            f.write(f"[Background]\nColor={rgb(DEFAULT_BG)}\n[Foreground]\n"
                    f"Color={rgb(DEFAULT_FG)}\n")
            pal = ansi_palette()
            for i in range(8):
                f.write(f"[Color{i}]\nColor={rgb(pal[i])}\n[Color{i}Intense]\n"
                        f"Color={rgb(pal[i + 8])}\n")
            f.write("[General]\nDescription=Test\n")
        with open(os.path.join(data, "Test.profile"), "w") as f:
            f.write("[Appearance]\nColorScheme=Test\nFont=DejaVu Sans Mono,11,-1,5,50,0,0,0,0,0\n"
                    "[Cursor Options]\nCursorShape=0\nUseCustomCursorColor=true\n"
                    f"CustomCursorColor={rgb(CURSOR)}\n[General]\nName=Test\n"
                    "TerminalMargin=0\nTerminalColumns=80\nTerminalRows=25\n"
                    "[Scrolling]\nScrollBarPosition=2\n")
        args = ["konsole", "--nofork", "--hide-menubar", "--hide-tabbar", "--profile", "Test",
                "-e"]
        return subprocess.Popen(args + command, env=self.env(env), cwd=workdir,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def grid(self, size):
        rows, cols, xpix, ypix = size
        # Below Konsole's tool bar, inside its 3-pixel frame.
        return Grid(3, 32, xpix // cols, ypix // rows)


def all_emulators():
    return [Xterm("xterm"), Xterm("xterm-256color"), Kitty(), Alacritty(), ScreenInXterm(),
            TmuxInXterm(), Urxvt(), St(), Mlterm(), Xfce4Terminal(), GnomeTerminal(), Konsole(),
            Foot(), LinuxConsole(), Pterm(), Zutty(), DvtmInXterm("dvtm"),
            DvtmInXterm("dvtm-256color"), NeovimInXterm()]


KEYS_TO_QEMU = {"Left": "left", "Right": "right", "Home": "home", "End": "end",
                "Delete": "delete", "Return": "ret", "space": "spc", "Escape": "esc"}


def qemu_key(name):
    """An xdotool key name ("ctrl+End", "X") as QEMU's sendkey spells it."""
    parts = name.split("+")
    key = parts[-1]
    mods = [m.lower() for m in parts[:-1]]
    if len(key) == 1 and key.isupper():
        mods.append("shift")
        key = key.lower()
    return "-".join(mods + [KEYS_TO_QEMU.get(key, key.lower())])


class QemuMonitor:
    """The human monitor of a QEMU guest over a unix socket."""

    def __init__(self, path, timeout=60.0):
        import socket
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(path)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)
        self.sock.settimeout(20)
        self._until_prompt()

    def _until_prompt(self):
        buf = b""
        while not buf.endswith(b"(qemu) "):
            chunk = self.sock.recv(4096)
            if not chunk:
                break
            buf += chunk
        return buf

    def command(self, line):
        self.sock.sendall(line.encode() + b"\n")
        return self._until_prompt()

    def close(self):
        self.sock.close()


class GuestConsole:
    """What the harness sees of a QEMU guest's VGA text console: its screen by the
    monitor's screendump, keys by sendkey. Stands in for an X server."""

    display = ""

    def __init__(self):
        self.monitor = None
        self.shots = 0

    def attach(self, monitor_path, workdir):
        self.workdir = workdir
        self.monitor = QemuMonitor(monitor_path)

    def screenshot(self, wid):
        from display import Image
        if self.monitor is None:
            return None
        self.shots += 1
        path = os.path.join(self.workdir, f"screendump-{self.shots % 2}.ppm")
        try:
            self.monitor.command(f"screendump {path}")
            with open(path, "rb") as f:
                return Image.from_ppm(f.read())
        except (OSError, ValueError):
            return None

    def keys(self, wid, *keys, delay_ms=40):
        for k in keys:
            self.monitor.command(f"sendkey {qemu_key(k)}")
            time.sleep(delay_ms / 1000)

    def close(self):
        if self.monitor is not None:
            try:
                self.monitor.command("quit")
            except OSError:
                pass
            self.monitor.close()


GUEST_MODULES = ["virtio_ring", "virtio", "virtio_pci_modern_dev", "virtio_pci_legacy_dev",
                 "virtio_pci", "netfs", "fscache", "9pnet", "9pnet_virtio", "9p"]
GUEST_INIT = """#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for m in {modules}; do insmod /modules/$m.ko; done
mkdir -p {work}
mount -t 9p -o trans=virtio,version=9p2000.L,cache=none work {work}
# White on blue as the console's default colours, so that a cell the program
# leaves shows; a software cursor that turns a black background into green,
# green itself made the harness's cursor colour (the menu has no green).
printf '\\033]P200ff00\\033[?17;0;32c\\033[0;37;44m\\033[8]\\033[H\\033[2J' > /dev/tty1
cd /
setsid -c env -i TERM=linux HOME=/ PATH=/bin SDL_AUDIODRIVER=dummy {command} \\
  < /dev/tty1 > /dev/tty1 2>&1
sync
poweroff -f
"""


class LinuxConsole(Emulator):
    """The Linux console (VGA text mode, vgacon) of Debian's kernel in a QEMU guest, no KVM:
    a small initramfs holds busybox, the launcher and the libraries it links, and the
    harness's work directory is shared over 9p."""

    needs = ("qemu-system-x86_64", "busybox", "cpio")
    probes = False
    blink_as_bold = False
    delete_to_end = "ctrl+e"  # the console sends Ctrl+End as End

    def __init__(self):
        super().__init__("linux console")

    def missing(self):
        why = super().missing()
        if why:
            return why
        import glob
        kernels = sorted(glob.glob("/boot/vmlinuz-*"))
        if not kernels:
            return "no kernel in /boot (linux-image-amd64)"
        self.kernel = kernels[-1]
        if not os.access(self.kernel, os.R_OK):
            return f"{self.kernel} is not readable"
        self.release = os.path.basename(self.kernel)[len("vmlinuz-"):]
        return None

    def display_server(self):
        self.console = GuestConsole()
        return self.console

    def window(self, x, proc):
        return "vga"

    def grid(self, size):
        return Grid(0, 0, 9, 16)

    def _initramfs(self, workdir, command):
        root = os.path.join(workdir, "initramfs")
        for d in ("bin", "proc", "sys", "dev", "modules", "lib/terminfo/l"):
            os.makedirs(os.path.join(root, d), exist_ok=True)
        shutil.copy("/usr/bin/busybox", os.path.join(root, "bin", "busybox"))
        for m in GUEST_MODULES:
            path = subprocess.run(["modinfo", "-k", self.release, "-n", m], capture_output=True,
                                  text=True, check=True).stdout.strip()
            shutil.copy(path, os.path.join(root, "modules", m + ".ko"))
        shutil.copy("/lib/terminfo/l/linux", os.path.join(root, "lib/terminfo/l/linux"))
        files = [f for f in command if os.path.isfile(f)]
        libs = []
        for f in files:
            out = subprocess.run(["ldd", f], capture_output=True, text=True).stdout
            for line in out.splitlines():
                parts = line.split()
                for p in parts:
                    if p.startswith("/"):
                        libs.append(p)
        for f in files + libs:
            target = os.path.join(root, f.lstrip("/"))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy(os.path.realpath(f), target)
        init = os.path.join(root, "init")
        with open(init, "w") as f:
            f.write(GUEST_INIT.format(modules=" ".join(GUEST_MODULES), work=workdir,
                                      command=" ".join(command)))
        os.chmod(init, 0o755)
        image = os.path.join(workdir, "initramfs.cpio")
        names = subprocess.run(["find", "."], cwd=root, capture_output=True, check=True).stdout
        with open(image, "wb") as out:
            subprocess.run(["cpio", "-o", "-H", "newc", "--quiet"], cwd=root, input=names,
                           stdout=out, check=True)
        return image

    def start(self, env, workdir, command):
        # The guest runs the same driver, with the work directory at the same path.
        command = [c if not c.endswith("driver.sh") else shutil.copy(c, workdir)
                   for c in command]
        image = self._initramfs(workdir, command)
        monitor = os.path.join(workdir, "monitor.sock")
        args = ["qemu-system-x86_64", "-machine", "pc", "-accel", "tcg", "-m", "512",
                "-kernel", self.kernel, "-initrd", image,
                "-append", "quiet loglevel=0 consoleblank=0 console=tty1 panic=-1",
                "-display", "none", "-vga", "std", "-no-reboot",
                "-monitor", f"unix:{monitor},server,nowait",
                "-virtfs", f"local,path={workdir},mount_tag=work,security_model=none,id=work",
                "-serial", "null", "-parallel", "none", "-net", "none"]
        proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.console.attach(monitor, workdir)
        return proc


class WaylandSession:
    """A headless sway (software rendering) run as an unprivileged user: screenshots by
    grim, keys by wtype. Stands in for an X server."""

    display = ""

    def __init__(self):
        self.proc = None

    def open(self, workdir, user="nobody"):
        import pwd
        entry = pwd.getpwnam(user)
        self.ids = (entry.pw_uid, entry.pw_gid)
        self.runtime = os.path.join(workdir, "xdg")
        self.home = os.path.join(workdir, "home")
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        os.makedirs(self.home, exist_ok=True)
        config = os.path.join(workdir, "sway.conf")
        with open(config, "w") as f:
            f.write("output HEADLESS-1 resolution 1024x768 position 0 0\n"
                    "default_border none\ndefault_floating_border none\n"
                    "for_window [app_id=\"foot\"] floating enable, move position 0 0\n")
        for root, dirs, files in os.walk(workdir):
            for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                os.chown(name, *self.ids)
        self.env = {"HOME": self.home, "XDG_RUNTIME_DIR": self.runtime, "PATH": "/usr/bin:/bin",
                    "LANG": "C.UTF-8"}
        self.proc = subprocess.Popen(
            self.as_user(["sway", "-c", config]),
            env=dict(self.env, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                     WLR_RENDERER="pixman"),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        socket = os.path.join(self.runtime, "wayland-1")
        deadline = time.monotonic() + 30
        while not os.path.exists(socket):
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise RuntimeError("sway did not start")
            time.sleep(0.05)
        self.env["WAYLAND_DISPLAY"] = "wayland-1"

    def as_user(self, args):
        return ["setpriv", f"--reuid={self.ids[0]}", f"--regid={self.ids[1]}",
                "--clear-groups"] + args

    def run(self, *args, timeout=20):
        return subprocess.run(args, env=self.env, capture_output=True, timeout=timeout)

    def screenshot(self, wid):
        from display import Image
        r = self.run("grim", "-t", "ppm", "-")
        if r.returncode != 0:
            return None
        return Image.from_ppm(r.stdout)

    def keys(self, wid, *keys, delay_ms=40):
        # A new virtual keyboard's first key can be lost: a Shift first, which types
        # nothing and does not end a pause.
        args = ["wtype", "-d", str(delay_ms), "-k", "Shift_L", "-s", "100"]
        for k in keys:
            *mods, key = k.split("+")
            if len(key) == 1 and key.isupper():  # wtype types the keysym, unshifted
                mods, key = mods + ["shift"], key.lower()
            for m in mods:
                args += ["-M", m.lower()]
            args += ["-k", key]  # text arguments would be joined with spaces
            for m in reversed(mods):
                args += ["-m", m.lower()]
        self.run(*args)

    def close(self):
        if self.proc is not None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Foot(Emulator):
    """foot under a headless sway, as the user nobody (sway and foot want no root)."""

    needs = ("foot", "sway", "grim", "wtype", "setpriv")
    kitty_protocol = True

    def __init__(self):
        super().__init__("foot")

    def display_server(self):
        self.session = WaylandSession()
        return self.session

    def env(self, base):
        return dict(self.session.env)

    def window(self, x, proc):
        return "foot"

    def grid(self, size):
        return Grid(0, 0, *VTE_CELL)  # DejaVu Sans Mono 11 at 96 dpi, as VTE's

    def start(self, env, workdir, command):
        self.session.open(workdir)
        config = os.path.join(workdir, "foot.ini")
        pal = ansi_palette()
        hexes = lambda c: hex_colour(c)[1:]
        with open(config, "w") as f:
            f.write(f"font={TRUETYPE_FONT[0]}:size={TRUETYPE_FONT[1]}\npad=0x0\ndpi-aware=no\n"
                    f"[cursor]\nblink=no\ncolor=000000 {hexes(CURSOR)}\n[colors]\n"
                    f"background={hexes(DEFAULT_BG)}\nforeground={hexes(DEFAULT_FG)}\n")
            for i in range(8):
                f.write(f"regular{i}={hexes(pal[i])}\nbright{i}={hexes(pal[i + 8])}\n")
        os.chown(config, *self.session.ids)
        # The window takes its final size a moment after the shell starts.
        wrapped = ["/bin/sh", "-c", 'sleep 0.5; exec "$@"', "sh"] + command
        return subprocess.Popen(
            self.session.as_user(["foot", "-c", config, "--window-size-chars=80x25"] + wrapped),
            env=self.env(env), cwd=workdir, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
