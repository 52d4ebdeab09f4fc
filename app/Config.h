#pragma once
#include <cstdio>
#include <string>

// The key=value settings file, held in memory line by line so comments,
// unknown keys and layout survive the write-back at exit.
class ConfigFile {
public:
    static constexpr int lineSize = 255;
    static constexpr int maxLines = 4096;

    void load(const char* path);
    bool getInt(const char* key, int& target) const;
    bool getFloat(const char* key, float& target) const;
    void setInt(const char* key, int value);
    void save();
    void saveAndClose();
    static std::string videoModeKey(int n, char axis);
    std::string videoModeLabel(int n) const;

    bool isMissing() const { return missing_ != 0; }
    int lineCount() const { return lineCount_; }
    const char* line(int i) const { return lines_[i]; }
    // Back to the never-loaded state (tests).
    void reset();

private:
    bool valueOf(const char* key, const char*& value, char* scratch) const;

    FILE* file_ = nullptr;
    std::string path_;
    int missing_ = 0;
    int lineCount_ = 0;
    char (*lines_)[lineSize] = nullptr;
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

void readSettings(const char* path);

// The log "log.txt"; null when it could not be opened. Writers flush after each line.
extern FILE* logFile;
void openLog();
void closeLog();
// printf-style line into the log (if open), flushed.
void logLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
