"""A site's certificates for HTTPS Boot, made at run time with openssl (no
key is ever kept): its own CA, a server certificate that CA signs for the
server's IP address, and the CA as the EFI_SIGNATURE_LIST the firmware
reads its trusted CAs from.

    from tolvekboot.net import certs
    ca = certs.make_ca(folder, "Site CA")               # (cert.pem, key.pem)
    server = certs.make_server(folder, ca, "10.99.0.1")  # (cert.pem, key.pem)
    certs.write_signature_list(folder + "/cacerts.esl", [ca[0]])
"""

import os
import subprocess
import uuid

# EFI_CERT_X509_GUID: a signature list of DER X.509 certificates.
CERT_X509 = uuid.UUID("a5c059a1-94e4-4aa7-87b5-ab155c2bf072")
# The owner written into each entry: this project's own, any GUID will do.
OWNER = uuid.UUID("7a3c1e52-5b0f-4c9e-9d61-544f4c564341")
DAYS = "2"


def _openssl(*args):
    subprocess.run(["openssl"] + list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_ca(folder, name):
    stem = os.path.join(folder, name.replace(" ", "-").lower())
    cert, key = stem + ".pem", stem + ".key"
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", DAYS,
             "-subj", "/CN=" + name, "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    return cert, key


def make_server(folder, ca, address):
    """A server certificate for address (subjectAltName IP), signed by ca."""
    stem = os.path.join(folder, "server-" + os.path.basename(ca[0])[:-4])
    cert, key, request, extensions = stem + ".pem", stem + ".key", stem + ".csr", stem + ".ext"
    with open(extensions, "w") as handle:
        handle.write("subjectAltName=IP:%s\nextendedKeyUsage=serverAuth\n"
                     "keyUsage=critical,digitalSignature,keyEncipherment\n" % address)
    _openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", request, "-subj", "/CN=" + address)
    _openssl("x509", "-req", "-in", request, "-CA", ca[0], "-CAkey", ca[1], "-CAcreateserial", "-out", cert,
             "-days", DAYS, "-extfile", extensions)
    return cert, key


def der_of(pem):
    done = subprocess.run(["openssl", "x509", "-in", pem, "-outform", "DER"], check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done.stdout


def signature_list(ders):
    """EFI_SIGNATURE_LISTs, one per certificate (each entry of a list has
    one size): type, list size, header size 0, entry size, then the entry
    (owner GUID and the DER certificate)."""
    out = b""
    for der in ders:
        entry = OWNER.bytes_le + der
        out += CERT_X509.bytes_le + (28 + len(entry)).to_bytes(4, "little") + (0).to_bytes(4, "little") \
            + len(entry).to_bytes(4, "little") + entry
    return out


def write_signature_list(path, pems):
    with open(path, "wb") as handle:
        handle.write(signature_list([der_of(pem) for pem in pems]))
    return path
