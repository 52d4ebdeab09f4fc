#pragma once
#include <cstdio>
#include <string>
#include <vector>

// The key=value settings file, held in memory line by line so comments,
// unknown keys and layout survive the write-back at exit.
class ConfigFile {
public:
    static constexpr int lineSize = 255;  // bytes per line buffer
    static constexpr int readLimit = 253; // characters taken by one read
    // A larger file is not read (nor written back): real ones are a few kB.
    static constexpr long long sizeLimit = 1LL << 20;

    void load(const char* path);
    bool getInt(const char* key, int& target) const;
    bool getFloat(const char* key, float& target) const;
    // Changes the number of every line that has the key; the spacing, any
    // text after the number, the comment and the line end stay as they were.
    void setInt(const char* key, int value);
    // True when some line has the key.
    bool has(const char* key) const;
    // A file that is not there takes each changed key as a line of its own.
    // A new line "key=value" after the last line whose content begins with
    // `after` (at the end when none does or it is empty), ending as the
    // file's lines end. Nothing when the file is there but could not be read.
    void addInt(const char* key, int value, const char* after = nullptr);
    // Writes every line back. The new text goes to a temporary file in the
    // same folder first and replaces the old file only when complete; a link
    // stays a link. A file that was there but could not be read is never
    // replaced, nor is a read-only one. One that was not there is made only
    // when something changed, and no save writes fewer lines than were read
    // and added. A failed save leaves a line in the log.
    bool save();
    void saveAndClose();
    // setInt, or addInt when no line has the key yet: for settings that came
    // after the player's file was made.
    void setOrAddInt(const char* key, int value, const char* after = nullptr);
    static std::string videoModeKey(int n, char axis);
    std::string videoModeLabel(int n) const;

    bool isMissing() const { return missing_ != 0; }
    // The file is there but could not be opened or read (no plain file, too
    // large, a link to another user's file...): the run uses the defaults
    // and the file is left as it is.
    bool isUnreadable() const { return unreadable_; }
    bool isOpen() const { return file_ != nullptr; }
    int lineCount() const { return (int)lines_.size(); }
    // Line i exactly as held, with its line end.
    std::string line(int i) const { return std::string(lines_[i].text, lines_[i].length); }
    // Back to the never-loaded state (tests).
    void reset();

private:
    struct Line {
        char text[lineSize];
        int length; // bytes held; a line may contain NUL bytes
    };
    // Content of line i up to its first '#' (C string view of the line).
    static void content(const Line& l, char* out);
    bool valueOf(const Line& l, const char* key, const char*& value, char* scratch) const;
    const char* lastValue(const char* key, char* scratch) const;

    FILE* file_ = nullptr;
    std::string path_ = "korvane.config";
    int missing_ = 0;
    bool unreadable_ = false;
    std::vector<Line> lines_;
    size_t linesKept_ = 0; // read from the file or added since: a save writes no fewer
};

extern ConfigFile configFile;

// Settings read at start-up (defaults are the values before the file is read).
extern int colourBits;       // "colorbitdepth"
extern int texFilterQuality; // "texFilterQuality"
extern int videoMode;        // "defVideoMode"
extern int windowWidth;      // v_mode_n_x
extern int windowHeight;     // v_mode_n_y
extern int fullScreen;       // "fullScreen"
extern int mouseSensitivity; // "mouseSensitivity"
extern int showfps;          // "showfps"
extern int soundStat;        // "soundStat"
extern float gfov;           // "gfov", degrees
extern int useVsync;         // "useVsync"
extern float sndVol;         // "sndVol", the master volume
// The Controls and Sound pages' settings.
extern int mouseInvert;      // "mouseInvert": 1 = moving the mouse up looks down
extern int padLookSpeed;     // "padLookSpeed": degrees a second at the right stick's full tilt
extern int padInvert;        // "padInvert": 1 = the right stick's up looks down
extern int padRumble;        // "padRumble": 1 = the pad rumbles when the player is hurt
extern int focusPause;       // "focusPause": 1 = losing the window's focus pauses the game
extern int musicVolume;      // "musicVolume", 0 ... 100, under sndVol
extern int effectsVolume;    // "effectsVolume", 0 ... 100, under sndVol
extern int textSize;         // "textSize", percent; 0 (absent): chosen from the picture's height
// "liveforever" sets the console variable `live` (core/Globals.h).

// Puts every setting back to its built-in default (tests).
void resetSettings();
void readSettings(const char* path);

// The log "log.txt"; null when it could not be opened. Writers flush after each line.
// It is opened as a player's file: no FIFO, folder or link to another user's
// file is written to (stderr says why instead).
extern FILE* logFile;
bool openLog(const char* path = "log.txt");
// From here until the log opens, logLine keeps its lines (a few kB) and
// openLog writes them after the header; when the log cannot be opened they
// go to stderr. readSettings does this for what loading the settings says.
void holdLogLines();
void closeLog();
// printf-style line into the log (if open), flushed. The format is always a
// literal; data goes in through "%s".
void logLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The same after shutdown has closed the log (the saves at exit come later):
// the line is appended to the file the log was. Skipped when there never was one.
void logLateLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
