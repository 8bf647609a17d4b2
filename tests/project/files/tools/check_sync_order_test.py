"""The sync-order checker on small traces: a call that strace split between
two threads' lines still counts, and a missing folder sync is still found."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_sync_order.py")

# A settings file replaced by one thread while another saves the project.
SETTINGS_AND_SAVE = """\
100 openat(AT_FDCWD</x>, "{s}/.s.tmp", O_WRONLY|O_CREAT|O_EXCL, 0600) = 3<{s}/.s.tmp>
100 fsync(3<{s}/.s.tmp>) = 0
100 rename("{s}/.s.tmp", "{s}/s.ini"{rename_end}
101 openat(AT_FDCWD</x>, "{p}/.Show.kesmo.tmp", O_WRONLY|O_CREAT|O_EXCL, 0600) = 5<{p}/.Show.kesmo.tmp>
{rename_resumed}100 fsync(4<{s}>{sync_end}
101 fsync(5<{p}/.Show.kesmo.tmp>) = 0
{sync_resumed}101 rename("{p}/.Show.kesmo.tmp", "{p}/Show.kesmo") = 0
101 fsync(6<{p}>) = 0
"""


def check(text, project):
    with tempfile.NamedTemporaryFile("w", suffix=".trace", delete=False) as trace:
        trace.write(text)
    try:
        return subprocess.run([sys.executable, CHECKER, trace.name, project],
                              capture_output=True, text=True)
    finally:
        os.unlink(trace.name)


class SplitCalls(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.project = os.path.join(self.root, "P")
        self.settings = os.path.join(self.root, "S")
        os.mkdir(self.project)

    def trace(self, split, synced=True):
        text = SETTINGS_AND_SAVE.format(
            s=self.settings, p=self.project,
            rename_end=" <unfinished ...>" if split else ") = 0",
            rename_resumed="100 <... rename resumed>) = 0\n" if split else "",
            sync_end=" <unfinished ...>" if split else ") = 0",
            sync_resumed="100 <... fsync resumed>) = 0\n" if split else "")
        if not synced:
            text = "".join(line for line in text.splitlines(True)
                           if not line.startswith(f"100 fsync(4<") and "fsync resumed" not in line)
        return text

    def test_whole_and_split_calls_pass(self):
        for split in (False, True):
            with self.subTest(split=split):
                result = check(self.trace(split), self.project)
                self.assertEqual((result.returncode, result.stdout), (0, ""))

    def test_an_unsynced_folder_is_found_either_way(self):
        for split in (False, True):
            with self.subTest(split=split):
                result = check(self.trace(split, synced=False), self.project)
                self.assertEqual(result.returncode, 1)
                self.assertIn(f"the project file moves into place before fsync of ['{self.settings}']",
                              result.stdout)


if __name__ == "__main__":
    unittest.main()
