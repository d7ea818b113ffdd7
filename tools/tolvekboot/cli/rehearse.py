"""Rehearses one UEFI Shell script against many captured machines, each in
its own boot of the real shell in QEMU with the simulated RAID driver
reading that machine's capture.

    rehearse [--firmware ovmf|u-boot] [--arch x64|aa64] [--jobs N] [--out DIR]
             [--json] [--reboot] SCRIPT.nsh MACHINE.scn...
    rehearse [OPTIONS] --medium FILE [--via usb|cd|http] MACHINE.scn...

Per machine: the capture is the simulated driver's world, its [machine]
identity is the SMBIOS system record QEMU gives the firmware, its platform
([firmware] pci_device_id) is what the tool reads, the release
(TolvekSata.efi, TolvekSata.man, RaidCapture.efi) and the script sit on the
root of FS0:, the driver is loaded before the script (on a real machine it
is in the firmware), and the script runs as FS0:\\SCRIPT.nsh. A script
that stops at a question or a pause is reported as "waits for a key after:
LINE", one that stays silent with nothing asked on the screen as "silent
for 20 s after: LINE", and either boot is ended; a script that resets the
machine as "the script reset the machine before its exit /b". --reboot
boots each machine whose script ended a second time on what the first boot
committed, as a restart would: a provisioning script must change nothing
then. A capture given twice is rehearsed once.

With --medium, each machine boots the site's own medium (tools/make-media
--provision) as a USB stick (the default), a CD, or over HTTP Boot from a
web server on this host's loopback: its launcher, its start script and its
provision.nsh run as on the rack, the medium unchanged. The simulated
driver is loaded by the firmware before the medium starts, from a disk of
its own that only the rehearsal attaches (OVMF x64: a Driver#### option in
a copy of the firmware's variable store).

Prints one row per machine (its serial number where no other machine has
it and it is no placeholder, else its file name, else its path; the
script's status per boot; the volumes before -> after each boot; the time;
the script's last line or why it stopped), then a summary; --json prints
the same as a list of objects instead. --out DIR (a new or empty folder)
keeps each machine's transcripts and the driver's committed state.

Exit status: 0 when every machine's script ended with 0x0, none stopped
before its end and no restart changed anything; 1 when one did not; 125 for
input that cannot be rehearsed (nothing is booted then) or a boot that
failed; 130 when interrupted.
"""

import argparse
import concurrent.futures
import os
import subprocess
import sys
import time

from tolvekboot import boot as layer
from tolvekboot import cli, paths
from tolvekboot.media import fat_image, gpt
from tolvekboot.firmwares import ARCHES, FIRMWARE_NAMES, firmware
from tolvekboot.rehearsal import boot, driver_option, inputs, medium, report

DEFAULT_TOLVEK_HOST = os.path.join(paths.BUILD, "host-debug", "tolvek-host")
HARNESS_ERROR = layer.HARNESS_ERROR
FAILED = 1
INTERRUPTED = 130


class Parser(cli.Parser):
    def error(self, message):
        # Every refusal of the input is the harness's exit status.
        self.print_usage(sys.stderr)
        self.exit(HARNESS_ERROR, "rehearse: %s\n" % message)


USAGE = ("%(prog)s [OPTIONS] SCRIPT.nsh MACHINE.scn [MACHINE.scn ...]\n"
         "       %(prog)s [OPTIONS] --medium FILE [--via usb|cd|http] MACHINE.scn [MACHINE.scn ...]")


def positive(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError("must be 1 or more")
    return value


def parser():
    parse = Parser("rehearse", add_help=True, allow_abbrev=True, description=__doc__.split("\n\n")[0],
                   usage=USAGE,
                   formatter_class=argparse.RawDescriptionHelpFormatter,
                   epilog=__doc__.split("\n\n", 2)[2])
    parse.add_argument("--firmware", choices=FIRMWARE_NAMES, default="ovmf")
    parse.add_argument("--arch", choices=ARCHES, default="x64")
    parse.add_argument("--jobs", type=positive, metavar="N", help="boots at once (default: the cores there are)")
    parse.add_argument("--out", metavar="DIR", help="keep each machine's transcripts here")
    parse.add_argument("--json", action="store_true", help="a list of objects instead of the table")
    parse.add_argument("--reboot", action="store_true", help="boot each machine a second time")
    parse.add_argument("--image-dir", metavar="DIR", help="the UEFI images (default build/uefi-ARCH)")
    parse.add_argument("--tolvek-host", metavar="PATH", default=DEFAULT_TOLVEK_HOST,
                       help="the host runner that reads the captures (default build/host-debug)")
    parse.add_argument("--timeout", type=float, metavar="S", default=boot.BOOT_TIMEOUT,
                       help="seconds a boot may take (default %(default).0f)")
    parse.add_argument("--medium", metavar="FILE", help="boot this site medium (its provision.nsh) instead")
    parse.add_argument("--via", choices=medium.VIAS, default="usb", help="how the medium boots (default usb)")
    parse.add_argument("script", metavar="SCRIPT.nsh")
    # With --medium, every name given is a machine.
    parse.add_argument("machines", metavar="MACHINE.scn", nargs="*")
    return parse


def default_jobs():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def prepare(options):
    """Everything the boots need, checked before the first one: InputError
    otherwise."""
    try:
        platform = firmware(options.firmware, options.arch)
    except ValueError as error:
        raise inputs.InputError(str(error))
    missing = [path for path in platform.files() if not os.path.isfile(path)]
    if missing:
        raise inputs.InputError("no %s for %s %s (tools/install-deps installs it)" % (
            missing[0], platform.name, platform.arch))
    if options.medium:
        script = _check_medium(options.medium, platform)
        given = [options.script] + options.machines
    else:
        script = inputs.load_script(options.script)
        given = options.machines
    captures, repeated = inputs.distinct(given)
    for path in repeated:
        sys.stderr.write("rehearse: %s is a capture given before; it is rehearsed once\n" % path)
    machines = inputs.load_machines(captures, options.tolvek_host)
    image_dir = options.image_dir or paths.image_dir(platform.arch)
    release = inputs.release_files(image_dir)
    inputs.check_tools(platform)
    if options.out:
        inputs.make_out(options.out)
    return platform, script, machines, release


def _check_medium(path, platform):
    """The medium's path once the firmware can load the driver before it
    and it is a medium with a provision.nsh: InputError otherwise."""
    if not platform.flash:
        raise inputs.InputError("--medium: %s %s keeps no variable store to load the driver from"
                                % (platform.name, platform.arch))
    try:
        with open(platform.flash[1], "rb") as handle:
            driver_option.vars_with_driver(handle.read())
    except (OSError, ValueError) as error:
        raise inputs.InputError("--medium: %s %s: %s" % (platform.name, platform.arch, error))
    if not os.path.isfile(path):
        raise inputs.InputError("--medium %s: no such file" % path)
    with open(path, "rb") as handle:
        offset = gpt.esp_offset(handle.read(64 * 1024))
    if offset is None:
        raise inputs.InputError("--medium %s: no EFI system partition (give a medium tools/make-media wrote)" % path)
    try:
        provision = fat_image.read_fat_file(path, "provision.nsh", offset)
    except (OSError, subprocess.SubprocessError):
        provision = None
    if provision is None:
        raise inputs.InputError("--medium %s: no provision.nsh on the medium (tools/make-media --provision FILE)"
                                % path)
    return path


def _rehearse(options, platform, script, release):
    """What one machine's boots are, by the way asked for."""
    if options.medium:
        timeout = options.timeout if options.timeout != boot.BOOT_TIMEOUT else medium.MEDIUM_BOOT_TIMEOUT
        driver = {inputs.DRIVER_PATH: release[inputs.DRIVER_PATH]}
        return lambda machine: medium.rehearse(machine, script, options.via, driver, options.tolvek_host,
                                               platform, options.reboot, timeout)
    return lambda machine: boot.rehearse(machine, script, release, options.tolvek_host,
                                         platform, options.reboot, options.timeout)


def main(argv):
    parse = parser()
    options = parse.parse_args(argv)
    if not options.medium and not options.machines:
        parse.error("the following arguments are required: MACHINE.scn")
    try:
        platform, script, machines, release = prepare(options)
    except inputs.InputError as error:
        sys.stderr.write("rehearse: %s\n" % error)
        return HARNESS_ERROR
    started = time.monotonic()
    jobs = min(options.jobs or default_jobs(), len(machines))
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=jobs)
    rehearse_one = _rehearse(options, platform, script, release)
    futures = [pool.submit(rehearse_one, machine) for machine in machines]
    try:
        rehearsals = [report.Rehearsal(m, f.result()) for m, f in zip(machines, futures)]
    except KeyboardInterrupt:
        # The boots under way end with QEMU, which had the same interrupt;
        # the machines not yet booted are not booted at all.
        pool.shutdown(wait=True, cancel_futures=True)
        sys.stderr.write("rehearse: interrupted\n")
        return INTERRUPTED
    pool.shutdown()
    seconds = time.monotonic() - started
    if options.out:
        report.keep(rehearsals, options.out)
    if options.json:
        sys.stdout.write(report.json_text(rehearsals, options.out))
    else:
        sys.stdout.write(report.table(rehearsals, seconds))
    if any(b.error is not None for r in rehearsals for b in r.boots):
        return HARNESS_ERROR
    return 0 if all(report.ok(r) for r in rehearsals) else FAILED
