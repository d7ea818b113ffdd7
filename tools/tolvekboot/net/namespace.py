"""A network namespace of a test's own: a bridge with the provisioning
server's address and a tap device for QEMU on it, entered by the calling
process, so the DHCP server, the web servers and QEMU it starts all live
there and their traffic never leaves it. Needs root and /dev/net/tun.

    from tolvekboot.net import namespace
    why = namespace.unavailable()           # None, or why it cannot be made
    with namespace.Namespace("10.99.0.1/24") as space:
        space.tap                           # "tap0", for -netdev tap
        space.run(["dnsmasq", ...])         # a process, ended on leaving

Leaving deletes the namespace, which removes its bridge and tap; the
process that entered it goes back to the network it came from.
"""

import ctypes
import os
import subprocess

CLONE_NEWNET = 0x40000000
BRIDGE = "br0"
TAP = "tap0"


def unavailable():
    if os.geteuid() != 0:
        return "a network namespace needs root"
    if not os.path.exists("/dev/net/tun"):
        return "no /dev/net/tun for the tap device"
    if subprocess.run(["ip", "-V"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        return "no ip (iproute2)"
    return None


def _setns(path):
    libc = ctypes.CDLL(None, use_errno=True)
    with open(path, "rb") as handle:
        if libc.setns(handle.fileno(), CLONE_NEWNET) != 0:
            raise OSError(ctypes.get_errno(), "setns " + path)


def _ip(*args):
    subprocess.run(["ip"] + list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


class Namespace:
    def __init__(self, address):
        self.name = "tolvek-net-%d" % os.getpid()
        self.address = address
        self.tap = TAP
        self.bridge = BRIDGE
        self.processes = []

    def __enter__(self):
        _ip("netns", "add", self.name)
        try:
            _ip("-n", self.name, "link", "set", "lo", "up")
            _ip("-n", self.name, "link", "add", "name", BRIDGE, "type", "bridge", "forward_delay", "0",
                "stp_state", "0")
            _ip("-n", self.name, "addr", "add", self.address, "dev", BRIDGE)
            _ip("-n", self.name, "tuntap", "add", "dev", TAP, "mode", "tap")
            _ip("-n", self.name, "link", "set", TAP, "master", BRIDGE)
            _ip("-n", self.name, "link", "set", TAP, "up")
            _ip("-n", self.name, "link", "set", BRIDGE, "up")
            self._home = open("/proc/self/ns/net", "rb")
            _setns("/run/netns/" + self.name)
        except BaseException:
            subprocess.run(["ip", "netns", "del", self.name], stderr=subprocess.DEVNULL)
            raise
        return self

    def run(self, command, **options):
        process = subprocess.Popen(command, **options)
        self.processes.append(process)
        return process

    def __exit__(self, *exc):
        for process in self.processes:
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        libc = ctypes.CDLL(None, use_errno=True)
        libc.setns(self._home.fileno(), CLONE_NEWNET)
        self._home.close()
        subprocess.run(["ip", "netns", "del", self.name], stderr=subprocess.DEVNULL)
