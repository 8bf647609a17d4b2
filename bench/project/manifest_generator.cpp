/*
 * Builds a large project manifest as JSON text, written straight into one string with no tree in
 * between. A Context passed by reference carries the random sequence, the writer and the counters
 * through the write functions, which go from scene to element to layout to path. Ids of elements
 * to animate are noted while the elements are written, and their keyframes follow in the same
 * scene's timeline. The random draws share one sequence, so adding, dropping or reordering a draw
 * changes the values after it and with them the text being measured.
 */
#include "manifest_generator.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kesmo::bench {

namespace {

// A small deterministic generator (the standard distributions differ
// between library versions).
class Random {
public:
    std::uint64_t next() {
        // A linear congruential step that relies on unsigned wraparound at 64 bits. Its low bits
        // repeat with short periods, so the shifts and the multiplication below mix the high bits
        // into a copy; the state itself stays unmixed.
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        std::uint64_t x = m_state;
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        return x;
    }
    // Gives 0 to n - 1. n must be positive: zero would divide by zero.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }

private:
    // A fixed seed, so each new Context replays the same sequence.
    std::uint64_t m_state = 0x4b65736d6f2d6d66ULL;
};

// Writes indented JSON text with the separators in the right places.
class Emitter {
public:
    // Moves the text out, so it is called once, after the last bracket is closed.
    std::string take() { return std::move(m_out); }

    void begin_object(std::string_view key = {}) { open(key, '{'); }
    void end_object() { close('}'); }
    void begin_array(std::string_view key = {}) { open(key, '['); }
    void end_array() { close(']'); }

    // Writes the text unquoted and unchecked, which keeps notations such as 720.0 as they are; the
    // caller must pass a valid JSON value. An empty key writes a bare value, as arrays need.
    void raw(std::string_view key, std::string_view text) {
        item(key);
        m_out += text;
    }
    void number(std::string_view key, long long value) { raw(key, std::to_string(value)); }
    void flag(std::string_view key, bool value) { raw(key, value ? "true" : "false"); }
    void string(std::string_view key, std::string_view text) {
        item(key);
        m_out.push_back('"');
        m_out += text; // callers pass text that is already escaped
        m_out.push_back('"');
    }

private:
    // Runs before every value and bracket opening. It puts a comma before all but the first item
    // of a container, then a new line indented two spaces per open bracket: a second item two
    // levels deep gets a comma, a newline and four spaces. The root has no container and so gets
    // no separator.
    void item(std::string_view key) {
        if (!m_first.empty()) {
            if (!m_first.back())
                m_out.push_back(',');
            m_first.back() = false;
            m_out.push_back('\n');
            m_out.append(2 * m_first.size(), ' ');
        }
        if (!key.empty()) {
            m_out.push_back('"');
            m_out += key;
            m_out += "\": ";
        }
    }
    void open(std::string_view key, char bracket) {
        // The item is placed before the new level is pushed, so the bracket is separated and
        // indented as a member of its parent.
        item(key);
        m_out.push_back(bracket);
        m_first.push_back(true);
    }
    void close(char bracket) {
        bool empty = m_first.back();
        // Popped before indenting, so the closing bracket lines up with the line that opened it.
        // An empty container stays on one line, as [].
        m_first.pop_back();
        if (!empty) {
            m_out.push_back('\n');
            m_out.append(2 * m_first.size(), ' ');
        }
        m_out.push_back(bracket);
    }

    std::string m_out;
    // One entry per open bracket, true until that container has received its first item.
    std::vector<bool> m_first;
};

// A number in one of the notations stored manifests carry.
std::string float_text(Random& random, double scale) {
    // The scale must be at least 1 once cut to an int. With whole 12 and fraction 7 the cases give
    // 12, 12.7, -12.5, 7e-3, 0.0008, 2.7E+2 and 12.0; the fraction is not padded, so 7 means .7 in
    // the second.
    long long whole = random.below(static_cast<int>(scale));
    int fraction = random.below(1000);
    switch (random.below(7)) {
    case 0:
        return std::to_string(whole);
    case 1:
        return std::to_string(whole) + "." + std::to_string(fraction);
    case 2:
        return "-" + std::to_string(whole) + ".5";
    case 3:
        return std::to_string(fraction) + "e-3";
    case 4:
        return "0.000" + std::to_string(fraction + 1);
    case 5:
        return std::to_string(whole % 10) + "." + std::to_string(fraction) + "E+2";
    default:
        return std::to_string(whole) + ".0";
    }
}

// Indexed by the kind drawn in write_element, which tests 1, 2 and 3 for text, image and group;
// reordering the names would part them from those tests.
const char* const kind_names[] = {"Rectangle", "Text", "Image", "Group", "Ellipse", "Sprite"};
const char* const fonts[] = {"Helvetica, Arial, sans-serif", "\\\"Noto Sans\\\", serif", "Georgia",
                             "monospace"};

struct Context {
    explicit Context(const ManifestShape& s) : shape(s) {}

    // A reference, so the shape must outlive the Context.
    const ManifestShape& shape;
    Random random;
    Emitter out;
    // Not reset between scenes, so element ids are unique in the whole document.
    int next_id = 2;
    // Elements the current scene still has to write, nested ones included.
    int elements_left = 0;
    std::vector<int> animated; // element ids with keyframes in the current scene
};

void write_path(Context& c, bool percent) {
    c.out.begin_object("path");
    if (percent) {
        // The percent form writes positions as fractions below 1 and marks them with unit 1
        // further down.
        c.out.raw("l", "0." + std::to_string(c.random.below(100)));
        c.out.raw("t", "0." + std::to_string(c.random.below(100)));
    } else {
        c.out.raw("l", float_text(c.random, 1200));
        c.out.raw("t", float_text(c.random, 800));
    }
    c.out.raw("w", float_text(c.random, 600));
    c.out.raw("h", float_text(c.random, 400));
    c.out.number("unitX", percent ? 1 : 0);
    c.out.number("unitY", percent ? 1 : 0);
    c.out.number("unitW", 0);
    c.out.number("unitH", c.random.chance(10) ? 2 : 0);
    c.out.end_object();
}

void write_layout(Context& c, int h, int v, bool percent) {
    c.out.begin_object();
    c.out.number("hLayoutId", h);
    c.out.number("vLayoutId", v);
    c.out.begin_object("values");
    write_path(c, percent);
    c.out.begin_array("inherit");
    // Only entries for a layout other than 0 list anything to inherit; for layout 0 the array
    // stays empty.
    if (h != 0) {
        c.out.number({}, 14);
        c.out.number({}, 40);
    }
    c.out.end_array();
    c.out.raw("opacity", c.random.chance(50) ? "1" : "0.75");
    c.out.raw("rotation", float_text(c.random, 360));
    // Ranges from -16777216 to -1.
    c.out.number("backgroundColor", -16777216 + c.random.below(16777216));
    if (c.random.chance(25)) {
        c.out.begin_object("shadow");
        c.out.raw("ag", "45");
        c.out.raw("ds", float_text(c.random, 20));
        c.out.raw("bl", "4.0");
        c.out.string("cl", "#80000000");
        c.out.end_object();
    }
    c.out.end_object();
    c.out.end_object();
}

void write_element(Context& c, int depth) {
    // The id is taken before any children are written, so a parent's id is lower than its
    // descendants'.
    int id = c.next_id++;
    --c.elements_left;
    int kind = c.random.below(6);
    // Nesting stops at depth 4: a kind 3 drawn there keeps the name Group but is written as type 9
    // without children.
    bool group = kind == 3 && depth < 4;
    c.out.begin_object();
    c.out.number("id", id);
    c.out.number("type", group ? 6 : kind == 1 ? 4 : kind == 2 ? 0 : 9);
    std::string name = std::string(kind_names[kind]) + " " + std::to_string(id);
    // Ids divisible by 17 get JSON escapes, other multiples of 11 raw UTF-8 bytes. 187 is
    // divisible by both and gets the escapes.
    if (id % 17 == 0)
        name += " \\u00e9t\\u00e9 \\\"copy\\\"";
    else if (id % 11 == 0)
        name += " \xc3\xa9l\xc3\xa9ment \xe2\x80\x94 \xf0\x9f\x8e\xac";
    c.out.string("name", name);
    c.out.flag("isLocked", c.random.chance(5));
    c.out.flag("isVisible", !c.random.chance(5));
    c.out.flag("expanded_timeline", c.random.chance(50));
    c.out.begin_array("respProps");
    // The layout 0 entry comes first in every element; element_in_layouts copies the front entry
    // as its base.
    write_layout(c, 0, 0, false);
    if (id % c.shape.breakpoint_every == 0)
        write_layout(c, 1 + c.random.below(3), 0, c.random.chance(50));
    c.out.end_array();
    if (kind == 1) {
        c.out.string("text", "<p>Line one of " + std::to_string(id) +
                                 "</p>\\n<p style=\\\"color:#ff0000\\\">\\tsecond</p>");
        c.out.string("fontFamily", fonts[id % 4]);
        c.out.raw("fontSize", float_text(c.random, 72));
    }
    if (kind == 2)
        c.out.string("src", "images/photo_" + std::to_string(id) + ".png");
    if (id % c.shape.animated_every == 0)
        c.animated.push_back(id);
    // A group that used up the last element gets no children key. The budget is tested again on
    // each turn, since a nested group may spend it before count is reached.
    if (group && c.elements_left > 0) {
        c.out.begin_array("children");
        int count = 1 + c.random.below(6);
        for (int i = 0; i < count && c.elements_left > 0; ++i)
            write_element(c, depth + 1);
        c.out.end_array();
    }
    c.out.end_object();
}

void write_keyframes(Context& c, int element_id) {
    c.out.begin_object();
    c.out.number("element_id", element_id);
    c.out.begin_array("inherit");
    c.out.end_array();
    c.out.begin_array("keyframes");
    for (int track = 0; track < c.shape.keyed_tracks; ++track) {
        c.out.begin_object();
        // Tracks 0, 1, 2 and 3 get types 0, 14, 4 and 5.
        int type = track == 0 ? 0 : track == 1 ? 14 : 2 + track;
        c.out.number("type", type);
        c.out.begin_array("keyValues");
        for (int key = 0; key < c.shape.keys_per_track; ++key) {
            c.out.begin_object();
            // The random part stays below 200 and the step is 250, so times rise strictly from key
            // to key.
            c.out.number("time", key * 250 + c.random.below(200));
            c.out.number("type", 6);
            // Drawn once and written to both value and valueMinus, so the two agree at each key.
            std::string value =
                type == 14 ? "0." + std::to_string(c.random.below(10)) : float_text(c.random, 900);
            c.out.begin_object("value");
            c.out.raw("val", value);
            c.out.end_object();
            c.out.begin_object("valueMinus");
            c.out.raw("val", value);
            c.out.end_object();
            // One draw in thirty gives 0 and writes a curve of four points; the rest write the
            // number, 1 to 29.
            int easing = c.random.below(30);
            if (easing == 0) {
                c.out.begin_object("easing");
                c.out.begin_array("points");
                for (const char* point : {"0.25", "0.1", "0.25", "1.0"})
                    c.out.raw({}, point);
                c.out.end_array();
                c.out.end_object();
            } else {
                c.out.number("easing", easing);
            }
            c.out.end_object();
        }
        c.out.end_array();
        if (c.shape.exportable) {
            c.out.begin_array("keyframeSegments");
            // Starts at 1 because segments lie between keys: four keys give three. The easing
            // comes from the ids and not from a draw, so turning exportable on adds text without
            // changing the random values.
            for (int key = 1; key < c.shape.keys_per_track; ++key) {
                c.out.begin_object();
                c.out.flag("hasTransition", true);
                c.out.number("easingCurve", (element_id + key) % 41);
                c.out.end_object();
            }
            c.out.end_array();
        }
        c.out.end_object();
    }
    c.out.end_array();
    c.out.end_object();
}

void write_scene(Context& c, int index, int elements) {
    c.animated.clear();
    c.out.begin_object();
    // Scene ids are the index plus one: the speech benchmark pairs scene id 11 with /scenes/10.
    c.out.number("id", index + 1);
    if (c.shape.exportable)
        c.out.number("type", 8);
    c.out.string("name", "Scene " + std::to_string(index + 1));
    c.out.flag("autoAdvance", true);
    c.out.number("tsType", index % 4);
    c.out.number("tsDuration", 500);
    c.out.begin_array("respProps");
    c.out.begin_object();
    c.out.number("hLayoutId", 0);
    c.out.number("vLayoutId", 0);
    c.out.begin_object("values");
    c.out.raw("width", "1280");
    c.out.raw("height", "720.0");
    c.out.string("backgroundColor", "#ffffff");
    c.out.end_object();
    c.out.end_object();
    c.out.end_array();
    c.out.begin_array("children");
    c.elements_left = elements;
    // Each call uses up at least one element, so the loop ends with exactly the requested number
    // written.
    while (c.elements_left > 0)
        write_element(c, 0);
    c.out.end_array();
    c.out.begin_object("timelines");
    c.out.number("current_timeline", 1);
    c.out.begin_array("timelines");
    c.out.begin_object();
    c.out.number("id", 1);
    c.out.string("name", "Main Timeline");
    c.out.number("duration", 5000);
    c.out.number("next_preset_id", 2000);
    c.out.begin_array("respAnims");
    c.out.begin_object();
    c.out.number("hLayoutId", 0);
    c.out.number("vLayoutId", 0);
    c.out.begin_array("animations");
    for (int id : c.animated)
        write_keyframes(c, id);
    c.out.end_array();
    c.out.end_object();
    c.out.end_array();
    c.out.end_object();
    c.out.end_array();
    c.out.end_object();
    // The first id not yet used. With the default shape the first scene holds ids 2 to 251 and
    // writes 252, where the next scene goes on.
    c.out.number("nextChildId", c.next_id);
    c.out.end_object();
}

} // namespace

std::string generate_manifest(const ManifestShape& shape) {
    Context c(shape);
    c.out.begin_object();
    c.out.begin_object("document");
    c.out.number("docVersion", 4);
    c.out.begin_object("layoutBreakpoints");
    c.out.flag("responsiveMode", true);
    c.out.number("hCurrentId", 0);
    c.out.number("vCurrentId", 0);
    c.out.number("nextId", 4);
    c.out.end_object();
    c.out.flag("autoKeyframeMode", false);
    c.out.begin_array("scenes");
    for (int scene = 0; scene < shape.scenes; ++scene) {
        // The remainder goes to the first scenes, one each: 10 elements in 4 scenes are split 3,
        // 3, 2, 2.
        int share = shape.elements / shape.scenes + (scene < shape.elements % shape.scenes);
        write_scene(c, scene, share);
    }
    c.out.end_array();
    c.out.begin_array("acrossScenes");
    c.out.end_array();
    c.out.end_object();
    c.out.begin_object("videoConfig");
    c.out.number("width", 1920);
    c.out.number("height", 1080);
    c.out.raw("frame_rate", "29.97");
    c.out.end_object();
    c.out.begin_object("htmlExportConfig");
    c.out.string("outputFolder", "/home/user/Export/\\u00e9t\\u00e9");
    c.out.end_object();
    c.out.end_object();
    std::string text = c.out.take();
    text.push_back('\n');
    return text;
}

} // namespace kesmo::bench
