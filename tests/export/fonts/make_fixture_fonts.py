"""Writes the fixture fonts of the font tests into a folder.

Usage: make_fixture_fonts.py FOLDER

FOLDER/installed holds the fonts a pinned fontconfig configuration
(FOLDER/fonts.conf, which lists nothing else) reports as installed: a
collection of two faces, a family named in two languages, families whose
file names clash, one with a quote, one whose embedding is restricted.
FOLDER/cases holds fonts the tests read directly: OS/2 versions and fsType
values, a face without OS/2, a truncated face.

Every font is a subset of DejaVu Sans (fonts-dejavu-core), renamed.
"""
import sys
from pathlib import Path

from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection

DEJAVU = Path("/usr/share/fonts/truetype/dejavu")
WINDOWS = (3, 1, 0x409)


def base(bold=False):
    font = TTFont(DEJAVU / ("DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf"))
    options = subset.Options()
    options.name_IDs = []
    options.notdef_outline = True
    options.drop_tables += ["FFTM"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(text="AaBb")
    subsetter.subset(font)
    return font


def named(font, family, style="Regular", extra=()):
    """Windows names only; `extra` adds (language id, family) records."""
    table = font["name"]
    table.names = []
    full = family if style == "Regular" else f"{family} {style}"
    postscript = full.replace(" ", "").replace("/", "").replace("'", "")
    for name_id, text in [(1, family), (2, style), (4, full), (6, postscript)]:
        table.setName(text, name_id, *WINDOWS)
    for language, text in extra:
        table.setName(text, 1, 3, 1, language)
    return font


def with_os2(font, version, fs_type):
    os2 = font["OS/2"]
    if version >= 2:
        for field, value in [("sxHeight", 1000), ("sCapHeight", 1400), ("usDefaultChar", 0),
                             ("usBreakChar", 32), ("usMaxContext", 1)]:
            if not hasattr(os2, field):
                setattr(os2, field, value)
    os2.version = version
    os2.fsType = fs_type
    return font


def main():
    out = Path(sys.argv[1])
    installed = out / "installed"
    cases = out / "cases"
    for folder in (installed, cases, out / "cache"):
        folder.mkdir(parents=True, exist_ok=True)

    pair = TTCollection()
    pair.fonts = [named(base(), "Fixture Pair"), named(base(bold=True), "Fixture Pair", "Bold")]
    pair.save(installed / "pair.ttc")
    named(base(), "Fixture Bilingual", extra=[(0x411, "フィクスチャ")]).save(installed / "bilingual.ttf")
    named(base(), "Fix/Slash").save(installed / "slash.ttf")
    named(base(), "Fix_Slash").save(installed / "underscore.ttf")
    named(base(), "O'Brien Sans").save(installed / "quote.ttf")
    with_os2(named(base(), "Fixture Restricted"), 4, 2).save(installed / "restricted.ttf")
    named(base(), ".Hidden Face").save(installed / "hidden.ttf")

    for version, fs_type in [(4, 0), (4, 8), (4, 12), (1, 12), (0, 2), (1, 2), (2, 2), (3, 2),
                             (4, 2), (1, 0x0208), (2, 0x0208), (4, 0x0208), (3, 4), (0, 1)]:
        font = with_os2(named(base(), "Fixture Case"), version, fs_type)
        font.save(cases / f"os2_v{version}_fs{fs_type}.ttf")
    font = named(base(), "Fixture Case")
    del font["OS/2"]
    font.save(cases / "no_os2.ttf")
    whole = (cases / "os2_v4_fs0.ttf").read_bytes()
    (cases / "truncated.ttf").write_bytes(whole[: len(whole) // 3])
    named(base(), "Fixture Case Condensed").save(cases / "condensed.ttf")
    font = named(base(), "Fixture Case")
    font["name"].setName("FixtureCase", 4, *WINDOWS)
    font.save(cases / "same_names.ttf")

    (out / "fonts.conf").write_text(
        '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n'
        f"<fontconfig>\n  <dir>{installed}</dir>\n  <cachedir>{out / 'cache'}</cachedir>\n"
        "</fontconfig>\n")


if __name__ == "__main__":
    main()
