"""Writes the HTML package archives of the unpacking tests into a folder.

Usage: make_packages.py FOLDER

Each archive is made with zipfile and, where the case needs what zipfile
will not write (a link, an encrypted or bzip2 entry, a size that lies), its
bytes are patched afterwards in both the local and the central header.
"""
import struct
import sys
import zipfile
from pathlib import Path


def write(path, entries):
    """entries: (name, data) or (ZipInfo, data)."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in entries:
            archive.writestr(name, data)


def patch_headers(path, entry_name, patch):
    """Calls patch(bytes, offset, central) for the entry's local header
    (central False) and its central directory record (central True)."""
    data = bytearray(Path(path).read_bytes())
    name = entry_name.encode()
    at = 0
    while True:
        local = data.find(b"PK\x03\x04", at)
        if local < 0:
            break
        length = struct.unpack_from("<H", data, local + 26)[0]
        if data[local + 30 : local + 30 + length] == name:
            patch(data, local, False)
        at = local + 4
    at = 0
    while True:
        central = data.find(b"PK\x01\x02", at)
        if central < 0:
            break
        length = struct.unpack_from("<H", data, central + 28)[0]
        if data[central + 46 : central + 46 + length] == name:
            patch(data, central, True)
        at = central + 4
    Path(path).write_bytes(bytes(data))


def declared_size(size):
    def patch(data, offset, central):
        struct.pack_into("<I", data, offset + (24 if central else 22), size)
    return patch


def flag(bit):
    def patch(data, offset, central):
        at = offset + (8 if central else 6)
        struct.pack_into("<H", data, at, struct.unpack_from("<H", data, at)[0] | bit)
    return patch


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    page = b"<html><body>page</body></html>"

    for case, name in [
        ("parent", "../x.html"),
        ("absolute", "/x.html"),
        ("empty_part", "a//b.html"),
        ("backslash_parent", "..\\x.html"),
        ("device", "con.txt"),
        ("device_page", "LPT1.html"),
        ("trailing_dot", "a."),
        ("trailing_space_folder", "dir /x.html"),
        # C0 bytes never reach the check: the ZIP reader takes an unmarked
        # name as CP437, where they are printable signs, and refuses a
        # UTF-8 one holding them.
        ("c1_control", "a\u0085.html"),
        ("colon", "a:b.html"),
    ]:
        info = zipfile.ZipInfo(name)
        write(out / f"{case}.zip", [(info, page)])

    write(out / "duplicate_case.zip", [("index.html", page), ("Index.HTML", page)])
    write(out / "file_then_folder.zip", [("a", b"x"), ("a/b.html", page)])
    write(out / "folder_then_file.zip", [("a/b.html", page), ("A", b"x")])

    link = zipfile.ZipInfo("link.html")
    link.create_system = 3
    link.external_attr = (0o120777 << 16)
    write(out / "link.zip", [(link, b"/etc/passwd")])

    write(out / "encrypted.zip", [("secret.html", page)])
    patch_headers(out / "encrypted.zip", "secret.html", flag(1))

    with zipfile.ZipFile(out / "bzip2.zip", "w", zipfile.ZIP_BZIP2) as archive:
        archive.writestr("page.html", page)

    # One file declared at the limit itself, its data much shorter.
    write(out / "at_limit.zip", [("big.html", page)])
    patch_headers(out / "at_limit.zip", "big.html", declared_size(2147483648))
    # A complete file, then one whose size takes the total one byte past.
    write(out / "past_limit.zip", [("one.txt", b"x"), ("two.html", page)])
    patch_headers(out / "past_limit.zip", "two.html", declared_size(2147483648))
    # An entry that inflates to more than it declares.
    write(out / "longer.zip", [("long.html", b"A" * 100)])
    patch_headers(out / "longer.zip", "long.html", declared_size(10))

    write(out / "ids.zip", [("a.html", page), ("__MACOSX/._b.html", b"meta"),
                            ("c.html", page), ("d.css", b"p{}")])
    write(out / "layout.zip", [("css\\site.css", b"p{}"), (zipfile.ZipInfo("docs/"), b""),
                               ("docs/.DS_Store", b"meta"), (".DS_Store", b"meta"),
                               ("Index.html", page), ("sub/Deep.HTML", page)])
    write(out / "empty.zip", [])


if __name__ == "__main__":
    main()
