#pragma once

#include <stdexcept>

// A failure of a transfer or of the output file inside a recorder run; what() is the reason in words, fit for
// the log and the window (never a URL's password). The run catches it once, logs the reason and the failure
// line, waits and cleans up.
class CRecorderFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The station answered with a status other than 200 that is not a redirect to follow.
class CStatusRefused : public CRecorderFailure {
public:
    CStatusRefused(long status, const std::string& reason) : CRecorderFailure(reason), m_status(status) {}
    long Status() const { return m_status; }

private:
    long m_status = 0;
};

// The stop flag was set while a request or a read waited with nothing in hand. Not a failure: the run ends with
// no reason and no wait, as when the flag is seen between two reads.
class CStopRequested : public std::exception {
public:
    const char* what() const noexcept override { return "stop requested"; }
};
