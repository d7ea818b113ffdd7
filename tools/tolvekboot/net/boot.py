"""Boots a site's medium over the network, as a rack's machines boot it: the
firmware's UEFI HTTP Boot (or PXE chained to iPXE) fetches the ISO or the
USB image from a web server into a RAM disk, boots the medium's shell, and
the medium's start runs the site's provision.nsh.

    python3 -m tolvekboot.net.boot --cmake
prints NET_BOOTS as a CMake list, NAME/FIRMWARE/ARCH per entry, which the
firmware tests' CMake file reads at configure time.

Python API
----------
    from tolvekboot.net import boot as net_boot
    options = net_boot.nic_options(arch) + ["-netdev", net_boot.user_netdev(url, port)]
    result = net_boot.run_site(platform, options, test_disk, commands, token)
    result.commands[i], result.begun[i]       # as tolvekboot.boot.run's
    seen = net_boot.run_until(platform, options, texts, timeout)
    seen.text, seen.raw, seen.elapsed         # the first of texts the firmware
                                              # printed, or None at the timeout

QEMU's user network with restrict=on keeps the guest off every address but
the one guestfwd joins (GUEST_SERVER:GUEST_PORT) to a web server on the
host's loopback through relay.py; libslirp itself answers the firmware's
DHCP with option 60 HTTPClient when its bootfile is an http:// URL. A tap
device of a namespace (namespace.py) reaches a DHCP server and web servers
there instead.
"""

import copy
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

from tolvekboot import boot as layer
from tolvekboot.firmwares import SKIP_COUNTDOWN, firmware
from tolvekboot.media.build import ISO_IMAGE, USB_IMAGE

GUEST_SERVER = "10.0.2.100"
GUEST_PORT = 8080
MAC = "52:54:00:54:56:4b"
RELAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "relay.py")
# Where OVMF reads the CAs it trusts for HTTPS Boot (an EFI_SIGNATURE_LIST;
# QEMU warns the name should start with opt/, but this is the one it reads).
CACERTS_FW_CFG = "etc/edk2/https/cacerts"
# The test disk beside the network: the simulated driver and its scenario,
# found by this file (its FSn: depends on the order the firmware found
# the disks in).
TEST_MARK = "tolvek-net-test.txt"
SITE_TIMEOUT = 150.0


class NetBoot:
    """One way a machine boots a site's medium over the network."""

    def __init__(self, name, arch, medium, network, refusals=False):
        self.name = name
        self.firmware = "ovmf"
        self.arch = arch
        self.medium = medium        # ISO_IMAGE or USB_IMAGE
        self.network = network      # "user": QEMU's user network, no root;
                                    # "dnsmasq", "kea": the manual's DHCP
                                    # server in a namespace, HTTPS with the
                                    # site's CA; "pxe": the manual's dnsmasq,
                                    # PXE chained to iPXE
        self.refusals = refusals    # also boots that must be refused

    def platform(self):
        return firmware(self.firmware, self.arch)


NET_BOOTS = [
    NetBoot("http-ovmf-x64-iso", "x64", ISO_IMAGE, "user", refusals=True),
    NetBoot("http-ovmf-aa64-iso", "aa64", ISO_IMAGE, "user"),
    NetBoot("http-ovmf-x64-usb", "x64", USB_IMAGE, "user"),
    NetBoot("https-ovmf-x64-iso", "x64", ISO_IMAGE, "dnsmasq", refusals=True),
    NetBoot("https-kea-ovmf-x64-iso", "x64", ISO_IMAGE, "kea"),
    NetBoot("pxe-ipxe-ovmf-x64-iso", "x64", ISO_IMAGE, "pxe"),
]


def net_boot(name):
    for entry in NET_BOOTS:
        if entry.name == name:
            return entry
    raise ValueError("no network boot %r (boots: %s)" % (name, ", ".join(b.name for b in NET_BOOTS)))


def nic_options(pxe=False, cacerts=None):
    """QEMU's options of the machine's network card (the firmware's own
    virtio-net driver: no option ROM, whose PXE option no switch removes),
    PXE turned off unless wanted (else the firmware tries PXEv4 and v6 for
    over a minute before HTTP), and the CAs HTTPS Boot trusts."""
    options = ["-device", "virtio-net-pci,netdev=n0,romfile=,mac=" + MAC]
    if not pxe:
        for switch in ("IPv4PXESupport", "IPv6PXESupport"):
            options += ["-fw_cfg", "name=opt/org.tianocore/%s,string=n" % switch]
    if cacerts is not None:
        options += ["-fw_cfg", "name=%s,file=%s" % (CACERTS_FW_CFG, cacerts)]
    return options


def user_netdev(url, port):
    """QEMU's user network that lets the guest reach only GUEST_SERVER:GUEST_PORT,
    joined to the loopback web server on port."""
    relay = "%s %s %d" % (sys.executable, RELAY, port)
    return "user,id=n0,restrict=on,bootfile=%s,guestfwd=tcp:%s:%d-cmd:%s" % (
        url.replace(",", ",,"), GUEST_SERVER, GUEST_PORT, relay.replace(",", ",,"))


def tap_netdev(tap):
    return "tap,id=n0,ifname=%s,script=no,downscript=no" % tap


def test_drive(platform, path):
    return ["-drive", "if=none,id=test,format=raw,file=" + path,
            "-device", platform.disk_device + ",drive=test"]


def find_lines(arch):
    """provision.nsh's first lines: the test disk and the tools of the
    medium, each found by what only it holds, the test disk then made the
    current volume."""
    return ["for %n run (0 15)",
            "  if exist FS%n:\\" + TEST_MARK + " then",
            "    set -v TolvekTest FS%n:",
            "  endif",
            "  if exist FS%n:\\" + arch + "\\TolvekSata.efi then",
            "    set -v TolvekTools FS%n:\\" + arch,
            "  endif",
            "endfor",
            "%TolvekTest%"]


def run_site(platform, net_options, test_disk, commands, token, timeout=SITE_TIMEOUT):
    """Boots from the network with test_disk beside it; the site's
    provision.nsh on the medium carries the markers of token and ends by
    powering the machine off."""
    platform = copy.copy(platform)
    platform.start = [SKIP_COUNTDOWN]
    platform.finish = []
    return layer.run(commands, timeout=timeout, platform=platform, token=token,
                     disk_options=test_drive(platform, test_disk) + list(net_options))


class Seen:
    def __init__(self):
        self.text = None
        self.raw = b""
        self.elapsed = 0.0
        self.qemu_errors = ""


def run_until(platform, net_options, texts, timeout, drives=()):
    """Boots and reads the serial line until one of texts arrives (then
    ends QEMU) or timeout seconds pass: for boots that must fail."""
    seen = Seen()
    with tempfile.TemporaryDirectory(prefix="tolvek-net-") as scratch:
        vars_path = os.path.join(scratch, "vars.fd")
        shutil.copyfile(platform.flash[1], vars_path)
        command = layer.qemu_command(vars_path, None, platform, disk_options=list(drives) + list(net_options))
        with open(os.path.join(scratch, "qemu.err"), "wb") as errors:
            process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=errors)
        started = time.monotonic()
        try:
            while seen.text is None and time.monotonic() - started < timeout:
                ready, _, _ = select.select([process.stdout], [], [], 0.2)
                if ready:
                    data = os.read(process.stdout.fileno(), 65536)
                    if not data:
                        break
                    seen.raw += data
                    seen.text = next((t for t in texts if t in seen.raw), None)
        finally:
            seen.elapsed = time.monotonic() - started
            process.kill()
            process.wait()
            process.stdin.close()
            process.stdout.close()
        with open(os.path.join(scratch, "qemu.err"), "rb") as handle:
            seen.qemu_errors = handle.read().decode("latin-1").strip()
    return seen


def cmake_list():
    return ";".join("%s/%s/%s" % (entry.name, entry.firmware, entry.arch) for entry in NET_BOOTS)


if __name__ == "__main__":
    if sys.argv[1:] != ["--cmake"]:
        sys.exit("usage: python3 -m tolvekboot.net.boot --cmake")
    print(cmake_list())
