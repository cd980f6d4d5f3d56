"""The corpus (corpus.py) under the stub: each archive packed as it stands
(sfxpack's check off), run quietly, every report skipped; the stub extracts
it whole (exit code 0, no report, the tree the archive describes) exactly
when sfxpack accepts it.  Where --repack is to mend an archive, the repacked
distributable extracts whole too.  One case per group of items.
"""


import corpus
from harness import IDOK, E2ECase, winpath
from harness import SKIP

TITLE = "E2E Corpus"
ERROR_CAPTION = TITLE + " - Error"


class CorpusCases(E2ECase):

    def run_and_skip(self, exe):
        """Runs `exe` to its end, skipping every report; answers the
        reports' texts and the exit code."""
        session = self.run_exe(exe)
        reports = []
        while True:
            try:
                window = session.wait_window()
            except AssertionError as ended:
                if "program ended" not in str(ended):
                    raise
                break
            reports.append("%s: %s" % (window.caption, [c.text for c in window.controls if c.text]))
            ids = {c.id for c in window.controls if c.visible and c.enabled}
            window.click(SKIP if window.caption == ERROR_CAPTION and SKIP in ids else IDOK)
            session.wait_gone(window)
        return reports, session.exit_code()

    def extracts_whole(self, item, source, label, **options):
        dest = self.tmp / ("dest-" + item.name + label)
        dest.mkdir()
        exe = self.pack(source, name=item.name + label + ".exe", title=TITLE, no_dialog=True, overwrite_all=True,
                        folder=winpath(dest), **options)
        reports, code = self.run_and_skip(exe)
        tree = corpus.tree_on_disk(dest)
        whole = code == 0 and not reports and item.tree is not None and tree == item.tree
        return whole, "exit %d, reports %s,\ntree %s,\nmeant %s" % (code, reports, tree, item.tree)

    def check_items(self, point):
        for item in [i for i in corpus.ITEMS if i.point == point]:
            with self.subTest(item=item.name):
                try:
                    source = item.make(self.tmp)
                except FileNotFoundError as missing:
                    self.skipTest("%s is not installed" % missing)
                whole, seen = self.extracts_whole(item, source, "", no_check=True)
                self.assertEqual(whole, item.accepted, seen)
                if item.repacked:
                    whole, seen = self.extracts_whole(item, source, "-repacked", repack=True)
                    self.assertTrue(whole, seen)

    def test_names_the_user_would_lose(self):
        self.check_items("loss")

    def test_repack_keeps_the_names_and_refusals(self):
        self.check_items("repack")

    def test_what_the_stub_extracts_whole(self):
        self.check_items("accepted")

    def test_zip64_and_deflate64(self):
        self.check_items("zip64")
