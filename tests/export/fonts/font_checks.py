"""Judges a font the export made with fontTools.

Usage: font_checks.py standalone COLLECTION INDEX FONT

The FONT is face INDEX of the COLLECTION rebuilt as a font of its own: each
table's bytes are the collection face's, each directory checksum is the one
fontTools computes for the table, and head's checkSumAdjustment makes the
whole font sum to 0xB1B0AFBA.
"""
import struct
import sys

from fontTools.ttLib import TTCollection, TTFont
from fontTools.ttLib.sfnt import calcChecksum


def main():
    _, collection_path, index, font_path = sys.argv[1:5]
    face = TTCollection(collection_path).fonts[int(index)]
    data = open(font_path, "rb").read()
    problems = []
    font = TTFont(font_path, checkChecksums=2)
    if sorted(font.reader.keys()) != sorted(face.reader.keys()):
        problems.append("tables differ")
    for tag in face.reader.keys():
        original = face.reader[tag]
        entry = font.reader.tables[tag]
        own = data[entry.offset : entry.offset + entry.length]
        if tag == "head":
            original = original[:8] + b"\0\0\0\0" + original[12:]
            own = own[:8] + b"\0\0\0\0" + own[12:]
        if own != original:
            problems.append(f"table {tag} differs")
        padded = data[entry.offset : entry.offset + ((entry.length + 3) & ~3)]
        if tag == "head":
            padded = padded[:8] + b"\0\0\0\0" + padded[12:]
        if calcChecksum(padded) != entry.checkSum:
            problems.append(f"checksum of {tag}")
    total = sum(struct.unpack(f">{len(data) // 4}I", data[: len(data) // 4 * 4])) & 0xFFFFFFFF
    if total != 0xB1B0AFBA:
        problems.append(f"font sums to {total:#x}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
