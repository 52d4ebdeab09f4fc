#pragma once
// Which key does what: every key, mouse button, wheel notch and pad button
// carries one action, one console line, or nothing. The table is kept across
// runs in a file of console lines ("bind w forward") beside the settings.
#include <cstddef>
#include <string>

#include "core/Actions.h"

class Bindings {
  public:
    static constexpr int lineChars = 100;               // a bound console line: 100 characters
    static constexpr int lineBytes = 4 * lineChars + 1; // as UTF-8
    static constexpr size_t replySize = 4 * 100 + 1;    // one console line of UTF-8
    static constexpr const char* fileName = "bindings.kvs";
    static constexpr long fileByteLimit = 64 * 1024; // a full table is some 12 KiB
    static constexpr int fileLineLimit = 511;        // longer lines are not ours

    Bindings();

    // What the key does: an action or -1; a console line or null.
    int actionOf(int key) const;
    const char* lineOf(int key) const;

    void bindAction(int key, int action);
    // False (and no change) for a line that is too long or has bytes that are
    // no text.
    bool bindLine(int key, const char* line);
    void unbind(int key);
    void unbindAll();
    // The keys a player who binds nothing has.
    void setDefaults();
    bool isDefault() const;

    // Up to `most` keys bound to the action, in key order; returns how many.
    int keysOf(int action, int* keys, int most) const;

    // The console's words: `bind KEY ACTION`, `bind KEY "line"`, `bind KEY`
    // (shows it), `bind defaults`; `unbind KEY`. `text` is what follows the
    // command word. True when the line was understood; the reply (one line,
    // possibly empty) says what happened or what was wrong.
    bool bindCommand(const char* text, char* reply, size_t size);
    bool unbindCommand(const char* text, char* reply, size_t size);
    // "w forward", "f5 \"set draw 0\"", "x" when unbound.
    void describe(int key, char* out, size_t size) const;

    // The file: every line a console line that sets bindings; read on top of
    // the defaults. A bad line is skipped with a log line naming its number.
    // A file that cannot be read, or one too large to be ours, leaves the
    // defaults in use and is never replaced. A file that was read keeps its
    // lines as the player wrote them, comments, blank and skipped lines too:
    // a changed key rewrites the line that last set it, or gets a new line
    // at the end.
    enum class FileState { missing, read, unreadable, tooLarge };
    FileState load(const char* path = fileName);
    // The whole table as the file keeps it.
    std::string fileText() const;
    // Writes the file the safe way when the table changed since it was read
    // or written; a file that was not ours is left alone (said once).
    bool saveIfChanged(const char* path = fileName);
    // What saveIfChanged writes: the file's own lines with this table's
    // changes, or the whole table when there was no file.
    std::string textToSave() const;
    bool changed() const { return changed_; }
    // Counts every change, for pages that show the table.
    unsigned serial() const { return serial_; }
    FileState fileState() const { return fileState_; }

  private:
    struct Slot {
        int action = -1;
        char line[lineBytes] = {};
    };
    Slot slots_[KEY_COUNT];
    bool changed_ = false;
    unsigned serial_ = 0;
    FileState fileState_ = FileState::missing;
    bool refusalSaid_ = false;
    std::string kept_; // the file as last read or written (FileState::read)

    void touch();
    bool applyFileLine(const char* line, char* reply, size_t size);
    // A line of the file as load reads it: false for one it skips.
    bool applyRawLine(std::string line, char* reply, size_t size);
    bool sameBinding(const Bindings& other, int key) const;
};

extern Bindings bindings;

// Reads a small file of the player's in whole, at most `limit` bytes, opened
// the player-file way (core/PlayerFile.h: no waiting on a FIFO, plain files
// only). False when it cannot be opened or read: errno says why (ENOENT for a
// file that is not there, EFBIG for one over the limit), and for what is no
// plain file of the player's `why` gets the reason in words.
bool readPlayerFile(const char* path, long limit, std::string& text, std::string* why = nullptr);
