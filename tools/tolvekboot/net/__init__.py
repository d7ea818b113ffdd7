"""Network boot: the web server a machine boots from, the relay that joins
QEMU's user network to it, the site's certificates, network namespaces with
a DHCP server, and the boots themselves (boot.py)."""
