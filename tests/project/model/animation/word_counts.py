"""Oracle of the word counts: each text of a JSON file parsed by html5lib as
a fragment of a body, the pieces between Unicode white space of every text
node counted (a node's text is an element's text or a child's tail)."""

import json
import re
import sys
from xml.etree import ElementTree

import html5lib

SPACE = re.compile("[\t-\r \x85\xa0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+")


def pieces(text):
    return sum(1 for piece in SPACE.split(text or "") if piece)


def words(element):
    count = 0 if element.tag is ElementTree.Comment else pieces(element.text)
    for child in element:
        count += words(child) + pieces(child.tail)
    return count


texts = json.load(open(sys.argv[1], encoding="utf-8"))
fragments = (html5lib.parseFragment(t, container="body", namespaceHTMLElements=False) for t in texts)
print(json.dumps([words(fragment) for fragment in fragments]))
