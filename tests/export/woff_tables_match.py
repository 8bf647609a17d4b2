"""Checks with fontTools that a WOFF holds the tables of its source font.

Usage: woff_tables_match.py SOURCE WOFF nothing|checksums

"nothing": every table equal byte for byte. "checksums": the encoder repaired
the font's checksums, so it may have left out DSIG and changed head's
checkSumAdjustment; everything else must be equal. The WOFF's own checksums
must agree with its data either way.
"""
import sys

from fontTools.ttLib import TTFont


def main():
    source_path, woff_path, allowed = sys.argv[1:4]
    source = TTFont(source_path, lazy=True)
    woff = TTFont(woff_path, lazy=True, checkChecksums=2)
    problems = []
    if woff.flavor != "woff":
        problems.append("not read as WOFF: %r" % woff.flavor)
    wanted = set(source.reader.keys())
    if allowed == "checksums":
        wanted.discard("DSIG")
    got = set(woff.reader.keys())
    if wanted != got:
        problems.append("tables differ: %s" % sorted(wanted ^ got))
    for tag in sorted(wanted & got):
        a = source.reader[tag]
        b = woff.reader[tag]
        if tag == "head" and allowed == "checksums":
            a = a[:8] + a[12:]
            b = b[:8] + b[12:]
        if a != b:
            problems.append("table %s differs (%d and %d bytes)" % (tag, len(a), len(b)))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
