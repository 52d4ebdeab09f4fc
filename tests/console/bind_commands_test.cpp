// The console's binding words: bind, unbind, bindlist, unbindall, and the
// console line of a key run without touching the line being typed.
#include "ConsoleFixture.h"

#include "core/Bindings.h"
#include "core/PlayInput.h"

namespace {

const char* const unknown = "Unknown command/varibale";

// Adds the bindings to what the console fixture resets, since every word tested here changes that
// one global table.
class BindCommands : public ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        bindings.setDefaults();
        playInput = PlayInput{};
    }
    // The bindings are restored before the base class clears the console, the reverse of the order
    // in SetUp.
    void TearDown() override {
        bindings.setDefaults();
        playInput = PlayInput{};
        ConsoleTest::TearDown();
    }
    // Returns everything the line printed, echo first, with '|' after each line. The marker bounds
    // the search, so output of earlier calls stays out: "bind e" gives "bind e|e is bound to
    // forward|".
    static std::string run(const char* line) {
        console.print("marker");
        console.runNow(line);
        std::string out;
        for (const std::string& l : since("marker"))
            out += l + "|";
        return out;
    }
};

} // namespace

// The rows run in order against the same bindings and lean on each other: "bind e" shows what the
// row before it bound, and later that "unbind e" took it away.
TEST_F(BindCommands, EachWordAndItsReply) {
    struct Case {
        const char* line;
        const char* out; // echo and replies, '|' after each
    } cases[] = {
        {"bind e forward", "bind e forward|"},
        {"bind e", "bind e|e is bound to forward|"},
        {"bind F5 \"set draw 0\"", "bind F5 \"set draw 0\"|"},
        {"bind f5", "bind f5|f5 is bound to \"set draw 0\"|"},
        {"bind nokey fire", "bind nokey fire|Unknown key: nokey|"},
        {"bind w nothing", "bind w nothing|Unknown action: nothing|"},
        {"bind", "bind|Unknown command/varibale|"}, // the key is needed
        {"unbind e", "unbind e|"},
        {"bind e", "bind e|e is not bound|"},
        {"unbind nokey", "unbind nokey|Unknown key: nokey|"},
        {"unbind", "unbind|Unknown command/varibale|"},
        {"bindx w fire", "bindx w fire|"}, // the keyword's four letters, as ever
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.line), c.out) << c.line;
    // The last row, "bindx w fire", printed only its echo, so its effect is checked here.
    EXPECT_EQ(bindings.actionOf(keyByName("w")), ACTION_FIRE);
    EXPECT_STREQ(console.lines[0], "");
}

TEST_F(BindCommands, BindlistShowsEveryBoundKeyAndUnbindallLeavesNone) {
    std::string out = run("bindlist");
    // The '|' on both sides makes sure a whole printed line is matched, not part of a longer one.
    EXPECT_NE(out.find("|bind w forward|"), std::string::npos) << out;
    EXPECT_NE(out.find("|bind pad_start pause|"), std::string::npos) << out;
    run("unbindall");
    out = run("bindlist");
    EXPECT_EQ(out, "bindlist|No key is bound (bind defaults brings them back)|");
    EXPECT_EQ(run("bind defaults"), "bind defaults|Default bindings back|");
    EXPECT_TRUE(bindings.isDefault());
}

TEST_F(BindCommands, OverlongAndBinaryLinesChangeNothingAndStayOneLine) {
    // Longer than the console's line: cut at 100 characters, the closing
    // quote is lost, and a line cut short is not bound.
    std::string line = "bind f9 \"" + std::string(120, 'x') + "\"";
    // The line is 130 characters: 9 up to the opening quote, 120 x and the closing quote. The cut
    // at 100 leaves 91 x and no closing quote.
    console.runNow(line.c_str());
    EXPECT_EQ(bindings.lineOf(keyByName("f9")), nullptr);
    EXPECT_STREQ(console.lastLine(), "No closing quote for f9");
    std::string binary = "bind \x01\x7f\xff fire";
    console.runNow(binary.c_str());
    // The two control characters are shown as '?', while the byte 0xff is printed as it is.
    EXPECT_STREQ(console.lastLine(), "Unknown key: ??\xff");
    EXPECT_TRUE(bindings.isDefault());
}

TEST_F(BindCommands, AKeysLineRunsAndTheTypedLineStays) {
    console.open();
    // The text is put straight into the input line, with the cursor after "half". runNow would
    // leave lines[0] empty, which is why a key's line goes through runKeyLine.
    snprintf(console.lines[0], Console::lineBytes, "%s", "half typ");
    console.input.cursor = 4;
    console.runKeyLine("set level 7");
    EXPECT_EQ(player.level, 7);
    EXPECT_STREQ(console.lines[0], "half typ");
    EXPECT_EQ(console.input.cursor, 4);
    EXPECT_STREQ(console.lastLine(), "set level 7") << "echoed like any command";
}
