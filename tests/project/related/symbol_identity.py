"""The identity of a symbol's content, computed from the recipe alone.

Usage: symbol_identity.py <working manifest> <previous uuid>
Prints the braced uuid that the symbol's resource gets after a merge.
"""
import hashlib
import json
import sys
import uuid

SHARED = ("scripts", "resources", "docVersion", "hasCustomLoader")


def objects(value):
    return [item for item in value if isinstance(item, dict)] if isinstance(value, list) else []


def symbol_content(document):
    for name in SHARED + ("autoKeyframeMode", "autoKeyframeRange"):
        document.pop(name, None)
    if isinstance(document.get("layoutBreakpoints"), dict):
        document["layoutBreakpoints"].pop("nextId", None)
    for layer in objects(document.get("acrossScenes")):
        layer.pop("nextChildId", None)
    for scene in objects(document.get("scenes")):
        scene.pop("isSelected", None)
        scene.pop("nextChildId", None)
        timelines = scene.get("timelines")
        if isinstance(timelines, dict):
            timelines.pop("current_timeline", None)
            for timeline in objects(timelines.get("timelines")):
                timeline.pop("current_time", None)
                timeline.pop("auto_keyframe_time", None)
    return document


with open(sys.argv[1], encoding="utf-8") as file:
    content = symbol_content(json.load(file)["document"])
text = json.dumps(content, separators=(",", ":"), sort_keys=True, ensure_ascii=False)
digest = bytearray(hashlib.sha256((sys.argv[2] + text).encode("utf-8")).digest()[:16])
digest[6] = (digest[6] & 0x0F) | 0x80
digest[8] = (digest[8] & 0x3F) | 0x80
identity = uuid.UUID(bytes=bytes(digest))
assert identity.version == 8 and identity.variant == uuid.RFC_4122
print("{" + str(identity) + "}")
