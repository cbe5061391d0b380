#pragma once

#include <stdexcept>

// A failure of the HTTP stream or the output file inside a recorder run. The run catches it once, logs the
// failure line, waits and cleans up.
class CRecorderFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
