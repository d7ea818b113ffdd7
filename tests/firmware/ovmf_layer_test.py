#!/usr/bin/env python3
"""Tests of the OVMF boot layer's own logic, without booting: key bytes,
shell quoting, escape removal and attribute markers, the script, and when
keys are typed as serial output arrives. The byte forms used here are the
ones observed from OVMF's serial terminal (tools/firmware/README.md)."""

import io
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tools", "firmware"))
import ovmf  # noqa: E402

RED = b"\x1b[1m\x1b[31m\x1b[40m"          # attribute 0x0C as the terminal sends it
GREY = b"\x1b[0m\x1b[37m\x1b[40m"         # 0x07
WHITE_ON_BLUE = b"\x1b[0m\x1b[37m\x1b[44m"  # 0x17
YELLOW_ON_RED = b"\x1b[1m\x1b[33m\x1b[41m"  # 0x4E


class SerialKeysTest(unittest.TestCase):
    def test_notation(self):
        cases = [
            ("y", [b"y"]),
            ("yn", [b"y", b"n"]),
            ("{enter}", [b"\r"]),
            ("{esc}y", [b"\x1b", b"y"]),
            ("{up}{down}", [b"\x1b[A", b"\x1b[B"]),
            ("\u00e9", [b"\xe9"]),
            ("", []),
        ]
        for text, keys in cases:
            with self.subTest(text=text):
                self.assertEqual(ovmf.serial_keys(text), keys)

    def test_command_takes_the_notation_too(self):
        self.assertEqual(ovmf.Command("a.efi", keys="y{esc}").keys, [b"y", b"\x1b"])
        self.assertEqual(ovmf.Command("a.efi", keys=[b"\x1b[A"]).keys, [b"\x1b[A"])

    def test_refused(self):
        for text in ["{tab}", "{enter", "x{}", "\u0141"]:
            with self.subTest(text=text):
                with self.assertRaises(ValueError):
                    ovmf.serial_keys(text)


class ShellQuoteTest(unittest.TestCase):
    # Each quoted form was checked to reach an image unchanged in the shell.
    def test_quoting(self):
        cases = [
            ("plain", "plain"),
            ("/C:Vol1", "/C:Vol1"),
            ("b c", '"b c"'),
            ("x#y", '"x^#y"'),
            ("p%q", '"p^%q"'),
            ("h^t", '"h^^t"'),
            ('q"t', '"q^"t"'),
            ("", '""'),
            ("%lasterror%", '"^%lasterror^%"'),
        ]
        for arg, quoted in cases:
            with self.subTest(arg=arg):
                self.assertEqual(ovmf.shell_quote(arg), quoted)

    def test_command_line(self):
        self.assertEqual(ovmf.command_line(r"FS0:\T.efi", ["/D", "Vol 1"]), r'FS0:\T.efi /D "Vol 1"')


class CleanOutputTest(unittest.TestCase):
    def test_markers_as_the_host_places_them(self):
        cases = [
            ("no escapes", b"a\r\nb\rc", b"a\r\nb\rc"),
            ("coloured word", b"a" + RED + b"red" + GREY + b"\r\n", b"a{0C}red{07}\r\n"),
            ("set and reset, no text between", b"a" + RED + GREY + b"b", b"ab"),
            ("two sets, text after the second", b"a" + RED + WHITE_ON_BLUE + b"b" + GREY,
             b"a{17}b{07}"),
            ("left in another attribute", b"x" + WHITE_ON_BLUE, b"x{17}"),
            ("first text coloured", YELLOW_ON_RED + b"x" + GREY + b"y", b"{4E}x{07}y"),
            ("cursor and clear escapes dropped", b"\x1b[2J\x1b[01;01Hhi", b"hi"),
        ]
        for name, raw, marked in cases:
            with self.subTest(name=name):
                self.assertEqual(ovmf.clean_output(raw, attrs=True), marked)

    def test_without_attrs_every_escape_goes(self):
        raw = b"\x1b[2Ja" + RED + b"red" + GREY + b"\r\n"
        self.assertEqual(ovmf.clean_output(raw), b"ared\r\n")

    def test_terminal_attribute(self):
        self.assertEqual(ovmf.terminal_attribute(b"x" + YELLOW_ON_RED + b"y"), 0x4E)
        self.assertEqual(ovmf.terminal_attribute(b"x"), 0x07)


class ScriptTest(unittest.TestCase):
    def test_markers_around_every_command(self):
        script = ovmf.make_script([ovmf.Command("a.efi"), ovmf.Command("b.efi x")], "TOK",
                                  console=(80, 25))
        self.assertEqual(script, b"@echo -off\r\nFS0:\r\nmode 80 25\r\n"
                                 b"echo TOK-B0\r\na.efi\r\necho TOK-E0 %lasterror%\r\n"
                                 b"echo TOK-B1\r\nb.efi x\r\necho TOK-E1 %lasterror%\r\n"
                                 b"reset -s\r\n")

    def test_ucs2_when_not_ascii(self):
        script = ovmf.make_script([ovmf.Command("a.efi \u0141")], "TOK")
        self.assertTrue(script.startswith(b"\xff\xfe"))
        self.assertIn("a.efi \u0141\r\n", script[2:].decode("utf-16-le"))

    def test_a_command_is_one_line(self):
        with self.assertRaises(ValueError):
            ovmf.Command("a.efi\r\nreset")


class FakeProcess:
    def __init__(self):
        self.stdin = io.BytesIO()


def session(commands):
    process = FakeProcess()
    return ovmf._Session(commands, "TOK", process, stall=5.0), process


class ComparingTest(unittest.TestCase):
    def test_first_difference(self):
        cases = [(b"abc", b"abc", 3), (b"abc", b"abd", 2), (b"ab", b"abc", 2), (b"", b"x", 0)]
        for expected, actual, at in cases:
            with self.subTest(expected=expected, actual=actual):
                self.assertEqual(ovmf.first_difference(expected, actual), at)

    def test_show_spells_out_line_ends_and_bytes(self):
        self.assertEqual(ovmf.show(b"a\r\n\x1b\xe9"), "a\\r\\n\\x1b\\xe9")


class SessionTest(unittest.TestCase):
    def test_countdown_skipped_once(self):
        s, process = session([ovmf.Command("a.efi")])
        s.feed(b"Press ESC in 5 seconds ... or any other key to continue.", 1.0)
        s.feed(b"\r\n", 1.1)
        self.assertEqual(process.stdin.getvalue(), b" ")

    def test_keys_wait_for_the_begin_marker_and_for_quiet(self):
        s, process = session([ovmf.Command("a.efi", keys=[b"y", b"n"])])
        s.countdown_skipped = True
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
        s, process = session([ovmf.Command("a.efi", keys=[b"y"]), ovmf.Command("b.efi")])
        s.countdown_skipped = True
        s.feed(b"TOK-B0\r\nout\r\nTOK-E0 0x0\r\nTOK-B1\r\n", 1.0)
        s.tick(5.0)
        self.assertEqual(process.stdin.getvalue(), b"")

    def test_sequence_start_after_escape_waits_out_the_window(self):
        s, process = session([ovmf.Command("a.efi", keys=[b"\x1b", b"[", b"\x1b", b"y"])])
        s.countdown_skipped = True
        s.feed(b"TOK-B0\r\n", 1.0)
        s.tick(1.3)
        s.tick(1.6)
        self.assertEqual(process.stdin.getvalue(), b"\x1b", "'[' held back")
        s.tick(1.3 + ovmf.ESC_GAP_SECONDS + 0.01)
        self.assertEqual(process.stdin.getvalue(), b"\x1b[")
        s.tick(4.0)
        s.tick(4.3)
        self.assertEqual(process.stdin.getvalue(), b"\x1b[\x1by", "'y' needs no wait")

    def test_stalled_only_after_the_last_key(self):
        s, _ = session([ovmf.Command("a.efi", keys=[b"y"])])
        s.countdown_skipped = True
        s.feed(b"TOK-B0\r\n", 1.0)
        self.assertFalse(s.stalled(100.0), "a key is still to come")
        s.tick(1.5)
        self.assertFalse(s.stalled(1.6))
        self.assertTrue(s.stalled(1.0 + 5.1))


class SplitResultsTest(unittest.TestCase):
    def test_outputs_and_lasterror(self):
        commands = [ovmf.Command("a.efi"), ovmf.Command("b.efi"), ovmf.Command("c.efi")]
        s, _ = session(commands)
        s.countdown_skipped = True
        s.feed(b"boot noise\r\nTOK-B0\r\nline\r\n" + RED + b"red" + GREY + b"\r\nTOK-E0 0x0\r\n"
               b"TOK-B1\r\nno line end" + b"TOK-E1 0x2\r\n"
               b"TOK-B2\r\npartial", 1.0)
        results = ovmf._split_results(s, commands, attrs=True)
        self.assertEqual([r.output for r in results],
                         [b"line\r\n{0C}red{07}\r\n", b"no line end", b"partial"])
        self.assertEqual([r.lasterror for r in results], [0, 2, None])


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
        saved = ovmf.QEMU
        ovmf.QEMU = path
        self.addCleanup(setattr, ovmf, "QEMU", saved)

    def test_hard_timeout_kills_a_hung_boot(self):
        self.fake_qemu("echo 'Press ESC in 5 seconds or any other key to continue.'\nexec sleep 60")
        started = time.monotonic()
        result = ovmf.run(["a.efi"], timeout=1.5)
        self.assertLess(time.monotonic() - started, 10)
        self.assertTrue(result.timed_out)
        self.assertIn("timeout after 2 s between commands (after 0 of 1)", result.error)
        self.assertIn(b"any other key", result.raw)
        self.assertIsNone(result.commands[0].lasterror)

    def test_emulator_that_fails_to_start(self):
        self.fake_qemu("echo 'cannot open OVMF_CODE' >&2\nexit 1")
        result = ovmf.run(["a.efi"], timeout=10)
        self.assertFalse(result.timed_out)
        self.assertIn("QEMU ended (status 1) before command 0 finished: a.efi", result.error)
        self.assertIn("qemu: cannot open OVMF_CODE", result.error)


if __name__ == "__main__":
    unittest.main()
