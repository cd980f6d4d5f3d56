"""The line between the harness on this machine and the emulated 32-bit
guest (tests/guest/guest-serve.sh at the other end), so that the cases run
here, unchanged, against dist/sfxstub32.exe under the guest's wine32.

The guest shares one host folder over 9p, seen there as Z:\\share: every
case keeps its files in that folder (`GUEST_SHARE`), so what the harness
writes, the stub reads, and what the stub writes, the checks read, with no
copying.  The link is a virtio port that qemu serves on a Unix socket
(`SFX_GUEST_LINK`); the guest's agent answers a few commands of its own and,
for each Session, hands the port to the i686 test driver until it quits.
"""

import json
import os
import queue
import socket
import threading
import time
from pathlib import Path

LINK_PATH = os.environ.get("SFX_GUEST_LINK")
GUEST_SHARE = Path(os.environ["SFX_GUEST_SHARE"]) if os.environ.get("SFX_GUEST_SHARE") else None
GUEST_SHARE_WINDOWS = "Z:\\share"
# The cases' own folders, inside the share.
GUEST_WORK = GUEST_SHARE / "cases" if GUEST_SHARE else None
# Every line both ways goes to this file when set, to follow a run.
TRACE = os.environ.get("SFX_GUEST_TRACE")
# Starting wine32 in the emulator takes several seconds; under load more.
DRIVER_START_SECONDS = 120


class LinkLost(AssertionError):
    pass


class GuestLink:
    """The one connection to the guest's agent, shared by every Session."""

    def __init__(self, path, seconds):
        deadline = time.monotonic() + seconds
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                if time.monotonic() > deadline:
                    raise LinkLost("no guest on %s" % path)
                time.sleep(0.2)
        self.lines = queue.Queue()
        self.lost = None
        self.session = None     # the harness Session that has the driver now
        self.driver_running = False
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        buffered = b""
        while True:
            try:
                chunk = self.sock.recv(65536)
            except OSError:
                chunk = b""
            if not chunk:
                self.lines.put(None)
                return
            buffered += chunk
            while b"\n" in buffered:
                line, buffered = buffered.split(b"\n", 1)
                self.lines.put(line)

    def trace(self, direction, text):
        if TRACE:
            with open(TRACE, "a", encoding="utf-8", errors="replace") as log:
                log.write("%.1f %s %s\n" % (time.monotonic(), direction, text[:4000]))

    def write(self, text):
        if self.lost:
            raise LinkLost(self.lost)
        self.trace(">", text)
        self.sock.sendall((text + "\n").encode("utf-8"))

    def read(self, seconds):
        if self.lost:
            raise LinkLost(self.lost)
        try:
            line = self.lines.get(timeout=seconds)
        except queue.Empty:
            line = None
        if line is None:
            self.lost = "the guest stopped answering"
            self.trace("!", self.lost)
            raise LinkLost(self.lost)
        self.trace("<", line.decode("utf-8", "replace"))
        return line

    def agent(self, command, seconds, expect):
        """Sends an agent command; answers the agent's JSON line `expect`."""
        if command:
            self.write(command)
        while True:
            answer = json.loads(self.read(seconds))
            if answer.get("agent") == expect:
                return answer
            if not answer.get("ok", True):
                raise AssertionError("guest agent: %s: %s" % (command, answer.get("error")))

    def wait_ready(self, seconds):
        return self.agent(None, seconds, "ready")

    def begin_session(self):
        """A driver as fresh as a new one: started once (Wine's start in the
        emulator is slow), then reset for every later session."""
        if not self.driver_running:
            self.agent("driver", 30, "driver")
            self.driver_running = True
            # The first answer waits for Wine to start the driver, which in
            # the emulator takes far longer than any later command.
            command, seconds = "kill", DRIVER_START_SECONDS
        else:
            command, seconds = "reset", 60
        self.write(command)
        answer = json.loads(self.read(seconds))
        if not answer.get("ok"):
            raise AssertionError("the guest's driver did not start: %s" % answer)

    def end_session(self):
        """Ends the session's program; the driver stays for the next one."""
        self.write("kill")
        json.loads(self.read(60))

    def release_driver(self, seconds=60):
        """Quits the driver, so that the agent reads the port again; a
        driver that does not end leaves the link unusable."""
        if not self.driver_running or self.lost:
            return
        self.write("quit")
        self.read(seconds)
        self.driver_running = False
        try:
            self.agent(None, seconds, "ended")
        except (LinkLost, ValueError):
            self.lost = self.lost or "the guest's driver did not end"
            raise LinkLost(self.lost)

    def winver(self, version):
        self.release_driver()
        self.agent("winver " + version, 120, "winver")

    def end(self):
        self.release_driver()
        self.write("end")


_link = None


def link():
    """The connection of this process, made on first use."""
    global _link
    if _link is None:
        _link = GuestLink(LINK_PATH, 30)
    return _link


def active():
    return LINK_PATH is not None


def winpath(path):
    """The guest's Windows name of a host path inside the share."""
    try:
        relative = Path(path).resolve().relative_to(GUEST_SHARE.resolve())
    except ValueError:
        raise AssertionError("%s is outside the folder the guest sees" % path)
    parts = [GUEST_SHARE_WINDOWS] + list(relative.parts)
    return "\\".join(parts)
