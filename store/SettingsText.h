#pragma once

#include <QByteArray>

#include <cstdint>
#include <set>

// The raw text of an INI settings file, looked at line by line the way QSettings' reader splits it, to tell
// whether the reader sees all of it.
//
// The reader joins a line to the lines after it while a double quote is open or when the line ends in a
// backslash. The program never writes such a line, but one stray quote typed by hand makes the reader take every
// following line, section headers included, as part of that one value.
struct SettingsTextScan {
    // The text without the lines that would run on; a section header among them is cut after its closing
    // bracket (or, without one, becomes the header of a section the program never reads), so the values below it
    // do not join the section before. Everything else is kept byte for byte, so the reader sees each remaining
    // line as it would have.
    QByteArray readable;
    // How many lines would run on into the lines after them.
    int runOnLines = 0;
    // The numbers of the "[recording N]" headers (escaped or not) that have at least one value line below them.
    std::set<std::uint32_t> recordingSections;
    // Whether the top level has a "recordings" line.
    bool hasRecordingCount = false;
};

SettingsTextScan ScanSettingsText(const QByteArray& text);
