// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/Utf8.h"

#include <cstring>

namespace {

// The form 10xxxxxx, 0x80 to 0xBF, which no character starts with.
bool continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Windows-1252 0x80..0x9F; the undefined five keep their own value.
const uint16_t cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

// The first byte gives the count and the top bits, and each further byte adds six. E2 82 AC: 0x02,
// then 0x82, then 0x20AC. p[0] is read before avail is looked at, hence text < end.
uint32_t decodeUtf8(const char* text, const char* end, int& length) {
    const unsigned char* p = (const unsigned char*)text;
    const long avail = end - text;
    // Set before any check, so that each bad return moves a caller's walk on by exactly one byte
    // and no loop can stand still.
    length = 1;
    const unsigned char b = p[0];
    if (b < 0x80) return b;
    int n = 0;
    uint32_t cp = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    // C0 and C1 could only start overlong forms of ASCII, so they fall through to the bad bytes,
    // as do lone continuation bytes and F5 upwards.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        cp = b & 0x0F;
        if (b == 0xE0) low = 0xA0;  // overlong
        if (b == 0xED) high = 0x9F; // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        cp = b & 0x07;
        if (b == 0xF0) low = 0x90;  // overlong
        if (b == 0xF4) high = 0x8F; // past U+10FFFF
    } else {
        return badUtf8;
    }
    // Must come before p[1] is read: a character cut off by end is a bad byte, not a read past it.
    if (avail < n) return badUtf8;
    if (p[1] < low || p[1] > high) return badUtf8;
    for (int i = 1; i < n; ++i) {
        if (!continuation(p[i])) return badUtf8;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    length = n;
    return cp;
}

uint32_t decodeUtf8(const char* text, int& length) {
    // The terminator is no continuation byte, so reading stops at it.
    size_t avail = 1;
    // Looks ahead at most four bytes and stops before the terminator, so nothing behind it is
    // read. C3 A9 00 gives avail 2.
    while (avail < (size_t)utf8MaxBytes && text[avail - 1] != '\0' && text[avail] != '\0')
        ++avail;
    return decodeUtf8(text, text + avail, length);
}

// The reverse of decodeUtf8: 0x20AC becomes E2 82 AC. Surrogates and values past U+10FFFF return 0
// with out untouched.
int encodeUtf8(uint32_t cp, char* out) {
    unsigned char* o = (unsigned char*)out;
    if (cp < 0x80) {
        o[0] = (unsigned char)cp;
        return 1;
    }
    if (cp < 0x800) {
        o[0] = (unsigned char)(0xC0 | (cp >> 6));
        o[1] = (unsigned char)(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    if (cp < 0x10000) {
        o[0] = (unsigned char)(0xE0 | (cp >> 12));
        o[1] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
        o[2] = (unsigned char)(0x80 | (cp & 0x3F));
        return 3;
    }
    if (cp > 0x10FFFF) return 0;
    o[0] = (unsigned char)(0xF0 | (cp >> 18));
    o[1] = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
    o[2] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
    o[3] = (unsigned char)(0x80 | (cp & 0x3F));
    return 4;
}

// A bad byte adds one, so "a", FF, "b" counts 3.
size_t utf8Length(const char* text) {
    size_t count = 0;
    int n = 0;
    for (const char* p = text; *p != '\0'; p += n) {
        decodeUtf8(p, n);
        ++count;
    }
    return count;
}

size_t utf8Prefix(const char* text, size_t maxChars, size_t maxBytes) {
    size_t used = 0, count = 0;
    int n = 0;
    while (count < maxChars && text[used] != '\0') {
        decodeUtf8(text + used, n);
        // Stops at the first character that does not fit, even if a shorter one follows. "aé" with
        // maxBytes 2 gives 1, since é would end at byte 3.
        if (used + (size_t)n > maxBytes) break;
        used += (size_t)n;
        ++count;
    }
    return used;
}

// Goes by n alone, so a zero byte is a character like others. One cut by n counts as bad bytes,
// one each, and the result never passes n.
size_t utf8PrefixOf(const char* text, size_t n, size_t maxChars) {
    size_t used = 0, count = 0;
    int len = 0;
    while (count < maxChars && used < n) {
        decodeUtf8(text + used, text + n, len);
        used += (size_t)len;
        ++count;
    }
    return used;
}

// At the terminator the index stays put, so stepping on at the end of the text is harmless.
size_t utf8Next(const char* text, size_t at) {
    if (text[at] == '\0') return at;
    int n = 0;
    decodeUtf8(text + at, n);
    return at + (size_t)n;
}

// In "aéb" the character before byte 3 starts at 1. At 0 the result is 0, and for an `at` inside a
// character it is that character's own start.
size_t utf8Previous(const char* text, size_t at) {
    // From the start: a bad byte is a character of its own, so only a
    // forward walk knows where the one before `at` begins.
    size_t i = 0, before = 0;
    int n = 0;
    while (i < at && text[i] != '\0') {
        before = i;
        decodeUtf8(text + i, n);
        i += (size_t)n;
    }
    return before;
}

// badUtf8 lies far above U+10FFFF, so no real character is mistaken for it. No bytes at all are
// well-formed.
bool isUtf8(const char* text, size_t n) {
    int len = 0;
    for (size_t i = 0; i < n; i += (size_t)len)
        if (decodeUtf8(text + i, text + n, len) == badUtf8) return false;
    return true;
}

size_t copyUtf8(char* dst, size_t size, const char* src, size_t maxChars) {
    if (size == 0) return 0;
    // One byte is held back for the terminator. With size 0 there is no room even for that, and
    // dst is not written.
    const size_t n = utf8Prefix(src, maxChars, size - 1);
    // memmove, so src and dst may overlap, as when a text is shortened in place.
    std::memmove(dst, src, n);
    dst[n] = '\0';
    return n;
}

// Walks back over continuation bytes to a lead byte and asks whether its character is whole. "a"
// E2 82: at back 2, E2 needs 3 bytes, so the text is cut to "a". A four-byte lead four bytes back
// would be complete, so three steps are enough.
void trimCutUtf8(char* text) {
    const size_t n = std::strlen(text);
    // The last lead byte within a character's reach of the end.
    for (size_t back = 1; back <= (size_t)utf8MaxBytes - 1 && back <= n; ++back) {
        const unsigned char b = (unsigned char)text[n - back];
        if (continuation(b)) continue;
        const size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 1;
        if (need <= back) return;
        // Only a start that would have been well-formed goes: other bytes
        // are the text's own.
        for (size_t i = 1; i < back; ++i)
            if (!continuation((unsigned char)text[n - back + i])) return;
        // The missing bytes are filled in and decodeUtf8 judges the result, so a lead such as F5,
        // or a second byte out of range, stays in the text. After E0 and F0 the filler must be A0
        // and 90, as 80 would read as overlong and keep a genuine cut.
        char probe[utf8MaxBytes] = {};
        std::memcpy(probe, text + n - back, back);
        for (size_t i = back; i < need; ++i)
            probe[i] = (char)(b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80); // completes it
        int length = 0;
        if (decodeUtf8(probe, probe + need, length) != badUtf8) text[n - back] = '\0';
        return;
    }
}

size_t cp1252ToUtf8(const char* src, size_t n, char* dst, size_t size) {
    if (size == 0) return 0;
    size_t used = 0;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char b = (unsigned char)src[i];
        // Outside 0x80..0x9F a byte is its own code point. Nothing here needs more than three
        // bytes, so a size of 3 * n + 1 holds any input whole.
        const uint32_t cp = b >= 0x80 && b < 0xA0 ? cp1252High[b - 0x80] : b;
        char bytes[utf8MaxBytes];
        const int k = encodeUtf8(cp, bytes);
        if (used + (size_t)k > size - 1) break;
        std::memcpy(dst + used, bytes, (size_t)k);
        used += (size_t)k;
    }
    dst[used] = '\0';
    return used;
}
