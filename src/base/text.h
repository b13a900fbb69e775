// Small text helpers shared by every unit: printf-style formatting and UTF-8 walking.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brasken {

#if defined(__GNUC__)
#define BRASKEN_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define BRASKEN_PRINTF(a, b)
#endif

namespace text {

// printf-style formatting into a std::string.
std::string strf(const char* fmt, ...) BRASKEN_PRINTF(1, 2);

// Decodes one code point at s[i]; a byte that does not start a valid UTF-8 sequence gives
// U+FFFD and a length of 1.
struct Rune {
  char32_t r;
  size_t len;
};

Rune decodeRune(std::string_view s, size_t i);
// Whether s is UTF-8 throughout.
bool validUtf8(std::string_view s);
// Where each grapheme cluster of s begins (a letter with its marks, an emoji sequence joined by
// ZWJ, a flag's two regional indicators, CR LF) by Unicode's rules, utf8proc's; an invalid byte
// is a cluster of its own. The last entry is s.size().
std::vector<size_t> graphemeStarts(std::string_view s);
void appendRune(std::string& out, char32_t r);
// The code points of s; a bad byte is U+FFFD.
std::u32string codePoints(std::string_view s);
// Characters that a font need not hold, since a shaper draws nothing for them: joiners,
// variation selectors and tags.
bool defaultIgnorable(char32_t c);
// The columns that a grapheme cluster takes in a terminal's grid: two for a wide (East Asian)
// character or an emoji, none for a cluster of marks alone, else one.
int clusterColumns(std::u32string_view cluster);
// Whether a grapheme cluster shows as a colour emoji: one with U+FE0F, a flag, or a character
// that is an emoji by default (a wide pictograph); U+FE0E asks for the text form.
bool emojiCluster(std::u32string_view cluster);

// Unicode White_Space property.
bool isSpace(char32_t r);
// Trims Unicode white space from both ends.
std::string_view trimSpace(std::string_view s);

std::string lowerASCII(std::string_view s);
// Unicode's simple lower, upper and title case of one code point; others stay unchanged.
char32_t lowerRune(char32_t r);
char32_t upperRune(char32_t r);
char32_t titleRune(char32_t r);
// Lower-cases every letter; invalid bytes stay as they are.
std::string lower(std::string_view s);
// A form for matching that ignores case and accents: "Été", "ETE" and "ete" fold alike.
std::string fold(std::string_view s);
bool equalFoldASCII(std::string_view a, std::string_view b);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
std::vector<std::string> split(std::string_view s, std::string_view sep);
std::string joinText(const std::vector<std::string>& items, std::string_view sep);
// Replaces every occurrence of from (non-empty) with to.
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);
// Puts the first code point in title case (upper case for most letters); the rest stays.
std::string upperFirst(std::string_view s);

// Durations as 45s, 12m34s, 1h0m5s: whole seconds, leading zero units left out.
std::string duration(int64_t seconds);

}  // namespace text

}  // namespace brasken
