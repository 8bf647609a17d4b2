"""Independent checks of the image reduction's output, for the C++ tests.

  image_check.py same-pixels A B [A B ...]  every pair decodes to the same
      RGBA pixels (PIL; ImageMagick at 16 bits when either file has 16-bit
      samples); prints one line per differing pair
  image_check.py describe FILE...          "width height mode" per file (PIL)
  image_check.py pixel FILE X Y            "r g b a" of one pixel (PIL)

Exits 1 when a check fails.
"""
import subprocess
import sys

from PIL import Image


def png_bit_depth(path):
    with open(path, "rb") as f:
        head = f.read(25)
    if head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR":
        return head[24]
    return 8


def rgba16(path):
    return subprocess.run(["stream", "-map", "rgba", "-storage-type", "short", path, "-"],
                          check=True, capture_output=True).stdout


def same_pixels(a, b):
    with Image.open(a) as x, Image.open(b) as y:
        if x.size != y.size:
            return False
        if png_bit_depth(a) == 16 or png_bit_depth(b) == 16:
            return rgba16(a) == rgba16(b)
        return x.convert("RGBA").tobytes() == y.convert("RGBA").tobytes()


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "same-pixels":
        failed = False
        for a, b in zip(args[0::2], args[1::2]):
            if not same_pixels(a, b):
                print("DIFF %s %s" % (a, b))
                failed = True
        return 1 if failed else 0
    if command == "describe":
        for path in args:
            with Image.open(path) as image:
                print("%d %d %s" % (image.size[0], image.size[1], image.mode))
        return 0
    if command == "pixel":
        with Image.open(args[0]) as image:
            print("%d %d %d %d" % image.convert("RGBA").getpixel((int(args[1]), int(args[2]))))
        return 0
    print("unknown command " + command)
    return 2


if __name__ == "__main__":
    sys.exit(main())
