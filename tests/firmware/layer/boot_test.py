#!/usr/bin/env python3
"""Tests of tolvekboot.boot's run() with a stand-in for QEMU: the run
ends, and says why, whatever the emulator does."""

import copy
import os
import sys
import tempfile
import time
import unittest
from unittest import mock

from tolvekboot import boot, firmwares, script, session


class RunEndsTest(unittest.TestCase):
    """run() with a stand-in for QEMU: the run ends, and says why, whatever
    the emulator does."""

    def fake_qemu(self, body):
        scratch = tempfile.TemporaryDirectory(prefix="fake-qemu-")
        self.addCleanup(scratch.cleanup)
        path = os.path.join(scratch.name, "qemu")
        with open(path, "w") as handle:
            handle.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)
        self.platform = copy.copy(firmwares.firmware())
        self.platform.qemu = path

    def test_hard_timeout_kills_a_hung_boot(self):
        self.fake_qemu("echo 'Press ESC in 5 seconds or any other key to continue.'\nexec sleep 60")
        started = time.monotonic()
        result = boot.run(["a.efi"], timeout=1.5, platform=self.platform)
        self.assertLess(time.monotonic() - started, 10)
        self.assertTrue(result.timed_out)
        self.assertIn("timeout after 2 s between commands (after 0 of 1)", result.error)
        self.assertIn(b"any other key", result.raw)
        self.assertIsNone(result.commands[0].lasterror)

    def test_a_boot_silent_before_its_script_boots_again_once(self):
        starts = os.path.join(tempfile.mkdtemp(prefix="fake-qemu-starts-"), "starts")
        self.addCleanup(lambda: os.path.exists(starts) and os.remove(starts))
        self.fake_qemu("echo start >> %s\necho 'UEFI firmware'\nexec sleep 60" % starts)
        saved = session.BOOT_STALL_SECONDS
        session.BOOT_STALL_SECONDS = 0.5
        self.addCleanup(setattr, session, "BOOT_STALL_SECONDS", saved)
        started = time.monotonic()
        result = boot.run(["a.efi"], timeout=20, platform=self.platform)
        self.assertLess(time.monotonic() - started, 10)
        with open(starts) as handle:
            self.assertEqual(handle.read(), "start\nstart\n", "two boots, no more")
        self.assertEqual(len(result.boot_failures), 1)
        self.assertIn("stalled: no output for 0 s before the shell started its script", result.error)
        self.assertFalse(result.timed_out)

    def fake_guest(self, body):
        """A Python stand-in for QEMU whose script prints the run's markers
        (the token is fixed for these runs)."""
        self.fake_qemu("exec %s - \"$@\" <<'EOF'\nimport os, subprocess, sys, time\n"
                       "def say(text):\n    sys.stdout.write(text + '\\r\\n'); sys.stdout.flush()\n"
                       "say('Press ESC in 5 seconds or any other key to continue.')\n"
                       "%s\nEOF" % (sys.executable, body))
        patch = mock.patch.object(script.secrets, "token_hex", return_value="5eed")
        patch.start()
        self.addCleanup(patch.stop)

    def test_a_command_that_writes_its_disk_is_not_ended(self):
        # As U-Boot does for output sent to a file: silent on the serial
        # line, writing the disk about every 0.2 s, for three stall limits.
        self.fake_guest("disk = [a for a in sys.argv if a.startswith('if=none,id=esp')][0].split('file=')[1]\n"
                        "say('TVK5EED-B0')\n"
                        "for _ in range(15):\n    time.sleep(0.2); os.utime(disk)\n"
                        "say('TVK5EED-E0 0x0')")
        result = boot.run(["a.efi"], timeout=20, stall=1.0, platform=self.platform)
        self.assertIsNone(result.error)
        self.assertEqual(result.commands[0].lasterror, 0)

    def test_a_command_starved_by_the_host_is_not_ended(self):
        # Busy and silent for 3 s on one CPU shared with two other busy
        # processes: about 1 s of its own, so a 2 s limit is not reached.
        self.fake_guest("cpu = min(os.sched_getaffinity(0)); os.sched_setaffinity(0, {cpu})\n"
                        "hog = 'import time\\nend = time.monotonic() + 4\\nwhile time.monotonic() < end: pass'\n"
                        "hogs = [subprocess.Popen([sys.executable, '-c', hog]) for _ in range(2)]\n"
                        "say('TVK5EED-B0')\n"
                        "end = time.monotonic() + 3\nwhile time.monotonic() < end: pass\n"
                        "say('TVK5EED-E0 0x0')\n"
                        "for h in hogs: h.kill()")
        result = boot.run(["a.efi"], timeout=20, stall=2.0, platform=self.platform)
        self.assertIsNone(result.error)
        self.assertEqual(result.commands[0].lasterror, 0)

    def test_a_command_waiting_for_a_key_is_ended(self):
        self.fake_guest("say('TVK5EED-B0')\nsay('Continue? (y/n)')\ntime.sleep(60)")
        started = time.monotonic()
        result = boot.run([script.Command("a.efi", keys="y")], timeout=30, stall=1.0, platform=self.platform)
        self.assertLess(time.monotonic() - started, 10)
        self.assertEqual(result.error, "stalled: no output for 1 s in command 0: a.efi (waiting for a key?)")
        self.assertEqual(result.commands[0].output, b"Continue? (y/n)\r\n")

    def test_emulator_that_fails_to_start(self):
        self.fake_qemu("echo 'cannot open OVMF_CODE' >&2\nexit 1")
        result = boot.run(["a.efi"], timeout=10, platform=self.platform)
        self.assertFalse(result.timed_out)
        self.assertIn("QEMU ended (status 1) before command 0 finished: a.efi", result.error)
        self.assertIn("qemu: cannot open OVMF_CODE", result.error)


if __name__ == "__main__":
    unittest.main()
