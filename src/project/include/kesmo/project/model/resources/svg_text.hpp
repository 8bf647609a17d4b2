#pragma once

// Whether a text may be stored as an SVG image: one XML document whose root
// is an `svg` element. The check reads structure only; the text is stored
// as it is, and its entities are recognised, never expanded (so a document
// can't grow by its own definitions). Scripts inside are left alone: a page
// that shows an SVG inline neutralises them there.

#include <string>
#include <string_view>
#include <vector>

namespace kesmo::project {

// Accepts a UTF-8 text when, after a leading byte-order mark:
//   - the XML reader finds no error (markup, attribute syntax, a repeated
//     attribute, an element left open);
//   - the first element, the root, has the local name "svg" ("svg:svg"
//     too), and no second element stands beside it;
//   - outside the root there are only white space, comments, processing
//     instructions and the document type declaration before it: no text,
//     CDATA section or reference;
//   - inside it every named reference is a known entity (is_known_xml_entity
//     with the names the declaration's "<!ENTITY" lines declare, parameter
//     entities not counted) and every character reference names a character
//     XML allows, in text and attribute values alike.
[[nodiscard]] bool check_svg_text(std::string_view text);

// "amp", "lt", "gt", "apos", "quot", and the declared names (exact case).
[[nodiscard]] bool is_known_xml_entity(std::string_view name,
                                       const std::vector<std::string>& declared);

} // namespace kesmo::project
