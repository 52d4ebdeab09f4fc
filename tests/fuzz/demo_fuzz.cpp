// The demo reader on arbitrary bytes: it must stay inside them, and a demo
// it takes must decode frame by frame to the count it gave, with a start
// state the game takes and lines the console's table calls recordable.
//
// The ball list is never allocated here, so a state is a few hundred bytes
// and whole demos are within the fuzzer's reach. The first byte picks the
// form: 0 the bytes are the file; 1 they are a demo's frames and end, put
// behind a good header and start state, with the length and check sum made
// right, so the frame decoder gets most of the work.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/Console.h"
#include "game/Demo.h"
#include "game/GameState.h"

namespace {

std::vector<uint8_t> aroundFrames(const uint8_t* frames, size_t size) {
    static std::vector<uint8_t> header;
    if (header.empty()) {
        std::vector<uint8_t> state(gameStateMaxBytes());
        state.resize(writeGameState(state.data(), state.size()));
        DemoWriter w;
        if (!w.begin(state.data(), state.size(), 0)) std::abort();
        header.assign(w.data(), w.data() + w.size());
    }
    std::vector<uint8_t> file = header;
    file.insert(file.end(), frames, frames + size);
    file.insert(file.end(), 8, 0);
    for (int i = 0; i < 4; ++i)
        file[10 + i] = (uint8_t)(file.size() >> (8 * i));
    const uint64_t sum = fnv1a64(file.data(), file.size() - 8);
    for (int i = 0; i < 8; ++i)
        file[file.size() - 8 + i] = (uint8_t)(sum >> (8 * i));
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file;
    if (size > 0 && data[0] == 1)
        file = aroundFrames(data + 1, size - 1);
    else if (size > 0)
        file.assign(data + 1, data + size);
    // A copy of its own size: a read past the end is caught.
    std::vector<uint8_t> exact(file.begin(), file.end());
    DemoData demo;
    const DemoCheck check = demo.parse(exact.data(), exact.size(), Console::recordedLine);
    if (!check.ok()) {
        if (demoProblemText(check).empty()) std::abort();
        return 0;
    }
    if (demo.frameCount == 0 || !checkGameState(demo.state, demo.stateSize)) std::abort();
    DemoFrameReader reader;
    reader.begin(demo);
    DemoFrame frame;
    uint32_t frames = 0;
    while (reader.next(frame)) {
        ++frames;
        if (!(frame.step >= 0.0f) || frame.menuItem < -1 || frame.menuItem >= 12) std::abort();
        const uint8_t* at = frame.lines;
        for (int i = 0; i < frame.lineCount; ++i) {
            char line[demoLineBytes + 1];
            at = demoLine(at, line);
            if (!Console::recordedLine(line)) std::abort();
        }
    }
    if (frames != demo.frameCount) std::abort();
    if (!readGameState(demo.state, demo.stateSize)) std::abort();
    gameStateFingerprint();
    return 0;
}
