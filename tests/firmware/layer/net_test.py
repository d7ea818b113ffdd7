"""The network boot's web server, relay and signature list, without a boot."""

import http.client
import socket
import subprocess
import sys
import unittest
import uuid

from tolvekboot.net import boot as net_boot
from tolvekboot.net import certs
from tolvekboot.net.server import BootServer, byte_range, content_type

IMAGE = bytes(range(256)) * 1024


class ServerTest(unittest.TestCase):
    def test_ranges(self):
        for header, expected in [(None, None), ("bytes=0-0", (0, 0)), ("bytes=10-", (10, 99)),
                                 ("bytes=-5", (95, 99)), ("bytes=90-200", (90, 99))]:
            self.assertEqual(expected, byte_range(header, 100), header)
        for header in ("bytes=100-", "bytes=5-4", "bytes=-", "items=0-1", "bytes=0-1,3-4"):
            with self.assertRaises(ValueError, msg=header):
                byte_range(header, 100)

    def test_content_types_the_firmware_goes_by(self):
        self.assertEqual("application/vnd.efi-iso", content_type("/site/TolvekSata.iso"))
        self.assertEqual("application/vnd.efi-img", content_type("/site/TolvekSata-usb.img"))
        self.assertEqual("application/octet-stream", content_type("/site/TolvekSata"))

    def test_head_then_ranges_on_one_connection(self):
        with BootServer({"/a.iso": IMAGE}) as server:
            connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
            connection.request("HEAD", "/a.iso")
            answer = connection.getresponse()
            answer.read()
            self.assertEqual((200, str(len(IMAGE)), "application/vnd.efi-iso"),
                             (answer.status, answer.getheader("Content-Length"), answer.getheader("Content-Type")))
            connection.request("GET", "/a.iso", headers={"Range": "bytes=1000-1999"})
            answer = connection.getresponse()
            self.assertEqual((206, "bytes 1000-1999/%d" % len(IMAGE), IMAGE[1000:2000]),
                             (answer.status, answer.getheader("Content-Range"), answer.read()))
            connection.request("GET", "/other.iso")
            answer = connection.getresponse()
            answer.read()
            self.assertEqual(404, answer.status)
        self.assertEqual([("HEAD", "/a.iso", None, 200), ("GET", "/a.iso", "bytes=1000-1999", 206),
                          ("GET", "/other.iso", None, 404)], server.requests)

    def test_a_server_that_goes_away(self):
        with BootServer({"/a.iso": IMAGE}, cut_after=64 * 1024) as server:
            connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
            connection.request("GET", "/a.iso")
            answer = connection.getresponse()
            with self.assertRaises(http.client.IncompleteRead):
                answer.read()
            self.assertTrue(server.gone.is_set())
            again = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
            again.request("GET", "/a.iso")
            self.assertEqual(404, again.getresponse().status)


class RelayTest(unittest.TestCase):
    def test_joins_its_stdin_and_stdout_to_the_server(self):
        with BootServer({"/a.img": IMAGE}) as server:
            guest, host = socket.socketpair()
            relay = subprocess.Popen([sys.executable, net_boot.RELAY, str(server.port)], stdin=host, stdout=host)
            host.close()
            guest.sendall(b"GET /a.img HTTP/1.1\r\nHost: x\r\nRange: bytes=0-9\r\n\r\n")
            answer = b""
            while not answer.endswith(IMAGE[:10]):
                piece = guest.recv(4096)
                if not piece:
                    break
                answer += piece
            guest.close()
            relay.wait(timeout=10)
        self.assertTrue(answer.startswith(b"HTTP/1.1 206"), answer[:40])
        self.assertTrue(answer.endswith(IMAGE[:10]))


class SignatureListTest(unittest.TestCase):
    def test_one_list_per_certificate(self):
        listing = certs.signature_list([b"A" * 10, b"BB" * 7])
        first_size = int.from_bytes(listing[16:20], "little")
        self.assertEqual(certs.CERT_X509, uuid.UUID(bytes_le=listing[:16]))
        self.assertEqual((28 + 16 + 10, 0, 16 + 10), (first_size, int.from_bytes(listing[20:24], "little"),
                                                       int.from_bytes(listing[24:28], "little")))
        self.assertEqual(certs.OWNER, uuid.UUID(bytes_le=listing[28:44]))
        self.assertEqual(b"A" * 10, listing[44:first_size])
        self.assertEqual(first_size + 28 + 16 + 14, len(listing))


class NetworkOptionsTest(unittest.TestCase):
    def test_user_network_reaches_only_the_relay(self):
        netdev = net_boot.user_netdev("http://10.0.2.100:8080/a,b.iso", 4321)
        self.assertIn("restrict=on", netdev)
        self.assertIn("bootfile=http://10.0.2.100:8080/a,,b.iso", netdev)
        self.assertTrue(netdev.endswith("guestfwd=tcp:10.0.2.100:8080-cmd:%s %s 4321" % (sys.executable, net_boot.RELAY)))

    def test_pxe_off_unless_wanted(self):
        self.assertIn("name=opt/org.tianocore/IPv4PXESupport,string=n", net_boot.nic_options())
        self.assertNotIn("name=opt/org.tianocore/IPv4PXESupport,string=n", net_boot.nic_options(pxe=True))


if __name__ == "__main__":
    unittest.main()
