#!/usr/bin/env python3
"""Runs end-to-end cases by short name, as CTest registers them.

    run.py --list              the short names, one a line (group.case)
    run.py NAME...             run those cases
    run.py                     run every case

A short name is the file's name without "cases_" and the method's name
without "test_": cases_startup.py's test_usage_text is startup.usage_text.
When scripts/test.sh has not prepared Wine (SFX_WINE_READY unset), the
runner prepares it itself for this one call, so a single case can be run
by hand or through `ctest -R`.
"""

import sys
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
SKIPPED = 77  # CTest's SKIP_RETURN_CODE
HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import wineenv  # noqa: E402


def iterate(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from iterate(item)
        else:
            yield item


def discover():
    """{short name: unittest id} of every case, in file order."""
    loader = unittest.TestLoader()
    cases = {}
    for path in sorted(HERE.glob("cases_*.py")):
        module = path.stem
        group = module[len("cases_"):]
        for test in iterate(loader.loadTestsFromName(module)):
            if isinstance(test, unittest.loader._FailedTest):
                raise SystemExit("cannot load %s: %s" % (module, test._exception))
            method = test.id().rsplit(".", 1)[1]
            name = "%s.%s" % (group, method[len("test_"):])
            if name in cases:
                raise SystemExit("two cases named %s" % name)
            cases[name] = test.id()
    return cases


def run_cases(names):
    suite = unittest.TestLoader().loadTestsFromNames(names)
    return unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)


def main(args):
    cases = discover()
    # --attempts N: a run that fails is made again, up to N runs in all.  A
    # Wine program on a loaded machine now and then dies before its first
    # reply; a fault of ours fails every time, and the log keeps each run.
    attempts, given = 1, args
    if len(args) >= 2 and args[0] == "--attempts":
        attempts, args = int(args[1]), args[2:]
    if args == ["--list"]:
        print("\n".join(cases))
        return 0
    unknown = [a for a in args if a not in cases]
    if unknown:
        print("unknown case: " + ", ".join(unknown), file=sys.stderr)
        return 2
    wineenv.enter(__file__, given)
    names = [cases[a] for a in args] if args else list(cases.values())
    result = run_cases(names)
    for _ in range(attempts - 1):
        if result.wasSuccessful():
            break
        print("run.py: the run failed; running it once more", flush=True)
        result = run_cases(names)
    if not result.wasSuccessful():
        return 1
    # Every case skipped (a missing build product): tell CTest it did not run.
    return SKIPPED if len(result.skipped) == result.testsRun else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
