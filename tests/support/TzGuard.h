#pragma once

#include <optional>
#include <string>

// Sets the process's time zone (TZ, a POSIX rule string such as "CET-1CEST,M3.5.0,M10.5.0/3") for the life of
// the object and restores the previous one afterwards, so no test depends on the machine's zone.
class TzGuard {
public:
    explicit TzGuard(const std::string& zone);
    ~TzGuard();
    TzGuard(const TzGuard&) = delete;
    TzGuard& operator=(const TzGuard&) = delete;

private:
    std::optional<std::string> m_previous;
};

// Time-zone rule strings the tests use.
inline constexpr const char* kZoneCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
inline constexpr const char* kZoneNoDst = "JST-9";
inline constexpr const char* kZoneUsEastern = "EST5EDT,M3.2.0,M11.1.0";
