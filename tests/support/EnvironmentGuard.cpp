/*
 * Swaps one environment variable in the constructor and puts the earlier state back in the
 * destructor.
 */
#include "tests/support/EnvironmentGuard.h"

#include <cstdlib>
#include <utility>

EnvironmentGuard::EnvironmentGuard(std::string name, const std::optional<std::string>& value)
    : m_name(std::move(name)) {
    if (const char* previous = std::getenv(m_name.c_str())) {
        // Copied at once, since changing the environment below may invalidate the pointer from
        // getenv.
        m_previous = previous;
    }
    if (value) {
        ::setenv(m_name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(m_name.c_str());
    }
}

EnvironmentGuard::~EnvironmentGuard() {
    if (m_previous) {
        ::setenv(m_name.c_str(), m_previous->c_str(), 1);
    } else {
        ::unsetenv(m_name.c_str());
    }
}
