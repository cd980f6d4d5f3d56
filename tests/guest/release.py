#!/usr/bin/env python3
"""The end-to-end cases of tests/e2e against dist/sfxstub32.exe, the release
users get, in the emulated 32-bit system: one boot runs them all, then the
smoke set again under each Windows version the guest's Wine can claim.

The cases are the same code as under the host's Wine: they run here on the
host (packing, fixtures, the checks), while the guest lends its wine32 to the
i686 test driver through a virtio port (tests/e2e/guestlink.py) and sees the
cases' folders through the 9p share.  A case that cannot run there says why
in its skip reason.

    release.py run RUN_DIR KIND    boot the guest, run the cases of KIND, keep each outcome
    release.py list KIND           the names CTest registers: GROUP.CASE, VERSION.GROUP.CASE

KIND is "smoke" (the smoke set, in `make test`) or "release" (every case,
then the smoke set under each Windows version; label `release`).
    release.py check RUN_DIR NAME  show one outcome; exit 0 pass, 1 fail, 77 skipped
    release.py shots RUN_DIR OUT   the pictures of docs/screenshots (tour.py), from the release in the guest
"""

import io
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.dont_write_bytecode = True
HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
E2E = ROOT / "tests" / "e2e"
DRIVER = Path(os.environ.get("SFX_GUEST_DRIVER", ROOT / "build" / "win32" / "tests" / "driver" / "sfxdriver.exe"))
SKIPPED = 77
BOOT_SECONDS = 300
# The cases that take the paths the stub chooses by the Windows version
# (free space, the .inf launcher, the wait for a command) and a few that
# every run meets; run once more under each version Wine can claim.
SMOKE = [
    "startup.usage_text_for_other_options",
    "extract.archives_of_common_tools",
    "space.not_enough_space",
    "overwrite.skip_and_skip_all",
    "start.start_from_the_main_dialog",
    "command.batch_file_runs_in_the_target_with_its_arguments",
    "command.document_by_association_is_waited_for",
    "command.inf_file_through_the_setup_library",
    "names.windows_9x_refuses_such_names_readably",
]
VERSIONS = ["win98", "winxp", "win10"]


def e2e_cases():
    sys.path.insert(0, str(E2E))
    import run
    return run.discover()


def plan(kind, cases):
    """[(name, unittest id or a Windows version to switch to)] of a run:
    "smoke" is the smoke set as the guest's Wine comes; "release" every
    case, then the smoke set under each version."""
    smoke = [name for name in SMOKE if name in cases]
    if kind == "smoke":
        return [(name, cases[name]) for name in smoke]
    steps = [(name, cases[name]) for name in cases]
    for version in VERSIONS:
        steps.append((None, version))
        steps += [("%s.%s" % (version, name), cases[name]) for name in smoke]
    return steps


def names(kind):
    return [name for name, _ in plan(kind, e2e_cases()) if name]


def run_case(case_id):
    """Runs one unittest case; answers (status, text)."""
    stream = io.StringIO()
    suite = unittest.TestLoader().loadTestsFromName(case_id)
    result = unittest.TextTestRunner(stream=stream, verbosity=2).run(suite)
    if not result.wasSuccessful():
        status = "fail"
    elif result.skipped and len(result.skipped) == result.testsRun:
        status = "skip"
    else:
        status = "pass"
    return status, stream.getvalue()


def prepare_share(share):
    if share.exists():
        shutil.rmtree(share)
    share.mkdir(parents=True)
    shutil.copy(HERE / "guest-serve.sh", share / "guest-run.sh")
    shutil.copy(ROOT / "scripts" / "guest" / "wine-env.sh", share / "wine-env.sh")
    shutil.copy(DRIVER, share / "sfxdriver.exe")
    (share / "cases").mkdir()


def stop_guest(guest):
    """Ends run-guest.sh and the emulator under it (their own process group)."""
    try:
        os.killpg(guest.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass


def in_guest(run_dir, body):
    """Boots the guest with the link, lets `body(link)` run the harness
    against it, and waits for the guest to power off."""
    run_dir = Path(run_dir).resolve()
    share = run_dir / "share"
    if not DRIVER.is_file():
        print("release: the i686 driver is not built: %s" % DRIVER)
        return 1
    prepare_share(share)
    socket_path = run_dir / "link.sock"
    if socket_path.exists():
        socket_path.unlink()
    # Everything the harness reads from the environment is set before it loads.
    os.environ.setdefault("SFX_GUEST_TRACE", str(run_dir / "link.log"))
    trace = Path(os.environ["SFX_GUEST_TRACE"])
    if trace.exists():
        trace.unlink()
    os.environ.update(SFX_GUEST_LINK=str(socket_path), SFX_GUEST_SHARE=str(share),
                      SFX_ARCH="32", TZ="UTC")
    time.tzset()
    started = time.monotonic()
    guest = subprocess.Popen(["bash", str(ROOT / "scripts" / "guest" / "run-guest.sh"), "--timeout", "3600",
                              "--link", str(socket_path), str(share)], start_new_session=True)
    link = None
    try:
        sys.path.insert(0, str(E2E))
        import guestlink
        link = guestlink.link()
        ready = link.wait_ready(BOOT_SECONDS)
        print("release: guest ready after %.0fs: %s" % (time.monotonic() - started, ready.get("wine")), flush=True)
        body(link)
        if not link.lost:
            link.end()
    finally:
        if link is None or link.lost:
            stop_guest(guest)       # nobody can tell it to power off
        try:
            guest.wait(120)
        except subprocess.TimeoutExpired:
            stop_guest(guest)
            guest.wait()
    print("release: done after %.0fs" % (time.monotonic() - started))
    return 0


def command_run(run_dir, kind):
    results = Path(run_dir).resolve() / "results"
    if results.exists():
        shutil.rmtree(results)
    results.mkdir(parents=True)

    def run_all(link):
        steps = plan(kind, e2e_cases())
        # SFX_GUEST_CASES=a,b limits a run by hand to those cases (the version
        # switches stay, so win98.X runs as Windows 98).
        only = [n for n in os.environ.get("SFX_GUEST_CASES", "").split(",") if n]
        if only:
            steps = [(name, case_id) for name, case_id in steps if name is None or name in only]
        for name, case_id in steps:
            if name is None:
                link.winver(case_id)
                continue
            case_started = time.monotonic()
            if link.lost:
                status, text = "fail", "not run: the guest link was lost earlier (%s)" % link.lost
            else:
                status, text = run_case(case_id)
                if status == "fail" and not link.lost:
                    # The emulated system on a shared machine can miss a
                    # wait now and then; a fault of the stub fails twice.
                    first = text
                    status, text = run_case(case_id)
                    text = "first attempt failed:\n%s\nsecond attempt:\n%s" % (first, text)
            seconds = time.monotonic() - case_started
            (results / (name + ".json")).write_text(json.dumps(
                {"status": status, "seconds": round(seconds, 1), "output": text}))
            print("release: %-70s %s %5.1fs" % (name, status, seconds), flush=True)

    status = in_guest(run_dir, run_all)
    (results / "complete").write_text("")
    return status


def command_shots(run_dir, out):
    """The pictures of docs/screenshots, from the release in the guest."""
    os.environ["SFX_SHOTS"] = str(Path(out).resolve())

    def tour(link):
        sys.path.insert(0, str(HERE))
        status, text = run_case("tour.Tour.test_tour")
        print(text)
        if status != "pass":
            raise SystemExit("release: the tour failed")

    return in_guest(run_dir, tour)


def command_check(run_dir, name):
    path = Path(run_dir) / "results" / (name + ".json")
    if not path.exists():
        print("release: no outcome for %s (the guest run did not reach it; see release.setup)" % name)
        return 1
    outcome = json.loads(path.read_text())
    print(outcome["output"])
    print("release: %s %s after %ss in the guest" % (name, outcome["status"], outcome["seconds"]))
    return {"pass": 0, "skip": SKIPPED}.get(outcome["status"], 1)


def main(argv):
    kinds = ("smoke", "release")
    if len(argv) == 2 and argv[0] == "list" and argv[1] in kinds:
        print("\n".join(names(argv[1])))
        return 0
    if len(argv) == 3 and argv[0] == "run" and argv[2] in kinds:
        return command_run(argv[1], argv[2])
    if len(argv) == 3 and argv[0] == "shots":
        return command_shots(argv[1], argv[2])
    if len(argv) == 3 and argv[0] == "check":
        return command_check(argv[1], argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
