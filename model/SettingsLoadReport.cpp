/*
 * Turns the counts and strings of a load report into English sentences. The two texts for the user
 * depend on fileDamaged, while the log lines depend on the individual fields, so a report with
 * fileDamaged false can still give log lines. The functions only read the report and keep no
 * state, so they can be called in any order and repeatedly.
 */
#include "model/SettingsLoadReport.h"

namespace {

// Callers pass both forms whole, with the verb where the sentence needs one: 1 gives "1 counted
// recording was", while 0 and 2 take the plural, as in "0 recordings".
std::string Counted(std::uint32_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

std::string SettingsRecoveryNotice(const SettingsLoadReport& report) {
    if (!report.fileDamaged) {
        return {};
    }
    std::string text = "The settings file " + report.settingsFile +
                       " could not be read whole. Quillmoor goes on with what it could read: " +
                       Counted(report.sectionsRead, "recording", "recordings") + ".";
    if (report.sectionsMissing > 0) {
        text +=
            " " + Counted(report.sectionsMissing, "counted recording was", "counted recordings were") + " not found.";
    }
    // The conditional binds more loosely than +, so each branch is a whole sentence and exactly
    // one is appended.
    text += report.damagedCopy.empty()
                ? " A copy of the damaged file could not be kept; it is replaced at the next save."
                : " The damaged file is kept as " + report.damagedCopy + ".";
    return text;
}

std::string SettingsSaveLoss(const SettingsLoadReport& report) {
    if (!report.fileDamaged) {
        return {};
    }
    std::string text = "The settings file " + report.settingsFile +
                       " could not be read whole; saving this change would write only the " +
                       Counted(report.sectionsRead, "recording", "recordings") + " read and drop " +
                       Counted(report.linesUnread, "unreadable line", "unreadable lines");
    if (report.sectionsMissing > 0) {
        text += " and " + Counted(report.sectionsMissing, "counted recording", "counted recordings") + " not found";
    }
    // The full stop waits until here because the clause about missing recordings, when present,
    // continues the same sentence.
    text += ".";
    if (!report.damagedCopy.empty()) {
        text += " The damaged file is kept as " + report.damagedCopy + ".";
    }
    return text;
}

std::vector<std::string> SettingsLoadLogLines(const SettingsLoadReport& report) {
    std::vector<std::string> lines;
    if (!report.damagedCount.empty()) {
        lines.push_back(
            "settings: the count of recordings in " + report.settingsFile + " is damaged (\"" + report.damagedCount +
            "\"); every recording section found was read instead: " + Counted(report.sectionsRead, "entry", "entries"));
    }
    if (report.sectionsMissing > 0) {
        lines.push_back(
            "settings: " +
            Counted(report.sectionsMissing, "counted recording section was", "counted recording sections were") +
            " missing from " + report.settingsFile + "; the list holds the " +
            Counted(report.sectionsRead, "entry", "entries") + " found");
    }
    // Repairs come before kept faults, each group in the report's own order.
    for (const std::string& repair : report.repairs) {
        lines.push_back("settings: " + repair);
    }
    for (const std::string& fault : report.faultsKept) {
        lines.push_back("settings: " + fault);
    }
    return lines;
}
