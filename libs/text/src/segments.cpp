/*
 * Counts grapheme clusters, splits text into words and lowercases single code points. Counting
 * runs ICU's character break iterator, one per thread, over a UText view of the bytes. The other
 * two functions step through the text with utf8_sequence_length and decode only sequences it found
 * valid, since U8_NEXT_UNSAFE makes no checks of its own.
 */
#include <memory>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <kesmo/text/segments.hpp>
#include <kesmo/text/unicode.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::text {

namespace {

// Deleters that let unique_ptr release ICU handles on each return path; unique_ptr does not call
// them for null.
struct BreakIteratorClose {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
struct TextClose {
    void operator()(UText* text) const { utext_close(text); }
};

// Break iterators keep their position, so each thread keeps its own.
UBreakIterator* character_breaks() {
    // Opened on a thread's first call and closed when the thread ends. If opening fails, the null
    // stays, and grapheme_cluster_count returns 0 for non-empty texts on that thread.
    thread_local const std::unique_ptr<UBreakIterator, BreakIteratorClose> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* made = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        return std::unique_ptr<UBreakIterator, BreakIteratorClose>(U_SUCCESS(status) ? made
                                                                                     : nullptr);
    }();
    return iterator.get();
}

} // namespace

std::size_t grapheme_cluster_count(std::string_view utf8) {
    if (utf8.empty())
        return 0;
    UBreakIterator* breaks = character_breaks();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, TextClose> text(
        utext_openUTF8(nullptr, utf8.data(), static_cast<std::int64_t>(utf8.size()), &status));
    if (breaks == nullptr || U_FAILURE(status))
        return 0;
    ubrk_setUText(breaks, text.get(), &status);
    if (U_FAILURE(status))
        return 0;
    std::size_t count = 0;
    ubrk_first(breaks);
    // Each step reaches the end of one cluster: "e", U+0301, "x" has boundaries after bytes 3 and
    // 4, so the count is 2.
    while (ubrk_next(breaks) != UBRK_DONE)
        ++count;
    // The iterator must not keep pointing at a text that is about to go.
    static const UChar nothing[1] = {0};
    ubrk_setText(breaks, nothing, 0, &status);
    return count;
}

// The views point into the caller's text and are valid only as long as it is. With "a  b", the
// first space ends "a" and moves word_start to 2; the second finds at equal to word_start, adds
// nothing, and moves it to 3, where "b" starts.
std::vector<std::string_view> white_space_words(std::string_view utf8) {
    std::vector<std::string_view> words;
    std::size_t word_start = 0;
    std::size_t at = 0;
    while (at < utf8.size()) {
        int length = utf8_sequence_length(utf8.substr(at));
        if (length < 0) {
            // Steps over the invalid bytes without moving word_start, which keeps them in the
            // current word.
            at += static_cast<std::size_t>(-length);
            continue;
        }
        std::int32_t offset = 0;
        UChar32 code = 0;
        U8_NEXT_UNSAFE(utf8.data() + at, offset, code);
        if (is_white_space(static_cast<char32_t>(code))) {
            if (at > word_start)
                words.push_back(utf8.substr(word_start, at - word_start));
            word_start = at + static_cast<std::size_t>(length);
        }
        at += static_cast<std::size_t>(length);
    }
    if (utf8.size() > word_start)
        words.push_back(utf8.substr(word_start));
    return words;
}

std::string simple_lowercase(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        int length = utf8_sequence_length(utf8);
        if (length < 0) {
            out.append(utf8.substr(0, static_cast<std::size_t>(-length)));
            utf8.remove_prefix(static_cast<std::size_t>(-length));
            continue;
        }
        std::int32_t offset = 0;
        UChar32 code = 0;
        U8_NEXT_UNSAFE(utf8.data(), offset, code);
        // The mapping is one to one in code points but not in bytes: "İ" (2 bytes) becomes "i" (1
        // byte).
        append_code_point(out, static_cast<char32_t>(u_tolower(code)));
        utf8.remove_prefix(static_cast<std::size_t>(length));
    }
    return out;
}

} // namespace kesmo::text
