#pragma once

#include <stdexcept>
#include <string>

// The history file holds a schema version newer than this program knows: a later Quillmoor wrote it.
class HistorySchemaTooNew : public std::runtime_error {
public:
    explicit HistorySchemaTooNew(int version)
        : std::runtime_error("it holds schema version " + std::to_string(version) + ", written by a newer Quillmoor"),
          m_version(version) {}

    int Version() const { return m_version; }

private:
    int m_version;
};
