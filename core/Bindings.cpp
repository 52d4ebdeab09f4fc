/*
 * Keeps one slot per key, holding either an action or a console line, and turns the table to and
 * from the text of a bindings file. bindCommand and unbindCommand parse the words after a command,
 * and applyFileLine hands file lines to the same two, so both follow one grammar. Edits end in
 * bindAction, bindLine or unbind, which call touch when a slot really changes. load starts from
 * the defaults, replays the file over them and keeps its raw text; the state it leaves decides
 * whether saveIfChanged may replace the file and whether textToSave edits the kept text or writes
 * a fresh one.
 */
#include "core/Bindings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "core/Config.h"
#include "core/PlayerFile.h"
#include "core/SafeSave.h"
#include "core/platform/System.h"
#include "core/Utf8.h"

Bindings bindings;

namespace {

// One row of the default table. An action may appear in several rows, but a key should appear
// once: setDefaults binds in order, so a later row for the same key would win.
struct DefaultBinding {
    int key;
    int action;
};

// Today's keys, and the pad's layout beside them.
const DefaultBinding defaultBindings[] = {
    {KEY_A + ('w' - 'a'), ACTION_FORWARD},
    {KEY_UP, ACTION_FORWARD},
    {KEY_A + ('s' - 'a'), ACTION_BACK},
    {KEY_DOWN, ACTION_BACK},
    {KEY_A + ('a' - 'a'), ACTION_LEFT},
    {KEY_LEFT, ACTION_LEFT},
    {KEY_A + ('d' - 'a'), ACTION_RIGHT},
    {KEY_RIGHT, ACTION_RIGHT},
    {KEY_SPACE, ACTION_JUMP},
    {KEY_MOUSE1, ACTION_FIRE},
    {KEY_0 + 1, ACTION_SHOTGUN},
    {KEY_0 + 2, ACTION_MACHINEGUN},
    {KEY_F1, ACTION_HELP},
    {KEY_F1 + 11, ACTION_SCREENSHOT},
    {KEY_PAD_A, ACTION_JUMP},
    {KEY_PAD_RT, ACTION_FIRE},
    {KEY_PAD_LT, ACTION_SHOTGUN},
    {KEY_PAD_LB, ACTION_SHOTGUN},
    {KEY_PAD_RB, ACTION_MACHINEGUN},
    {KEY_PAD_START, ACTION_PAUSE},
    {KEY_PAD_BACK, ACTION_HELP},
};

const char* skipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// The next word of p (up to a blank) into out, cut to size; returns what follows.
const char* takeWord(const char* p, char* out, size_t size) {
    p = skipBlanks(p);
    size_t n = 0;
    while (*p != '\0' && *p != ' ' && *p != '\t') {
        // A word too long for out is still consumed to its end, so its tail is not taken for the
        // next argument. With 64 bytes, 63 characters are kept.
        if (n + 1 < size) out[n++] = *p;
        ++p;
    }
    out[n] = '\0';
    return p;
}

// A name for a reply: what cannot be shown becomes '?', and it is kept
// short (40 characters, never half of one).
void showable(const char* text, char* out, size_t size) {
    size_t n = 0;
    int length = 0;
    for (int count = 0; *text != '\0' && count < 40; text += length, ++count) {
        const uint32_t c = decodeUtf8(text, length);
        const bool control = c != badUtf8 && isControlCode(c);
        const size_t k = control ? 1 : (size_t)length;
        // Stops while there is still room for the terminator. In a 48-byte buffer, two-byte
        // letters end after 23 of them (46 bytes), before the limit of 40 characters is reached.
        if (n + k >= size) break;
        if (control)
            out[n] = '?';
        else
            std::memcpy(out + n, text, k);
        n += k;
    }
    out[n] = '\0';
}

void replyUnknown(const char* what, const char* name, char* reply, size_t size) {
    char shown[48];
    showable(name, shown, sizeof shown);
    std::snprintf(reply, size, "Unknown %s: %s", what, shown);
}

// Console text: no control characters. Beyond ASCII it is UTF-8, and bytes
// that are not are kept as they are (they show as the fonts' placeholder).
bool isLineText(const char* text) {
    int length = 0;
    for (const char* p = text; *p != '\0'; p += length) {
        const uint32_t c = decodeUtf8(p, length);
        // badUtf8 marks a byte that did not decode, not a character, so it is ruled out before the
        // control test.
        if (c != badUtf8 && isControlCode(c)) return false;
    }
    return true;
}

} // namespace

Bindings::Bindings() {
    // setDefaults goes through touch, so both marks are reset after it: a new table counts as
    // unchanged.
    setDefaults();
    changed_ = false;
    serial_ = 0;
}

// Gives -1 for a key outside the table as well as for one without an action, so a caller that must
// tell a console line from no binding asks lineOf too.
int Bindings::actionOf(int key) const {
    return key > KEY_NONE && key < KEY_COUNT ? slots_[key].action : -1;
}

// The pointer leads into the slot itself, so its text changes when the key is bound again or
// unbound.
const char* Bindings::lineOf(int key) const {
    if (key <= KEY_NONE || key >= KEY_COUNT || slots_[key].line[0] == '\0') return nullptr;
    return slots_[key].line;
}

// changed_ asks for a save and is cleared by load and saveIfChanged; serial_ goes on counting
// through both.
void Bindings::touch() {
    changed_ = true;
    ++serial_;
}

void Bindings::bindAction(int key, int action) {
    if (key <= KEY_NONE || key >= KEY_COUNT || action < 0 || action >= ACTION_COUNT) return;
    Slot& s = slots_[key];
    // Binding what is already there is no change and must not cause a save.
    if (s.action == action && s.line[0] == '\0') return;
    s.action = action;
    s.line[0] = '\0';
    touch();
}

// Returns false with the old binding untouched when the line is refused. Bytes and characters are
// limited separately, since one UTF-8 character can take several bytes. An empty line unbinds the
// key, because an empty line in a slot means that it has none.
bool Bindings::bindLine(int key, const char* line) {
    if (key <= KEY_NONE || key >= KEY_COUNT || line == nullptr) return false;
    if (std::strlen(line) >= (size_t)lineBytes || utf8Length(line) > (size_t)lineChars ||
        !isLineText(line))
        return false;
    if (line[0] == '\0') {
        unbind(key);
        return true;
    }
    Slot& s = slots_[key];
    if (s.action == -1 && std::strcmp(s.line, line) == 0) return true;
    s.action = -1;
    std::snprintf(s.line, sizeof s.line, "%s", line);
    touch();
    return true;
}

void Bindings::unbind(int key) {
    if (key <= KEY_NONE || key >= KEY_COUNT) return;
    Slot& s = slots_[key];
    if (s.action == -1 && s.line[0] == '\0') return;
    s = Slot{};
    touch();
}

void Bindings::unbindAll() {
    for (int k = KEY_NONE + 1; k < KEY_COUNT; ++k)
        unbind(k);
}

void Bindings::setDefaults() {
    // Clearing first removes bindings on keys the default table does not name. It also means that
    // touch is called even when the table ends up as it was.
    unbindAll();
    for (const DefaultBinding& d : defaultBindings)
        bindAction(d.key, d.action);
}

bool Bindings::isDefault() const {
    Bindings fresh;
    // The default table holds actions and no console lines, so a line on a key is a difference by
    // itself.
    for (int k = KEY_NONE + 1; k < KEY_COUNT; ++k)
        if (actionOf(k) != fresh.actionOf(k) || lineOf(k) != nullptr) return false;
    return true;
}

// Fills keys in KeyId order and stops at most, so the result is the number written, not
// necessarily the number bound. With the defaults, ACTION_FORWARD gives w, then up.
int Bindings::keysOf(int action, int* keys, int most) const {
    int n = 0;
    for (int k = KEY_NONE + 1; k < KEY_COUNT && n < most; ++k)
        if (slots_[k].action == action) keys[n++] = k;
    return n;
}

// Writes the part that follows "bind " in the file, such as a key name and its action. An unbound
// key gives its name alone, which textToSave puts after "unbind ".
void Bindings::describe(int key, char* out, size_t size) const {
    const char* name = keyName(key);
    if (name == nullptr) {
        std::snprintf(out, size, "%s", "");
    } else if (const char* line = lineOf(key)) {
        std::snprintf(out, size, "%s \"%s\"", name, line);
    } else if (actionOf(key) >= 0) {
        std::snprintf(out, size, "%s %s", name, actionName(actionOf(key)));
    } else {
        std::snprintf(out, size, "%s", name);
    }
}

bool Bindings::bindCommand(const char* text, char* reply, size_t size) {
    reply[0] = '\0';
    if (text == nullptr) text = "";
    char word[64];
    const char* rest = skipBlanks(takeWord(text, word, sizeof word));
    // Tested before the key lookup, and only when nothing follows the word.
    if (std::strcmp(word, "defaults") == 0 && *rest == '\0') {
        setDefaults();
        std::snprintf(reply, size, "%s", "Default bindings back");
        return true;
    }
    const int key = keyByName(word);
    if (key == KEY_NONE) {
        replyUnknown("key", word, reply, size);
        return false;
    }
    // A key alone is a question: the reply tells its binding and nothing changes.
    if (*rest == '\0') {
        const char* name = keyName(key);
        if (const char* line = lineOf(key))
            std::snprintf(reply, size, "%s is bound to \"%.*s\"", name, (int)utf8Prefix(line, 80),
                          line);
        else if (actionOf(key) >= 0)
            std::snprintf(reply, size, "%s is bound to %s", name, actionName(actionOf(key)));
        else
            std::snprintf(reply, size, "%s is not bound", name);
        return true;
    }
    if (*rest == '"') {
        ++rest;
        const char* close = std::strchr(rest, '"');
        if (close == nullptr) {
            // A line cut short must not run as a different command.
            std::snprintf(reply, size, "No closing quote for %s", keyName(key));
            return false;
        }
        const size_t n = (size_t)(close - rest);
        // Checked before the copy, because line has room for lineBytes - 1 bytes and the
        // terminator. A prefix of lineChars characters that is shorter than n means the text has
        // too many characters.
        if (n >= (size_t)lineBytes || utf8PrefixOf(rest, n, lineChars) < n) {
            std::snprintf(reply, size, "Line too long for %s (%d characters at most)", keyName(key),
                          lineChars);
            return false;
        }
        char line[lineBytes];
        std::memcpy(line, rest, n);
        line[n] = '\0';
        // Control characters are refused here. Empty quotes pass and unbind the key.
        if (!bindLine(key, line)) {
            std::snprintf(reply, size, "Not a console line for %s", keyName(key));
            return false;
        }
        return true;
    }
    // The action: the rest of the line, blanks at its end aside.
    char name[64];
    size_t n = std::strlen(rest);
    while (n > 0 && (rest[n - 1] == ' ' || rest[n - 1] == '\t'))
        --n;
    std::snprintf(name, sizeof name, "%.*s", (int)(n < sizeof name ? n : sizeof name - 1), rest);
    // A name that did not fit is not looked up, so its first 63 characters cannot match an action
    // by chance; they serve only for the reply.
    const int action = n < sizeof name ? actionByName(name) : -1;
    if (action < 0) {
        replyUnknown("action", name, reply, size);
        return false;
    }
    bindAction(key, action);
    return true;
}

bool Bindings::unbindCommand(const char* text, char* reply, size_t size) {
    reply[0] = '\0';
    char word[64];
    const char* rest = skipBlanks(takeWord(text ? text : "", word, sizeof word));
    const int key = keyByName(word);
    // A second word is refused rather than ignored, and the reply then shows the whole text: "w x"
    // gives "Unknown key: w x".
    if (key == KEY_NONE || *rest != '\0') {
        replyUnknown("key", text ? skipBlanks(text) : "", reply, size);
        return false;
    }
    unbind(key);
    return true;
}

std::string Bindings::fileText() const {
    // load applies the file over the defaults, so without "unbindall" a default key the player had
    // unbound would come back.
    std::string text = "# Korvane key bindings, kept by the game: console lines, one a line.\n"
                       "unbindall\n";
    for (int k = KEY_NONE + 1; k < KEY_COUNT; ++k) {
        if (actionOf(k) < 0 && lineOf(k) == nullptr) continue;
        char line[lineBytes + 64];
        describe(k, line, sizeof line);
        text += "bind ";
        text += line;
        text += '\n';
    }
    return text;
}

// Returns true for a line that is accepted, blank lines and # comments included. On false, reply
// holds the reason that load logs.
bool Bindings::applyFileLine(const char* line, char* reply, size_t size) {
    reply[0] = '\0';
    const char* p = skipBlanks(line);
    if (*p == '\0' || *p == '#') return true;
    char word[16];
    const char* rest = takeWord(p, word, sizeof word);
    if (std::strcmp(word, "unbindall") == 0 && *skipBlanks(rest) == '\0') {
        unbindAll();
        return true;
    }
    if (std::strcmp(word, "bind") == 0) return bindCommand(rest, reply, size);
    if (std::strcmp(word, "unbind") == 0) return unbindCommand(rest, reply, size);
    std::snprintf(reply, size, "%s", "not a bind line");
    return false;
}

Bindings::FileState Bindings::load(const char* path) {
    // The defaults come first because the file is applied over them, and they remain in use if it
    // cannot be read.
    setDefaults();
    std::string text;
    std::string why;
    if (!readPlayerFile(path, fileByteLimit, text, &why)) {
        if (errno == ENOENT) {
            fileState_ = FileState::missing;
        } else if (errno == EFBIG) {
            fileState_ = FileState::tooLarge;
            logLine("%s is larger than %ld bytes: not read, default bindings in use, the file "
                    "is kept as it is\n",
                    path, fileByteLimit);
        } else {
            fileState_ = FileState::unreadable;
            logLine("Couldn't read %s (%s): default bindings in use, the file is kept as it is\n",
                    path, why.empty() ? platform::errorText(errno) : why.c_str());
        }
        // Setting the defaults has called touch, but nothing here is the player's change.
        changed_ = false;
        return fileState_;
    }
    fileState_ = FileState::read;
    size_t at = 0;
    int number = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        ++number;
        char reply[replySize];
        const bool ok = applyRawLine(text.substr(at, end - at), reply, sizeof reply);
        // Steps past the newline. Without a final newline, end is the text's size and the loop
        // ends.
        at = end + 1;
        if (!ok) logLine("%s line %d skipped: %s\n", path, number, reply);
    }
    // The raw text is kept, skipped lines and comments included, so that textToSave can edit it in
    // place.
    kept_ = std::move(text);
    changed_ = false;
    return fileState_;
}

// load and textToSave both come through here, so replaying the kept text accepts and refuses the
// same lines as loading did. The line is a copy because a closing CR is cut off before its length
// is checked.
bool Bindings::applyRawLine(std::string line, char* reply, size_t size) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > (size_t)fileLineLimit) {
        std::snprintf(reply, size, "%s", "longer than a line may be");
        return false;
    }
    // applyFileLine takes a C string, which would end at the first NUL and hide the rest.
    if (line.find('\0') != std::string::npos) {
        std::snprintf(reply, size, "%s", "not text");
        return false;
    }
    return applyFileLine(line.c_str(), reply, size);
}

bool Bindings::sameBinding(const Bindings& other, int key) const {
    const char* a = lineOf(key);
    const char* b = other.lineOf(key);
    // Both must have a line or both lack one before strcmp may run.
    return actionOf(key) == other.actionOf(key) && (a == nullptr) == (b == nullptr) &&
           (a == nullptr || std::strcmp(a, b) == 0);
}

std::string Bindings::textToSave() const {
    if (fileState_ != FileState::read) return fileText();
    // The file's lines, each with its own end, and what each one sets: a
    // key, every key ("unbindall", "bind defaults"), or nothing.
    struct FileLine {
        std::string text, end;
    };
    std::vector<FileLine> lines;
    const int everyKey = KEY_COUNT;
    Bindings fromFile; // what the file gives as it is
    // For each key, the index of the last line that sets it, or -1. The extra element at KEY_COUNT
    // stands for lines that set every key.
    std::vector<int> lastSetting(KEY_COUNT + 1, -1);
    for (size_t at = 0; at < kept_.size();) {
        size_t end = kept_.find('\n', at);
        const bool ended = end != std::string::npos;
        if (!ended) end = kept_.size();
        FileLine l;
        l.text = kept_.substr(at, end - at);
        // Filled, not assigned from a literal: GCC 12 warns of an overlap
        // that cannot be there.
        if (ended) l.end.push_back('\n');
        at = end + 1;
        // CR LF ends a line; a CR alone at the very end does not.
        if (ended && !l.text.empty() && l.text.back() == '\r') {
            l.text.pop_back();
            l.end.insert(l.end.begin(), '\r');
        }
        char reply[replySize];
        int what = -1;
        // A refused line sets nothing, so it is left out of lastSetting and stays in the file.
        if (fromFile.applyRawLine(l.text, reply, sizeof reply)) {
            char first[16], second[64];
            const char* rest = takeWord(l.text.c_str(), first, sizeof first);
            rest = skipBlanks(takeWord(rest, second, sizeof second));
            if (std::strcmp(first, "unbindall") == 0 ||
                (std::strcmp(first, "bind") == 0 && std::strcmp(second, "defaults") == 0))
                what = everyKey;
            else if (std::strcmp(first, "unbind") == 0 ||
                     (std::strcmp(first, "bind") == 0 && *rest != '\0'))
                what = keyByName(second); // "bind KEY" alone only shows it
        }
        // Later lines overwrite earlier ones, as they do when the file is applied. The test drops
        // both -1 and KEY_NONE.
        if (what > KEY_NONE) lastSetting[(size_t)what] = (int)lines.size();
        lines.push_back(l);
    }
    // New lines end as the file's lines do.
    std::string end = "\n";
    // Only the last line can lack an end, so the search from the back finds the ending used
    // nearest the end of the file.
    for (auto l = lines.rbegin(); l != lines.rend(); ++l) {
        if (!l->end.empty()) {
            end = l->end;
            break;
        }
    }
    for (int k = KEY_NONE + 1; k < KEY_COUNT; ++k) {
        if (sameBinding(fromFile, k)) continue;
        char entry[160];
        describe(k, entry, sizeof entry);
        const std::string text =
            (actionOf(k) < 0 && lineOf(k) == nullptr ? "unbind " : "bind ") + std::string(entry);
        // The key's own line, unless a line after it sets every key.
        const int own = lastSetting[(size_t)k];
        // Replacing the last line that sets the key is enough, since earlier ones are overridden
        // by it. Its line ending is kept.
        if (own >= 0 && own > lastSetting[(size_t)everyKey]) {
            lines[(size_t)own].text = text;
            continue;
        }
        // An unended last line needs its end first, or the new entry would run on from it as one
        // line.
        if (!lines.empty() && lines.back().end.empty()) lines.back().end = end;
        lines.push_back({text, end});
    }
    std::string out;
    out.reserve(kept_.size() + 64);
    for (const FileLine& l : lines)
        out += l.text + l.end;
    return out;
}

bool Bindings::saveIfChanged(const char* path) {
    if (!changed_) return true;
    changed_ = false;
    if (fileState_ == FileState::unreadable || fileState_ == FileState::tooLarge) {
        // Not ours to replace; the bindings of this run stay in memory.
        if (!refusalSaid_)
            logLine("Bindings not saved: %s could not be read at start, so it is left as it was\n",
                    path);
        refusalSaid_ = true;
        return false;
    }
    std::string text = textToSave();
    if ((long)text.size() > fileByteLimit) {
        // It would not be read back.
        logLine("Couldn't save %s: it would be larger than %ld bytes\n", path, fileByteLimit);
        return false;
    }
    if (!saveFileSafely(path, text.data(), text.size())) {
        logLine("Couldn't save %s: %s\n", path, platform::errorText(errno));
        return false;
    }
    // The file now holds exactly this text, so the next save edits it, even if there was no file
    // at load.
    fileState_ = FileState::read;
    kept_ = std::move(text);
    return true;
}

// On failure text is empty and errno tells the kind: load relies on ENOENT for no file and EFBIG
// for one over the limit. why, if given, is filled only for refusals that errno alone describes
// poorly.
bool readPlayerFile(const char* path, long limit, std::string& text, std::string* why) {
    text.clear();
    if (why) why->clear();
    PlayerFile opened;
    std::FILE* f = openPlayerStream(path, PlayerFileUse::readToSave, limit, PlayerFileReport::quiet,
                                    &opened);
    if (f == nullptr) {
        switch (opened.refusal) {
        case PlayerFileRefusal::absent: errno = ENOENT; break;
        case PlayerFileRefusal::tooLarge: errno = EFBIG; break;
        case PlayerFileRefusal::failed: errno = opened.error; break;
        default: {
            // A folder, a FIFO, a link of another user's: the reason in words.
            errno = opened.kind == PlayerFileKind::folder ? EISDIR : EPERM;
            const std::string text = playerFileRefusalText(path, opened);
            // Takes the reason after the first ": ". Without one, why stays empty and load falls
            // back on the errno text.
            const size_t colon = text.find(": ");
            if (why && colon != std::string::npos) *why = text.substr(colon + 2);
        }
        }
        return false;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        // Counts what is really read, so a file that grows after it was opened is still stopped.
        // Exactly limit bytes are accepted.
        if ((long)(text.size() + n) > limit) {
            std::fclose(f);
            text.clear();
            errno = EFBIG;
            return false;
        }
        text.append(buffer, n);
    }
    const bool failed = std::ferror(f) != 0;
    // Saved before fclose, which may change errno.
    const int error = errno;
    std::fclose(f);
    if (failed) {
        // A part of the file must not pass for the whole, so what was read before the error is
        // dropped.
        text.clear();
        errno = error != 0 ? error : EIO;
        return false;
    }
    return true;
}
