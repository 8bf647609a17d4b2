"""Measures the export's PNG optimiser against optipng -o2 and zopflipng.

Usage: compare_png.py BUILD_FOLDER [--no-zopflipng]

Makes the 20 PNGs of make_png_set.py in a temporary folder, optimises each
with every tool (one process per file, wall-clock time), checks that every
output decodes to the source's pixels and that ours passes pngcheck, and
prints sizes, times and the ratios of the totals. A tool's output that is
not smaller than the source counts as the source, as the export keeps it.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))


def same_pixels(a, b):
    with Image.open(a) as x, Image.open(b) as y:
        if x.size != y.size:
            return False
        return x.convert("RGBA").tobytes() == y.convert("RGBA").tobytes()


def run(tool, source, target):
    start = time.perf_counter()
    subprocess.run(tool(source, target), check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if not os.path.exists(target) or os.path.getsize(target) >= os.path.getsize(source):
        shutil.copyfile(source, target)
    return elapsed


def main():
    build = sys.argv[1]
    ours = os.path.join(build, "bench", "export", "optimise_png_file")
    tools = {
        "kesmo": lambda s, t: [ours, s, t],
        "optipng -o2": lambda s, t: ["optipng", "-quiet", "-o2", "-out", t, s],
    }
    if "--no-zopflipng" not in sys.argv:
        tools["zopflipng"] = lambda s, t: ["zopflipng", "-y", s, t]
    work = tempfile.mkdtemp(prefix="kesmo-png-bench-")
    try:
        sources = os.path.join(work, "sources")
        subprocess.run([sys.executable, os.path.join(HERE, "make_png_set.py"), sources],
                       check=True)
        names = sorted(os.listdir(sources))
        totals = {name: [0, 0.0] for name in tools}
        source_total = 0
        print("%-22s %10s" % ("image", "source") +
              "".join("%14s %8s" % (name, "s") for name in tools))
        for image in names:
            source = os.path.join(sources, image)
            source_total += os.path.getsize(source)
            row = "%-22s %10d" % (image, os.path.getsize(source))
            for name, tool in tools.items():
                folder = os.path.join(work, name.split()[0])
                os.makedirs(folder, exist_ok=True)
                target = os.path.join(folder, image)
                elapsed = run(tool, source, target)
                if not same_pixels(source, target):
                    raise SystemExit("%s changed the pixels of %s" % (name, image))
                if name == "kesmo":
                    subprocess.run(["pngcheck", "-q", target], check=True)
                totals[name][0] += os.path.getsize(target)
                totals[name][1] += elapsed
                row += "%14d %8.2f" % (os.path.getsize(target), elapsed)
            print(row)
        print()
        print("total source bytes: %d" % source_total)
        base_size, base_time = totals["kesmo"]
        for name, (size, seconds) in totals.items():
            print("%-12s %10d bytes (%.3f of source)  %7.2f s" %
                  (name, size, size / source_total, seconds))
        for name, (size, seconds) in totals.items():
            if name != "kesmo":
                print("kesmo / %-12s size %.3f  time %.3f" %
                      (name, base_size / size, base_time / seconds))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
