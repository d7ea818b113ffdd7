"""Boots a UEFI Shell in QEMU and runs shell commands in it: the boot
layer's run (tolvekboot.boot) from a shell.

    uefi-shell [--file ESPPATH=HOSTPATH]... [--keys KEYS] [--timeout S]
               [--attrs] [--esp IMG [--reuse-esp]] [--raw]
               [--firmware ovmf|u-boot] [--arch x64|aa64] [--] COMMAND...

Each COMMAND is one shell command line, run from FS0:\\ (the ESP, which holds
every --file); KEYS are typed into the last one ("y{enter}{esc}": each
character a key, {esc} {enter} {up} {down} the special keys). --esp keeps
the ESP image at IMG; with --reuse-esp a second run boots the same disk.
--attrs marks attribute changes as {XX}, like tolvek-host --attrs; --raw
prints the whole serial line first. Prints each command's output, then
"[lasterror 0x..]" on standard error; exit status is the low byte of the
last command's %lasterror%, 125 when the run failed, 2 for a command line
it cannot use.
"""

import subprocess
import sys

from tolvekboot import boot, cli
from tolvekboot.firmwares import firmware
from tolvekboot.script import Command, serial_keys


def parser():
    parse = cli.Parser("uefi-shell")
    parse.add_argument("--file", action="append", default=[])
    parse.add_argument("--keys", default="")
    parse.add_argument("--timeout", type=float, default=boot.DEFAULT_TIMEOUT)
    parse.add_argument("--attrs", action="store_true")
    parse.add_argument("--raw", action="store_true")
    parse.add_argument("--esp")
    parse.add_argument("--reuse-esp", action="store_true")
    parse.add_argument("--firmware", default="ovmf")
    parse.add_argument("--arch", default="x64")
    return parse


def main(argv):
    try:
        options, lines = cli.leading_options(parser(), argv)
    except cli.Refusal:
        lines = []
    if not lines:
        sys.stderr.write(__doc__.split("\n\n", 1)[1])
        return 2
    files = {}
    for pair in options.file:
        target, _, host = pair.partition("=")
        files[target] = host
    try:
        commands = [Command(line) for line in lines]
        commands[-1].keys = serial_keys(options.keys)
        result = boot.run(commands, files=files, timeout=options.timeout, attrs=options.attrs,
                          esp=options.esp, reuse_esp=options.reuse_esp,
                          platform=firmware(options.firmware, options.arch))
    except (ValueError, OSError, subprocess.CalledProcessError) as error:
        sys.stderr.write("uefi-shell: %s\n" % error)
        return boot.HARNESS_ERROR
    if options.raw:
        sys.stdout.buffer.write(result.raw)
    for command in result.commands:
        sys.stdout.buffer.write(command.output)
        sys.stdout.flush()
        if command.lasterror is not None:
            sys.stderr.write("[lasterror 0x%X]\n" % command.lasterror)
    sys.stderr.write("[%.1f s]\n" % result.elapsed)
    if result.error is not None:
        sys.stderr.write("uefi-shell: %s\n" % result.error)
        return boot.HARNESS_ERROR
    return result.commands[-1].lasterror & 0xFF
