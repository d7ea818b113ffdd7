#!/usr/bin/env python3
"""Tests of tolvekboot.script: key bytes, the shell's quoting and the
script with its markers."""

import unittest

from tolvekboot import script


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
                self.assertEqual(script.serial_keys(text), keys)

    def test_command_takes_the_notation_too(self):
        self.assertEqual(script.Command("a.efi", keys="y{esc}").keys, [b"y", b"\x1b"])
        self.assertEqual(script.Command("a.efi", keys=[b"\x1b[A"]).keys, [b"\x1b[A"])

    def test_refused(self):
        for text in ["{tab}", "{enter", "x{}", "\u0141"]:
            with self.subTest(text=text):
                with self.assertRaises(ValueError):
                    script.serial_keys(text)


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
                self.assertEqual(script.shell_quote(arg), quoted)

    def test_command_line(self):
        self.assertEqual(script.command_line(r"FS0:\T.efi", ["/D", "Vol 1"]), r'FS0:\T.efi /D "Vol 1"')


class ScriptTest(unittest.TestCase):
    def test_markers_around_every_command(self):
        made = script.make_script([script.Command("a.efi"), script.Command("b.efi x")], "TOK",
                                  console=(80, 25))
        self.assertEqual(made, b"@echo -off\r\nFS0:\r\nmode 80 25\r\n"
                                 b"echo TOK-B0\r\na.efi\r\necho TOK-E0 %lasterror%\r\n"
                                 b"echo TOK-B1\r\nb.efi x\r\necho TOK-E1 %lasterror%\r\n"
                                 b"reset -s\r\n")

    def test_ucs2_when_not_ascii(self):
        made = script.make_script([script.Command("a.efi \u0141")], "TOK")
        self.assertTrue(made.startswith(b"\xff\xfe"))
        self.assertIn("a.efi \u0141\r\n", made[2:].decode("utf-16-le"))

    def test_a_command_is_one_line(self):
        with self.assertRaises(ValueError):
            script.Command("a.efi\r\nreset")


if __name__ == "__main__":
    unittest.main()
