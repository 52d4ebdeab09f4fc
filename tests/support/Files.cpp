/*
 * Gives a test a folder of its own and reads files back as text. A WorkDir moves the whole process
 * into a new folder; its destructor moves back and deletes the tree, so nested ones must end
 * innermost first.
 */
#include "support/Files.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>
#ifdef _WIN32
#include <random>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

fs::path makeTempDir(const std::string& name) {
    std::string pattern = (fs::temp_directory_path() / ("korvane-" + name + "-XXXXXX")).string();
#ifdef _WIN32
    // No mkdtemp: a folder of a random name, made only if it was not there.
    static std::mt19937_64 pick{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = pattern;
        for (size_t i = path.size() - 6; i < path.size(); ++i) path[i] = letters[pick() % 36];
        std::error_code ec;
        // False means the name was taken or the call failed; either way another is tried.
        if (fs::create_directory(path, ec)) return fs::path(path);
    }
    throw std::runtime_error("no new folder for " + pattern);
#else
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    return fs::path(buf.data());
#endif
}

std::string fileText(const fs::path& path) {
    // A FIFO in a file's place would hold the test: only plain files are read.
    std::error_code ec;
    if (fs::exists(path, ec) && !fs::is_regular_file(path, ec)) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void removeTree(const fs::path& dir) {
    std::error_code ec;
    if (dir.empty()) return;
    // The walk below starts with the entries inside, so the root gets its permissions here.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Must come before the increment, which opens this folder to list it. Links are skipped
        // because permissions would follow them to their targets.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(dir, ec);
}

WorkDir::WorkDir(const std::string& name) : dir_(makeTempDir(name)), old_(fs::current_path()) {
    fs::current_path(dir_);
}

WorkDir::~WorkDir() {
    std::error_code ec;
    // Leave first: Windows will not delete a process's current folder.
    fs::current_path(old_, ec);
    removeTree(dir_);
}
