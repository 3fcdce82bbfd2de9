#!/usr/bin/env python3
"""Test certificates: a test CA, a server certificate for localhost and
*.craigslist.org that it signed, and server certificates that a careful
client must refuse (self-signed, another host, expired, not yet valid, from
another CA, and some with two or three of these faults at once), and
certificates for IP addresses or with a name only as the common name.

The TLS suite makes a fresh set at run time. Run as a program, it writes the
set that the fake feed service, the demo and the suites use from the tree:

    test_certs.py FOLDER

valid from 2026 to 2099 (the expired one in 2020), so that nothing there
expires in any use. These are test keys of no worth, never secrets.
"""

import datetime
import ipaddress
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID


def _name(common_name):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name)])


def _key(bits=2048):
    return rsa.generate_private_key(public_exponent=65537, key_size=bits)


def _ca(common_name, not_before, not_after, serial=None):
    key = _key()
    cert = (x509.CertificateBuilder()
            .subject_name(_name(common_name)).issuer_name(_name(common_name))
            .public_key(key.public_key())
            .serial_number(serial or x509.random_serial_number())
            .not_valid_before(not_before)
            .not_valid_after(not_after)
            .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
            .add_extension(x509.KeyUsage(digital_signature=True, content_commitment=False,
                                         key_encipherment=False, data_encipherment=False,
                                         key_agreement=False, key_cert_sign=True,
                                         crl_sign=True, encipher_only=False,
                                         decipher_only=False), critical=True)
            .add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()),
                           critical=False)
            .sign(key, hashes.SHA256()))
    return key, cert


def _leaf(key, names, issuer_key, issuer_cert, not_before, not_after, ips=(),
          common_name=None):
    """A server certificate whose subject alternative names are the DNS
    names `names` and the IP addresses `ips` (no such extension when both
    are empty); its common name is `common_name`, else the first of
    `names`. Self-signed when `issuer_cert` is None."""
    common_name = common_name or names[0]
    builder = (x509.CertificateBuilder()
               .subject_name(_name(common_name))
               .public_key(key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(not_before).not_valid_after(not_after)
               .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
               .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]),
                              critical=False))
    alt_names = ([x509.DNSName(n) for n in names] +
                 [x509.IPAddress(ipaddress.ip_address(a)) for a in ips])
    if alt_names:
        builder = builder.add_extension(x509.SubjectAlternativeName(alt_names), critical=False)
    if issuer_cert is None:
        builder = builder.issuer_name(_name(common_name))
        issuer_key = key
    else:
        builder = builder.issuer_name(issuer_cert.subject).add_extension(
            x509.AuthorityKeyIdentifier.from_issuer_public_key(issuer_cert.public_key()),
            critical=False)
    return builder.sign(issuer_key, hashes.SHA256())


def _pem(cert):
    return cert.public_bytes(serialization.Encoding.PEM)


def make_certificates(folder, soon, later, expired_from, expired_to):
    """Writes the CA files and one key+chain file per server certificate,
    valid from `soon` to `later` (the expired one from `expired_from` to
    `expired_to`); gives {name: chain_path}, the key path and
    {name: CA file path}."""
    ca_key, ca = _ca("Trawlfeed Test CA", soon, later)
    other_key, other_ca = _ca("Another Test CA", soon, later)
    key = _key()
    good_names = ["localhost", "*.craigslist.org", "craigslist.org"]
    leaves = {
        "good": _leaf(key, good_names, ca_key, ca, soon, later),
        "self-signed": _leaf(key, good_names, None, None, soon, later),
        "other-host": _leaf(key, ["other.example"], ca_key, ca, soon, later),
        "expired": _leaf(key, good_names, ca_key, ca, expired_from, expired_to),
        "unknown-ca": _leaf(key, good_names, other_key, other_ca, soon, later),
        # Valid only on the last day of the others' period.
        "not-yet-valid": _leaf(key, good_names, ca_key, ca, later - datetime.timedelta(days=1),
                               later),
        # Two or three faults at once.
        "self-signed-expired": _leaf(key, good_names, None, None, expired_from, expired_to),
        "unknown-ca-other-host": _leaf(key, ["other.example"], other_key, other_ca, soon, later),
        "expired-other-host": _leaf(key, ["other.example"], ca_key, ca, expired_from,
                                    expired_to),
        # IP addresses among the alternative names, "localhost" only as the
        # common name.
        "ip": _leaf(key, [], ca_key, ca, soon, later, ips=["127.0.0.1", "::1"],
                    common_name="localhost"),
        # A name only as the common name, no alternative names at all.
        "cn-only": _leaf(key, [], ca_key, ca, soon, later, common_name="localhost"),
        "cn-only-ip": _leaf(key, [], ca_key, ca, soon, later, common_name="127.0.0.1"),
        # "localhost" as the common name, another host as the alternative name.
        "cn-localhost-san-other": _leaf(key, ["other.example"], ca_key, ca, soon, later,
                                        common_name="localhost"),
    }
    key_path = os.path.join(folder, "server.key")
    with open(key_path, "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM,
                                  serialization.PrivateFormat.TraditionalOpenSSL,
                                  serialization.NoEncryption()))
    chains = {}
    for name, leaf in leaves.items():
        chains[name] = os.path.join(folder, name + ".pem")
        with open(chains[name], "wb") as f:
            f.write(_pem(leaf))
    # Chains with a key of their own, in one file (".keyed.pem"):
    # - a root bearing the test CA's name and serial number but another
    #   key, sent along with the certificate it signed;
    # - a 1024-bit RSA key, too short to trust;
    # - a chain of 160 KB, more than a client takes.
    forged_key, forged_ca = _ca("Trawlfeed Test CA", soon, later, serial=ca.serial_number)
    weak_key = _key(1024)
    keyed = {
        "forged-root": (key, [_leaf(key, good_names, forged_key, forged_ca, soon, later),
                              forged_ca]),
        "weak-key": (weak_key, [_leaf(weak_key, good_names, ca_key, ca, soon, later)]),
        "big-chain": (key, [leaves["good"]] + [other_ca] * 200),
    }
    for name, (own_key, certs) in keyed.items():
        chains[name] = os.path.join(folder, name + ".keyed.pem")
        with open(chains[name], "wb") as f:
            f.write(b"".join(_pem(cert) for cert in certs))
            f.write(own_key.private_bytes(serialization.Encoding.PEM,
                                          serialization.PrivateFormat.TraditionalOpenSSL,
                                          serialization.NoEncryption()))
    files = {
        "ca": _pem(ca),
        # Text around the blocks, two certificates: both are read.
        "bundle": b"Another CA\n" + _pem(other_ca) + b"\nOurs\n" + _pem(ca),
        "ca-then-damaged": _pem(ca) + b"-----BEGIN CERTIFICATE-----\nTUlJQ@@@\n"
                                      b"-----END CERTIFICATE-----\n",
        "ca-unended": _pem(ca)[:-30],
        "not-pem": b"\x30\x82\x01\x0a" + b"\x00" * 200,
        "empty": b"",
        "key-only": key.private_bytes(serialization.Encoding.PEM,
                                      serialization.PrivateFormat.PKCS8,
                                      serialization.NoEncryption()),
    }
    paths = {}
    for name, data in files.items():
        paths[name] = os.path.join(folder, name + ".ca.pem")
        with open(paths[name], "wb") as f:
            f.write(data)
    return chains, key_path, paths


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: test_certs.py FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    utc = datetime.timezone.utc
    make_certificates(folder,
                      datetime.datetime(2026, 1, 1, tzinfo=utc),
                      datetime.datetime(2099, 12, 31, tzinfo=utc),
                      datetime.datetime(2020, 1, 1, tzinfo=utc),
                      datetime.datetime(2020, 12, 31, tzinfo=utc))


if __name__ == "__main__":
    main()
