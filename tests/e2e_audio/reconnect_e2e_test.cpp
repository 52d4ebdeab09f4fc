// Sound that comes back: the real game on a PulseAudio server of the test's
// own, which is killed and started again, or loses the output the game
// plays on. What the game plays is recorded from the server's null sinks
// and measured with sox.
#include "support/GameHarness.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "../audio/AudioSupport.h"

namespace fs = std::filesystem;
using namespace audiotest;

namespace {

constexpr double audibleRms = 0.004;

bool onPath(const char* tool) {
    const std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// A PulseAudio server in a folder of its own, reached only through its
// socket there, with null sinks to record from.
class PulseServer {
  public:
    explicit PulseServer(fs::path dir) : dir_(std::move(dir)) {
        fs::create_directories(dir_ / "run");
        fs::create_directories(dir_ / "home");
    }
    ~PulseServer() { stop(); }

    std::string socket() const { return (dir_ / "pulse.sock").string(); }
    std::string env() const {
        return "PULSE_SERVER=unix:" + socket() + " XDG_RUNTIME_DIR=" + (dir_ / "run").string() +
               " HOME=" + (dir_ / "home").string();
    }

    // Starts the server with the named null sinks, the first the default.
    bool start(const std::vector<std::string>& sinks) {
        stop();
        fs::remove(socket());
        pid_ = fork();
        if (pid_ == 0) {
            setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
            setenv("HOME", (dir_ / "home").c_str(), 1);
            const std::string log = (dir_ / "server.log").string();
            if (!freopen(log.c_str(), "a", stdout) || !freopen(log.c_str(), "a", stderr))
                _exit(126);
            std::vector<std::string> args = {
                "pulseaudio",        "-n", "--daemonize=no", "--exit-idle-time=-1",
                "--use-pid-file=no", "-F", "/dev/null"};
            for (const std::string& s : sinks)
                args.push_back("--load=module-null-sink sink_name=" + s);
            args.push_back("--load=module-native-protocol-unix auth-anonymous=1 socket=" +
                           socket());
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp("pulseaudio", argv.data());
            _exit(127);
        }
        // Up once it answers on its socket.
        return GameHarness::waitUntil([&] { return pactl("info") == 0; }, 30, 0.2);
    }

    // Ends the server at once, as a crash or a killed session would.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    int pactl(const std::string& args) const {
        const std::string cmd =
            env() + " pactl " + args + " >>" + (dir_ / "pactl.log").string() + " 2>&1";
        return std::system(cmd.c_str());
    }

    // The module number of a sink, for unloading it ("" when none).
    std::string moduleOf(const std::string& sink) const {
        const std::string out = (dir_ / "modules.txt").string();
        const std::string cmd = env() + " pactl list short modules > " + out + " 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) return "";
        std::FILE* f = std::fopen(out.c_str(), "r");
        if (!f) return "";
        char line[512];
        std::string found;
        while (std::fgets(line, sizeof line, f)) {
            const std::string l = line;
            if (l.find("sink_name=" + sink) != std::string::npos) found = l.substr(0, l.find('\t'));
        }
        std::fclose(f);
        return found;
    }

    // `seconds` of what the sink plays (the test measures this time itself).
    SoxStat record(const std::string& sink, double seconds) const {
        const fs::path raw = dir_ / ("rec-" + sink + ".raw");
        const fs::path wav = dir_ / ("rec-" + sink + ".wav");
        const std::string cmd = env() + " timeout " + std::to_string(seconds) + " parec -d " +
                                sink + ".monitor --format=s16le --rate=44100 --channels=2 > " +
                                raw.string() +
                                " 2>/dev/null; sox -t raw -r 44100 -e signed -b 16 -c 2 " +
                                raw.string() + " " + wav.string() + " 2>/dev/null";
        // sox's statistics below say what came of it.
        const int converted = std::system(cmd.c_str());
        (void)converted;
        return soxStat(wav, 0.0);
    }

  private:
    fs::path dir_;
    pid_t pid_ = -1;
};

bool pulseAvailable() {
    return onPath("pulseaudio") && onPath("pactl") && onPath("parec") && onPath("sox");
}

void skipWithoutPulse() {
    if (pulseAvailable()) return;
    if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true")
        FAIL()
            << "pulseaudio, pulseaudio-utils and sox belong on this machine (scripts/packages.txt)";
    GTEST_SKIP() << "needs pulseaudio, pactl, parec and sox";
}

// The game on the server: OpenAL Soft's PulseAudio backend, no server of
// its own spawned.
void playOn(GameHarness& g, const PulseServer& server) {
    g.writeFile("alsoft-pulse.conf", "[general]\ndrivers=pulse\n[pulse]\nspawn-server=false\n");
    g.setEnv("ALSOFT_CONF=" + (g.dir() / "alsoft-pulse.conf").string());
    std::string env = server.env();
    size_t at = 0;
    while (at < env.size()) {
        const size_t space = env.find(' ', at);
        g.setEnv(env.substr(at, space - at));
        if (space == std::string::npos) break;
        at = space + 1;
    }
}

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

const std::string lostLine = "Sound device lost";
const std::string backLine = "Sound is back";

} // namespace

TEST(SoundComesBack, AKilledServerIsLoggedOnceAndTheMusicReturnsWithIt) {
    skipWithoutPulse();
    GameHarness g("sound-server-killed");
    PulseServer server(g.dir() / "pulse");
    ASSERT_TRUE(server.start({"out"}));
    playOn(g, server);
    g.writeFile("auto", "hidecon\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(g.waitForMenu());
    const SoxStat before = server.record("out", 2.0);
    ASSERT_TRUE(before.ok) << before.text;
    EXPECT_GT(before.rmsAmplitude, audibleRms) << "the music before: " << before.text;

    server.kill();
    ASSERT_TRUE(g.waitForLog(lostLine, 30)) << g.log();
    // Silent, not stopped: the game still draws and takes its keys.
    ASSERT_TRUE(g.openConsole());
    ASSERT_TRUE(g.closeConsole());
    EXPECT_TRUE(g.running());

    ASSERT_TRUE(server.start({"out"}));
    ASSERT_TRUE(g.waitForLog(backLine, 30)) << g.log();
    const SoxStat after = server.record("out", 2.0);
    ASSERT_TRUE(after.ok) << after.text;
    EXPECT_GT(after.rmsAmplitude, audibleRms) << "the music after: " << after.text;
    std::printf("[ recording ] music before %.4f rms, after the server came back %.4f rms\n",
                before.rmsAmplitude, after.rmsAmplitude);

    g.terminate();
    EXPECT_EQ(g.waitExit(), 0);
    const std::string log = g.log();
    EXPECT_EQ(count(log, lostLine), 1) << log;
    EXPECT_EQ(count(log, backLine), 1) << log;
    EXPECT_NE(log.find("Normal Shutdown\n"), std::string::npos) << log;
}

TEST(SoundComesBack, AnOutputThatGoesAwayGivesWayToTheNewDefault) {
    // Headphones pulled out: the output the game plays on goes, another is
    // the default now, and the game's sound follows to it.
    skipWithoutPulse();
    GameHarness g("sound-output-gone");
    PulseServer server(g.dir() / "pulse");
    ASSERT_TRUE(server.start({"headphones", "speakers"}));
    playOn(g, server);
    g.writeFile("auto", "hidecon\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(g.waitForMenu());
    EXPECT_GT(server.record("headphones", 2.0).rmsAmplitude, audibleRms);

    ASSERT_EQ(server.pactl("set-default-sink speakers"), 0);
    const std::string module = server.moduleOf("headphones");
    ASSERT_FALSE(module.empty());
    ASSERT_EQ(server.pactl("unload-module " + module), 0);
    ASSERT_TRUE(g.waitForLog(backLine, 30)) << g.log();
    const SoxStat speakers = server.record("speakers", 2.0);
    EXPECT_GT(speakers.rmsAmplitude, audibleRms) << speakers.text;

    g.terminate();
    EXPECT_EQ(g.waitExit(), 0);
    EXPECT_EQ(count(g.log(), lostLine), 1) << g.log();
}
