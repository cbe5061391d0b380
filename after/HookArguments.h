#pragma once

#include "history/HistoryRecord.h"
#include "model/RecordingSettings.h"

#include <string>
#include <vector>

// The values a hook is told about a closed window, as placeholders in its words and as environment variables:
//   {file}     QUILLMOOR_FILE      the first part's file (empty without parts)
//   {files}    QUILLMOOR_FILES     every part's file: one argument each for a word that is exactly {files},
//                                  joined by spaces inside a longer word, by newlines in the variable
//   {name}     QUILLMOOR_NAME      the entry's name as it was at the time
//   {id}       QUILLMOOR_ID        the entry's stable id
//   {outcome}  QUILLMOOR_OUTCOME   "recorded", "partial", "failed", "missed" or "stopped"
//   {start}    QUILLMOOR_START     the planned start, RFC 3339 in the entry's zone ("2027-03-28T20:00:00+02:00")
//   {end}      QUILLMOOR_END       the planned end, the same way
//   {bytes}    QUILLMOOR_BYTES     the bytes of all parts
//   {reason}   QUILLMOOR_REASON    the last failure's reason (empty without failures)
// A value is put in as it is, never read again for placeholders; braces that name nothing above stay as they are.

// The program's argument vector: the saved words with the placeholders replaced.
std::vector<std::string> ExpandHookArguments(const std::vector<std::string>& words, const HistoryRecord& record,
                                             const RecordingSettings& settings);

// The program's environment, "NAME=value" each: this process's environment with the QUILLMOOR_ variables above
// added (replacing any of the same name it had).
std::vector<std::string> HookEnvironment(const HistoryRecord& record, const RecordingSettings& settings);

// RFC 3339 with the zone's offset at that moment (an empty zone: the local zone); empty for a moment without a
// local time.
std::string Rfc3339InZone(std::int64_t moment, const std::string& zone);
