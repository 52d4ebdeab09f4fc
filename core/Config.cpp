#include "core/Config.h"

#include "core/BuildInfo.h"
#include "core/Globals.h"
#include "core/PlayerFile.h"
#include "core/SafeSave.h"
#include "core/platform/Platform.h"
#include "core/platform/System.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

ConfigFile configFile;
FILE* logFile = nullptr;

namespace {
// Where the log of this run was opened; empty when it never was.
std::string logPath;

// Lines said before the log is open (see holdLogLines).
bool holding = false;
char held[4096];
size_t heldUsed = 0;

void hold(const char* fmt, va_list ap) {
    if (heldUsed >= sizeof held - 1) return;
    const int n = std::vsnprintf(held + heldUsed, sizeof held - heldUsed, fmt, ap);
    if (n > 0) heldUsed = std::min(sizeof held - 1, heldUsed + (size_t)n);
}

void releaseHeldLines(FILE* out) {
    if (holding && heldUsed > 0) std::fwrite(held, 1, heldUsed, out);
    holding = false;
    heldUsed = 0;
}
} // namespace

void holdLogLines() {
    holding = true;
    heldUsed = 0;
}

int colourBits = 32;
int texFilterQuality = 2;
int videoMode = 0;
int windowWidth = 1152;
int windowHeight = 864;
int fullScreen = 1;
int mouseSensitivity = 1000;
int showfps = 1;
int soundStat = 1;
float gfov = 45.0f;
int useVsync = 0;
float sndVol = 1.0f;
int mouseInvert = 0;
int padLookSpeed = 180;
int padInvert = 0;
int padRumble = 1;
int focusPause = 1;
int musicVolume = 100;
int effectsVolume = 100;
int textSize = 0;

void ConfigFile::reset() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    path_ = "korvane.config";
    missing_ = 0;
    unreadable_ = false;
    lines_.clear();
    linesKept_ = 0;
}

// Kept open for the run as the file always was; only read through, since
// saves go through a temporary file. Anything but a plain file of a size
// settings can have is left alone with a line in the log.
static FILE* openConfig(const std::string& path, PlayerFile& result,
                        PlayerFileReport report = PlayerFileReport::inLog) {
    return openPlayerStream(path.c_str(), PlayerFileUse::readToSave, ConfigFile::sizeLimit, report,
                            &result);
}

void ConfigFile::load(const char* path) {
    reset();
    path_ = path;
    PlayerFile opened;
    file_ = openConfig(path_, opened);
    if (!file_) {
        missing_ = 1;
        // Only a file that is not there at all may be created at exit.
        unreadable_ = opened.refusal != PlayerFileRefusal::absent;
        return;
    }
    // Line by line, at most readLimit characters per read; a longer line
    // becomes several. Bytes are kept exactly, NULs included.
    Line l{};
    int c;
    long long bytes = 0;
    while (bytes <= sizeLimit && (c = std::fgetc(file_)) != EOF) {
        ++bytes;
        l.text[l.length++] = (char)c;
        if (c == '\n' || l.length == readLimit) {
            l.text[l.length] = 0;
            lines_.push_back(l);
            l = Line{};
        }
    }
    if (l.length > 0) {
        l.text[l.length] = 0;
        lines_.push_back(l);
    }
    linesKept_ = lines_.size();
    // Half a file is no file, and one that grew past the limit while it was
    // read is not ours.
    if (std::ferror(file_) || bytes > sizeLimit) {
        if (bytes > sizeLimit)
            logLine("Left %s as it is: it grew past %lld bytes while it was read\n", path_.c_str(),
                    sizeLimit);
        std::fclose(file_);
        file_ = nullptr;
        lines_.clear();
        linesKept_ = 0;
        missing_ = 1;
        unreadable_ = true;
        return;
    }
    std::rewind(file_);
}

void ConfigFile::content(const Line& l, char* out) {
    std::memcpy(out, l.text, (size_t)l.length);
    out[l.length] = 0;
    if (char* hash = std::strchr(out, '#')) *hash = 0;
}

bool ConfigFile::valueOf(const Line& l, const char* key, const char*& value, char* scratch) const {
    content(l, scratch);
    size_t n = std::strlen(key);
    if (std::strncmp(scratch, key, n) != 0) return false;
    const char* eq = std::strchr(scratch, '=');
    if (!eq) return false;
    value = eq + 1;
    return true;
}

// Later lines win, so the value that counts is the last matching line's.
const char* ConfigFile::lastValue(const char* key, char* scratch) const {
    for (auto l = lines_.rbegin(); l != lines_.rend(); ++l) {
        const char* v;
        if (valueOf(*l, key, v, scratch)) return v;
    }
    return nullptr;
}

bool ConfigFile::getInt(const char* key, int& target) const {
    char scratch[lineSize + 1];
    const char* v = lastValue(key, scratch);
    if (v) target = std::atoi(v);
    return v != nullptr;
}

bool ConfigFile::getFloat(const char* key, float& target) const {
    char scratch[lineSize + 1];
    const char* v = lastValue(key, scratch);
    if (v) target = (float)std::atof(v);
    return v != nullptr;
}

// Where the number of a value lies in a line: from `from` (after the blanks
// that follow the "=") to `to` (past its sign and digits); both are offsets
// into the line. A value without digits is an empty span at the blanks' end.
static void numberSpan(const char* text, int length, int eq, int& from, int& to) {
    from = eq + 1;
    while (from < length && (text[from] == ' ' || text[from] == '\t'))
        ++from;
    to = from;
    if (to < length && (text[to] == '-' || text[to] == '+')) ++to;
    int digits = to;
    while (digits < length && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    // A sign alone is not a number: it stays where it was.
    to = digits > to ? digits : from;
}

void ConfigFile::setInt(const char* key, int value) {
    char scratch[lineSize + 1];
    const std::string number = std::to_string(value);
    // A file that is not there keeps what changed, a line a key.
    if (missing_ && !unreadable_ && !has(key)) {
        addInt(key, value);
        return;
    }
    for (Line& l : lines_) {
        const char* v;
        if (!valueOf(l, key, v, scratch)) continue;
        // Only the number changes: the blanks around it, any text after it,
        // the comment and the line end are the player's and stay.
        const int eq = (int)(v - scratch) - 1;
        int from = 0, to = 0;
        numberSpan(l.text, l.length, eq, from, to);
        std::string head(l.text, (size_t)from);
        std::string tail(l.text + to, (size_t)(l.length - to));
        // A rewritten line must still fit its buffer; the text after the
        // number gives way, never the line end, so the next line stays a
        // line of its own.
        if (head.size() + number.size() + tail.size() > (size_t)readLimit) {
            std::string end;
            if (!tail.empty() && tail.back() == '\n')
                end = tail.size() > 1 && tail[tail.size() - 2] == '\r' ? "\r\n" : "\n";
            if (head.size() + number.size() + end.size() > (size_t)readLimit)
                head.resize((size_t)readLimit - number.size() - end.size());
            const size_t room = (size_t)readLimit - head.size() - number.size() - end.size();
            tail = tail.substr(0, std::min(room, tail.size() - end.size())) + end;
        }
        const std::string next = head + number + tail;
        l.length = (int)next.size();
        std::memcpy(l.text, next.data(), next.size());
        l.text[l.length] = 0;
    }
}

bool ConfigFile::has(const char* key) const {
    char scratch[lineSize + 1];
    return lastValue(key, scratch) != nullptr;
}

void ConfigFile::addInt(const char* key, int value, const char* after) {
    // A file that is there but could not be read takes no settings.
    if (unreadable_ || !key || !*key) return;
    // New lines end the way the file's lines do.
    const char* end = "\n";
    for (auto l = lines_.rbegin(); l != lines_.rend(); ++l) {
        if (l->length > 0 && l->text[l->length - 1] == '\n') {
            if (l->length > 1 && l->text[l->length - 2] == '\r') end = "\r\n";
            break;
        }
    }
    const int endLength = (int)std::strlen(end);
    // After the last line of the group it belongs to, else at the end.
    size_t at = lines_.size();
    if (after && *after) {
        char scratch[lineSize + 1];
        const size_t n = std::strlen(after);
        for (size_t i = lines_.size(); i-- > 0;) {
            content(lines_[i], scratch);
            if (std::strncmp(scratch, after, n) == 0) {
                at = i + 1;
                break;
            }
        }
    }
    // The line before it must end, or the two would run together.
    if (at > 0) {
        Line& before = lines_[at - 1];
        if (before.length == 0 || before.text[before.length - 1] != '\n') {
            if (before.length + endLength > readLimit) return;
            std::memcpy(before.text + before.length, end, (size_t)endLength);
            before.length += endLength;
            before.text[before.length] = 0;
        }
    }
    std::string text = std::string(key) + "=" + std::to_string(value);
    if (text.size() + (size_t)endLength > (size_t)readLimit) return;
    text += end;
    Line l{};
    std::memcpy(l.text, text.data(), text.size());
    l.length = (int)text.size();
    lines_.insert(lines_.begin() + (long)at, l);
    ++linesKept_;
}

bool ConfigFile::save() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (unreadable_) {
        logLateLine("Couldn't save %s: it could not be read at start, so it is left as it was\n",
                    path_.c_str());
        return false;
    }
    // Nothing read and nothing changed: no empty file is made in its place.
    if (missing_ && lines_.empty()) return true;
    if (lines_.size() < linesKept_) {
        logLateLine("Couldn't save %s: it would lose %zu of its lines, so it is left as it was\n",
                    path_.c_str(), linesKept_ - lines_.size());
        return false;
    }
    std::string text;
    for (const Line& l : lines_)
        text.append(l.text, (size_t)l.length);
    const bool ok = saveFileSafely(path_.c_str(), text.data(), text.size());
    if (!ok) logLateLine("Couldn't save %s: %s\n", path_.c_str(), platform::errorText(errno));
    if (ok) missing_ = 0;
    PlayerFile opened;
    file_ = openConfig(path_, opened, PlayerFileReport::quiet);
    return ok;
}

void ConfigFile::saveAndClose() {
    save();
    // What was read stays counted: a save after this would write nothing
    // over the file.
    lines_.clear();
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

std::string ConfigFile::videoModeKey(int n, char axis) {
    return "v_mode_" + std::to_string(n) + "_" + axis;
}

std::string ConfigFile::videoModeLabel(int n) const {
    int w = 0, h = 0;
    getInt(videoModeKey(n, 'x').c_str(), w);
    getInt(videoModeKey(n, 'y').c_str(), h);
    return std::to_string(w) + "x" + std::to_string(h);
}

void resetSettings() {
    colourBits = 32;
    texFilterQuality = 2;
    videoMode = 0;
    windowWidth = 1152;
    windowHeight = 864;
    fullScreen = 1;
    mouseSensitivity = 1000;
    showfps = 1;
    soundStat = 1;
    live = 0;
    gfov = 45.0f;
    useVsync = 0;
    sndVol = 1.0f;
    mouseInvert = 0;
    padLookSpeed = 180;
    padInvert = 0;
    padRumble = 1;
    focusPause = 1;
    musicVolume = 100;
    effectsVolume = 100;
    textSize = 0;
}

void readSettings(const char* path) {
    // What loading the settings finds wrong goes into the log opened below.
    holdLogLines();
    configFile.load(path);
    configFile.getInt("colorbitdepth", colourBits);
    configFile.getInt("texFilterQuality", texFilterQuality);
    configFile.getInt("defVideoMode", videoMode);
    configFile.getInt(ConfigFile::videoModeKey(videoMode, 'x').c_str(), windowWidth);
    configFile.getInt(ConfigFile::videoModeKey(videoMode, 'y').c_str(), windowHeight);
    configFile.getInt("fullScreen", fullScreen);
    configFile.getInt("mouseSensitivity", mouseSensitivity);
    configFile.getInt("showfps", showfps);
    configFile.getInt("soundStat", soundStat);
    configFile.getInt("liveforever", live);
    int fov = 45;
    if (configFile.getInt("gfov", fov)) gfov = (float)fov;
    configFile.getInt("useVsync", useVsync);
    configFile.getFloat("sndVol", sndVol);
    configFile.getInt("mouseInvert", mouseInvert);
    configFile.getInt("padLookSpeed", padLookSpeed);
    configFile.getInt("padInvert", padInvert);
    configFile.getInt("padRumble", padRumble);
    configFile.getInt("focusPause", focusPause);
    configFile.getInt("musicVolume", musicVolume);
    configFile.getInt("effectsVolume", effectsVolume);
    configFile.getInt("textSize", textSize);
    if (!openLog()) platform::messageBox("Couldn't open log file", "Logging problems", platform::BoxIcon::information);
}

bool openLog(const char* path) {
    closeLog();
    logPath.clear();
    logFile = openPlayerStream(path, PlayerFileUse::write, noSizeLimit, PlayerFileReport::onStderr);
    if (!logFile) {
        releaseHeldLines(stderr);
        return false;
    }
    logPath = path;
    std::fprintf(logFile, "%s Ver: %s, %s, %s\n", "Korvane", gameVersion, buildDate, buildTime);
    releaseHeldLines(logFile);
    std::fflush(logFile);
    return true;
}

void closeLog() {
    if (logFile) std::fclose(logFile);
    logFile = nullptr;
}

void logLine(const char* fmt, ...) {
    va_list ap;
    if (!logFile) {
        if (holding) {
            va_start(ap, fmt);
            hold(fmt, ap);
            va_end(ap);
        }
        return;
    }
    va_start(ap, fmt);
    std::vfprintf(logFile, fmt, ap);
    va_end(ap);
    std::fflush(logFile);
}

void logLateLine(const char* fmt, ...) {
    FILE* out = logFile;
    if (!out && !logPath.empty())
        out = openPlayerStream(logPath.c_str(), PlayerFileUse::append, noSizeLimit,
                               PlayerFileReport::onStderr);
    if (!out) return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(out, fmt, ap);
    va_end(ap);
    if (out == logFile)
        std::fflush(out);
    else
        std::fclose(out);
}

void ConfigFile::setOrAddInt(const char* key, int value, const char* after) {
    if (has(key))
        setInt(key, value);
    else
        addInt(key, value, after);
}
