"""Measures the export's WOFF encoder against sfnt2woff (woff-tools, zlib).

Usage: compare_woff.py BUILD_FOLDER [FONT...]

Encodes each font (by default a TrueType and a CFF family of Debian's font
packages) with both tools, one process per font, wall-clock time; checks
every output with ots-sanitize and prints sizes, times and the ratios of the
totals. Our encoder runs with the export's 15 zopfli iterations.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

DEFAULT_FONTS = (
    sorted(glob.glob("/usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf"))[:4] +
    sorted(glob.glob("/usr/share/fonts/truetype/liberation/LiberationSans-*.ttf")) +
    sorted(glob.glob("/usr/share/fonts/opentype/urw-base35/NimbusSans-*.otf")))


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    build = sys.argv[1]
    fonts = sys.argv[2:] or DEFAULT_FONTS
    ours = os.path.join(build, "bench", "export", "encode_woff_file")
    work = tempfile.mkdtemp(prefix="kesmo-woff-bench-")
    try:
        totals = {"source": 0, "kesmo": [0, 0.0], "sfnt2woff": [0, 0.0]}
        print("%-36s %9s %10s %8s %10s %8s" %
              ("font", "source", "kesmo", "s", "sfnt2woff", "s"))
        for font in fonts:
            name = os.path.basename(font)
            ours_out = os.path.join(work, name + ".kesmo.woff")
            copy = os.path.join(work, name)
            shutil.copyfile(font, copy)
            ours_time = timed([ours, font, ours_out])
            theirs_time = timed(["sfnt2woff", copy])
            theirs_out = os.path.splitext(copy)[0] + ".woff"
            for output in (ours_out, theirs_out):
                subprocess.run(["ots-sanitize", output, os.path.join(work, "sanitized")],
                               check=True, stdout=subprocess.DEVNULL)
            size = os.path.getsize(font)
            a, b = os.path.getsize(ours_out), os.path.getsize(theirs_out)
            totals["source"] += size
            totals["kesmo"][0] += a
            totals["kesmo"][1] += ours_time
            totals["sfnt2woff"][0] += b
            totals["sfnt2woff"][1] += theirs_time
            print("%-36s %9d %10d %8.2f %10d %8.2f" % (name, size, a, ours_time, b, theirs_time))
        print()
        for tool in ("kesmo", "sfnt2woff"):
            size, seconds = totals[tool]
            print("%-10s %10d bytes (%.3f of source)  %7.2f s" %
                  (tool, size, size / totals["source"], seconds))
        print("kesmo / sfnt2woff   size %.3f  time %.1f" %
              (totals["kesmo"][0] / totals["sfnt2woff"][0],
               totals["kesmo"][1] / totals["sfnt2woff"][1]))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
