/*
 * Switches TZ and remembers whether it was set at all, since unset and empty differ; tzset() makes
 * the C library take over each change.
 */
#include "tests/support/TzGuard.h"

#include <cstdlib>
#include <ctime>

TzGuard::TzGuard(const std::string& zone) {
    if (const char* previous = std::getenv("TZ")) {
        m_previous = previous;
    }
    ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
}

TzGuard::~TzGuard() {
    if (m_previous) {
        ::setenv("TZ", m_previous->c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}
