/*
 * Creates the folders of a temporary home, redirects this process's settings there and builds the
 * environment for child programs.
 */
#include "tests/support/ProgramHome.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/StoredSettings.h"

ProgramHome::ProgramHome() {
    std::filesystem::create_directories(ConfigHome());
    std::filesystem::create_directories(Destination());
    RedirectUserSettings(ConfigHome());
}

std::vector<std::string> ProgramHome::Environment() const {
    return IsolatedProgramEnvironment(Path(), ConfigHome());
}
