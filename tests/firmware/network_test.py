#!/usr/bin/env python3
"""A site's medium booted over the network, as the manual's "Boot a rack
over the network" sets it up.

    network_test.py --boot NAME --manual docs/usage.md --dist-dir DIST
                    --image-dir DIR --tolvek-host TOLVEK_HOST [--repeat N]
    network_test.py --check-manual --manual docs/usage.md

NAME is an entry of tools/tolvekboot/net/boot.py's NET_BOOTS. Each builds a
site's media with tools/make-media (a provision.nsh that loads the
simulated driver from a second disk and runs TolvekSata.efi /ST, then
powers the machine off) and boots it:

- "user": by UEFI HTTP Boot through QEMU's user network with restrict=on,
  the web server on loopback (tolvekboot.net.server); with refusals also a
  URL that is not an image and a server that goes away mid-download, each
  refused with the firmware's message and the second disk unchanged;
- "dnsmasq": in a network namespace of its own (bridge and tap), the
  manual's dnsmasq lines as written and the web server at the manual's
  HTTPS URL, with a CA and a server certificate made now (openssl); the
  firmware trusts that CA; with refusals also a server whose certificate
  another CA signed, refused before any request;
- "kea": the same with the manual's Kea configuration instead, its leases
  kept in memory and its pid and lock files in the test's folder (the
  test's only changes: nothing of it is written on the host);
- "pxe": the same namespace with PXE on: dnsmasq hands out Debian's
  ipxe.efi, which runs the manual's boot.ipxe and reads the ISO by byte
  ranges.

The tool's /ST must be tolvek-host's, byte for byte. The time from
power-on to the tool's first line is printed (with --repeat, of N boots).
--check-manual boots nothing: dnsmasq --test on the manual's lines,
kea-dhcp4 -t on its Kea configuration (in a namespace that has br0; where
none can be made, it says so and leaves that one out), and the Redfish
bodies as JSON.

Exit status 0 when everything matches; 77 when make dist has not written
the media, or a namespace cannot be made (not root, no /dev/net/tun), or a
package is missing (tools/install-deps installs it); each mismatch is
named on standard error.
"""

import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

from firmware_check import Checker, parse_options, report
from tolvekboot import boot, paths
from tolvekboot.esp import make_esp
from tolvekboot.net import boot as net_boot
from tolvekboot.net import certs, namespace
from tolvekboot.net.server import BootServer
from tolvekboot.screen import clean_output, show
from tolvekboot.script import Command, make_script, new_token

HERE = os.path.dirname(os.path.abspath(__file__))
SCENARIO = os.path.join(HERE, "..", "..", "scenarios", "raid1-two-volumes.scn")
MAKE_MEDIA = os.path.join(paths.REPO, "tools", "make-media")
IPXE = "/usr/lib/ipxe/ipxe.efi"
SKIP = 77
# The manual's blocks, each the fenced block after its marker line.
DNSMASQ = "<!-- network boot: dnsmasq -->"
BOOT_IPXE = "<!-- network boot: boot.ipxe -->"
KEA = "<!-- network boot: kea -->"
REDFISH = "<!-- network boot: redfish -->"
# The manual's folder of the TFTP root, put in the test's scratch folder.
MANUAL_FOLDER = "/srv/tolvek"
# The site's provision.nsh, after it has found its disks. The capture over
# the console (RaidCapture.efi to the serial line, read back from
# result.raw by tools/captures-from-log) joins here: its command after /ST,
# its check in check_site.
COMMANDS = [r"load %TolvekTest%\RaidSim.efi", r"%TolvekTools%\TolvekSata.efi /ST"]
# Once HTTP Boot over IPv4 has failed, the firmware goes on to its next
# option, HTTP Boot over IPv6: the refusal is complete.
OPTION_FAILED = b">>Start HTTP Boot over IPv6"
NOT_AN_IMAGE = b"Error: Could not retrieve NBP file size from HTTP server."
NETWORK_ERROR = b"Error: Unexpected network error."
REFUSAL_TIMEOUT = 90.0


def manual_block(manual, marker):
    """The lines of the fenced block right after the marker line, or None."""
    lines = manual.split("\n")
    if marker not in lines or not lines[lines.index(marker) + 1].startswith("```"):
        return None
    start = lines.index(marker) + 2
    return lines[start:lines.index("```", start)]


def site_media(scratch, dist, arch, token):
    """The site's own media, made as the manual says: tools/make-media with
    a provision.nsh that ends by powering the machine off."""
    script = os.path.join(scratch, "provision.nsh")
    with open(script, "wb") as handle:
        handle.write(make_script([Command(c) for c in COMMANDS], token, console=boot.CONSOLE,
                                 volume="\r\n".join(net_boot.find_lines(arch))))
    site = os.path.join(scratch, "site")
    subprocess.run([MAKE_MEDIA, "--dist", dist, "--provision", script, "--out", site], check=True,
                   stdout=subprocess.DEVNULL)
    return site


def test_disk(scratch, image_dir):
    path = os.path.join(scratch, "test.img")
    make_esp(path, {net_boot.TEST_MARK: b"the network boot test's disk\r\n",
                    "RaidSim.efi": os.path.join(image_dir, "RaidSim.efi"), "raidsim/scenario.scn": SCENARIO})
    return path


def check_site(check, what, result, expected):
    """The provisioning ran: the driver loaded, /ST as on the host. Returns
    the seconds from power-on to the tool's first line."""
    check.true("%s: boot" % what, result.ok, (result.error or "") + "\n" + show(clean_output(result.raw)[-1500:]))
    if not result.ok:
        return None
    load, report_st = result.commands
    check.equal("%s: load RaidSim.efi: %%lasterror%%" % what, 0, load.lasterror)
    check.equal("%s: TolvekSata.efi /ST" % what, expected, report_st.output)
    return result.begun[1]


def check_refusal(check, what, seen, texts, disk, before):
    shown = show(clean_output(seen.raw)[-1500:])
    check.true("%s: HTTP Boot over IPv4 failed" % what, seen.text == OPTION_FAILED, "\n" + shown)
    for text in texts:
        check.true("%s: the firmware says %r" % (what, text), text in seen.raw, "\n" + shown)
    with open(disk, "rb") as handle:
        check.true("%s: the second disk is unchanged" % what, handle.read() == before)


class Boots:
    """What one entry's boots share: the media, the disk, the expected report."""

    def __init__(self, check, entry, scratch, options):
        self.check = check
        self.entry = entry
        self.platform = entry.platform()
        self.token = new_token()
        self.site_dir = site_media(scratch, options["--dist-dir"], entry.arch, self.token)
        self.medium = os.path.join(self.site_dir, entry.medium)
        self.disk = test_disk(scratch, options["--image-dir"])
        with open(self.disk, "rb") as handle:
            self.disk_before = handle.read()
        done = subprocess.run([options["--tolvek-host"], "--scenario", SCENARIO, "--", "/ST"],
                              stdout=subprocess.PIPE, timeout=60)
        self.expected = done.stdout
        self.times = []

    def boot_site(self, what, net_options):
        result = net_boot.run_site(self.platform, net_options, self.disk, COMMANDS, self.token)
        first = check_site(self.check, what, result, self.expected)
        if first is not None:
            self.times.append(first)
        return result

    def refused(self, what, net_options, texts):
        seen = net_boot.run_until(self.platform, net_options, [OPTION_FAILED], REFUSAL_TIMEOUT,
                                  drives=net_boot.test_drive(self.platform, self.disk))
        check_refusal(self.check, what, seen, texts, self.disk, self.disk_before)


def user_options(url, server):
    return net_boot.nic_options() + ["-netdev", net_boot.user_netdev(url, server.port)]


def run_user(boots, repeat):
    """HTTP Boot through QEMU's user network; the server on loopback."""
    path = "/site/" + boots.entry.medium
    url = "http://%s:%d%s" % (net_boot.GUEST_SERVER, net_boot.GUEST_PORT, path)
    with BootServer({path: boots.medium}) as server:
        for _ in range(repeat):
            boots.boot_site("HTTP Boot", user_options(url, server))
        methods = [request[0] for request in server.requests[:2]]
        boots.check.equal("HTTP Boot: the firmware's requests", ["HEAD", "GET"], methods)
    if not boots.entry.refusals:
        return
    bare = "/site/TolvekSata"
    with BootServer({bare: boots.medium}) as server:
        boots.refused("a URL that is not an image", user_options(
            "http://%s:%d%s" % (net_boot.GUEST_SERVER, net_boot.GUEST_PORT, bare), server), [NOT_AN_IMAGE])
    with BootServer({path: boots.medium}, cut_after=4 << 20) as server:
        boots.refused("a server gone mid-download", user_options(url, server), [b"Downloading...", NETWORK_ERROR])
        boots.check.true("a server gone mid-download: it went", server.gone.is_set())


def manual_urls(dnsmasq):
    """The manual's URLs: (address, port, path) of the HTTP Boot image and of
    iPXE's script."""
    text = "\n".join(dnsmasq)
    image = re.search(r"^dhcp-boot=tag:httpboot,https://([0-9.]+):([0-9]+)(/\S+)$", text, re.M)
    script = re.search(r"^dhcp-boot=tag:ipxe,http://([0-9.]+):([0-9]+)(/\S+)$", text, re.M)
    return [(m.group(1), int(m.group(2)), m.group(3)) for m in (image, script)]


def start_dnsmasq(space, scratch, dnsmasq):
    tftp = os.path.join(scratch, "tftp")
    os.makedirs(tftp)
    shutil.copyfile(IPXE, os.path.join(tftp, "ipxe.efi"))
    conf = os.path.join(scratch, "dnsmasq.conf")
    with open(conf, "w") as handle:
        handle.write("\n".join(dnsmasq).replace(MANUAL_FOLDER + "/tftp", tftp) + "\n")
    log = os.path.join(scratch, "dnsmasq.log")
    space.run([program("dnsmasq"), "--keep-in-foreground", "--conf-file=" + conf, "--no-resolv", "--no-hosts",
               "--user=root", "--pid-file=" + os.path.join(scratch, "dnsmasq.pid"),
               "--dhcp-leasefile=" + os.path.join(scratch, "leases"), "--log-facility=" + log, "--log-dhcp"])
    return log


def start_kea(space, scratch, kea):
    config = json.loads("\n".join(kea))
    config["Dhcp4"]["lease-database"] = {"type": "memfile", "persist": False}
    log = os.path.join(scratch, "kea.log")
    config["Dhcp4"]["loggers"] = [{"name": "kea-dhcp4", "severity": "INFO",
                                   "output_options": [{"output": log}]}]
    path = os.path.join(scratch, "kea-dhcp4.conf")
    with open(path, "w") as handle:
        json.dump(config, handle)
    space.run([program("kea-dhcp4"), "-c", path], env=dict(os.environ, KEA_PIDFILE_DIR=scratch, KEA_LOCKFILE_DIR=scratch),
              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return log


def run_namespace(boots, scratch, manual, repeat):
    """The manual's DHCP server in a namespace of the test's own: HTTPS
    Boot with the site's CA (dnsmasq, kea), or PXE chained to iPXE (pxe)."""
    dnsmasq = manual_block(manual, DNSMASQ)
    boots.check.true("the manual's dnsmasq lines", dnsmasq is not None)
    if dnsmasq is None:
        return
    (address, https_port, image_path), (_, http_port, script_path) = manual_urls(dnsmasq)
    kea = manual_block(manual, KEA)
    if boots.entry.network == "kea":
        boots.check.true("the manual's Kea configuration names the same URL",
                         kea is not None and "https://%s:%d%s" % (address, https_port, image_path) in "".join(kea))
    with namespace.Namespace(address + "/24") as space:
        if boots.entry.network == "kea":
            log = start_kea(space, scratch, kea)
        else:
            log = start_dnsmasq(space, scratch, dnsmasq)
        tap = ["-netdev", net_boot.tap_netdev(space.tap)]
        if boots.entry.network == "pxe":
            script = "\n".join(manual_block(manual, BOOT_IPXE) or []) + "\n"
            iso = re.search(r"^sanboot http://[0-9.]+:[0-9]+(/\S+)$", script, re.M)
            files = {script_path: script.encode("ascii"), iso.group(1) if iso else "/": boots.medium}
            with BootServer(files, host=address, port=http_port) as server:
                for _ in range(repeat):
                    boots.boot_site("PXE to iPXE", net_boot.nic_options(pxe=True) + tap)
                ranges = [r for r in server.requests if r[3] == 206]
                boots.check.true("PXE to iPXE: the ISO read by byte ranges", len(ranges) > 1, repr(server.requests[:5]))
        else:
            site_ca = certs.make_ca(scratch, "Site CA")
            cacerts = certs.write_signature_list(os.path.join(scratch, "cacerts.esl"), [site_ca[0]])
            trusted = net_boot.nic_options(cacerts=cacerts) + tap
            with BootServer({image_path: boots.medium}, host=address, port=https_port,
                            tls=certs.make_server(scratch, site_ca, address)) as server:
                for _ in range(repeat):
                    boots.boot_site("HTTPS Boot with the site's CA", trusted)
            if boots.entry.refusals:
                foreign = certs.make_server(scratch, certs.make_ca(scratch, "Other CA"), address)
                with BootServer({image_path: boots.medium}, host=address, port=https_port, tls=foreign) as server:
                    boots.refused("HTTPS Boot, a certificate of another CA", trusted, [NOT_AN_IMAGE, NETWORK_ERROR])
                    boots.check.equal("HTTPS Boot, a certificate of another CA: nothing requested", [],
                                      server.requests)
                    boots.check.true("HTTPS Boot, a certificate of another CA: the handshake failed",
                                     server.failed_handshakes != [] and server.sessions == [],
                                     repr((server.failed_handshakes, server.sessions)))
    if boots.check.failures:
        with open(log, "r", errors="replace") as handle:
            sys.stderr.write("the DHCP server's log:\n" + handle.read()[-3000:])


def check_manual(check, manual):
    """The manual's blocks, booting nothing."""
    dnsmasq = manual_block(manual, DNSMASQ)
    kea = manual_block(manual, KEA)
    redfish = manual_block(manual, REDFISH)
    check.true("the manual's dnsmasq, boot.ipxe, Kea and Redfish blocks",
               None not in (dnsmasq, kea, redfish, manual_block(manual, BOOT_IPXE)))
    for line in " ".join(redfish or []).replace("\\ ", "").split(" -d ")[1:]:
        body = line.strip().split("'")[1]
        try:
            json.loads(body)
        except ValueError as error:
            check.true("the manual's Redfish body %s" % body, False, str(error))
    with tempfile.TemporaryDirectory(prefix="tolvek-net-") as scratch:
        conf = os.path.join(scratch, "dnsmasq.conf")
        with open(conf, "w") as handle:
            handle.write("\n".join(dnsmasq or []).replace(MANUAL_FOLDER, scratch) + "\n")
        os.makedirs(os.path.join(scratch, "tftp"))
        done = subprocess.run([program("dnsmasq"), "--test", "--conf-file=" + conf], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
        check.equal("dnsmasq --test on the manual's lines", 0, done.returncode)
        kea_file = os.path.join(scratch, "kea-dhcp4.conf")
        with open(kea_file, "w") as handle:
            handle.write("\n".join(kea or []) + "\n")
        why = namespace.unavailable() or (None if os.path.exists(program("kea-dhcp4"))
                                          else "no kea-dhcp4 (tools/install-deps installs kea-dhcp4-server)")
        if why:
            # It checks that the configuration's interface exists: br0 of a namespace.
            print("network_test --check-manual: kea-dhcp4 -t not run: %s" % why)
            return
        address = manual_urls(dnsmasq or [])[0][0]
        with namespace.Namespace(address + "/24"):
            done = subprocess.run([program("kea-dhcp4"), "-t", kea_file], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        check.equal("kea-dhcp4 -t on the manual's configuration", 0, done.returncode)
        if done.returncode:
            sys.stderr.write(done.stdout.decode("latin-1")[-2000:])


def program(name):
    """A program of Debian's packages by name; as root /usr/sbin is on the
    path, but not always under a test runner."""
    return shutil.which(name) or "/usr/sbin/" + name


def missing(entry):
    """Why this boot cannot run here, or None."""
    need = {"dnsmasq": ["dnsmasq", "openssl"], "kea": ["kea-dhcp4", "openssl"], "pxe": ["dnsmasq"],
            "check": ["dnsmasq"]}
    for name in need.get(entry, []):
        if not os.path.exists(program(name)):
            return "no %s (tools/install-deps installs it)" % name
    if entry == "pxe" and not os.path.isfile(IPXE):
        return "no %s (tools/install-deps installs ipxe)" % IPXE
    return namespace.unavailable() if entry in ("dnsmasq", "kea", "pxe") else None


def main(argv):
    check = Checker()
    if "--check-manual" in argv:
        options = parse_options(argv, __doc__, ("--manual",), flags=("--check-manual",))
        if options is None:
            return 2
        why = missing("check")
        if why:
            print("network_test: skipped: %s" % why)
            return SKIP
        with open(options["--manual"], encoding="utf-8") as handle:
            check_manual(check, handle.read())
        return report("network_test --check-manual", check)
    options = parse_options(argv, __doc__, ("--boot", "--manual", "--dist-dir", "--image-dir", "--tolvek-host"),
                            defaults={"--repeat": "1"})
    if options is None:
        return 2
    entry = net_boot.net_boot(options["--boot"])
    why = missing(entry.network)
    if not os.path.isfile(os.path.join(options["--dist-dir"], entry.medium)):
        why = "%s holds no %s: make dist writes it" % (options["--dist-dir"], entry.medium)
    if why:
        print("network_test %s: skipped: %s" % (entry.name, why))
        return SKIP
    with open(options["--manual"], encoding="utf-8") as handle:
        manual = handle.read()
    repeat = int(options["--repeat"])
    with tempfile.TemporaryDirectory(prefix="tolvek-net-") as scratch:
        boots = Boots(check, entry, scratch, options)
        if entry.network == "user":
            run_user(boots, repeat)
        else:
            run_namespace(boots, scratch, manual, repeat)
    if boots.times:
        sys.stderr.write("[%s: tool's first line %s s from power-on; min %.1f, median %.1f]\n" % (
            entry.name, ", ".join("%.1f" % t for t in boots.times), min(boots.times),
            statistics.median(boots.times)))
    return report("network_test %s" % entry.name, check)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
