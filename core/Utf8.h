// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Text inside the game is UTF-8. Files may still hold bytes that are not: a
// byte that starts no well-formed sequence counts as one character of its
// own, is kept as it is, and draws as the fonts' placeholder. Lengths and
// cuts are in characters and never split one.
#include <cstddef>
#include <cstdint>

// What decodeUtf8 gives for a byte that starts no character.
constexpr uint32_t badUtf8 = 0xFFFFFFFFu;
// The most bytes one character takes.
constexpr int utf8MaxBytes = 4;

// The character at text (text < end), and in length the bytes it takes (1
// for a bad byte). Overlong forms, surrogates and code points past U+10FFFF
// are bad bytes.
uint32_t decodeUtf8(const char* text, const char* end, int& length);
// The same for NUL-terminated text; *text must not be the terminator.
uint32_t decodeUtf8(const char* text, int& length);
// Writes code point cp into out (room for utf8MaxBytes); the bytes written,
// 0 for a value that is no character.
int encodeUtf8(uint32_t cp, char* out);

// Characters in text.
size_t utf8Length(const char* text);
// Bytes of the longest start of text with at most maxChars characters and
// at most maxBytes bytes, ending at a character's end.
size_t utf8Prefix(const char* text, size_t maxChars, size_t maxBytes = SIZE_MAX);
// The same for the first n bytes of a text that need not end there.
size_t utf8PrefixOf(const char* text, size_t n, size_t maxChars);
// The byte index of the character after (before) the one at byte `at`.
size_t utf8Next(const char* text, size_t at);
size_t utf8Previous(const char* text, size_t at);
// True when the n bytes are well-formed UTF-8 throughout.
bool isUtf8(const char* text, size_t n);
// Copies at most maxChars characters of src into dst (size bytes with the
// terminator), cut at a character's end. Returns the bytes copied.
size_t copyUtf8(char* dst, size_t size, const char* src, size_t maxChars = SIZE_MAX);
// Drops the start of a character that a byte-counting cut (snprintf) left
// at the end of text, so the cut ends where a character ends. Only for a
// text that was cut: a code page's last byte may look like such a start.
void trimCutUtf8(char* text);
// Windows-1252 bytes as UTF-8 into dst (size bytes with the terminator), cut
// at a character's end. The five bytes the code page leaves undefined become
// the C1 controls of the same value. Returns the bytes written.
size_t cp1252ToUtf8(const char* src, size_t n, char* dst, size_t size);
// The precomposed letter of base followed by the combining mark (U+0300 ..
// U+036F), or 0 when Unicode has none.
uint32_t composeMark(uint32_t base, uint32_t mark);
// A code point that is a control character (C0, DEL or C1).
inline bool isControlCode(uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}
