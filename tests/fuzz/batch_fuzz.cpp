// SPDX-License-Identifier: GPL-2.0-or-later
// The batch-file reader on arbitrary bytes: every queued line must be what a
// plain split at LF (dropping a CR before it, cutting at 100 characters, never
// inside one, and at a NUL) gives, in order, none lost however long the file is.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/Console.h"
#include "core/Utf8.h"

namespace {

std::vector<std::string> expectedLines(const uint8_t* data, size_t size) {
    std::vector<std::string> out;
    std::string line;
    bool open = false;
    for (size_t i = 0; i < size; ++i) {
        char c = (char)data[i];
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            out.push_back(line);
            line.clear();
            open = false;
        } else {
            line.push_back(c);
            open = true;
        }
    }
    if (open) out.push_back(line);
    for (std::string& s : out) {
        // 100 characters: UTF-8 ones whole, any other byte one of its own.
        s = s.substr(0, utf8PrefixOf(s.data(), s.size(), 100));
        s = s.substr(0, strnlen(s.c_str(), s.size()));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Console reader;
    reader.reset();
    FILE* stream = size > 0 ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : tmpfile();
    if (stream == nullptr) return 0;
    reader.addBatchStream(stream); // the console closes it at its end

    // Drain the queue as the frames would: every line comes out, in order,
    // however many there are.
    std::vector<std::string> got;
    while (!reader.queueEmpty()) {
        reader.queueRead = reader.queueRead >= reader.queueLast ? 0 : reader.queueRead + 1;
        got.push_back(reader.queue[reader.queueRead]);
        reader.refillQueue();
    }
    if (reader.waitingSources() != 0) abort();
    if (got != expectedLines(data, size)) abort();
    return 0;
}
