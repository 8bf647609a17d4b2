#!/usr/bin/env python3
"""Writes src/project/data/preset_catalog.json, the shipped effect presets.

The entrance, emphasis and exit effects are written out below in a short
notation; the routes of the motion paths are drawn here from curves and
polygons, with the anchor count and end point each path is listed with.

    tools/presets/make_preset_catalog.py [output.json]
"""

import json
import math
import re
import sys
from pathlib import Path

CHANNELS = {
    "motion": (6, ""), "scale_x": (7, "%"), "scale_y": (8, "%"), "rotation": (11, "deg"),
    "opacity": (14, "%"), "display": (15, ""), "invert": (75, "%"), "brightness": (78, "%"),
    "saturate": (79, "%"),
}
NUMBER_KEY, POINT_KEY, HELD_KEY = 6, 26, 2

DEFAULT_OPTS = {"animObject": True, "delayEasing": 0, "textAnim": 0, "textAnimDelay": 5,
                "textDirection": -3, "textPosition": 0}

# name | bitmap | tracks, one per ";;"-separated part:
#   channel: time minus>value, ...; easing[h] / easing[h] ...
# "h" marks a segment that holds its start value; a point is (x,y).
# "!" after a key gives it the held key kind.
ENTRANCE = """
Appear | entrance_appear | display: 0! 0>1; 0h
Fade | entrance_fade_in | opacity: 0 1>0, 500 1>1; 2 ;; display: 0 0>1, 500 1>1; 0h
Float Down | entrance_float_down | motion: 0 (0,-100)>(0,-100), 1000 (0,0)>(0,0); 0 ;; opacity: 0 1>0, 1000 1>1; 0 ;; display: 0 0>1, 1000 1>1; 0h
Float Up | entrance_float_up | motion: 0 (0,100)>(0,100), 1000 (0,0)>(0,0); 0 ;; opacity: 0 1>0, 1000 1>1; 0 ;; display: 0 0>1, 1000 1>1; 0h
Zoom | entrance_zoom_in | scale_x: 0 1>0, 500 1>1; 2 ;; scale_y: 0 1>0, 500 1>1; 2 ;; opacity: 0 1>0, 500 1>1; 2 ;; display: 0 0>1, 500 1>1; 0h
Grow & Turn | entrance_grow_and_turn | scale_x: 0 1>0, 500 1>1; 2 ;; scale_y: 0 1>0, 500 1>1; 2 ;; rotation: 0 0>90, 500 0>0; 2 ;; opacity: 0 1>0, 500 1>1; 2 ;; display: 0 0>1, 500 1>1; 2h
Swivel | entrance_swivel | scale_x: 0 1>0, 200 1>1, 400 0>0, 600 -1>-1, 800 0>0, 1000 1>1; 2/2/2/2/2 ;; opacity: 0 1>0, 1000 1>1; 2 ;; display: 0 0>1, 1000 1>1; 2h
Bounce | entrance_bounce | motion: 0 (0,-150)>(0,-150), 1000 (0,0)>(0,0); 38 ;; opacity: 0 1>0, 50 1>1, 1000 1>1; 2/2h ;; display: 0 0>1, 1000 1>1; 0h
Expand | entrance_expand | scale_x: 0 1>0.8, 500 1>1; 2 ;; opacity: 0 1>0, 500 1>1; 2 ;; display: 0 0>1, 500 1>1; 2h
Spin | entrance_spinner | rotation: 0 0>360, 500 0>0; 2 ;; opacity: 0 1>0, 500 1>1; 2 ;; display: 0 0>1, 500 1>1; 2h
Stretch | entrance_stretch | scale_x: 0 1>0, 500 1>1; 2 ;; display: 0 0>1, 500 1>1; 2h
Compress | entrance_compress | scale_x: 0 1>1.5, 500 1>1; 2 ;; opacity: 0 1>0, 500 1>1; 2 ;; display: 0 0>1, 500 1>1; 2h
Zoom 2 | entrance_zoom_in_2 | scale_x: 0 1>10, 1000 1>1; 22 ;; scale_y: 0 1>10, 1000 1>1; 22 ;; opacity: 0 1>0, 500 1>1, 1000 1>1; 2/2h ;; display: 0 0>1, 1000 1>1; 0h
Pop | entrance_pop_in | scale_x: 0 1>0, 1000 1>1; 34 ;; scale_y: 0 1>0, 1000 1>1; 34 ;; opacity: 0 1>0, 500 1>1, 1000 1>1; 26/0h ;; display: 0 0>1, 1000 1>1; 0h
"""

EMPHASIS = """
Pulse | emphasis_pulse | scale_x: 0 1>1, 500 1.2>1.2, 1000 1>1; 0/0 ;; scale_y: 0 1>1, 500 1.2>1.2, 1000 1>1; 0/0 ;; opacity: 0 1>1, 500 0.4>0.4, 1000 1>1; 0/0
Teeter | emphasis_teeter | rotation: 0 0>0, 125 -10>-10, 250 0>0, 375 10>10, 500 0>0, 625 -10>-10, 750 0>0, 875 10>10, 1000 0>0; 0/0/0/0/0/0/0/0
Wave | emphasis_wave | motion: 0 (0,0)>(0,0), 250 (0,-40)>(0,-40), 500 (0,0)>(0,0); 0/0 ;; rotation: 0 0>0, 125 30>30, 250 0>0, 375 -30>-30, 500 0>0; 0/0/0/0
Spin | emphasis_spin | rotation: 0 0>0, 2000! 360>0; 0
Grow | emphasis_grow | scale_x: 0 1>1, 2000 1.5>1.5; 0 ;; scale_y: 0 1>1, 2000 1.5>1.5; 0
Shrink | emphasis_shrink | scale_x: 0 1>1, 2000 0.5>0.5; 0 ;; scale_y: 0 1>1, 2000 0.5>0.5; 0
Darken | emphasis_darken | brightness: 0 1>1, 500 0.5>0.5; 0
Lighten | emphasis_lighten | brightness: 0 1>1, 500 1.5>1.5; 0
Saturate | emphasis_invert_color | saturate: 0 1>1, 500 10>10; 0
Desaturate | emphasis_desaurate | saturate: 0 1>1, 500 0>0; 0
Invert Color | emphasis_invert_color | invert: 0 0>0, 500 1>1; 0
Transparency | emphasis_transparency | opacity: 0 1>1, 500 0.5>0.5; 26
"""

EXIT = """
Disappear | exit_disappear | display: 0! 1>0; 0h
Fade | exit_fade_out | opacity: 0 1>1, 500 0>1; 1 ;; display: 0 1>1, 500 1>0; 0h
Float Down | exit_float_down | motion: 0 (0,0)>(0,0), 1000 (0,100)>(0,100); 0 ;; opacity: 0 1>1, 1000 0>1; 0 ;; display: 0 1>1, 1000 1>0; 0h
Float Up | exit_float_up | motion: 0 (0,0)>(0,0), 1000 (0,-100)>(0,-100); 0 ;; opacity: 0 1>1, 1000 0>1; 0 ;; display: 0 1>1, 1000 1>0; 0h
Zoom | exit_zoom_out | scale_x: 0 1>1, 500 0>1; 1 ;; scale_y: 0 1>1, 500 0>1; 1 ;; opacity: 0 1>1, 500 0>1; 1 ;; display: 0 1>1, 500 1>0; 0h
Shrink & Turn | exit_shrink_and_turn | scale_x: 0 1>1, 500 0>1; 1 ;; scale_y: 0 1>1, 500 0>1; 1 ;; rotation: 0 0>0, 500 90>0; 1 ;; opacity: 0 1>1, 500 0>1; 1 ;; display: 0 1>1, 500 1>0; 1h
Swivel | exit_swivel | scale_x: 0 1>1, 200 0>0, 400 -1>-1, 600 0>0, 800 1>1, 1000 0>1; 2/2/2/2/2 ;; opacity: 0 1>1, 1000 0>1; 2 ;; display: 0 1>1, 1000 1>0; 1h
Bounce | exit_bounce | motion: 0 (0,0)>(0,0), 1000 (0,150)>(0,150); 38 ;; opacity: 0 1>1, 50 1>1, 1000 0>0; 2h/2 ;; display: 0 1>1, 1000 1>0; 0h
Contract | exit_contract | scale_x: 0 1>1, 500 0.8>1; 1 ;; opacity: 0 1>1, 500 0>1; 1 ;; display: 0 1>1, 500 1>0; 1h
Spin | exit_spinner | rotation: 0 0>0, 500 360>0; 1 ;; opacity: 0 1>1, 500 0>1; 1 ;; display: 0 1>1, 500 1>0; 1h
Stretch | exit_stretch | scale_x: 0 1>1, 500 1.5>1; 1 ;; opacity: 0 1>1, 500 0>1; 1 ;; display: 0 1>1, 500 1>0; 1h
Collapse | exit_compress | scale_x: 0 1>1, 500 0>1; 1 ;; display: 0 1>1, 500 1>0; 1h
Zoom 2 | exit_zoom_out_2 | scale_x: 0 1>1, 1000 10>1; 21 ;; scale_y: 0 1>1, 1000 10>1; 21 ;; opacity: 0 1>1, 500 1>1, 1000 0>1; 21h/21 ;; display: 0 1>1, 1000 1>0; 21h
Pop | exit_pop_out | scale_x: 0 1>1, 1000 0>1; 33 ;; scale_y: 0 1>1, 1000 0>1; 33 ;; opacity: 0 1>1, 500 1>1, 1000 0>1; 0h/26 ;; display: 0 1>1, 1000 1>0; 0h
"""

OPTION_CHANGES = {("Entrance", "Appear"): {"textAnimDelay": 0.5},
                  ("Exit", "Disappear"): {"textAnimDelay": 0.5},
                  ("Emphasis", "Wave"): {"textAnim": 1}}


def number(text):
    value = float(text)
    return int(value) if value.is_integer() else value


def parse_value(text, channel):
    text = text.strip()
    if channel == "motion":
        x, y = re.fullmatch(r"\((-?[\d.]+),(-?[\d.]+)\)", text).groups()
        return {"x": number(x), "y": number(y)}
    return {"val": number(text)}


def anchor(x, y, x1=None, y1=None, x2=None, y2=None, time=None, start=False):
    made = {"x": x, "y": y, "x1": x if x1 is None else x1, "y1": y if y1 is None else y1,
            "x2": x if x2 is None else x2, "y2": y if y2 is None else y2,
            "startpoint": start, "closepath": False}
    if time is not None:
        made["time"] = time
    return made


def parse_track(text):
    channel, rest = text.split(":", 1)
    channel = channel.strip()
    code, unit = CHANNELS[channel]
    keys_text, segments_text = rest.split(";")
    keys = []
    for key_text in keys_text.split(", "):
        key_text = key_text.strip()
        time_text, values = key_text.split(" ", 1)
        held = time_text.endswith("!")
        minus, value = values.split(">")
        kind = HELD_KEY if held else (POINT_KEY if channel == "motion" else NUMBER_KEY)
        keys.append({"time": int(time_text.rstrip("!")), "type": kind,
                     "valueMinus": parse_value(minus, channel), "value": parse_value(value, channel)})
    segments = []
    for segment in segments_text.split("/"):
        segment = segment.strip()
        segments.append({"easingCurve": int(segment.rstrip("h")),
                         "hasTransition": not segment.endswith("h")})
    track = {"type": code, "unit": unit, "keyValues": keys, "keyframeSegments": segments}
    if channel == "motion":
        points = [anchor(k["value"]["x"], k["value"]["y"], time=k["time"], start=i == 0)
                  for i, k in enumerate(keys)]
        track["motionPath"] = {"pathW": 0, "pathH": 0, "points": points}
    return track


def effect_org(tracks):
    rows = [[t["type"]] + [k["time"] for k in t["keyValues"]] for t in tracks]
    return sorted(rows, key=lambda row: row[0])


def effect(category, name, bitmap, tracks):
    opts = dict(DEFAULT_OPTS)
    opts.update(OPTION_CHANGES.get((category, name), {}))
    return {"name": name, "bitmap": bitmap, "anims": tracks, "effectOrg": effect_org(tracks),
            "opts": opts, "autoOrient": False, "autoMorph": True}


def table_effects(category, table):
    effects = []
    for line in table.strip().splitlines():
        name, bitmap, tracks = (part.strip() for part in line.split("|"))
        effects.append(effect(category, name, bitmap,
                              [parse_track(t) for t in tracks.split(";;")]))
    return effects


# ---------------------------------------------------------------------------
# Motion path routes. A route is a list of anchors (x, y, x1, y1, x2, y2);
# x1, y1 is the handle into the anchor and x2, y2 the handle out of it.

def straight(points):
    return [(x, y, x, y, x, y) for x, y in points]


def polygon(vertices, count):
    """A closed polygon of `count` anchors from its first vertex, or, with one
    anchor more than vertices + 1, from the middle of its last edge."""
    if count == len(vertices) + 2:
        (ax, ay), (bx, by) = vertices[-1], vertices[0]
        points = [((ax + bx) / 2, (ay + by) / 2)] + list(vertices)
    else:
        assert count == len(vertices) + 1
        points = list(vertices)
    points.append(points[0])
    x0, y0 = points[0]
    return straight([(x - x0, y - y0) for x, y in points])


def regular(sides, radius, turn=0.0):
    return [(radius * math.sin(turn + 2 * math.pi * i / sides),
             -radius * math.cos(turn + 2 * math.pi * i / sides)) for i in range(sides)]


def star(points, outer, inner):
    return [((outer if i % 2 == 0 else inner) * math.sin(math.pi * i / points),
             -(outer if i % 2 == 0 else inner) * math.cos(math.pi * i / points))
            for i in range(2 * points)]


def curve(f, count, end=(0.0, 0.0)):
    """Anchors at even steps of a curve f(t), t from 0 to 1, moved so that it
    starts at (0, 0) and ends at `end`; handles follow the curve's tangent."""
    (sx, sy), (ex, ey) = f(0.0), f(1.0)
    drift = (ex - sx - end[0], ey - sy - end[1])

    def g(t):
        x, y = f(t)
        return x - sx - t * drift[0], y - sy - t * drift[1]

    step, h = 1.0 / (count - 1), 1e-5
    route = []
    for i in range(count):
        t = i * step
        x, y = g(t)
        (ax, ay), (bx, by) = g(max(t - h, 0.0)), g(min(t + h, 1.0))
        dt = min(t + h, 1.0) - max(t - h, 0.0)
        dx, dy = (bx - ax) / dt * step / 3, (by - ay) / dt * step / 3
        route.append([x, y, x - dx, y - dy, x + dx, y + dy])
    route[0][2:4] = route[0][0:2]
    route[-1] = [end[0], end[1], end[0] - (route[-1][0] - route[-1][2]),
                 end[1] - (route[-1][1] - route[-1][3]), end[0], end[1]]
    return [tuple(a) for a in route]


def polar(r, turns=1.0):
    """A closed curve r(angle) around a centre, drawn from the top clockwise."""
    def f(t):
        a = 2 * math.pi * turns * t
        return r(a) * math.sin(a), -r(a) * math.cos(a)
    return f


def turn(end, horizontal_first):
    ex, ey = end
    if horizontal_first:
        bend, corner = (ex * 0.55, 0.0), (ex, ey * 0.45)
        return [(0, 0, 0, 0, 0, 0),
                (bend[0], 0, bend[0], 0, bend[0] + ex * 0.3, 0),
                (ex, corner[1], ex, corner[1] - ey * 0.3, ex, corner[1]),
                (ex, ey, ex, ey, ex, ey)]
    bend, corner = (0.0, ey * 0.55), (ex * 0.45, ey)
    return [(0, 0, 0, 0, 0, 0),
            (0, bend[1], 0, bend[1], 0, bend[1] + ey * 0.3),
            (corner[0], ey, corner[0] - ex * 0.3, ey, corner[0], ey),
            (ex, ey, ex, ey, ex, ey)]


ARC_DOWN = [(0, 0, 0, 0, 0, 0), (64, 29, 0, 0, 78, 35), (119, 39, 98, 39, 143, 39),
            (176, 29, 162, 35, 176, 29), (240, 0, 176, 29, 240, 0)]


def mapped(route, transform):
    out = []
    for a in route:
        p = [transform(a[i], a[i + 1]) for i in (0, 2, 4)]
        out.append((p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1]))
    return out


TAU = 2 * math.pi
S, C = math.sin, math.cos

MOTION_PATHS = [
    ("Arc Down", (240, 0), 5, lambda n, e: ARC_DOWN),
    ("Arc Left", (0, 180), 5, lambda n, e: mapped(ARC_DOWN, lambda x, y: (-y, x * 0.75))),
    ("Arc Right", (0, 180), 5, lambda n, e: mapped(ARC_DOWN, lambda x, y: (y, x * 0.75))),
    ("Arc Up", (240, 0), 5, lambda n, e: mapped(ARC_DOWN, lambda x, y: (x, -y))),
    ("Down", (0, 100), 2, lambda n, e: straight([(0, 0), e])),
    ("Left", (-100, 0), 2, lambda n, e: straight([(0, 0), e])),
    ("Right", (100, 0), 2, lambda n, e: straight([(0, 0), e])),
    ("Up", (0, -100), 2, lambda n, e: straight([(0, 0), e])),
    ("4 Point Star", (0, 0), 10, lambda n, e: polygon(star(4, 100, 35), n)),
    ("5 Point Star", (0, 0), 12, lambda n, e: polygon(star(5, 100, 40), n)),
    ("6 Point Star", (0, 0), 14, lambda n, e: polygon(star(6, 100, 50), n)),
    ("8 Point Star", (0, 0), 18, lambda n, e: polygon(star(8, 100, 60), n)),
    ("Circle", (0, 0), 6, lambda n, e: curve(polar(lambda a: 100), n)),
    ("Diamond", (0, 0), 6, lambda n, e: polygon([(0, -100), (70, 0), (0, 100), (-70, 0)], n)),
    ("Hexagon", (0, 0), 7, lambda n, e: polygon(regular(6, 100), n)),
    ("Octagon", (0, 0), 9, lambda n, e: polygon(regular(8, 100, math.pi / 8), n)),
    ("Parallelogram", (0, 0), 5, lambda n, e: polygon([(0, 0), (160, 0), (120, 100), (-40, 100)], n)),
    ("Pentagon", (0, 0), 6, lambda n, e: polygon(regular(5, 100), n)),
    ("Right Triangle", (0, 0), 4, lambda n, e: polygon([(0, 0), (0, 160), (160, 160)], n)),
    ("Square", (0, 0), 5, lambda n, e: polygon([(0, 0), (160, 0), (160, 160), (0, 160)], n)),
    ("Trapezoid", (0, 0), 5, lambda n, e: polygon([(40, 0), (160, 0), (200, 120), (0, 120)], n)),
    ("Equal Triangle", (0, 0), 4, lambda n, e: polygon(regular(3, 100), n)),
    ("Horizontal Figure 8", (0, 0), 12, lambda n, e: curve(lambda t: (110 * S(TAU * t), 60 * S(2 * TAU * t)), n)),
    ("Vertical Figure 8", (0, 0), 12, lambda n, e: curve(lambda t: (60 * S(2 * TAU * t), 110 * S(TAU * t)), n)),
    ("Loop de Loop", (0, 0), 18, lambda n, e: curve(lambda t: (120 * S(TAU * t) - 45 * S(3 * TAU * t), 45 * (1 - C(3 * TAU * t))), n)),
    ("Diagonal Down Right", (320, 180), 2, lambda n, e: straight([(0, 0), e])),
    ("Diagonal Up Right", (320, -180), 2, lambda n, e: straight([(0, 0), e])),
    ("Heart Beat", (320, 0), 16, lambda n, e: straight(
        [(320 * i / 15, y) for i, y in enumerate([0, 0, -30, 60, -100, 40, 0, 0, 0, 0, -30, 60, -100, 40, 0, 0])])),
    ("Zigzag", (320, 0), 17, lambda n, e: straight([(20 * i, (0, -30, 0, 30)[i % 4]) for i in range(17)])),
    ("Figure 8 Four", (0, 0), 18, lambda n, e: curve(lambda t: (100 * S(2 * TAU * t), 100 * S(TAU * t)), n)),
    ("Neutron", (0, 0), 30, lambda n, e: curve(polar(lambda a: 40 + 60 * abs(C(1.5 * a)), 2), n)),
    ("Bean", (0, 0), 8, lambda n, e: curve(polar(lambda a: 80 + 25 * C(2 * a) - 20 * S(a)), n)),
    ("Crescent Moon", (0, 0), 8, lambda n, e: curve(lambda t: (-60 * S(TAU * t) * (1 + 0.6 * C(TAU * t)), -100 * C(TAU * t)), n)),
    ("Curved Square", (0, 0), 9, lambda n, e: curve(polar(lambda a: 90 / (abs(C(a)) ** 4 + abs(S(a)) ** 4) ** 0.25), n)),
    ("Curved X", (0, 0), 18, lambda n, e: curve(polar(lambda a: 35 + 70 * C(2 * a) ** 2), n)),
    ("Football", (0, 0), 6, lambda n, e: curve(lambda t: (50 * S(TAU * t) * abs(S(TAU * t)) ** 0.3, -120 * C(TAU * t)), n)),
    ("Heart", (0, 0), 10, lambda n, e: curve(lambda t: (6 * 16 * S(TAU * t) ** 3, -6 * (13 * C(TAU * t) - 5 * C(2 * TAU * t) - 2 * C(3 * TAU * t) - C(4 * TAU * t))), n)),
    ("Inverted Triangle", (0, 0), 14, lambda n, e: curve(polar(lambda a: 80 - 22 * C(3 * a)), n)),
    ("Peanut", (0, 0), 17, lambda n, e: curve(polar(lambda a: 70 + 30 * C(2 * a)), n)),
    ("Plus", (0, 0), 6, lambda n, e: curve(polar(lambda a: 70 + 30 * C(4 * a)), n)),
    ("Swoosh", (0, 0), 14, lambda n, e: curve(lambda t: (140 * S(TAU * t), -30 * S(2 * TAU * t) - 40 * (1 - C(TAU * t))), n)),
    ("Teardrop", (0, 0), 10, lambda n, e: curve(lambda t: (70 * S(TAU * t) * S(math.pi * t) ** 1.5, -110 * C(TAU * t)), n)),
    ("Curvy Star", (0, 0), 7, lambda n, e: curve(polar(lambda a: 80 + 25 * C(5 * a)), n)),
    ("Pointy Star", (0, 0), 6, lambda n, e: curve(polar(lambda a: 70 + 40 * C(5 * a)), n)),
    ("Turn Down", (240, 180), 4, lambda n, e: turn(e, True)),
    ("Turn Down Right", (240, 180), 4, lambda n, e: turn(e, False)),
    ("Turn Up", (240, -180), 4, lambda n, e: turn(e, True)),
    ("Turn Up Right", (240, -180), 4, lambda n, e: turn(e, False)),
    ("Curvy Left", (-280, 6), 23, lambda n, e: curve(lambda t: (-280 * t, -40 * S(3 * TAU * t)), n, e)),
    ("Curvy Right", (280, 6), 23, lambda n, e: curve(lambda t: (280 * t, -40 * S(3 * TAU * t)), n, e)),
    ("Decaying Wave", (319, 0), 8, lambda n, e: curve(lambda t: (319 * t, -70 * math.exp(-2.5 * t) * S(3.5 * TAU * t)), n, e)),
    ("Funnel", (118, 157), 67, lambda n, e: curve(lambda t: (100 * (1 - t) * S(8 * TAU * t), 157 * t + 25 * (1 - t) * (1 - C(8 * TAU * t))), n, e)),
    ("S Curve 1", (320, 0), 5, lambda n, e: curve(lambda t: (320 * t, -60 * S(TAU * t)), n, e)),
    ("S Curve 2", (320, 0), 5, lambda n, e: curve(lambda t: (320 * t, 60 * S(TAU * t)), n, e)),
    ("Sine Wave", (320, 0), 17, lambda n, e: curve(lambda t: (320 * t, -40 * S(4 * TAU * t)), n, e)),
    ("Spiral Left", (-166, -1), 17, lambda n, e: curve(lambda t: (-166 * t * C(2 * TAU * t), -166 * t * S(2 * TAU * t)), n, e)),
    ("Spiral Right", (166, -1), 17, lambda n, e: curve(lambda t: (166 * t * C(2 * TAU * t), -166 * t * S(2 * TAU * t)), n, e)),
    ("Spring", (0, 163), 33, lambda n, e: curve(lambda t: (40 * S(4 * TAU * t), 163 * t - 20 * (1 - C(4 * TAU * t))), n, e)),
    ("Wave", (320, 0), 17, lambda n, e: curve(lambda t: (320 * t, -40 * S(2 * TAU * t)), n, e)),
]


def artwork_name(name):
    return "motion_path_" + re.sub(r"[^a-z0-9]+", "_", name.lower())


def coordinate(value):
    value = round(value)
    return 0 if value == 0 else value


def motion_path_effect(name, end, count, draw):
    route = draw(count, end)
    assert len(route) == count, name
    points = []
    for i, a in enumerate(route):
        x, y, x1, y1, x2, y2 = (coordinate(v) for v in a)
        last = i == count - 1
        points.append(anchor(x, y, x1, y1, x2, y2, time=0 if i == 0 else (2000 if last else None),
                             start=i == 0))
    assert (points[0]["x"], points[0]["y"]) == (0, 0), name
    assert (points[-1]["x"], points[-1]["y"]) == end, name
    keys = [{"time": 0, "type": POINT_KEY, "valueMinus": {"x": 0, "y": 0}, "value": {"x": 0, "y": 0}},
            {"time": 2000, "type": POINT_KEY, "valueMinus": {"x": end[0], "y": end[1]},
             "value": {"x": end[0], "y": end[1]}}]
    track = {"type": 6, "unit": "", "keyValues": keys,
             "keyframeSegments": [{"easingCurve": 0, "hasTransition": True}],
             "motionPath": {"pathW": 0, "pathH": 0, "points": points}}
    return effect("Motion Paths", name, artwork_name(name), [track])


def catalogue():
    return {"presets": [
        {"category": "Entrance", "bitmap": "entrance_appear",
         "effects": table_effects("Entrance", ENTRANCE)},
        {"category": "Emphasis", "bitmap": "emphasis_pulse",
         "effects": table_effects("Emphasis", EMPHASIS)},
        {"category": "Exit", "bitmap": "exit_disappear", "effects": table_effects("Exit", EXIT)},
        {"category": "Motion Paths", "bitmap": "motion_path_6_point_star",
         "effects": [motion_path_effect(*row) for row in MOTION_PATHS]},
    ], "version": 4}


def main():
    root = Path(__file__).resolve().parents[2]
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else root / "src/project/data/preset_catalog.json"
    out.write_text(json.dumps(catalogue(), indent=1, sort_keys=True, ensure_ascii=False) + "\n")


if __name__ == "__main__":
    main()
