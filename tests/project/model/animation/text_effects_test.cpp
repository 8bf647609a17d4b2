/*
 * Checks the text side of preset animations: how long a preset lasts once its words or letters are
 * delayed, how those units are counted in HTML, and how stored effect options are read and
 * written. The same stretched time span matters in the row tests, where a preset keeps its row
 * until its last unit has finished. The options view reappears inside the tool record of the last
 * test. Unit counts are also compared with those of two outside scripts over seeded random texts,
 * so a change in the splitting rules shows up against an independent count.
 */
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/effects/effect_options.hpp>
#include <kesmo/project/effects/preset_records.hpp>
#include <kesmo/project/model/animation/text_effects.hpp>

#include "../../test_json.hpp"
#include "text_oracles.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::oracle_counts;
using testing::parse;
using testing::text_of;

// The bound at which duration and end stop growing instead of overflowing.
constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();

TEST(PresetTimeSpan, CountsTextUnitDelays) {
    struct Row {
        const char* name;
        const char* preset;
        PresetTimeSpan expected;
    };
    // The end is start + duration + (units - 1) * delay, plus one more duration when animObject is
    // true. In the first row the delay is 20 % of 500 = 100, so 1000 + 500 + 3 * 100 + 500 = 2300.
    // A percentage of a zero duration would be zero, so there the delay counts as milliseconds:
    // 400 + 4 * 50 = 600. With one unit the factor is zero, and even a delay of 1e308 leaves the
    // end alone.
    const Row rows[] = {
        {"by word: four units of 20 % of 500 ms, then the element",
         R"({"wordCount":4,"effectOptions":{"textAnim":2,"textAnimDelay":20,"animObject":true},
             "keyframes":[{"keyValues":[{"time":1000},{"time":1500}]}]})",
         {1000, 500, 2300}},
        {"keys without span: the delay is in milliseconds",
         R"({"letterCount":5,"effectOptions":{"textAnim":1,"textAnimDelay":50,"animObject":true},
             "keyframes":[{"keyValues":[{"time":400}]},{"keyValues":[{"time":400}]}]})",
         {400, 0, 600}},
        {"by word without a word count",
         R"({"effectOptions":{"textAnim":2,"textAnimDelay":50},
             "keyframes":[{"keyValues":[{"time":100},{"time":900}]}]})",
         {100, 800, 900}},
        {"one unit with the element",
         R"({"wordCount":1,"effectOptions":{"textAnim":2,"textAnimDelay":50,"animObject":true},
             "keyframes":[{"keyValues":[{"time":100},{"time":900}]}]})",
         {100, 800, 1700}},
        {"three words, element not animated",
         R"({"wordCount":3,"effectOptions":{"textAnim":2,"textAnimDelay":50,"animObject":false},
             "keyframes":[{"keyValues":[{"time":0},{"time":1000}]}]})",
         {0, 1000, 2000}},
        {"no text animation: letters do not count",
         R"({"letterCount":9,"effectOptions":{"textAnim":0,"textAnimDelay":50},
             "keyframes":[{"keyValues":[{"time":0},{"time":1000}]}]})",
         {0, 1000, 1000}},
        {"keys without integer times are left out",
         R"({"keyframes":[{"keyValues":[{"time":"5"},{"time":300},{"time":2.5}]}]})",
         {300, 0, 300}},
        {"no keys",
         R"({"letterCount":3,"effectOptions":{"textAnim":1,"textAnimDelay":10}})",
         {0, 0, 20}},
        {"a span past the 64-bit range saturates",
         R"({"wordCount":3,"effectOptions":{"textAnim":2,"textAnimDelay":100,"animObject":true},
             "keyframes":[{"keyValues":[{"time":-9000000000000000000},
                                        {"time":9000000000000000000}]}]})",
         {-9000000000000000000, most, most}},
        {"the largest delay over one unit adds nothing",
         R"({"wordCount":1,"effectOptions":{"textAnim":2,"textAnimDelay":1e308},
             "keyframes":[{"keyValues":[{"time":0},{"time":10}]}]})",
         {0, 10, 10}},
        {"the largest delay over two units saturates",
         R"({"wordCount":2,"effectOptions":{"textAnim":2,"textAnimDelay":1e308},
             "keyframes":[{"keyValues":[{"time":0},{"time":10}]}]})",
         {0, 10, most}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PresetTimeSpan span = preset_time_span(parse(row.preset));
        EXPECT_EQ(span.start, row.expected.start);
        EXPECT_EQ(span.duration, row.expected.duration);
        EXPECT_EQ(span.end, row.expected.end);
    }
}

TEST(CountTextUnits, WordsPerTextNodeAndGraphemeLetters) {
    struct Row {
        const char* name;
        const char* html;
        TextUnits expected;
    };
    // Expected pairs are words, then letters. White space is not a letter, so the first row counts
    // 5 + 3 + 5 = 13. Each text node starts a new word, so a letter followed by a bold one makes
    // two words, as does text on both sides of a comment. Some escaped literals are split before b
    // and c, because these are hex digits and would join the escape.
    const Row rows[] = {
        {"white space and a line break", "Hello  big<br>world", {3, 13}},
        {"text split by markup", "a<b>b</b>", {2, 2}},
        {"a family emoji of seven code points",
         "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D"
         "\xF0\x9F\x91\xA6",
         {1, 1}},
        {"a combining accent", "e\xCC\x81t\xC3\xA9", {1, 3}},
        {"references are decoded", "a&amp;b &nbsp; c&lt;", {2, 5}},
        {"comments are no text", "x<!-- not words -->y", {2, 2}},
        {"no-break and ideographic spaces separate words",
         "a\xC2\xA0"
         "b\xE3\x80\x80"
         "c",
         {3, 3}},
        {"nothing", "", {0, 0}},
        {"only white space", " \t\n ", {0, 0}},
        {"unclosed markup", "<p>one <b>two", {2, 6}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(count_text_units(row.html), row.expected);
    }
}

// Seeded texts of letters, white space and (for the word counts) markup.
std::vector<std::string> seeded_texts(bool markup) {
    // Pieces can merge when joined, as when the lone combining mark follows a letter, so the
    // number of pieces is not the number of letters and an outside count is needed.
    const std::vector<std::string> letters = {
        "a",
        "Z",
        "7",
        "\xC3\xA9",
        "e\xCC\x81",
        "\xC3\xB1",
        "\xED\x95\x9C",
        "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", // a Hangul syllable in jamo
        "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",     // thumbs up with a skin tone
        "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",     // a flag
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
        "\xE2\x9D\xA4\xEF\xB8\x8F",
        "\xD7\xA9",
        "\xD8\xB9",
        "\xE6\xBC\xA2",
        "a\xE2\x80\x8D",
        "\xCC\x88", // a combining mark alone
    };
    const std::vector<std::string> spaces = {
        " ", "  ", "\t", "\n", "\xC2\xA0", "\xE3\x80\x80", "\xE2\x80\x83", "\xC2\x85"};
    // Tags are drawn without regard to pairing, so texts can hold unclosed and stray ones. The two
    // references add text, an ampersand or a space, instead of markup.
    const std::vector<std::string> tags = {"<b>",          "</b>",   "<i>",     "</i>",
                                           "<br>",         "<span>", "</span>", "<p>",
                                           "<!-- c d -->", "&amp;",  "&nbsp;",  "</p>"};
    // A fixed seed gives the same texts on each run. The standard fixes the sequence of mt19937
    // but not that of its distributions, so plain remainders keep the texts equal across standard
    // libraries.
    std::mt19937 random(26);
    std::vector<std::string> texts;
    for (int i = 0; i < 200; ++i) {
        std::string text;
        const int pieces = static_cast<int>(random() % 24);
        for (int k = 0; k < pieces; ++k) {
            // With markup, 0 and 1 pick a tag, 2 and 3 white space and the rest a letter. Without
            // it, 0 and 1 fall through to white space, which then takes four in ten.
            const unsigned kind = random() % 10;
            if (markup && kind < 2)
                text += tags[random() % tags.size()];
            else if (kind < 4)
                text += spaces[random() % spaces.size()];
            else
                text += letters[random() % letters.size()];
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

TEST(CountTextUnits, LettersAgreeWithIntlSegmenter) {
    const std::vector<std::string> texts = seeded_texts(false);
    const std::vector<std::int64_t> expected = oracle_counts(
        KESMO_NODE, KESMO_SOURCE_DIR "/tests/project/model/animation/letter_counts.mjs", texts);
    // A count absent from the script's answer would make the loop read past the end of expected,
    // so the sizes must match before it runs.
    ASSERT_EQ(expected.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(static_cast<std::int64_t>(count_text_units(texts[i]).letters), expected[i])
            << json::quote(texts[i]);
}

TEST(CountTextUnits, WordsAgreeWithHtml5lib) {
    // With markup, the word counts depend on where the parser splits text nodes, including the way
    // it repairs stray tags.
    const std::vector<std::string> texts = seeded_texts(true);
    const std::vector<std::int64_t> expected = oracle_counts(
        KESMO_PYTHON, KESMO_SOURCE_DIR "/tests/project/model/animation/word_counts.py", texts);
    ASSERT_EQ(expected.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(static_cast<std::int64_t>(count_text_units(texts[i]).words), expected[i])
            << json::quote(texts[i]);
}

TEST(TextEffects, TextHtmlOfALayoutEntry) {
    EXPECT_EQ(element_text_html(parse(R"({"values":{"text":{"html":"<b>x</b>"}}})")), "<b>x</b>");
    EXPECT_EQ(element_text_html(parse(R"({"values":{"text":{"html":7}}})")), std::nullopt);
    EXPECT_EQ(element_text_html(parse(R"({"values":{}})")), std::nullopt);
}

TEST(TextEffects, WhichElementsAndChannelsSupportThem) {
    struct Row {
        const char* name;
        const char* element;
        const char* values;
        const char* tracks;
        bool expected;
    };
    // Element type, values and tracks decide together. One supporting channel is enough, so type
    // 11 fails alone and passes beside 88. Type 23 supports text effects and 24 does not. The
    // image fails with the same channel that text passes with, and for a freeform the
    // autoshapeType decides: 12 passes, 591 does not.
    const Row rows[] = {
        {"text fading", R"({"type":4})", "{}", R"([{"type":14}])", true},
        {"box shape moving", R"({"type":5})", "{}", R"([{"type":6}])", true},
        {"shape colouring its text", R"({"type":9})", "{}", R"([{"type":23}])", true},
        {"rotation alone", R"({"type":4})", "{}", R"([{"type":11}])", false},
        {"highlight colour alone", R"({"type":4})", "{}", R"([{"type":24}])", false},
        {"rotation beside a transform channel", R"({"type":4})", "{}",
         R"([{"type":11},{"type":88}])", true},
        {"no tracks", R"({"type":4})", "{}", "[]", false},
        {"an image", R"({"type":0})", "{}", R"([{"type":14}])", false},
        {"a freeform", R"({"type":11})", R"({"autoshapeType":12})", R"([{"type":14}])", true},
        {"a plain freeform drawing", R"({"type":11})", R"({"autoshapeType":591})",
         R"([{"type":14}])", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(supports_text_effects(parse(row.element), parse(row.values), parse(row.tracks)),
                  row.expected);
    }
}

TEST(EffectOptions, StoredOptionsAsTheToolsSeeThem) {
    struct Row {
        const char* stored;
        const char* expected;
    };
    // Absent and unknown are kept apart: no textDirection reads as from_start, but the unknown -9
    // as null. The same goes for delayEasing, where 41 gives null, while the text "2" is not a
    // code and reads as linear. Numbers that are not stored show as null, and a record that is
    // itself null gives the defaults throughout.
    const Row rows[] = {
        {R"({"textAnim":1,"textAnimDelay":5,"animObject":true,"textDirection":-3,
             "textPosition":0,"delayEasing":2})",
         R"({"animate_element":true,"delay_easing_type":"out_quad","text_animation":"by_letter",
             "text_delay":5,"text_direction":"from_start","text_position":0})"},
        {R"({"textAnim":3,"textDirection":3})",
         R"({"animate_element":null,"delay_easing_type":"linear","text_animation":null,
             "text_delay":null,"text_direction":"random","text_position":null})"},
        {R"({"textAnim":-1,"textDirection":-9,"delayEasing":41})",
         R"({"animate_element":null,"delay_easing_type":null,"text_animation":"none",
             "text_delay":null,"text_direction":null,"text_position":null})"},
        {R"({"textDirection":-8,"delayEasing":"2"})",
         R"({"animate_element":null,"delay_easing_type":"linear","text_animation":"none",
             "text_delay":null,"text_direction":"to_position","text_position":null})"},
        {"null",
         R"({"animate_element":null,"delay_easing_type":"linear","text_animation":"none",
             "text_delay":null,"text_direction":"from_start","text_position":null})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(text_of(effect_options_view(parse(row.stored))), compact(row.expected));
    }
}

TEST(EffectOptions, WritesToolOptionsOrRefuses) {
    struct Row {
        const char* options;
        const char* expected; // the stored record, or the message
        bool fails;
    };
    const char* stored = R"({"textAnim":0,"textAnimDelay":5,"animObject":true})";
    // One bad option refuses the call, even beside a valid text_delay. A delay may be 0 or
    // fractional but not negative, and a position may be negative but not fractional. Options that
    // are not an object, such as [1], count as no change and succeed.
    const Row rows[] = {
        {R"({"text_animation":"by_word","text_delay":0,"animate_element":false,
             "text_direction":"to_center","text_position":-2,"delay_easing_type":"in_out_quad"})",
         R"({"animObject":false,"delayEasing":3,"textAnim":2,"textAnimDelay":0,
             "textDirection":-6,"textPosition":-2})",
         false},
        {R"({"text_delay":12.5})", R"({"animObject":true,"textAnim":0,"textAnimDelay":12.5})",
         false},
        {"[1]", stored, false},
        {R"({"speed":1})", "Invalid effect option", true},
        {R"({"speed":1,"text_delay":3})", "Invalid effect option", true},
        {R"({"text_delay":-1})", "Invalid effect option", true},
        {R"({"text_delay":"3"})", "Invalid effect option", true},
        {R"({"text_position":2.5})", "Invalid effect option", true},
        {R"({"animate_element":1})", "Invalid effect option", true},
        {R"({"text_animation":"by_line"})", "Invalid text animation", true},
        {R"({"text_direction":"none"})", "Invalid text direction", true},
        {R"({"delay_easing_type":"wobble"})", "Unsupported easing", true},
        {R"({"delay_easing_type":3})", "Unsupported easing", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options);
        // Parsed afresh for each row, because apply_effect_options edits the record in place.
        json::Value record = parse(stored);
        auto result = apply_effect_options(record, parse(row.options));
        if (row.fails) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message, row.expected);
        } else {
            ASSERT_TRUE(result) << result.error().message;
            EXPECT_EQ(text_of(record), compact(row.expected));
        }
    }
    EXPECT_EQ(easing_code_from_name("out_in_bounce"), 40);
}

// A preset on a row from start to end (keys only).
std::string preset_on(int row, int start, int end) {
    // Without effectOptions nothing extends the keys, so the preset holds its row exactly from
    // start to end.
    return R"({"effectLayer":)" + std::to_string(row) + R"(,"keyframes":[{"keyValues":[{"time":)" +
           std::to_string(start) + R"(},{"time":)" + std::to_string(end) + "}]}]}";
}

TEST(EffectRows, OverlapFreeRowAndInsertion) {
    const json::Value touching = parse("[" + preset_on(0, 0, 500) + "]");
    // Ranges are half open: a preset ending at 500 leaves its row free from 500 on, while a start
    // of 499 still collides.
    EXPECT_FALSE(row_overlaps(touching, 0, 500, 1000));
    EXPECT_TRUE(row_overlaps(touching, 0, 499, 1000));
    EXPECT_FALSE(row_overlaps(touching, 1, 0, 500));

    // Three words at 50 % of a 1000 ms span keep the row until 2000 ms.
    const json::Value words = parse(R"([{"effectLayer":0,"wordCount":3,
        "effectOptions":{"textAnim":2,"textAnimDelay":50,"animObject":false},
        "keyframes":[{"keyValues":[{"time":0},{"time":1000}]}]}])");
    // The keys end at 1000, but two delays of 500 follow, so 1500 is still taken. Comparing key
    // times alone would let another preset in here.
    EXPECT_TRUE(row_overlaps(words, 0, 1500, 1800));
    EXPECT_FALSE(row_overlaps(words, 0, 2000, 2500));

    const json::Value rows = parse("[" + preset_on(0, 0, 400) + "," + preset_on(0, 800, 900) + "," +
                                   preset_on(1, 0, 2000) + "]");
    // The index keeps presets sorted by row, then by start. In row 0 a start of 500 goes between 0
    // and 800, at index 1. An equal start goes ahead of the one already there, so row 1 at 0 gives
    // 2, and the unused row 2 goes to the end.
    EXPECT_EQ(preset_insert_index(rows, 0, 500), 1u);
    EXPECT_EQ(preset_insert_index(rows, 1, 0), 2u);
    EXPECT_EQ(preset_insert_index(rows, 2, 0), 3u);
    // The gap from 400 to 800 in row 0 fits exactly. When both rows collide the answer is nothing;
    // no new row 2 is offered.
    EXPECT_EQ(free_effect_row(rows, 400, 800), 0);
    EXPECT_EQ(free_effect_row(rows, 300, 500), std::nullopt);
    EXPECT_EQ(free_effect_row(rows, 850, 3000), std::nullopt);
    EXPECT_EQ(free_effect_row(parse(R"([{"effectLayer":"1"}])"), 0, 10), std::nullopt);
}

TEST(PresetRecords, ToolRecordOfAnAppliedPreset) {
    // The record's start and duration come from the keys, 1000 and 500; the word delay does not
    // lengthen them. Channel type 999 has no property name and is left out of properties.
    const json::Value presets = parse(R"([{"effectId":2001,"effectName":"Fade","effectLayer":1,
        "auto_orient":false,"auto_morph":true,"wordCount":2,"letterCount":7,
        "effectOptions":{"textAnim":2,"textAnimDelay":50,"animObject":true},
        "keyframes":[
          {"type":14,"keyValues":[{"time":1000},{"time":1500}],
           "keyframeSegments":[{"easingCurve":2,"hasTransition":true}]},
          {"type":15,"keyValues":[{"time":1000},{"time":1500}],
           "keyframeSegments":[{"easingCurve":2,"hasTransition":false}]},
          {"type":999,"keyValues":[]}]}])");
    const json::Value element = parse(R"({"type":4})");
    const json::Value values = parse("{}");
    const json::Value records =
        preset_animation_records(presets, 3, TextEffectTarget{element, values});
    EXPECT_EQ(text_of(records), compact(R"([{"auto_morph":true,"auto_orient":false,
        "duration_ms":500,"easing":"out_quad","index":3,"layer_id":1,"letter_count":7,
        "name":"Fade","options":{"animate_element":true,"delay_easing_type":"linear",
        "text_animation":"by_word","text_delay":50,"text_direction":"from_start",
        "text_position":null},"preset_id":2001,"properties":["opacity","display"],
        "start_time_ms":1000,"supports_text":true,"word_count":2}])"));
    // Without a target the member is left out instead of being false, which would claim a check
    // that was not made.
    EXPECT_EQ(preset_animation_records(presets, 0).as_array()[0].find("supports_text"), nullptr);
}

} // namespace
} // namespace kesmo::project
