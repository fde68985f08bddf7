#!/usr/bin/env python3
"""Writes fixture.cv: a small container made without any Corvane code.

The layout is packed here field by field; the key derivation and the cipher are
the openssl command's own: the key is the ASCII bytes of characters 1-32 and
the IV of characters 33-48 of the lower-case SHA-512 hex digest of a pass
phrase (openssl dgst -sha512), and the data goes through openssl enc
-aes-256-ofb. The header is encrypted from keystream byte 0 under the header
pass phrase; the body (every entry record and content) is one stream under
the header's BodyKeySource.

The values below are what ContainerFixtureTest expects; change both together.
"""
import pathlib
import struct
import subprocess

HEADER_PASS_PHRASE = "Frozen fixture: header pass phrase, blanks & symbols ~{|}!#$%^()"

USER_ID = "fixture-user"
PASSWORD = "Fixture pass 7"
RECOVERY_KEY = "fixture recovery key"
PASSWORD_MODE_MARKER = "{530ea57c-80a7-488d-b121-f02a8b82e6ce}"
STORAGE_FILE_NAME = "{5F0C2A8E-3B7D-4E19-9A6C-1D2E3F405162}.cv"
FOLDER_NAME = "Gefrorene Ablage \u2013 Fixture"
PROTECTION_KIND = 1  # password with recovery key

NOTES = "Frozen fixture content.\nSecond line, \u00e4\u00f6\u00fc.\n".encode()

# (IsFolder, Name, RelativePath, Attributes, content or None for a folder)
ENTRIES = [
    (1, "Sub", "\\Sub\\", 0x10, None),
    (0, "Notiz \u00e4.txt", "\\Sub\\Notiz \u00e4.txt", 0x20, NOTES),
    (0, "empty.txt", "\\empty.txt", 0x21, b""),
]


def openssl(args, data):
    return subprocess.run(["openssl", *args], input=data, check=True, capture_output=True).stdout


def crypt(pass_phrase, data):
    digest = openssl(["dgst", "-sha512", "-r"], pass_phrase.encode()).split()[0].decode()
    assert len(digest) == 128 and digest == digest.lower()
    key = digest[0:32].encode().hex()
    iv = digest[32:48].encode().hex()
    out = openssl(["enc", "-aes-256-ofb", "-K", key, "-iv", iv], data)
    assert len(out) == len(data)
    return out


def text(value, width):
    raw = value.encode()
    assert len(raw) <= width
    return raw


def main():
    assert len(HEADER_PASS_PHRASE) == 64
    body_key_source = openssl(["dgst", "-sha256", "-r"], b"Corvane fixture disk").split()[0].decode()
    files = [e for e in ENTRIES if e[0] == 0]
    header = struct.pack(
        "<21s21s31s256s256s256s256s256s7sq256sqqqqi256s4s",
        text("RIV_URI_3.1_ROOT", 21),
        text("ZIDIZA", 21),
        text("3.1", 31),
        text(USER_ID, 256),
        text(PASSWORD, 256),
        text(RECOVERY_KEY, 256),
        text(PASSWORD_MODE_MARKER, 256),
        text(STORAGE_FILE_NAME, 256),
        b"",
        sum(len(e[4]) for e in files),
        text(FOLDER_NAME, 256),
        len(ENTRIES) - len(files),
        len(files),
        1922,
        536,
        PROTECTION_KIND,
        text(body_key_source, 256),
        b"",
    )
    assert len(header) == 1920

    body = b""
    for number, (is_folder, name, relative, attributes, content) in enumerate(ENTRIES, start=1):
        size = -1 if is_folder else len(content)
        record = struct.pack(
            "<B256s256s3sIqq",
            is_folder,
            text(name, 256),
            text(relative, 256),
            b"",
            attributes,
            size,
            1922 + 536 * number,
        )
        assert len(record) == 536
        body += record + (content or b"")

    out = pathlib.Path(__file__).resolve().parent / "fixture.cv"
    out.write_bytes(b"\xfe\xff" + crypt(HEADER_PASS_PHRASE, header) + crypt(body_key_source, body))


if __name__ == "__main__":
    main()
