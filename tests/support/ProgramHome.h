#pragma once

#include "tests/support/TempDir.h"

#include <filesystem>
#include <string>
#include <vector>

// A temporary home for runs of the built program: its settings folder ($XDG_CONFIG_HOME) and a folder for the
// recordings below it. The settings stores this process opens land in the same folder (RedirectUserSettings), so a
// test writes the settings the program starts from and reads what it left.
class ProgramHome {
public:
    ProgramHome();

    const std::filesystem::path& Path() const { return m_dir.Path(); }
    std::filesystem::path ConfigHome() const { return m_dir.Path() / "config"; }
    // The program's settings file under its own name.
    std::filesystem::path SettingsFile() const { return ConfigHome() / "Vennacott" / "quillmoor.conf"; }
    // The folder for the recordings, and the same with a trailing "/", as an entry's destination holds it.
    std::filesystem::path Destination() const { return m_dir.Path() / "recordings"; }
    std::string DestinationDir() const { return Destination().string() + "/"; }
    // IsolatedProgramEnvironment for this home.
    std::vector<std::string> Environment() const;

private:
    TempDir m_dir;
};
