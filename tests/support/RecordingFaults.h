#pragma once

#include <string>
#include <vector>

// The faults a recording's values can have, each with the one message that both the editor and the command line's
// add and edit give for it. The editor's tests type the text into the field; the command line's tests pass it as
// the option's value.
struct RecordingFault {
    const char* what;
    const char* option;  // the command line's option; the editor's field that takes the same text
    std::string text;    // "<file>": the path of a plain file in the test's folder
    std::string message; // a part of the message that names the fault
    bool inEditor;       // the editor can be given this text (it has pickers for the start, buttons and a slider)
};

inline const std::vector<RecordingFault>& RecordingFaults() {
    static const std::vector<RecordingFault> faults = {
        {"name missing", "name", "",
         "Name: please enter a name for the recording. It begins the names of the recorded files.", true},
        {"name with slash", "name", "a/b", "Name must not contain \"/\": it begins the names of the recorded files.",
         true},
        {"name with newline", "name", "morning\nnews", "Name must not contain control characters", true},
        {"name with escape", "name", "\x1b[2Jnews", "Name must not contain control characters", true},
        {"name with C1 control", "name", "news\xC2\x85", "Name must not contain control characters", true},
        {"folder missing", "folder", "", "DestDir: please choose the folder the recordings go to.", true},
        {"folder relative", "folder", "recordings", "DestDir must be a full path beginning with \"/\".", true},
        {"folder is a file", "folder", "<file>", "is not a folder. Please choose a folder.", true},
        {"url missing", "url", "", "URL: please enter the address of the stream, beginning with http:// or https://.",
         true},
        {"url ftp", "url", "ftp://radio.example/a.mp3", "URL must begin with http:// or https://.", true},
        {"start not a date", "start", "24.12.2030 20:00", "Start: please give the day and the local time", false},
        {"start before 1970", "start", "1960-05-05 12:00",
         "Date: please pick a day from 1970 to 3000; the start must lie in that time.", true},
        {"duration zero", "duration", "0", "Duration must be a whole number of minutes from 1 to 1440.", true},
        {"duration words", "duration", "long",
         "Duration: please enter the length of the recording in minutes, a positive whole number.", true},
        {"duration fraction", "duration", "2.5", "Duration must be a whole number of minutes from 1 to 1440.", true},
        {"repeat unknown", "repeat", "hourly", "Repeat must be once, daily, weekly or weekdays.", false},
        {"buffer too small", "buffer", "4", "Buffer must be a whole number of KiB from 8 to 1024.", false},
        {"buffer not a number", "buffer", "lots", "Buffer must be a whole number of KiB from 8 to 1024.", false},
    };
    return faults;
}
