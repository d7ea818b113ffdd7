"""Joins its standard input and output to a TCP server on loopback: QEMU's
user network runs it for each connection the guest opens to a guestfwd
address (-netdev user,guestfwd=tcp:10.0.2.100:8080-cmd:python3 relay.py PORT),
so the guest reaches a web server of the host's loopback and nothing else.

    python3 relay.py PORT

Standard library only, and no import of the boot layer: QEMU starts it.
"""

import os
import select
import socket
import sys


def relay(port):
    upstream = socket.create_connection(("127.0.0.1", port), timeout=10)
    upstream.settimeout(None)
    ends = {0: upstream.fileno(), upstream.fileno(): 1}
    open_ends = [0, upstream.fileno()]
    while open_ends:
        ready, _, _ = select.select(open_ends, [], [], 300)
        if not ready:
            break
        for source in ready:
            data = os.read(source, 65536)
            if not data:
                open_ends.remove(source)
                if source == 0:
                    upstream.shutdown(socket.SHUT_WR)
                else:
                    return
                continue
            view = memoryview(data)
            while view:
                view = view[os.write(ends[source], view):]


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: relay.py PORT")
    try:
        relay(int(sys.argv[1]))
    except OSError:
        sys.exit(1)
