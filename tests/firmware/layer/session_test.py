#!/usr/bin/env python3
"""Tests of tolvekboot.session: when keys are typed as serial output
arrives, when a silent command or boot counts as stalled (disk writes and
a busy host's hold-ups), the split of each command's output, U-Boot's
start and console (the byte forms observed from its console)."""

import io
import unittest

from screen_test import GREY, RED
from tolvekboot import firmwares, script, session


class FakeProcess:
    def __init__(self):
        self.stdin = io.BytesIO()


def new_session(commands, platform=None):
    process = FakeProcess()
    return session.Session(commands, "TOK", process, stall=5.0, platform=platform or firmwares.firmware()), process


def started(s):
    """The session as it is once the shell runs the script."""
    s.start_step = len(s.platform.start)
    return s


class SessionTest(unittest.TestCase):
    def test_countdown_skipped_once(self):
        s, process = new_session([script.Command("a.efi")])
        s.feed(b"Press ESC in 5 seconds ... or any other key to continue.", 1.0)
        s.feed(b"\r\n", 1.1)
        self.assertEqual(process.stdin.getvalue(), b" ")

    def test_keys_wait_for_the_begin_marker_and_for_quiet(self):
        s, process = new_session([script.Command("a.efi", keys=[b"y", b"n"])])
        started(s)
        s.tick(10.0)
        self.assertEqual(process.stdin.getvalue(), b"", "no key before the command starts")
        s.feed(b"TOK-B0\r\nQuestion (y/n)", 10.0)
        s.tick(10.1)
        self.assertEqual(process.stdin.getvalue(), b"", "no key while output flows")
        s.tick(10.3)
        self.assertEqual(process.stdin.getvalue(), b"y")
        s.tick(10.4)
        self.assertEqual(process.stdin.getvalue(), b"y", "one key per quiet spell")
        s.tick(10.6)
        self.assertEqual(process.stdin.getvalue(), b"yn")

    def test_no_key_for_a_finished_command(self):
        s, process = new_session([script.Command("a.efi", keys=[b"y"]), script.Command("b.efi")])
        started(s)
        s.feed(b"TOK-B0\r\nout\r\nTOK-E0 0x0\r\nTOK-B1\r\n", 1.0)
        s.tick(5.0)
        self.assertEqual(process.stdin.getvalue(), b"")

    def test_sequence_start_after_escape_waits_out_the_window(self):
        s, process = new_session([script.Command("a.efi", keys=[b"\x1b", b"[", b"\x1b", b"y"])])
        started(s)
        s.feed(b"TOK-B0\r\n", 1.0)
        s.tick(1.3)
        s.tick(1.6)
        self.assertEqual(process.stdin.getvalue(), b"\x1b", "'[' held back")
        s.tick(1.3 + session.ESC_GAP_SECONDS + 0.01)
        self.assertEqual(process.stdin.getvalue(), b"\x1b[")
        s.tick(4.0)
        s.tick(4.3)
        self.assertEqual(process.stdin.getvalue(), b"\x1b[\x1by", "'y' needs no wait")

    def test_a_silent_boot_is_stalled(self):
        s, _ = new_session([script.Command("a.efi")])
        s.last_output = 1.0
        self.assertFalse(s.stalled(1.0 + session.BOOT_STALL_SECONDS - 1))
        self.assertTrue(s.stalled(1.0 + session.BOOT_STALL_SECONDS + 1))
        s.feed(b"any other key to continue", 100.0)
        self.assertFalse(s.stalled(100.0 + session.BOOT_STALL_SECONDS + 1), "the script runs: no keys awaited")

    def test_stalled_only_after_the_last_key(self):
        s, _ = new_session([script.Command("a.efi", keys=[b"y"])])
        started(s)
        s.feed(b"TOK-B0\r\n", 1.0)
        self.assertFalse(s.stalled(100.0), "a key is still to come")
        s.tick(1.5)
        self.assertFalse(s.stalled(1.6))
        self.assertTrue(s.stalled(1.0 + 5.1))


class SilenceTest(unittest.TestCase):
    """A silent command is ended as waiting for a key only after stall
    seconds in which it neither printed, nor wrote its disk, nor was held up
    by a busy host (the session's stall limit is 5 s)."""

    def test_what_counts_as_silence(self):
        # (name, one host report per second from 1 s on: (held up, disk
        # written), stalled after the reports)
        cases = [
            ("waiting for a key on a quiet host", [(0.0, False)] * 6, True),
            ("writing its disk all along", [(0.0, True)] * 30, False),
            ("writing stopped 6 s ago", [(0.0, True)] * 10 + [(0.0, False)] * 6, True),
            ("writing stopped 4 s ago", [(0.0, True)] * 10 + [(0.0, False)] * 4, False),
            ("starved: 0.8 s of every 1 s held up", [(0.8, False)] * 20, False),
            ("starved longer: 6 s of its own", [(0.8, False)] * 30, True),
            ("held up a little: still a key wait", [(0.1, False)] * 6, True),
        ]
        for name, reports, expected in cases:
            with self.subTest(name=name):
                s, _ = new_session([script.Command("a.efi")])
                started(s)
                s.feed(b"TOK-B0\r\n", 1.0)
                now = 1.0
                for held_up, written in reports:
                    now += 1.0
                    s.host_report(now, held_up, written)
                self.assertEqual(s.stalled(now), expected)

    def test_output_starts_the_silence_afresh(self):
        s, _ = new_session([script.Command("a.efi")])
        started(s)
        s.feed(b"TOK-B0\r\n", 1.0)
        s.host_report(4.0, 3.0, False)
        s.feed(b"line\r\n", 4.0)
        self.assertTrue(s.stalled(9.1), "held-up time before the output no longer counts")

    def test_a_disk_write_starts_the_silence_afresh(self):
        # Held up 0.9 s of every second for 10 s, then a write: the hold-ups
        # before the write no longer shorten the silence after it.
        s, _ = new_session([script.Command("a.efi")])
        started(s)
        s.feed(b"TOK-B0\r\n", 1.0)
        for second in range(2, 12):
            s.host_report(float(second), 0.9, False)
        s.host_report(12.0, 0.0, True)
        self.assertFalse(s.stalled(12.0 + 4.9), "5 s of silence since the write are not over")
        self.assertTrue(s.stalled(12.0 + 5.1), "stalled once the full silence after the write is over")

    def test_the_hard_limit_counts_only_the_time_the_host_let_qemu_run(self):
        # A 10-second limit; from 0 s on, held up 0.75 s of every second.
        s, _ = new_session([script.Command("a.efi")])
        for second in range(1, 31):
            s.host_report(float(second), 0.75, False)
            self.assertFalse(s.over_time(float(second), 0.0, 10.0), "no timeout while the host is busy (%d s)" % second)
        self.assertFalse(s.over_time(32.4, 0.0, 10.0), "7.5 s of its own in 30 s, then 2.4 s more")
        self.assertTrue(s.over_time(32.6, 0.0, 10.0), "over once 10 s of its own have passed")

    def test_a_boot_held_up_is_not_taken_for_a_hung_one(self):
        s, _ = new_session([script.Command("a.efi")])
        s.last_output = 1.0
        now = 1.0 + session.BOOT_STALL_SECONDS + 1
        s.host_report(now, 2.0, False)
        self.assertFalse(s.stalled(now))
        self.assertTrue(s.stalled(now + 1.5))


class SplitResultsTest(unittest.TestCase):
    def test_outputs_and_lasterror(self):
        commands = [script.Command("a.efi"), script.Command("b.efi"), script.Command("c.efi")]
        s, _ = new_session(commands)
        started(s)
        s.feed(b"boot noise\r\nTOK-B0\r\nline\r\n" + RED + b"red" + GREY + b"\r\nTOK-E0 0x0\r\n"
               b"TOK-B1\r\nno line end" + b"TOK-E1 0x2\r\n"
               b"TOK-B2\r\npartial", 1.0)
        results = session.split_results(s, commands, attrs=True)
        self.assertEqual([r.output for r in results],
                         [b"line\r\n{0C}red{07}\r\n", b"no line end", b"partial"])
        self.assertEqual([r.lasterror for r in results], [0, 2, None])


class UBootSessionTest(unittest.TestCase):
    def test_start_stops_autoboot_sets_the_script_and_boots(self):
        s, process = new_session([script.Command("a.efi")], firmwares.firmware("u-boot", "x64"))
        s.feed(b"U-Boot 2023.01\r\r\nHit any key to stop autoboot:  2 ", 1.0)
        self.assertEqual(process.stdin.getvalue(), b" ")
        s.feed(b"\x08\x08\x08 0 \r\r\n=> ", 1.1)
        self.assertEqual(process.stdin.getvalue(), b' setenv bootargs "fs0:\\\\startup.nsh"\r')
        s.feed(b'setenv bootargs "fs0:\\\\startup.nsh"', 1.2)
        self.assertFalse(process.stdin.getvalue().endswith(b"run bootcmd\r"), "only at the next prompt")
        s.feed(b"\r\r\n=> ", 1.3)
        self.assertTrue(process.stdin.getvalue().endswith(b"\rrun bootcmd\r"))
        self.assertFalse(s.script_started)
        s.feed(b"Press ESC in 5 seconds to skip startup.nsh or any other key to continue.", 2.0)
        self.assertTrue(s.script_started)
        self.assertTrue(process.stdin.getvalue().endswith(b"run bootcmd\r "))

    def test_where_a_start_stopped(self):
        s, _ = new_session([script.Command("a.efi")], firmwares.firmware("u-boot", "x64"))
        s.feed(b"Hit any key to stop autoboot:  2 ", 1.0)
        self.assertEqual(s.where(), "before the shell started its script (waiting for '=> ')")

    def test_the_cr_the_console_adds_before_each_lf_goes(self):
        cases = [
            ("the image's CR LF", [b"a\r\r\nb"], b"a\r\nb"),
            ("the image's lone LF", [b"a\r\nb"], b"a\nb"),
            ("a lone CR stays", [b"AAAA\rBB\r\r\n"], b"AAAA\rBB\r\n"),
            ("split after the first CR", [b"a\r", b"\r\nb"], b"a\r\nb"),
            ("split after both CRs", [b"a\r\r", b"\nb"], b"a\r\nb"),
            ("a CR that ends the line stays", [b"x\r"], b"x\r"),
        ]
        for name, chunks, image_wrote in cases:
            with self.subTest(name=name):
                s, _ = new_session([], firmwares.firmware("u-boot", "x64"))
                for chunk in chunks:
                    s.feed(chunk, 1.0)
                s.finish()
                self.assertEqual(s.buffer, image_wrote)

    def test_ovmf_output_is_kept_as_it_arrives(self):
        s, _ = new_session([])
        s.feed(b"a\r\r\nb\r\n", 1.0)
        s.finish()
        self.assertEqual(s.buffer, b"a\r\r\nb\r\n")

    def test_markers_found_through_the_added_crs(self):
        commands = [script.Command("a.efi")]
        s, _ = new_session(commands, firmwares.firmware("u-boot", "x64"))
        started(s)
        s.feed(b"TOK-B0\r\r\nline\r\r\nTOK-E0 0x2\r\r\n", 1.0)
        results = session.split_results(s, commands, attrs=False)
        self.assertEqual((results[0].output, results[0].lasterror), (b"line\r\n", 2))


if __name__ == "__main__":
    unittest.main()
