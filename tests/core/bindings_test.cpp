// Actions, key names and the bindings: the console's words, the defaults and
// the file kept beside the settings, good, damaged and not ours.
#include "core/Actions.h"
#include "core/Bindings.h"
#include "core/Config.h"
#include "core/Input.h"

#include "AsOrdinaryUser.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks the names of keys and actions, the table that binds a key to an action or a console line,
// and the file that table is kept in. Tests of names and commands work on fresh tables in memory,
// while the file tests run in a work directory with the log open. They write a file, load it,
// change bindings through the console commands, save, and then compare the bytes on disk, the log,
// or a second table loaded from the result. The last tests cover the reading of a player's file
// with its size limit and error reasons.
int key(const char* name) {
    return keyByName(name);
}

// Room for KEY_COUNT keys means the list cannot be cut. The names keep the order the table
// reports, so a comparison with {"w", "up"} also fails on an extra key or a swapped order.
std::vector<std::string> keysOf(const Bindings& b, int action) {
    int keys[KEY_COUNT];
    const int n = b.keysOf(action, keys, KEY_COUNT);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.push_back(keyName(keys[i]));
    return names;
}

void write(const std::string& name, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed when the statement ends and can
    // be loaded on the next line. Binary mode keeps CR LF as given, and a NUL inside the string is
    // written too.
    std::ofstream(name, std::ios::binary) << text;
}

// The work directory is a member, so it exists before SetUp opens the log and goes away after
// TearDown has closed it.
class BindingsFile : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(openLog("log.txt")); }
    void TearDown() override { closeLog(); }
    // Reads the log while it is still open, so the tests that call it depend on lines reaching the
    // file as they are logged.
    static std::string log() { return fileText("log.txt"); }
    WorkDir work{"bindings"};
};

} // namespace

TEST(KeyNames, EveryKeyHasOneNameAndEveryNameOneKey) {
    std::set<std::string> seen;
    for (int k = KEY_NONE + 1; k < KEY_COUNT; ++k) {
        const char* name = keyName(k);
        // Stops here on a missing name, because building a std::string from a null pointer in the
        // next check is undefined.
        ASSERT_NE(name, nullptr) << k;
        EXPECT_TRUE(seen.insert(name).second) << name << " twice";
        EXPECT_EQ(keyByName(name), k) << name;
    }
    // Keys run from 1 to KEY_COUNT - 1, so this count holds only with KEY_NONE at 0 and no name
    // used twice.
    EXPECT_EQ(seen.size(), size_t(KEY_COUNT - 1));
    // The values just outside the range at either end have no name, and asking for one gives null.
    EXPECT_EQ(keyName(KEY_NONE), nullptr);
    EXPECT_EQ(keyName(KEY_COUNT), nullptr);
    for (int a = 0; a < ACTION_COUNT; ++a)
        EXPECT_EQ(actionByName(actionName(a)), a);
}

TEST(KeyNames, NamesAreCaseInsensitiveAndUnknownOnesAreNone) {
    struct Case {
        const char* name;
        // The spelling keyName() gives back, in lower case whatever case was looked up.
        const char* is; // nullptr: no key
    } cases[] = {
        {"W", "w"},
        {"F12", "f12"},
        {"Mouse1", "mouse1"},
        {"PAD_A", "pad_a"},
        {"KP_Enter", "kp_enter"},
        {"MWheelUp", "mwheelup"},
        {"0", "0"},
        {"Space", "space"},
        {"escape", nullptr},
        {"grave", nullptr},
        {"f13", nullptr},
        {"mouse6", nullptr},
        {"pad_guide", nullptr},
        {"", nullptr},
        {"w ", nullptr},
        {"ww", nullptr},
    };
    // The match covers the whole name: "w " with its blank and "ww" are unknown even though both
    // begin with a real key.
    for (const Case& c : cases) {
        const int k = keyByName(c.name);
        if (c.is == nullptr)
            EXPECT_EQ(k, KEY_NONE) << c.name;
        else
            EXPECT_STREQ(keyName(k), c.is) << c.name;
    }
    EXPECT_EQ(actionByName("MachineGun"), ACTION_MACHINEGUN);
    // An unknown action is -1 where an unknown key is KEY_NONE, because actions count from 0 and 0
    // is a real one.
    EXPECT_EQ(actionByName("walk"), -1);
}

TEST(KeyNames, KeyboardEventsNameTheKeysPlace) {
    struct Case {
        uint32_t vk;
        // The extended flag separates keys that share a code: VK_RETURN without it is enter, with
        // it kp_enter. For VK_CONTROL it makes no difference to the name, which stays ctrl.
        bool extended;
        const char* name; // nullptr: carries no binding
    } cases[] = {
        {'W', false, "w"},           {'Z', false, "z"},
        {'1', false, "1"},           {VK_F1, false, "f1"},
        {VK_F12, false, "f12"},      {VK_UP, true, "up"},
        {VK_RETURN, false, "enter"}, {VK_RETURN, true, "kp_enter"},
        {0x60, false, "kp_0"},       {0x69, false, "kp_9"},
        {0x6B, false, "kp_plus"},    {0x6F, true, "kp_divide"},
        {VK_SHIFT, false, "shift"},  {VK_CONTROL, true, "ctrl"},
        {VK_MENU, false, "alt"},     {VK_BACK, false, "backspace"},
        {VK_TAB, false, "tab"},      {VK_SPACE, false, "space"},
        {VK_ESCAPE, false, nullptr}, {VK_OEM_3, false, nullptr},
        {VK_DELETE, true, nullptr},
    };
    for (const Case& c : cases) {
        const int k = keyOfVirtualKey(c.vk, c.extended);
        if (c.name == nullptr)
            EXPECT_EQ(k, KEY_NONE) << c.vk;
        else
            EXPECT_STREQ(keyName(k), c.name) << c.vk;
    }
    EXPECT_STREQ(keyName(keyOfMouseButton(1)), "mouse1");
    EXPECT_STREQ(keyName(keyOfMouseButton(5)), "mouse5");
    // Buttons 1 to 5 have names, and one beyond them is no key rather than the last one.
    EXPECT_EQ(keyOfMouseButton(6), KEY_NONE);
    // The sign of the movement picks the key and its size does not matter: 2 is mwheelup, -1 is
    // mwheeldown, and 0 is no key at all.
    EXPECT_STREQ(keyName(keyOfWheel(2)), "mwheelup");
    EXPECT_STREQ(keyName(keyOfWheel(-1)), "mwheeldown");
    EXPECT_EQ(keyOfWheel(0), KEY_NONE);
}

TEST(Bindings, TheDefaultsAreTodaysKeysAndThePadLayout) {
    Bindings b;
    using V = std::vector<std::string>;
    // Most actions have a keyboard or mouse key and a pad button, and any of the listed keys sets
    // the action off.
    EXPECT_EQ(keysOf(b, ACTION_FORWARD), (V{"w", "up"}));
    EXPECT_EQ(keysOf(b, ACTION_BACK), (V{"s", "down"}));
    EXPECT_EQ(keysOf(b, ACTION_LEFT), (V{"a", "left"}));
    EXPECT_EQ(keysOf(b, ACTION_RIGHT), (V{"d", "right"}));
    EXPECT_EQ(keysOf(b, ACTION_JUMP), (V{"space", "pad_a"}));
    EXPECT_EQ(keysOf(b, ACTION_FIRE), (V{"mouse1", "pad_rt"}));
    EXPECT_EQ(keysOf(b, ACTION_SHOTGUN), (V{"1", "pad_lb", "pad_lt"}));
    EXPECT_EQ(keysOf(b, ACTION_MACHINEGUN), (V{"2", "pad_rb"}));
    EXPECT_EQ(keysOf(b, ACTION_PAUSE), (V{"pad_start"})); // and Escape, always
    EXPECT_EQ(keysOf(b, ACTION_HELP), (V{"f1", "pad_back"}));
    EXPECT_EQ(keysOf(b, ACTION_SCREENSHOT), (V{"f12"}));
    EXPECT_EQ(keysOf(b, ACTION_CONSOLE), V{}); // the key left of 1, always
    EXPECT_TRUE(b.isDefault());
    EXPECT_FALSE(b.changed()) << "a new table has nothing to save";
}

TEST(Bindings, TheConsoleWordsBindShowAndRefuse) {
    struct Case {
        const char* text; // after "bind"
        bool ok;
        // Empty when a binding was made, the answer when a key alone was asked about, and the
        // reason when the line was refused.
        const char* reply;
        // For most refused lines this is w, whose default binding must still be there afterwards.
        const char* key; // what the key does afterwards (describe)
        // The key's name, then its action or its console line in quotes. An unbound key gives just
        // its name, as "x" does.
        const char* now;
    } cases[] = {
        {"e forward", true, "", "e", "e forward"},
        {"E FORWARD", true, "", "e", "e forward"},
        {"  mouse2   jump  ", true, "", "mouse2", "mouse2 jump"},
        {"f5 \"set draw 0\"", true, "", "f5", "f5 \"set draw 0\""},
        {"f6 \"time -l", false, "No closing quote for f6", "f6", "f6"},
        {"w", true, "w is bound to forward", "w", "w forward"},
        {"x", true, "x is not bound", "x", "x"},
        {"escape pause", false, "Unknown key: escape", "w", "w forward"},
        {"w walk", false, "Unknown action: walk", "w", "w forward"},
        {"w forward now", false, "Unknown action: forward now", "w", "w forward"},
        {"w\x01\x02 fire", false, "Unknown key: w??", "w", "w forward"},
        {"w \"a\tb\"", false, "Not a console line for w", "w", "w forward"},
        {"pad_x \"\"", true, "", "pad_x", "pad_x"}, // an empty line unbinds
    };
    for (const Case& c : cases) {
        // A new table for each case, so no binding carries over and isDefault() below can tell
        // whether a refused line changed anything.
        Bindings b;
        char reply[Bindings::replySize];
        EXPECT_EQ(b.bindCommand(c.text, reply, sizeof reply), c.ok) << c.text;
        EXPECT_STREQ(reply, c.reply) << c.text;
        char now[200];
        b.describe(keyByName(c.key), now, sizeof now);
        EXPECT_STREQ(now, c.now) << c.text;
        if (!c.ok) {
            EXPECT_TRUE(b.isDefault()) << "a refused line changes nothing: " << c.text;
        }
    }
}

TEST(Bindings, OverlongLinesAreRefusedWholeAndDefaultsComeBack) {
    Bindings b;
    char reply[Bindings::replySize];
    // The two sides of the limit: 100 characters are kept in full, 101 are refused and not
    // shortened to fit.
    const std::string longest(100, 'x'), tooLong(101, 'x');
    EXPECT_TRUE(b.bindCommand(("f7 \"" + longest + "\"").c_str(), reply, sizeof reply));
    EXPECT_EQ(std::string(b.lineOf(key("f7"))), longest);
    EXPECT_FALSE(b.bindCommand(("f8 \"" + tooLong + "\"").c_str(), reply, sizeof reply));
    // The refused line leaves f8 without any line, not with the first 100 characters.
    EXPECT_EQ(b.lineOf(key("f8")), nullptr);
    EXPECT_NE(std::string(reply).find("too long"), std::string::npos) << reply;
    // A name as long as a line: the reply names it, cut, and stays one line.
    EXPECT_FALSE(b.bindCommand((std::string(300, 'q') + " fire").c_str(), reply, sizeof reply));
    // Shorter than the buffer, so the reply for the 300-letter name was cut and still ends with
    // its terminator.
    EXPECT_LT(std::string(reply).size(), Bindings::replySize);

    // Clears actions and console lines alike: w had an action by default and f7 the line bound
    // above.
    b.unbindAll();
    EXPECT_EQ(b.actionOf(key("w")), -1);
    EXPECT_EQ(b.lineOf(key("f7")), nullptr);
    // The word "defaults" alone stands for the whole table, so w has its action again before the
    // next command takes it away.
    EXPECT_TRUE(b.bindCommand("defaults", reply, sizeof reply));
    EXPECT_TRUE(b.isDefault());
    EXPECT_TRUE(b.unbindCommand("w", reply, sizeof reply));
    EXPECT_EQ(b.actionOf(key("w")), -1);
    EXPECT_FALSE(b.unbindCommand("nosuch", reply, sizeof reply));
    EXPECT_STREQ(reply, "Unknown key: nosuch");
}

// A bound line is UTF-8 like every console line: 100 characters whatever
// their bytes, and bytes that are no UTF-8 are kept as they stand; controls,
// also C1 ones written as UTF-8, are no console text.
TEST(Bindings, LinesBeyondAsciiCountCharacters) {
    Bindings b;
    char reply[Bindings::replySize];
    // 100 letters of 2 bytes each, 200 bytes in all, which a limit counted in bytes would refuse.
    std::string cyrillic;
    for (int i = 0; i < 100; ++i)
        cyrillic += "\xd0\x96";
    EXPECT_TRUE(b.bindCommand(("f7 \"" + cyrillic + "\"").c_str(), reply, sizeof reply)) << reply;
    EXPECT_EQ(std::string(b.lineOf(key("f7"))), cyrillic);
    // One more letter makes 101 characters, and the line is refused like an ASCII line of that
    // length.
    EXPECT_FALSE(b.bindCommand(("f8 \"" + cyrillic + "\xd0\x96\"").c_str(), reply, sizeof reply));
    EXPECT_NE(std::string(reply).find("too long"), std::string::npos) << reply;
    // The byte e9 would begin a three-byte sequence in UTF-8, but the closing quote follows it. It
    // is kept as it stands.
    EXPECT_TRUE(b.bindCommand("f9 \"time -l -t caf\xe9\"", reply, sizeof reply));
    EXPECT_STREQ(b.lineOf(key("f9")), "time -l -t caf\xe9");
    // The bytes c2 85 are U+0085, a C1 control in well-formed UTF-8, so the check must look at
    // characters and not just at single bytes below 0x20.
    EXPECT_FALSE(b.bindCommand("f10 \"time\xc2\x85x\"", reply, sizeof reply));
    // The reply shows 80 characters of it, never half of one.
    EXPECT_TRUE(b.bindCommand("f7", reply, sizeof reply));
    // The reply holds 80 of the 100 letters, 160 bytes, with the closing quote straight after
    // them. The bound line itself is not shortened.
    std::string eighty;
    for (int i = 0; i < 80; ++i)
        eighty += "\xd0\x96";
    EXPECT_EQ(std::string(reply), "f7 is bound to \"" + eighty + "\"");
}

TEST_F(BindingsFile, TheTableSurvivesTheFileWholeAndANewOneHasNoFile) {
    Bindings b;
    EXPECT_EQ(b.load(), Bindings::FileState::missing);
    // With nothing to save, saving counts as a success, so true does not mean that a file was
    // written.
    EXPECT_TRUE(b.saveIfChanged());
    EXPECT_FALSE(fs::exists(Bindings::fileName)) << "nothing changed, nothing written";

    char reply[Bindings::replySize];
    b.bindCommand("e forward", reply, sizeof reply);
    b.bindCommand("f5 \"set draw 0\"", reply, sizeof reply);
    b.bindCommand("mwheelup machinegun", reply, sizeof reply);
    // A line of 100 letters of two bytes, and one with a code page's bytes.
    std::string greek;
    for (int i = 0; i < 100; ++i)
        greek += "\xce\xa9";
    ASSERT_TRUE(b.bindCommand(("f6 \"" + greek + "\"").c_str(), reply, sizeof reply)) << reply;
    ASSERT_TRUE(b.bindCommand("f7 \"time -l -t Gr\xfc\xdf\"", reply, sizeof reply)) << reply;
    // w has an action by default, so the file must say that it is unbound. Were it merely left
    // out, loading on top of the defaults would bring it back.
    b.unbindCommand("w", reply, sizeof reply);
    ASSERT_TRUE(b.changed());
    EXPECT_TRUE(b.saveIfChanged());
    // A successful save clears the mark, so the next saveIfChanged() has nothing to do until
    // another binding changes.
    EXPECT_FALSE(b.changed());

    Bindings again;
    EXPECT_EQ(again.load(), Bindings::FileState::read);
    // Goes through all keys and not just those bound above, so a binding that slipped to another
    // key is caught as well.
    for (int k = KEY_NONE + 1; k < KEY_COUNT; ++k) {
        EXPECT_EQ(again.actionOf(k), b.actionOf(k)) << keyName(k);
        // A key without a line gives null, which is turned into an empty string so that two
        // unbound keys compare as equal.
        EXPECT_STREQ(again.lineOf(k) ? again.lineOf(k) : "", b.lineOf(k) ? b.lineOf(k) : "");
    }
    EXPECT_EQ(again.actionOf(key("w")), -1) << "an unbound default stays unbound";
    // Neither the 200-byte Greek line nor the one with bytes that are no UTF-8 may be refused on
    // the way back in.
    EXPECT_EQ(log().find("skipped"), std::string::npos) << log();
}

TEST_F(BindingsFile, ABadLineIsSkippedWithItsNumberAndTheRestApplies) {
    std::string text = "# mine\n"
                       "bind e forward\n"
                       "bind nokey jump\n" // 3
                       "bind f nosuch\n"   // 4
                       "rm -rf /\n"        // 5
                       "bind g \"a\x01"
                       "b\"\n" // 6
                       "\n";
    // The length is given because the text holds a NUL, at which a plain C string would end. The
    // 13 bytes include the NUL and the line end.
    text += std::string("bind h\0 jump\n", 13);           // 8
    text += "bind i jump\r\n";                            // CR LF is a line end
    // Longer than a console line may be. It must be skipped whole, without its tail being read as
    // a line of its own, or the numbers after it would shift.
    text += "bind j \"" + std::string(300, 'z') + "\"\n"; // 10
    text += "unbind s\n"
            "bind k fire"; // no final line end
    write(Bindings::fileName, text);
    Bindings b;
    EXPECT_EQ(b.load(), Bindings::FileState::read);
    EXPECT_EQ(b.actionOf(key("e")), ACTION_FORWARD);
    // No line in the file names w, so it keeps its default action.
    EXPECT_EQ(b.actionOf(key("w")), ACTION_FORWARD) << "on top of the defaults";
    EXPECT_EQ(b.actionOf(key("i")), ACTION_JUMP);
    EXPECT_EQ(b.actionOf(key("s")), -1);
    EXPECT_EQ(b.actionOf(key("k")), ACTION_FIRE);
    EXPECT_EQ(b.actionOf(key("f")), -1);
    EXPECT_EQ(b.lineOf(key("g")), nullptr);
    EXPECT_EQ(b.actionOf(key("h")), -1);
    EXPECT_EQ(b.lineOf(key("j")), nullptr);
    const std::string l = log();
    for (int line : {3, 4, 5, 6, 8, 10})
        EXPECT_NE(l.find("bindings.kvs line " + std::to_string(line) + " skipped"),
                  std::string::npos)
            << line << "\n"
            << l;
    for (int line : {1, 2, 7, 9, 11, 12})
        EXPECT_EQ(l.find("bindings.kvs line " + std::to_string(line) + " skipped"),
                  std::string::npos)
            << line << "\n"
            << l;
    EXPECT_NE(l.find("Unknown key: nokey"), std::string::npos) << l;
    EXPECT_NE(l.find("Unknown action: nosuch"), std::string::npos) << l;
    EXPECT_FALSE(b.changed()) << "reading is not a change to save";

    // A change rewrites only the line that set the key; a key no line sets
    // gets a line at the end. Comments, blank and skipped lines stay.
    char reply[Bindings::replySize];
    ASSERT_TRUE(b.bindCommand("e fire", reply, sizeof reply));
    ASSERT_TRUE(b.bindCommand("k jump", reply, sizeof reply));
    ASSERT_TRUE(b.bindCommand("x shotgun", reply, sizeof reply));
    // Binding i to what it already does leaves its line untouched, with its CR LF.
    ASSERT_TRUE(b.bindCommand("i jump", reply, sizeof reply)); // as it was
    ASSERT_TRUE(b.unbindCommand("a", reply, sizeof reply));
    ASSERT_TRUE(b.saveIfChanged());
    // The expected file is the original text with two replacements, so any other byte that changed
    // would show. 14 and 11 are the lengths of "bind e forward" and "bind k fire".
    std::string expected = text;
    expected.replace(expected.find("bind e forward"), 14, "bind e fire");
    expected.replace(expected.rfind("bind k fire"), 11, "bind k jump");
    // The file had no final line end, so one is added before the new lines. They do not follow the
    // order of the commands: a comes before x although x was bound first.
    expected += "\nunbind a\nbind x shotgun\n";
    EXPECT_EQ(fileText(Bindings::fileName), expected);
    // The rewritten file must also read back to the same table, with the skipped lines still in
    // it.
    Bindings again;
    EXPECT_EQ(again.load(), Bindings::FileState::read);
    for (int k = KEY_NONE + 1; k < KEY_COUNT; ++k) {
        EXPECT_EQ(again.actionOf(k), b.actionOf(k)) << keyName(k);
        EXPECT_STREQ(again.lineOf(k) ? again.lineOf(k) : "", b.lineOf(k) ? b.lineOf(k) : "");
    }
}

// Where a later line sets every key ("unbindall", "bind defaults"), a
// change goes after it; a key set again after it keeps its own line.
TEST_F(BindingsFile, AChangeLandsWhereTheFileReadsItLast) {
    // The e line stands before "bind defaults", which undoes it, so rewriting that line would have
    // no effect. The new e line therefore goes to the end. The second f line comes after the reset
    // and is changed in place, while the first stays as it was.
    const std::string text = "# keys\n"
                             "bind e jump\n"
                             "bind f fire\n"
                             "bind defaults\n"
                             "bind f shotgun\r\n";
    write(Bindings::fileName, text);
    Bindings b;
    ASSERT_EQ(b.load(), Bindings::FileState::read);
    char reply[Bindings::replySize];
    ASSERT_TRUE(b.bindCommand("e help", reply, sizeof reply));
    ASSERT_TRUE(b.bindCommand("f jump", reply, sizeof reply));
    ASSERT_TRUE(b.saveIfChanged());
    // The changed f line keeps its CR LF, and the added line ends the same way.
    EXPECT_EQ(fileText(Bindings::fileName), "# keys\n"
                                            "bind e jump\n"
                                            "bind f fire\n"
                                            "bind defaults\n"
                                            "bind f jump\r\n"
                                            "bind e help\r\n");
}

TEST_F(BindingsFile, AFileThatIsNotOursIsNeitherReadNorReplaced) {
    struct Case {
        const char* what;
        Bindings::FileState state;
    };
    // Too large: a little over the limit, of perfectly good lines.
    std::string huge;
    // Adds lines of 12 bytes until the size passes the limit, so the file is at most 12 bytes over
    // and its size alone can be the reason for refusing it.
    while ((long)huge.size() <= Bindings::fileByteLimit)
        huge += "bind e jump\n";
    write("huge", huge);
    fs::create_directory("folder");
    const Case cases[] = {{"huge", Bindings::FileState::tooLarge},
                          {"folder", Bindings::FileState::unreadable}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = fileText(c.what);
        Bindings b;
        // After a refused load the table holds the defaults, and it remembers that this file must
        // not be written.
        EXPECT_EQ(b.load(c.what), c.state);
        EXPECT_TRUE(b.isDefault());
        char reply[Bindings::replySize];
        // Gives the table something to save. Without a change, saveIfChanged() would have nothing
        // to refuse.
        b.bindCommand("e fire", reply, sizeof reply);
        EXPECT_FALSE(b.saveIfChanged(c.what));
        b.bindCommand("r fire", reply, sizeof reply);
        EXPECT_FALSE(b.saveIfChanged(c.what)) << "nor after the next change";
        EXPECT_EQ(b.actionOf(key("e")), ACTION_FIRE) << "the run keeps its binding";
        EXPECT_EQ(fileText(c.what), before);
    }
    EXPECT_TRUE(fs::is_directory("folder"));
    const std::string l = log();
    EXPECT_NE(l.find("huge is larger than"), std::string::npos) << l;
    EXPECT_NE(l.find("Couldn't read folder"), std::string::npos) << l;
    // Each refusal to save is said once.
    EXPECT_EQ(l.find("Bindings not saved: huge"), l.rfind("Bindings not saved: huge")) << l;
}

TEST_F(BindingsFile, AnUnreadableFileIsLeftAsItWas) {
    write(Bindings::fileName, "bind e jump\n");
    // Mode 0 keeps out the owner but not root, hence the check below runs as an ordinary user.
    chmod(Bindings::fileName, 0);
    // When the tests run as root this lambda runs in a forked child, whose failed expectations
    // would not reach the parent. It therefore returns a number for the step that failed, 1 to 4,
    // while 100 to 102 come from the helper itself.
    const int status = asOrdinaryUser(work.path(), [] {
        Bindings b;
        if (b.load() != Bindings::FileState::unreadable) return 1;
        if (!b.isDefault()) return 2;
        char reply[Bindings::replySize];
        b.bindCommand("e fire", reply, sizeof reply);
        if (b.saveIfChanged()) return 3;
        struct stat st {};
        // The status can be read without permission to read the file. Mode 0 and 12 bytes, the
        // length of "bind e jump\n", show that nothing was written over it.
        if (stat(Bindings::fileName, &st) != 0 || (st.st_mode & 0777) != 0 || st.st_size != 12)
            return 4;
        return 0;
    });
    EXPECT_EQ(status, 0);
    // Permission comes back first, since an ordinary user could not read the text for the
    // comparison below.
    chmod(Bindings::fileName, 0600);
    EXPECT_EQ(fileText(Bindings::fileName), "bind e jump\n");
}

TEST_F(BindingsFile, ALinkStaysALinkAndItsTargetGetsTheTable) {
    write("real.kvs", "bind e jump\n");
    fs::create_symlink("real.kvs", Bindings::fileName);
    Bindings b;
    ASSERT_EQ(b.load(), Bindings::FileState::read);
    EXPECT_EQ(b.actionOf(key("e")), ACTION_JUMP);
    b.bindAction(key("r"), ACTION_FIRE);
    // The save goes through the link to its target. A new file renamed over the link's own name
    // would replace the link and leave real.kvs with the old table.
    EXPECT_TRUE(b.saveIfChanged());
    EXPECT_TRUE(fs::is_symlink(Bindings::fileName));
    EXPECT_NE(fileText("real.kvs").find("bind r fire\n"), std::string::npos);
}

TEST(ReadPlayerFile, ReadsWholeFilesUpToTheLimit) {
    WorkDir work("playerfile");
    write("small", "abc");
    std::string text;
    // The limit itself is allowed: 3 bytes fit a limit of 3, and with a limit of 2 the same file
    // fails with EFBIG.
    EXPECT_TRUE(readPlayerFile("small", 3, text));
    EXPECT_EQ(text, "abc");
    EXPECT_FALSE(readPlayerFile("small", 2, text));
    EXPECT_EQ(errno, EFBIG);
    // The text still held "abc" from the first call, so a failed read must clear it and not leave
    // old contents to be taken for the file's.
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(readPlayerFile("none", 100, text));
    // errno tells a missing file from one that is too large, and it has to be looked at before
    // another call can change it.
    EXPECT_EQ(errno, ENOENT);
    write("empty", "");
    // An empty file is a success with empty text, so callers must go by the result and not by the
    // text to notice a failure.
    EXPECT_TRUE(readPlayerFile("empty", 100, text));
    EXPECT_TRUE(text.empty());
}

// A FIFO in the file's place is not waited on, nor read: it is no file.
TEST(ReadPlayerFile, AFifoIsLeftAloneWithItsReason) {
    WorkDir work("playerfifo");
    // Opening a FIFO for reading normally blocks until a writer comes, and here none does, so a
    // reader that waited would hang the test.
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    std::string text, why;
    EXPECT_FALSE(readPlayerFile("fifo", 100, text, &why));
    // The reason is passed back through the optional last argument, which the calls in the test
    // above leave out.
    EXPECT_NE(why.find("FIFO"), std::string::npos) << why;
    EXPECT_TRUE(fs::is_fifo("fifo"));
}
