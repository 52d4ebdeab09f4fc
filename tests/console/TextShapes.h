// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Checks of the console's text formats without std::regex.
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace shapes {

// Pattern letters: '9' a digit, 'A' an upper-case letter, 'a' a lower-case
// letter, '_' a blank or a digit; anything else stands for itself.
inline bool shaped(const std::string& text, const std::string& pattern) {
    if (text.size() != pattern.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = (unsigned char)text[i];
        switch (pattern[i]) {
        case '9':
            if (!isdigit(c)) return false;
            break;
        case 'A':
            if (!isupper(c)) return false;
            break;
        case 'a':
            if (!islower(c)) return false;
            break;
        case '_':
            if (c != ' ' && !isdigit(c)) return false;
            break;
        default:
            if (text[i] != pattern[i]) return false;
        }
    }
    return true;
}

// Reads a decimal number without leading zeros at pos; -1 when there is none.
inline long plainNumber(const std::string& s, size_t& pos) {
    size_t start = pos;
    while (pos < s.size() && isdigit((unsigned char)s[pos]))
        ++pos;
    if (pos == start || (s[start] == '0' && pos - start > 1)) return -1;
    return std::strtol(s.substr(start, pos - start).c_str(), nullptr, 10);
}

// "y-m-d h:m:s" with every number plain; the six numbers go to out.
// `rest` receives whatever follows the seconds.
inline bool timeText(const std::string& s, std::vector<long>* out = nullptr,
                     std::string* rest = nullptr) {
    const char separators[] = {'-', '-', ' ', ':', ':'};
    std::vector<long> v;
    size_t pos = 0;
    for (int i = 0; i < 6; ++i) {
        long n = plainNumber(s, pos);
        if (n < 0) return false;
        v.push_back(n);
        if (i < 5) {
            if (pos >= s.size() || s[pos] != separators[i]) return false;
            ++pos;
        }
    }
    if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 60)
        return false;
    if (rest != nullptr)
        *rest = s.substr(pos);
    else if (pos != s.size())
        return false;
    if (out != nullptr) *out = v;
    return true;
}

// "W.FFF" with exactly three decimals; the value goes to out.
inline bool fixed3(const std::string& s, size_t& pos, double& out) {
    size_t start = pos;
    while (pos < s.size() && isdigit((unsigned char)s[pos]))
        ++pos;
    if (pos == start || pos >= s.size() || s[pos] != '.') return false;
    size_t dot = pos++;
    for (int i = 0; i < 3; ++i, ++pos)
        if (pos >= s.size() || !isdigit((unsigned char)s[pos])) return false;
    out = std::strtod(s.substr(start, pos - start).c_str(), nullptr);
    return dot > start;
}

// The benchmark line; fps and seconds as printed.
inline bool benchLine(const std::string& s, double& fps, double& seconds) {
    const std::string head = "Bench finished. Middle FPS rate: ";
    const std::string middle = " process time(sec): ";
    if (s.compare(0, head.size(), head) != 0) return false;
    size_t pos = head.size();
    if (!fixed3(s, pos, fps)) return false;
    if (s.compare(pos, middle.size(), middle) != 0) return false;
    pos += middle.size();
    if (!fixed3(s, pos, seconds)) return false;
    return pos == s.size();
}

} // namespace shapes
