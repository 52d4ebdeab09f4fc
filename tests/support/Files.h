// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Files and folders the tests make for themselves.
#include <filesystem>
#include <string>

// A new empty folder /tmp/korvane-<name>-XXXXXX (or under TMPDIR); throws
// when none can be made.
std::filesystem::path makeTempDir(const std::string& name);

// The whole file, byte for byte; "" when it cannot be read or is no plain
// file (a FIFO is not waited on).
std::string fileText(const std::filesystem::path& path);

// A private working folder for one test: made and entered on construction;
// the old working folder comes back and the folder goes, whatever the test
// left in it (read-only files and folders too), on destruction.
class WorkDir {
  public:
    explicit WorkDir(const std::string& name);
    ~WorkDir();
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    const std::filesystem::path& path() const { return dir_; }

  private:
    std::filesystem::path dir_, old_;
};

// Removes a test's folder even where the test took away write rights.
void removeTree(const std::filesystem::path& dir);
