"""Writes the 20 PNGs the PNG optimiser is measured on, the same every run.

Usage: make_png_set.py FOLDER

Screenshots (flat interface colours, text, anti-aliased edges), photos
(smooth fields with grain and detail, made from seeded noise and fractals)
and flat art (few colours, hard edges, some with transparency), saved the
way ordinary tools save them: zlib at its default level, no optimisation.
"""
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont


def screenshot(seed, width, height, dark=False):
    rng = random.Random(seed)
    background = (32, 33, 36) if dark else (246, 247, 249)
    ink = (232, 234, 237) if dark else (32, 33, 36)
    image = Image.new("RGB", (width, height), background)
    draw = ImageDraw.Draw(image)
    font = ImageFont.load_default()
    draw.rectangle([0, 0, width, 36], fill=(48, 52, 60) if dark else (225, 228, 234))
    draw.rectangle([0, 36, 220, height], fill=(40, 42, 46) if dark else (236, 238, 242))
    for i in range(rng.randint(12, 20)):
        y = 50 + i * 24
        draw.text((16, y), "Scene %d  Layer %d" % (i + 1, rng.randint(1, 9)), font=font, fill=ink)
    for _ in range(rng.randint(8, 14)):
        x = rng.randint(240, width - 200)
        y = rng.randint(60, height - 120)
        w = rng.randint(80, 300)
        h = rng.randint(30, 160)
        colour = (rng.randint(40, 230), rng.randint(40, 230), rng.randint(40, 230))
        draw.rounded_rectangle([x, y, x + w, y + h], radius=8, fill=colour, outline=ink)
        draw.text((x + 8, y + 8), "Button %d" % rng.randint(1, 99), font=font, fill=ink)
    for line in range(rng.randint(20, 40)):
        y = 60 + line * 14
        if y > height - 20:
            break
        draw.text((width - 180, y), "%04d  %s" % (rng.randint(0, 9999), "x" * rng.randint(3, 12)),
                  font=font, fill=ink)
    # Anti-aliased shapes give the in-between colours real screenshots have.
    large = image.resize((width * 2, height * 2))
    ImageDraw.Draw(large).ellipse([width, height // 2, width + 400, height // 2 + 300],
                                  outline=(220, 60, 60), width=6)
    return large.resize((width, height), Image.LANCZOS)


def photo(seed, width, height, grain=18):
    rng = random.Random(seed)
    noise = Image.effect_noise((width // 8, height // 8), 80).resize((width, height),
                                                                     Image.BICUBIC)
    base = Image.merge("RGB", [
        Image.linear_gradient("L").resize((width, height)).rotate(rng.randint(0, 359)),
        noise.filter(ImageFilter.GaussianBlur(6)),
        Image.radial_gradient("L").resize((width, height)),
    ])
    detail = Image.effect_mandelbrot((width, height),
                                     (-2.2 + rng.random(), -1.2, 0.8 + rng.random(), 1.2), 60)
    mixed = Image.blend(base, Image.merge("RGB", [detail] * 3), 0.25)
    grain_layer = Image.merge("RGB", [Image.effect_noise((width, height), grain)] * 3)
    return Image.blend(mixed, grain_layer, 0.12).filter(ImageFilter.GaussianBlur(0.6))


def flat_art(seed, width, height, colours, alpha=False):
    rng = random.Random(seed)
    palette = [(rng.randint(0, 255), rng.randint(0, 255), rng.randint(0, 255), 255)
               for _ in range(colours)]
    mode = "RGBA" if alpha else "RGB"
    image = Image.new(mode, (width, height), (0, 0, 0, 0) if alpha else palette[0][:3])
    draw = ImageDraw.Draw(image)
    for _ in range(rng.randint(30, 60)):
        colour = rng.choice(palette)
        x, y = rng.randint(0, width), rng.randint(0, height)
        r = rng.randint(10, width // 4)
        shape = rng.randint(0, 2)
        fill = colour if alpha else colour[:3]
        if shape == 0:
            draw.ellipse([x - r, y - r, x + r, y + r], fill=fill)
        elif shape == 1:
            draw.rectangle([x - r, y - r // 2, x + r, y + r // 2], fill=fill)
        else:
            draw.polygon([(x, y - r), (x + r, y + r), (x - r, y + r)], fill=fill)
    return image


def icon(seed, size):
    rng = random.Random(seed)
    image = Image.new("RGBA", (size * 4, size * 4), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    colour = (rng.randint(0, 255), rng.randint(0, 255), rng.randint(0, 255), 255)
    draw.rounded_rectangle([8, 8, size * 4 - 8, size * 4 - 8], radius=size, fill=colour)
    draw.ellipse([size, size, size * 3, size * 3], fill=(255, 255, 255, 230))
    return image.resize((size, size), Image.LANCZOS)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    images = {
        "screenshot-1": screenshot(1, 1280, 800),
        "screenshot-2": screenshot(2, 1440, 900, dark=True),
        "screenshot-3": screenshot(3, 1024, 768),
        "screenshot-4": screenshot(4, 800, 600, dark=True),
        "screenshot-5": screenshot(5, 1920, 1080),
        "screenshot-grey": screenshot(6, 1024, 640).convert("L"),
        "photo-1": photo(11, 1024, 768),
        "photo-2": photo(12, 800, 600, grain=30),
        "photo-3": photo(13, 1200, 800),
        "photo-4": photo(14, 640, 480, grain=8),
        "photo-grey": photo(15, 800, 600).convert("L"),
        "photo-alpha": photo(16, 600, 600).convert("RGBA"),
        "flat-1": flat_art(21, 800, 600, 6),
        "flat-2": flat_art(22, 1024, 768, 12),
        "flat-3": flat_art(23, 640, 640, 3),
        "flat-alpha-1": flat_art(24, 800, 800, 8, alpha=True),
        "flat-alpha-2": flat_art(25, 512, 512, 20, alpha=True),
        "flat-palette": flat_art(26, 900, 600, 16).convert("P", palette=Image.ADAPTIVE,
                                                            colors=16),
        "icon-1": icon(31, 128),
        "icon-2": icon(32, 256),
    }
    # One photo keeps a soft alpha edge, as a cut-out would.
    photo_alpha = images["photo-alpha"]
    mask = Image.radial_gradient("L").resize(photo_alpha.size).point(lambda v: 255 - v)
    photo_alpha.putalpha(mask)
    for name, image in images.items():
        image.save(os.path.join(folder, name + ".png"), compress_level=6)


if __name__ == "__main__":
    main()
