#!/usr/bin/env python3
"""The Windows launcher end to end under Wine, beside the Linux launcher on the same scenario.

For each build: a signed release made by vrx-publish (names in Cyrillic, from a hand-written
windows-1251 manifest) and a new launcher, served by python's http.server on a loopback port.

  1. The launcher applies the release, replaces itself (update.bat on Windows) and comes back
     with "+selfupd", its arguments beside it. On Windows the game folder's name holds Cyrillic
     letters, blanks and the characters cmd reads ("&", "^", "(", ")", "!").
  2. Started again with a vrx:// link, it finds nothing to update and starts the stand-in game.
  3. A vrx:// link opened through the system (Windows: `wine start`, which asks the registry;
     Linux: xdg-open) reaches the launcher, which starts the game.
  4. Windows: the game folder moved to a path with a %, blanks, cmd's characters and Cyrillic
     letters; links holding quotes, blanks, %, &, ^ and Cyrillic letters opened through the
     system: the game gets +connect and the link's address, or +connect alone, nothing else.
  5. A hand-off left behind whose staged launcher no longer passes its check: the next start
     says so in one line, removes it and starts the game.

The log lines of both builds are printed side by side and must be the same once the game
folder's path is written <game>. Exit status 0 when every check holds.

usage: end_to_end.py WINDOWS_BUILD LINUX_BUILD
"""
import os
import pathlib
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
WIN_BUILD = pathlib.Path(sys.argv[1]).resolve()
LINUX_BUILD = pathlib.Path(sys.argv[2]).resolve()
WORK = WIN_BUILD / "e2e"
LINK = "vrx://127.0.0.1:27960/"
# A folder whose path the shell would misread if the registered command spelled it plainly.
LINK_FOLDER = "100% VRX & ^ Игры"
# Links opened through the system, and what the game must get from each.
HOSTILE_LINKS = [
    ("vrx://127.0.0.1:27960/", ["+connect", "127.0.0.1:27960"]),
    ('vrx://127.0.0.1:27960/" "+exec" "evil.cfg', ["+connect"]),
    ('vrx://127.0.0.1:27960/"+exec"evil.cfg', ["+connect"]),
    ("vrx://127.0.0.1:27960 +exec evil.cfg/", ["+connect"]),
    ('vrx://a\\" \\\\"+exec evil.cfg', ["+connect"]),
    # Wine's shell puts the value of a defined %NAME% into the link before it starts the
    # command; an unknown name stays as it is.
    ("vrx://a%20b%VRX_NO_SUCH_NAME%:27960/", ["+connect", "a%20b%VRX_NO_SUCH_NAME%:27960"]),
    ("vrx://a&b^c&&exit|x/", ["+connect", "a&b^c&&exit|x"]),
    ("vrx://сервер.игра:27960/", ["+connect", "сервер.игра:27960"]),
    ("vrx://+exec/", ["+connect"]),
]
WAIT = 120  # seconds; generous, for a busy machine. Every wait ends on its event.

WINE_ENV = dict(os.environ, WINEPREFIX=str(WIN_BUILD / "wineprefix"), WINEDEBUG="-all",
                WINEDLLOVERRIDES="mscoree,mshtml=", QT_QPA_PLATFORM="offscreen")
for name in ("DISPLAY", "WAYLAND_DISPLAY"):
    WINE_ENV.pop(name, None)
LINUX_ENV = dict(WINE_ENV, XDG_DATA_HOME=str(WORK / "desktop/data"),
                 XDG_CONFIG_HOME=str(WORK / "desktop/config"))

failures = []


def check(condition, what):
    print(("ok:   " if condition else "FAIL: ") + what)
    if not condition:
        failures.append(what)


def wait_for(predicate, what, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.1)
    check(False, "timed out waiting for " + what)
    return False


def wait_end(process, what):
    try:
        process.wait(WAIT)
    except subprocess.TimeoutExpired:
        check(False, what + " did not end")


def wine_path(path):
    return "Z:" + str(path).replace("/", "\\")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def write(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))


class Platform:
    def __init__(self, name):
        self.name = name
        self.windows = name == "windows"
        # xdg-open without a desktop cannot run a program whose path holds a blank, so only the
        # Windows folder carries the name that the hand-off must survive.
        self.game = WORK / ("игра 2 & (x^!) windows" if self.windows else "game-" + name)
        self.tree = WORK / ("server-" + name)
        self.launcher = (WIN_BUILD if self.windows else LINUX_BUILD) / "Launcher.exe"
        self.env = WINE_ENV if self.windows else LINUX_ENV
        self.lines = {}

    def publish(self, *args):
        if self.windows:
            converted = [wine_path(a) if isinstance(a, pathlib.Path) else a for a in args]
            command = ["wine", str(WIN_BUILD / "vrx-publish.exe"), *converted]
        else:
            command = [str(LINUX_BUILD / "vrx-publish"), *map(str, args)]
        result = subprocess.run(command, env=self.env, capture_output=True)
        output = result.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
        check(result.returncode == 0, f"{self.name}: vrx-publish {args[0]}: {output.strip()}"
              + result.stderr.decode("utf-8", "replace")[-400:] * (result.returncode != 0))
        return output

    def start(self, args, output):
        program = self.game / "Launcher.exe"
        command = (["wine", wine_path(program)] if self.windows else [str(program)]) + args
        out = open(output, "wb")
        return subprocess.Popen(command, cwd=self.game, env=self.env, stdout=out,
                                stderr=subprocess.STDOUT, start_new_session=True)

    def running_launchers(self):
        """(pid, command line words) of every launcher running from the game folder."""
        found = []
        if self.windows:
            listing = subprocess.run(["wine", str(WIN_BUILD / "vrx-process-list.exe")],
                                     env=self.env, capture_output=True).stdout
            for line in listing.decode("utf-8", "replace").splitlines():
                pid, image, *words = line.rstrip("\r").split("\t")
                if image.lower() == wine_path(self.game / "Launcher.exe").lower():
                    found.append((int(pid), words[1:]))
        else:
            for entry in pathlib.Path("/proc").iterdir():
                try:
                    if os.readlink(entry / "exe") == str(self.game / "Launcher.exe"):
                        words = (entry / "cmdline").read_bytes().split(b"\0")[1:-1]
                        found.append((int(entry.name), [w.decode() for w in words]))
                except (OSError, ValueError):
                    pass
        return found

    def stop_launchers(self):
        for pid, _ in self.running_launchers():
            if self.windows:
                subprocess.run(["wine", "taskkill", "/F", "/PID", str(pid)], env=self.env,
                               capture_output=True)
            else:
                os.kill(pid, signal.SIGKILL)
        if self.windows and self.running_launchers():
            # Whatever taskkill left: every process of the run's own Wine prefix.
            subprocess.run(["wineserver", "-k"], env=self.env)
        wait_for(lambda: not self.running_launchers(), self.name + " launchers to end")

    def game_start(self):
        """The stand-in game's record: its working folder, then its arguments."""
        record = self.game / "VRX.exe.started"
        if not record.exists():
            return None
        lines = record.read_text("utf-8").splitlines()
        here = wine_path(self.game).replace("\\", "/") if self.windows else str(self.game)
        if lines and lines[0] == "cwd=" + here:
            lines[0] = "cwd=<game>"
        return lines

    def normalized(self, text):
        text = text.replace("\r\n", "\n")
        for spelling in (wine_path(self.game) + "\\", wine_path(self.game).replace("\\", "/"),
                         str(self.game) + "/", str(self.game)):
            text = text.replace(spelling, "<game>/")
        # The two platforms publish launchers of different sizes.
        text = re.sub(r"(Downloading: Launcher\.exe \()\d+", r"\1<size>", text)
        # Qt's own notes on the Linux side are not the launcher's log.
        return [line for line in text.split("\n") if line and not line.startswith("QStandardPaths:")]


def server_requests(log):
    return log.read_text("utf-8", "replace").count("GET /files/update/vrxupdate.xml ")


def layout_trees(platforms):
    """The old game, release 34 (Cyrillic names) and, per platform, release 35 with its new
    launcher; release 34 is published once, by the Windows vrx-publish, for both trees."""
    old, v34 = WORK / "game-old", WORK / "game-34"
    files = {
        "basevrx/vrxconfig.cfg": "bind w +forward\r\nname player\r\n",
        "basevrx/autoexec.cfg": "exec vrxconfig.cfg\r\n",
        "basevrx/pak0.dat": "pak, first edition\n",
        "readme-0.77.txt": "VRX 0.77\n",
    }
    for name, text in files.items():
        write(old / name, text)
    shutil.copytree(old, v34)
    write(v34 / "basevrx/pak0.dat", "pak, second edition\n")
    (v34 / "readme-0.77.txt").unlink()
    write(v34 / "Карты/Пустошь.bsp", "карта\n")
    write(v34 / "Карты/Руины старого форта.bsp", "ещё карта\n")
    write(v34 / "basevrx/Читай меня.txt", "Привет!\r\n")

    base = WORK / "server-base"
    manifest = ("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
                "<!-- Обновления VRX -->\r\n<update>\r\n  <lastver>33</lastver>\r\n</update>\r\n")
    write(base / "files/update/vrxupdate.xml", manifest.encode("cp1251"))

    publisher = platforms[0]  # Windows, unless only Linux runs
    key = WORK / "publisher.key"
    public = publisher.publish("keygen", key).strip().splitlines()[-1].strip()
    publisher.publish("release", old, v34, "--into", base, "--key", key, "--expires", "30")
    published = (base / "files/update/vrxupdate.xml").read_bytes()
    check(b"encoding=\"windows-1251\"" in published and "Пустошь.bsp".encode("cp1251") in published,
          "release 34 keeps the manifest in windows-1251, with the Cyrillic names in it")
    for platform in platforms:
        shutil.copytree(base, platform.tree)
        v35 = WORK / ("game-35-" + platform.name)
        shutil.copytree(v34, v35)
        write(v35 / "Launcher.exe", platform.launcher.read_bytes() + b"\nVRX published build\n")
        platform.publish("release", v34, v35, "--into", platform.tree, "--key", key,
                         "--expires", "30")
        platform.publish("check", platform.tree, "--key", public)
        platform.new_launcher = (v35 / "Launcher.exe").read_bytes()
    return old, public


def install(platform, old, public, port, dead):
    shutil.copytree(old, platform.game)
    shutil.copy(platform.launcher, platform.game / "Launcher.exe")
    if platform.windows:
        shutil.copy(WIN_BUILD / "standin/VRX.exe", platform.game / "VRX.exe")
    else:
        write(platform.game / "VRX.exe",
              "#!/bin/sh\nout=\"$0.started.tmp\"\necho \"cwd=$(pwd -P)\" > \"$out\"\n"
              "for a in \"$@\"; do echo \"$a\" >> \"$out\"; done\nmv \"$out\" \"$0.started\"\n")
        (platform.game / "VRX.exe").chmod(0o755)
    write(platform.game / "basevrx/vrxsetup.ini",
          f"[LAUNCHER]\r\nPrimaryHost=127.0.0.1:{port}\r\nFallbackHost=127.0.0.1:{dead}\r\n"
          f"UpdateKey={public}\r\nAutoStart=1\r\n")


def mirror_user_classes(platform):
    """Windows opens a link through HKEY_CLASSES_ROOT, its merged view of the machine's classes
    and the user's (HKCU\\Software\\Classes, where the launcher registers without administrator
    rights). Wine 8 does not merge the user's part into that view, so the launcher's key is
    copied there as it is, for Wine's `start` to find the command the launcher wrote."""
    exported = WORK / "vrx-user.reg"
    subprocess.run(["wine", "reg", "export", "HKCU\\Software\\Classes\\vrx", wine_path(exported),
                    "/y"], env=platform.env, capture_output=True, check=True)
    text = exported.read_bytes().decode("utf-16")
    mirrored = WORK / "vrx-root.reg"
    mirrored.write_bytes(text.replace("HKEY_CURRENT_USER\\Software\\Classes",
                                      "HKEY_CLASSES_ROOT").encode("utf-16"))
    subprocess.run(["wine", "regedit", "/S", wine_path(mirrored)], env=platform.env,
                   capture_output=True, check=True)


def registered_values(platform):
    """The default values below HKCU\\Software\\Classes\\vrx, by subkey ("" for the key itself),
    read from `reg export`, whose file keeps every letter (reg query's output does not)."""
    exported = WORK / "vrx-values.reg"
    subprocess.run(["wine", "reg", "export", "HKCU\\Software\\Classes\\vrx", wine_path(exported),
                    "/y"], env=platform.env, capture_output=True, check=True)
    values, key = {}, None
    for line in exported.read_bytes().decode("utf-16").splitlines():
        if line.startswith("[HKEY_CURRENT_USER\\Software\\Classes\\vrx"):
            key = line[len("[HKEY_CURRENT_USER\\Software\\Classes\\vrx"):-1].lstrip("\\")
        elif line.startswith('@="') and line.endswith('"') and key is not None:
            values[key] = re.sub(r'\\(.)', r'\1', line[3:-1])
    return values


def links_through_the_system(platform):
    """The up-to-date game folder moved to LINK_FOLDER; each of HOSTILE_LINKS opened with
    `wine start` reaches its launcher, and the stand-in game records what it got."""
    moved = Platform("windows")
    moved.game = WORK / LINK_FOLDER
    shutil.copytree(platform.game, moved.game)
    (moved.game / "VRX.exe.started").unlink(missing_ok=True)
    print(f"--- windows: links through the system, from {moved.game.name}")
    # A start of its own tells the system where the launcher is now.
    wait_end(moved.start([], WORK / "windows-moved.out"), "the moved launcher")
    wait_for(lambda: moved.game_start() is not None, "the moved launcher's game start")
    (moved.game / "VRX.exe.started").unlink()
    wait_for(lambda: not moved.running_launchers(), "the moved launcher to end")
    path = wine_path(moved.game / "Launcher.exe")
    values = registered_values(platform)
    command = values.get("shell\\open\\command")
    check(command == f"\"{path.replace('%', '%%')}\" +link %1",
          f"the registry names the moved launcher, each % written %%: {command}")
    icon = values.get("DefaultIcon")
    check(icon == f"\"{path}\",0", f"the link's icon is the launcher's own: {icon}")
    mirror_user_classes(platform)
    for link, expected in HOSTILE_LINKS:
        subprocess.run(["wine", "start", link], env=platform.env, capture_output=True)
        if wait_for(lambda: moved.game_start() is not None, "the game's start from " + link):
            got = moved.game_start()[1:]
            check(got == expected, f"windows: {link} gives the game {expected} ({got})")
            (moved.game / "VRX.exe.started").unlink()
        wait_for(lambda: not moved.running_launchers(), "the launcher of " + link + " to end")
    moved.stop_launchers()


def run_platform(platform, old, public):
    port, dead = free_port(), free_port()
    install(platform, old, public, port, dead)
    log = WORK / ("server-" + platform.name + ".log")
    server = subprocess.Popen([sys.executable, "-u", "-m", "http.server", "--bind", "127.0.0.1",
                               str(port), "--directory", str(platform.tree)],
                              stdout=open(log, "wb"), stderr=subprocess.STDOUT)
    try:
        wait_for(lambda: socket.socket().connect_ex(("127.0.0.1", port)) == 0, "the server")
        print(f"--- {platform.name}: update, self-update")
        out = WORK / (platform.name + "-1.out")
        first = platform.start(["+connect", LINK], out)
        wait_end(first, "the first launcher")
        wait_for(lambda: platform.running_launchers(), "the restarted launcher")
        restarted = platform.running_launchers()
        # Its arguments lie beside it, in the hand-off's record, not on its command line.
        check(len(restarted) == 1 and restarted[0][1] == ["+selfupd"],
              f"{platform.name}: restarted as Launcher.exe +selfupd ({restarted})")
        wait_for(lambda: server_requests(log) == 2, "the restarted launcher's manifest fetch")
        if platform.windows:
            # cmd's start gives a window program no standard handles: the restarted launcher's
            # lines never reach this output. Its manifest fetch was the sign of its pass; give
            # it the moment the Linux run waits for to report the end of it.
            time.sleep(3)
        else:
            wait_for(lambda: b"Updates not found." in out.read_bytes(), "the restarted pass", 30)
        platform.stop_launchers()
        platform.lines["update"] = platform.normalized(out.read_bytes().decode("utf-8"))
        check((platform.game / "Launcher.exe").read_bytes() == platform.new_launcher,
              f"{platform.name}: Launcher.exe is the published build")
        wait_for(lambda: not (platform.game / "Launcher.handoff").exists(),
                 "the restarted launcher to take up the hand-off")
        check(b"Update=35" in (platform.game / "basevrx/vrxsetup.ini").read_bytes(),
              f"{platform.name}: the restarted launcher recorded the section that brought it")
        for gone in ("Launcher.exe_", "update.bat", "Launcher.handoff", "readme-0.77.txt"):
            check(not (platform.game / gone).exists(), f"{platform.name}: no {gone} left")
        for name, text in (("Карты/Пустошь.bsp", "карта\n"),
                           ("Карты/Руины старого форта.bsp", "ещё карта\n"),
                           ("basevrx/Читай меня.txt", "Привет!\r\n")):
            path = platform.game / name
            check(path.exists() and path.read_bytes() == text.encode("utf-8"),
                  f"{platform.name}: {name} installed")
        check(platform.game_start() is None, f"{platform.name}: no autostart after +selfupd")

        print(f"--- {platform.name}: game start")
        out = WORK / (platform.name + "-2.out")
        second = platform.start(["+connect", LINK], out)
        wait_end(second, "the launcher that starts the game")
        wait_for(lambda: platform.game_start() is not None, "the game's start")
        platform.lines["start"] = platform.normalized(out.read_bytes().decode("utf-8"))
        platform.lines["game"] = platform.game_start()
        (platform.game / "VRX.exe.started").unlink()

        print(f"--- {platform.name}: link through the system")
        if platform.windows:
            # Read from an export: `reg query` prints in a code page that has no room for the
            # folder's name.
            command = registered_values(platform).get("shell\\open\\command")
            path = wine_path(platform.game / "Launcher.exe")
            check(command == f"\"{path.replace('%', '%%')}\" +link %1",
                  f"the registry names this launcher for vrx:// links: {command}")
            mirror_user_classes(platform)
            subprocess.run(["wine", "start", LINK], env=platform.env, capture_output=True)
        else:
            # xdg-open without a desktop opens scheme handlers only with a display.
            xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-nolisten", "tcp"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            display = xvfb.stdout.readline().decode().strip()
            subprocess.run(["xdg-open", LINK], env=dict(platform.env, DISPLAY=":" + display),
                           capture_output=True)
        wait_for(lambda: platform.game_start() is not None, "the game's start from the link")
        if not platform.windows:
            xvfb.kill()
        platform.lines["link"] = platform.game_start()
        check(server_requests(log) == 4, f"{platform.name}: the link's launcher checked for "
                                         "updates")
        platform.stop_launchers()
        if platform.windows:
            links_through_the_system(platform)
        (platform.game / "VRX.exe.started").unlink(missing_ok=True)

        print(f"--- {platform.name}: a hand-off left behind that fails its check")
        write(platform.game / "Launcher.exe_", b"not the launcher it was")
        write(platform.game / "Launcher.handoff",
              "vrx-handoff 1\nsection 36\nsha256 " + "ab" * 32 + "\nsignature -\n"
              "arg %2Bconnect\narg 10.6.6.6%3A6\nend\n")
        out = WORK / (platform.name + "-4.out")
        third = platform.start(["+connect", LINK], out)
        wait_end(third, "the launcher that finds the stale hand-off")
        wait_for(lambda: platform.game_start() is not None, "the game's start after it")
        platform.lines["stale"] = platform.normalized(out.read_bytes().decode("utf-8"))
        platform.lines["stale game"] = platform.game_start()
        reported = [line for line in platform.lines["stale"] if "Launcher update" in line]
        check(len(reported) == 1 and reported[0].startswith(
            "Error: Launcher update not completed: the new launcher no longer passes its check ("),
              f"{platform.name}: the stale hand-off is reported once ({reported})")
        for gone in ("Launcher.exe_", "Launcher.handoff", "update.bat"):
            check(not (platform.game / gone).exists(), f"{platform.name}: no {gone} left")
        check((platform.game / "Launcher.exe").read_bytes() == platform.new_launcher,
              f"{platform.name}: the launcher in place is kept")
    finally:
        platform.stop_launchers()
        server.kill()


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    WORK.mkdir(parents=True)
    # VRX_E2E_PLATFORMS=linux runs the Linux half alone (to try the scenario without Wine).
    names = os.environ.get("VRX_E2E_PLATFORMS", "windows linux").split()
    platforms = [Platform(name) for name in names]
    old, public = layout_trees(platforms)
    for platform in platforms:
        run_platform(platform, old, public)
    if len(platforms) < 2:
        for part, lines in platforms[0].lines.items():
            print(f"--- {part}:", *(lines or []), sep="\n    ")
        print(f"{len(failures)} check(s) failed" if failures else "all checks hold")
        return 1 if failures else 0

    windows, linux = platforms
    for part in ("update", "start", "game", "link", "stale", "stale game"):
        print(f"--- {part}: Windows | Linux")
        a, b = windows.lines.get(part) or [], linux.lines.get(part) or []
        if part == "update" and a and a[-1] == "Lancher update begin" and a[-1] in b:
            # The restarted launcher's lines are Linux's alone (see run_platform).
            b = b[:b.index(a[-1]) + 1]
        for i in range(max(len(a), len(b))):
            left = a[i] if i < len(a) else ""
            right = b[i] if i < len(b) else ""
            print(f"{'  ' if left == right else '≠ '}{left:<60} | {right}")
        check(a == b and a, f"{part}: the same lines on Windows and Linux")
    print(f"{len(failures)} check(s) failed" if failures else "end to end: all checks hold")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
