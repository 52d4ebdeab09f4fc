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

    void load(const char* path);
    bool getInt(const char* key, int& target) const;
    bool getFloat(const char* key, float& target) const;
    void setInt(const char* key, int value);
    // Writes every line back. The new text goes to a temporary file in the
    // same folder first and replaces the old file only when complete.
    bool save();
    void saveAndClose();
    static std::string videoModeKey(int n, char axis);
    std::string videoModeLabel(int n) const;

    bool isMissing() const { return missing_ != 0; }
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
    std::vector<Line> lines_;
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
extern float sndVol;         // "sndVol"
// "liveforever" sets the console variable `live` (game/Player.h).

// Puts every setting back to its built-in default (tests).
void resetSettings();
void readSettings(const char* path);

// The log "log.txt"; null when it could not be opened. Writers flush after each line.
extern FILE* logFile;
bool openLog(const char* path = "log.txt");
void closeLog();
// printf-style line into the log (if open), flushed. The format is always a
// literal; data goes in through "%s".
void logLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
