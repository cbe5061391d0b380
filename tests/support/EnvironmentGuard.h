#pragma once

#include <optional>
#include <string>

// Sets one environment variable for the life of the object (or removes it, with no value) and restores what was
// there before, so a test can point XDG_CONFIG_HOME or HOME at a temporary folder.
class EnvironmentGuard {
public:
    EnvironmentGuard(std::string name, const std::optional<std::string>& value);
    ~EnvironmentGuard();
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};
