#!/usr/bin/env python3
"""Tests of the boot layer's own logic, without booting: key bytes, shell
quoting, escape removal and attribute markers, the script, when keys are
typed as serial output arrives, when a silent command or boot counts as
stalled (disk writes and a busy host's hold-ups), the firmware table, the
partitioned disk, U-Boot's start and console, the shell taken out of a
firmware file, and the batch of cases run on the other firmwares. The
byte forms used here are the ones observed from OVMF's serial terminal and
U-Boot's console (tools/firmware/README.md)."""

import copy
import io
import os
import struct
import sys
import tempfile
import threading
import time
import unittest
from unittest import mock

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tools", "firmware"))
import emulator_watch  # noqa: E402
import ovmf  # noqa: E402
import uefi_cases  # noqa: E402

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


def session(commands, platform=None):
    process = FakeProcess()
    return ovmf._Session(commands, "TOK", process, stall=5.0, platform=platform or ovmf.firmware()), process


def started(s):
    """The session as it is once the shell runs the script."""
    s.start_step = len(s.platform.start)
    return s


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
        s, process = session([ovmf.Command("a.efi", keys=[b"y"]), ovmf.Command("b.efi")])
        started(s)
        s.feed(b"TOK-B0\r\nout\r\nTOK-E0 0x0\r\nTOK-B1\r\n", 1.0)
        s.tick(5.0)
        self.assertEqual(process.stdin.getvalue(), b"")

    def test_sequence_start_after_escape_waits_out_the_window(self):
        s, process = session([ovmf.Command("a.efi", keys=[b"\x1b", b"[", b"\x1b", b"y"])])
        started(s)
        s.feed(b"TOK-B0\r\n", 1.0)
        s.tick(1.3)
        s.tick(1.6)
        self.assertEqual(process.stdin.getvalue(), b"\x1b", "'[' held back")
        s.tick(1.3 + ovmf.ESC_GAP_SECONDS + 0.01)
        self.assertEqual(process.stdin.getvalue(), b"\x1b[")
        s.tick(4.0)
        s.tick(4.3)
        self.assertEqual(process.stdin.getvalue(), b"\x1b[\x1by", "'y' needs no wait")

    def test_a_silent_boot_is_stalled(self):
        s, _ = session([ovmf.Command("a.efi")])
        s.last_output = 1.0
        self.assertFalse(s.stalled(1.0 + ovmf.BOOT_STALL_SECONDS - 1))
        self.assertTrue(s.stalled(1.0 + ovmf.BOOT_STALL_SECONDS + 1))
        s.feed(b"any other key to continue", 100.0)
        self.assertFalse(s.stalled(100.0 + ovmf.BOOT_STALL_SECONDS + 1), "the script runs: no keys awaited")

    def test_stalled_only_after_the_last_key(self):
        s, _ = session([ovmf.Command("a.efi", keys=[b"y"])])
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
                s, _ = session([ovmf.Command("a.efi")])
                started(s)
                s.feed(b"TOK-B0\r\n", 1.0)
                now = 1.0
                for held_up, written in reports:
                    now += 1.0
                    s.host_report(now, held_up, written)
                self.assertEqual(s.stalled(now), expected)

    def test_output_starts_the_silence_afresh(self):
        s, _ = session([ovmf.Command("a.efi")])
        started(s)
        s.feed(b"TOK-B0\r\n", 1.0)
        s.host_report(4.0, 3.0, False)
        s.feed(b"line\r\n", 4.0)
        self.assertTrue(s.stalled(9.1), "held-up time before the output no longer counts")

    def test_a_boot_held_up_is_not_taken_for_a_hung_one(self):
        s, _ = session([ovmf.Command("a.efi")])
        s.last_output = 1.0
        now = 1.0 + ovmf.BOOT_STALL_SECONDS + 1
        s.host_report(now, 2.0, False)
        self.assertFalse(s.stalled(now))
        self.assertTrue(s.stalled(now + 1.5))

    def test_held_up_is_the_longest_wait_of_one_thread(self):
        ms = 1000000
        cases = [
            ("one thread", {"1": 0}, {"1": 300 * ms}, 1.0, 0.3),
            ("the longest of two", {"1": 0, "2": 0}, {"1": 100 * ms, "2": 400 * ms}, 1.0, 0.4),
            ("a thread started since", {"1": 0}, {"1": 0, "2": 200 * ms}, 1.0, 0.2),
            ("never more than the interval", {"1": 0}, {"1": 900 * ms}, 0.5, 0.5),
            ("a thread gone", {"1": 0, "2": 50 * ms}, {"1": 0}, 1.0, 0.0),
            ("nothing to read", {}, {}, 1.0, 0.0),
        ]
        for name, before, after, interval, expected in cases:
            with self.subTest(name=name):
                self.assertAlmostEqual(emulator_watch.held_up_seconds(before, after, interval), expected)

    def test_this_host_tells_run_queue_waits(self):
        waits = emulator_watch.thread_waits(os.getpid())
        self.assertIn(str(threading.get_native_id()), waits, "/proc/PID/task/TID/schedstat is read")
        self.assertTrue(all(isinstance(w, int) and w >= 0 for w in waits.values()))


class RepresentativeCasesTest(unittest.TestCase):
    def test_keys_attributes_and_every_file_are_kept(self):
        def case(file, name, keys="", attrs=False):
            return {"file": file, "name": name, "keys": keys, "attrs": attrs}
        cases = ([case("a.case", "a%d" % i) for i in range(9)] + [case("b.case", "b0")] +
                 [case("c.case", "c0", keys="y"), case("c.case", "c1", keys="{esc}"),
                  case("c.case", "c2", attrs=True), case("c.case", "c3"), case("c.case", "c4")])
        picked = [c["name"] for c in uefi_cases.representative(cases)]
        self.assertEqual(picked, ["a0", "a4", "a8", "b0", "c0", "c1", "c2", "c4"])


class SplitResultsTest(unittest.TestCase):
    def test_outputs_and_lasterror(self):
        commands = [ovmf.Command("a.efi"), ovmf.Command("b.efi"), ovmf.Command("c.efi")]
        s, _ = session(commands)
        started(s)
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
        self.platform = copy.copy(ovmf.firmware())
        self.platform.qemu = path

    def test_hard_timeout_kills_a_hung_boot(self):
        self.fake_qemu("echo 'Press ESC in 5 seconds or any other key to continue.'\nexec sleep 60")
        started = time.monotonic()
        result = ovmf.run(["a.efi"], timeout=1.5, platform=self.platform)
        self.assertLess(time.monotonic() - started, 10)
        self.assertTrue(result.timed_out)
        self.assertIn("timeout after 2 s between commands (after 0 of 1)", result.error)
        self.assertIn(b"any other key", result.raw)
        self.assertIsNone(result.commands[0].lasterror)

    def test_a_boot_silent_before_its_script_boots_again_once(self):
        starts = os.path.join(tempfile.mkdtemp(prefix="fake-qemu-starts-"), "starts")
        self.addCleanup(lambda: os.path.exists(starts) and os.remove(starts))
        self.fake_qemu("echo start >> %s\necho 'UEFI firmware'\nexec sleep 60" % starts)
        saved = ovmf.BOOT_STALL_SECONDS
        ovmf.BOOT_STALL_SECONDS = 0.5
        self.addCleanup(setattr, ovmf, "BOOT_STALL_SECONDS", saved)
        started = time.monotonic()
        result = ovmf.run(["a.efi"], timeout=20, platform=self.platform)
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
        patch = mock.patch.object(ovmf.secrets, "token_hex", return_value="5eed")
        patch.start()
        self.addCleanup(patch.stop)

    def test_a_command_that_writes_its_disk_is_not_ended(self):
        # As U-Boot does for output sent to a file: silent on the serial
        # line, writing the disk about every 0.2 s, for three stall limits.
        self.fake_guest("disk = [a for a in sys.argv if a.startswith('if=none,id=esp')][0].split('file=')[1]\n"
                        "say('TVK5EED-B0')\n"
                        "for _ in range(15):\n    time.sleep(0.2); os.utime(disk)\n"
                        "say('TVK5EED-E0 0x0')")
        result = ovmf.run(["a.efi"], timeout=20, stall=1.0, platform=self.platform)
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
        result = ovmf.run(["a.efi"], timeout=20, stall=2.0, platform=self.platform)
        self.assertIsNone(result.error)
        self.assertEqual(result.commands[0].lasterror, 0)

    def test_a_command_waiting_for_a_key_is_ended(self):
        self.fake_guest("say('TVK5EED-B0')\nsay('Continue? (y/n)')\ntime.sleep(60)")
        started = time.monotonic()
        result = ovmf.run([ovmf.Command("a.efi", keys="y")], timeout=30, stall=1.0, platform=self.platform)
        self.assertLess(time.monotonic() - started, 10)
        self.assertEqual(result.error, "stalled: no output for 1 s in command 0: a.efi (waiting for a key?)")
        self.assertEqual(result.commands[0].output, b"Continue? (y/n)\r\n")

    def test_emulator_that_fails_to_start(self):
        self.fake_qemu("echo 'cannot open OVMF_CODE' >&2\nexit 1")
        result = ovmf.run(["a.efi"], timeout=10, platform=self.platform)
        self.assertFalse(result.timed_out)
        self.assertIn("QEMU ended (status 1) before command 0 finished: a.efi", result.error)
        self.assertIn("qemu: cannot open OVMF_CODE", result.error)


class FirmwareTableTest(unittest.TestCase):
    def test_lookup(self):
        self.assertEqual((ovmf.firmware().name, ovmf.firmware().arch), ("ovmf", "x64"))
        for name in ("ovmf", "u-boot"):
            for arch in ("x64", "aa64"):
                with self.subTest(name=name, arch=arch):
                    entry = ovmf.firmware(name, arch)
                    self.assertEqual((entry.name, entry.arch), (name, arch))
        with self.assertRaisesRegex(ValueError, "no firmware 'coreboot' for 'x64' "
                                                "\\(firmwares: ovmf, u-boot; architectures: aa64, x64\\)"):
            ovmf.firmware("coreboot")
        with self.assertRaises(ValueError):
            ovmf.firmware("ovmf", "ia32")

    def test_qemu_command_of_each_firmware(self):
        def command(name, arch):
            return ovmf.qemu_command("vars.fd", "esp.img", ovmf.firmware(name, arch))
        ovmf_x64 = command("ovmf", "x64")
        self.assertEqual(ovmf_x64[:3], ["qemu-system-x86_64", "-machine", "q35,accel=tcg"])
        self.assertIn("if=pflash,format=raw,unit=1,file=vars.fd", ovmf_x64)
        self.assertNotIn("-bios", ovmf_x64)
        uboot_x64 = command("u-boot", "x64")
        self.assertEqual(uboot_x64[:3], ["qemu-system-x86_64", "-machine", "pc,accel=tcg"])
        self.assertEqual(uboot_x64[uboot_x64.index("-bios") + 1], ovmf.UBOOT_X64)
        self.assertFalse(any("pflash" in arg for arg in uboot_x64))
        aavmf = command("ovmf", "aa64")
        self.assertEqual(aavmf[:7], ["qemu-system-aarch64", "-machine", "virt", "-accel", "tcg,thread=single",
                                     "-cpu", "cortex-a57"])
        self.assertIn("if=pflash,format=raw,unit=0,readonly=on,file=" + ovmf.AAVMF_CODE, aavmf)
        uboot_aa64 = command("u-boot", "aa64")
        self.assertEqual(uboot_aa64[-1], "virtio-blk-device,drive=esp")
        for entry in ovmf.FIRMWARES:
            with self.subTest(name=entry.name, arch=entry.arch):
                line = ovmf.qemu_command("vars.fd", "esp.img", entry)
                self.assertIn("-no-reboot", line, "a reset must end QEMU")
                self.assertIn("if=none,id=esp,format=raw,file=esp.img", line)

    def test_script_ends_with_the_firmwares_power_off(self):
        script = ovmf.make_script([ovmf.Command("a.efi")], "TOK", power_off="reset")
        self.assertTrue(script.endswith(b"echo TOK-E0 %lasterror%\r\nreset\r\n"))
        self.assertEqual(ovmf.firmware("u-boot", "x64").power_off, "reset")
        self.assertEqual(ovmf.firmware("ovmf", "x64").power_off, "reset -s")


class UBootSessionTest(unittest.TestCase):
    def test_start_stops_autoboot_sets_the_script_and_boots(self):
        s, process = session([ovmf.Command("a.efi")], ovmf.firmware("u-boot", "x64"))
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
        s, _ = session([ovmf.Command("a.efi")], ovmf.firmware("u-boot", "x64"))
        s.feed(b"Hit any key to stop autoboot:  2 ", 1.0)
        self.assertEqual(ovmf._where(s, s.commands), "before the shell started its script (waiting for '=> ')")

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
                s, _ = session([], ovmf.firmware("u-boot", "x64"))
                for chunk in chunks:
                    s.feed(chunk, 1.0)
                s.finish()
                self.assertEqual(s.buffer, image_wrote)

    def test_ovmf_output_is_kept_as_it_arrives(self):
        s, _ = session([])
        s.feed(b"a\r\r\nb\r\n", 1.0)
        s.finish()
        self.assertEqual(s.buffer, b"a\r\r\nb\r\n")

    def test_markers_found_through_the_added_crs(self):
        commands = [ovmf.Command("a.efi")]
        s, _ = session(commands, ovmf.firmware("u-boot", "x64"))
        started(s)
        s.feed(b"TOK-B0\r\r\nline\r\r\nTOK-E0 0x2\r\r\n", 1.0)
        results = ovmf._split_results(s, commands, attrs=False)
        self.assertEqual((results[0].output, results[0].lasterror), (b"line\r\n", 2))


class DiskTest(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="layer-disk-")
        self.addCleanup(scratch.cleanup)
        self.scratch = scratch.name

    def test_partitioned_disk_holds_the_files_in_its_efi_partition(self):
        disk = os.path.join(self.scratch, "disk.img")
        ovmf.make_esp(disk, {"EFI/BOOT/BOOTX64.EFI": b"MZshell", "a.txt": b"first"}, partitioned=True)
        with open(disk, "rb") as handle:
            mbr = handle.read(512)
        self.assertEqual(mbr[510:], b"\x55\xaa")
        self.assertEqual(mbr[446 + 4], 0xEF)
        start, sectors = struct.unpack_from("<II", mbr, 446 + 8)
        self.assertEqual((start, sectors), (2048, 32 * 2048))
        self.assertEqual(os.path.getsize(disk), (start + sectors) * 512)
        self.assertEqual(ovmf._partition_offset(disk), 1024 * 1024)
        self.assertEqual(ovmf.read_esp_file(disk, "EFI/BOOT/BOOTX64.EFI"), b"MZshell")
        ovmf.make_esp(disk, {"a.txt": b"second"}, fresh=False, partitioned=True)
        self.assertEqual(ovmf.read_esp_file(disk, "a.txt"), b"second")
        self.assertEqual(ovmf.read_esp_file(disk, "EFI/BOOT/BOOTX64.EFI"), b"MZshell", "kept")

    def test_bare_fat_image_is_read_at_offset_0(self):
        image = os.path.join(self.scratch, "esp.img")
        ovmf.make_esp(image, {"a.txt": b"bare"})
        self.assertEqual(ovmf._partition_offset(image), 0)
        self.assertEqual(ovmf.read_esp_file(image, "a.txt"), b"bare")


class ShellImageTest(unittest.TestCase):
    """The shell is unpacked once per firmware file; UEFIExtract stands in."""

    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="layer-shell-")
        self.addCleanup(scratch.cleanup)
        self.scratch = scratch.name
        self.firmware_file = os.path.join(self.scratch, "CODE.fd")
        with open(self.firmware_file, "wb") as handle:
            handle.write(b"firmware volume")
        self.calls = os.path.join(self.scratch, "calls")
        saved = ovmf.UEFIEXTRACT
        self.addCleanup(setattr, ovmf, "UEFIEXTRACT", saved)

    def fake_extract(self, body):
        path = os.path.join(self.scratch, "UEFIExtract")
        with open(path, "w") as handle:
            handle.write("#!/bin/sh\necho \"$@\" >> %s\n%s\n" % (self.calls, body))
        os.chmod(path, 0o755)
        ovmf.UEFIEXTRACT = path

    def test_unpacked_once_and_cached(self):
        # Arguments: FILE GUID -o DIR -m body -t 10
        self.fake_extract('mkdir -p "$4" && printf "MZ shell" > "$4/body.bin"')
        cache = os.path.join(self.scratch, "cache")
        first = ovmf.shell_image(self.firmware_file, cache)
        second = ovmf.shell_image(self.firmware_file, cache)
        self.assertEqual(first, second)
        with open(first, "rb") as handle:
            self.assertEqual(handle.read(), b"MZ shell")
        with open(self.calls) as handle:
            calls = handle.read().splitlines()
        self.assertEqual(len(calls), 1)
        self.assertIn(ovmf.SHELL_FILE_GUID + " -o ", calls[0])
        self.assertTrue(calls[0].endswith("-m body -t 10"))
        self.assertEqual(os.listdir(cache), [os.path.basename(first)], "no scratch left behind")

    def test_a_firmware_without_the_shell_is_named(self):
        self.fake_extract('echo "Guid failed with 8 code!"; exit 8')
        with self.assertRaisesRegex(OSError, "found no UEFI Shell in .*CODE.fd: Guid failed"):
            ovmf.shell_image(self.firmware_file, os.path.join(self.scratch, "cache"))

    def test_what_is_not_an_image_is_refused(self):
        self.fake_extract('mkdir -p "$4" && printf "garbage" > "$4/body.bin"')
        with self.assertRaisesRegex(OSError, "is not an image"):
            ovmf.shell_image(self.firmware_file, os.path.join(self.scratch, "cache"))


if __name__ == "__main__":
    unittest.main()
