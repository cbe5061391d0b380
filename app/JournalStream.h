#pragma once

// Whether a descriptor is the system journal's stream: systemd passes "<device>:<inode>" of the stream it connects
// to a service's standard error in JOURNAL_STREAM, so a program sees whether its lines land in the journal (and may
// carry their priority) or in a terminal or file, which keeps plain lines. A child that inherits the variable with
// another standard error sees that it does not match.
bool IsJournalStream(int fd, const char* journalStream);
