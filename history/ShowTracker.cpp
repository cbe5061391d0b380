/*
 * Turns what the run flags and run statuses show at each pass into history records, one for each
 * entry's window. Begin settles with the store directly what earlier runs left behind; later
 * changes become events for the writer. Observe opens, follows and closes the records held in
 * memory, and Follow changes such a record before it posts the same change, so the outcome can be
 * decided without reading the file. The calls come in the order Begin, WriteTo, Observe after each
 * pass, Finish.
 */
#include "history/ShowTracker.h"

#include "history/HistoryStore.h"
#include "history/ShowSummary.h"
#include "history/SqliteError.h"
#include "model/EntryZone.h"
#include "model/RecordingList.h"
#include "scheduler/Schedule.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The newest part's size goes to the file this often while it grows, and at its end.
constexpr std::int64_t kGrowthPostSeconds = 10;
// The heartbeat: at most once a minute.
constexpr std::int64_t kHeartbeatSeconds = 60;
// How many passed windows of one entry a start records as missed; a daily show after years away stays readable.
constexpr int kMaxMissedPerEntry = 400;
// Who stopped a window the user stopped (in the window or with the stop command).
constexpr const char* kStoppedByUser = "user";

// "2027-01-02 20:00" in the entry's zone.
std::string DayAndTime(const std::optional<EntryZone>& zone, std::int64_t moment, bool withDay) {
    // Gives "?" when the zone is unknown or has no local time for the moment, so a log line is
    // still written. Second 73800 of the day prints as 20:30: 73800 / 3600 is 20, and 73800 / 60
    // is 1230, which leaves 30 minutes.
    const auto local = zone ? zone->LocalOf(moment) : std::nullopt;
    if (!local) {
        return "?";
    }
    const CalendarDate date = DateOfDay(local->m_day);
    char text[32];
    if (withDay) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", date.m_year, date.m_month, date.m_day,
                      local->m_secondOfDay / 3600, local->m_secondOfDay / 60 % 60);
    } else {
        std::snprintf(text, sizeof text, "%02d:%02d", local->m_secondOfDay / 3600, local->m_secondOfDay / 60 % 60);
    }
    return text;
}

// "2027-01-02 20:00–21:00", with the end's day when it is another.
std::string WindowText(const RecordingSettings& settings, std::int64_t start, std::int64_t end) {
    const auto zone = EntryZone::Named(settings.m_zone);
    const auto startDay = zone ? zone->LocalOf(start) : std::nullopt;
    const auto endDay = zone ? zone->LocalOf(end) : std::nullopt;
    // A show from 23:30 to 00:30 gets the date on both sides, one from 20:00 to 21:00 just on the
    // start.
    const bool sameDay = startDay && endDay && startDay->m_day == endDay->m_day;
    return DayAndTime(zone, start, true) + "\u2013" + DayAndTime(zone, end, !sameDay);
}

HistoryWindow WindowOf(const RecordingSettings& settings, const Schedule::Window& window) {
    return HistoryWindow{.m_entryId = settings.m_id,
                         .m_entryName = settings.m_name,
                         .m_plannedStart = window.m_showStart,
                         .m_plannedEnd = window.m_showEnd,
                         .m_windowOpen = window.m_open,
                         .m_windowClose = window.m_close};
}

// Used for a window that goes on after a restart: unlike the overload above it carries the
// lateness already recorded.
HistoryWindow WindowOf(const HistoryRecord& record) {
    return HistoryWindow{.m_entryId = record.m_entryId,
                         .m_entryName = record.m_entryName,
                         .m_plannedStart = record.m_plannedStart,
                         .m_plannedEnd = record.m_plannedEnd,
                         .m_windowOpen = record.m_windowOpen,
                         .m_windowClose = record.m_windowClose,
                         .m_lateSeconds = record.m_lateSeconds};
}

// The window open at now, if any.
std::optional<Schedule::Window> OpenWindowAt(const Schedule& schedule, std::int64_t now) {
    // This check has to come first: CurrentOrNextWindow also answers with a window that has yet to
    // open.
    if (!schedule.OpenWindowStart(now)) {
        return std::nullopt;
    }
    return schedule.CurrentOrNextWindow(now);
}

// A failure folds into the one before it when the reason is the same and no part began in between.
void AddFailure(HistoryRecord& record, std::int64_t time, const std::string& reason) {
    if (!record.m_failures.empty()) {
        HistoryFailure& last = record.m_failures.back();
        // Refusals at 100, 115 and 130 fold into one failure with a count of 3, from 100 to 130.
        // If a part began at 120, the one at 130 starts a new failure, so the list still shows
        // that the station was reached in between.
        const bool partSince = !record.m_parts.empty() && record.m_parts.back().m_firstByte >= last.m_lastTime;
        if (last.m_reason == reason && !partSince) {
            ++last.m_count;
            last.m_lastTime = time;
            return;
        }
    }
    record.m_failures.push_back({.m_time = time, .m_lastTime = time, .m_reason = reason, .m_count = 1});
}

// The one line a window with failures ends with, however many tries failed in it: "Jazz Hour: 240 tries failed
// from 20:00 to 21:00: connection refused", the times in the entry's zone, with the count of each reason when
// there were several ("...: connection refused (200), HTTP 503 (40)"). Empty without a failure.
std::string FailureSummary(const HistoryRecord& record, const std::string& zoneName, std::int64_t end) {
    if (record.m_failures.empty()) {
        return {};
    }
    std::vector<std::pair<std::string, std::int64_t>> reasons; // in the order they first came
    std::int64_t tries = 0;
    for (const HistoryFailure& failure : record.m_failures) {
        tries += failure.m_count;
        // The same reason can stand in the record several times, with a part or another reason in
        // between, so the counts are added up here. 150 refusals, 40 times HTTP 503 and 50 more
        // refusals give 240 tries: refused (200), HTTP 503 (40).
        const auto same = std::find_if(reasons.begin(), reasons.end(),
                                       [&failure](const auto& reason) { return reason.first == failure.m_reason; });
        if (same == reasons.end()) {
            reasons.emplace_back(failure.m_reason, failure.m_count);
        } else {
            same->second += failure.m_count;
        }
    }
    const auto zone = EntryZone::Named(zoneName);
    const auto startDay = zone ? zone->LocalOf(record.m_windowOpen) : std::nullopt;
    const auto endDay = zone ? zone->LocalOf(end) : std::nullopt;
    const bool sameDay = startDay && endDay && startDay->m_day == endDay->m_day;
    std::string line = record.m_entryName + ": " + std::to_string(tries) + (tries == 1 ? " try" : " tries") +
                       " failed from " + DayAndTime(zone, record.m_windowOpen, false) + " to " +
                       DayAndTime(zone, end, !sameDay) + ": ";
    for (std::size_t index = 0; index < reasons.size(); ++index) {
        line += (index == 0 ? "" : ", ") + reasons[index].first;
        if (reasons.size() > 1) {
            line += " (" + std::to_string(reasons[index].second) + ")";
        }
    }
    return line;
}

// An entry as the start needs it, copied under the list lock.
struct EntryView {
    // The settings are a copy, but the two pointers lead into the list itself: the entries must
    // stay where they are until Begin returns.
    RecordingSettings m_settings;
    CRunStatus* m_status = nullptr;
    CRecording* m_entry = nullptr;
};

} // namespace

ShowTracker::ShowTracker(LogWriter log, std::int64_t programStart)
    : m_log(std::move(log)), m_programStart(programStart) {}

void ShowTracker::Post(HistoryEventValue event) {
    // Without a writer the event is dropped, while the records in memory go on as before. That is
    // how the tracker runs when there is no history file.
    if (m_writer != nullptr) {
        m_writer->Post(std::move(event));
    }
}

ShowTrackerStart ShowTracker::Begin(CRecordingList& list, std::mutex& listLock, HistoryStore* store, std::int64_t now) {
    ShowTrackerStart result;
    if (store == nullptr) {
        return result;
    }
    std::vector<EntryView> entries;
    {
        const std::lock_guard lock(listLock);
        for (std::size_t index = 0; index < list.Count(); ++index) {
            CRecording& entry = list.At(index);
            if (!entry.m_isRemoved && !entry.m_id.empty()) {
                entries.push_back({RecordingSettings::Of(entry), &entry.m_runStatus, &entry});
            }
        }
    }
    // The pointer stays valid because nothing is added to entries after the copy above. Null means
    // the list no longer has the entry.
    const auto viewOf = [&entries](const std::string& id) -> EntryView* {
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&id](const EntryView& view) { return view.m_settings.m_id == id; });
        return found != entries.end() ? &*found : nullptr;
    };
    std::map<std::string, std::int64_t> stoppedAt;
    std::map<std::string, bool> hasLastShow;
    try {
        const std::optional<std::int64_t> heartbeat = store->ReadHeartbeat();

        // Windows an earlier run left open: go on with the one still open, complete those that are over.
        for (HistoryRecord& record : store->Records({.m_openOnly = true})) {
            EntryView* view = viewOf(record.m_entryId);
            // A record whose entry is gone gets no window here, so it is completed in the store
            // below, without a log line or a last show.
            const auto window = view ? OpenWindowAt(Schedule::Of(view->m_settings), now) : std::nullopt;
            // An open window alone is not enough: after a night without the program it may be the
            // next day's show. The planned start tells whether it is the one this record belongs
            // to.
            if (window && window->m_showStart == record.m_plannedStart) {
                m_pendingOpens.push_back(WindowOf(record));
                // The id is copied before the move: an assignment evaluates its right side first,
                // so record.m_entryId would already be moved from when the map looks up its key.
                const std::string id = record.m_entryId;
                m_open[id] = OpenShow{.m_record = std::move(record)};
                continue;
            }
            const std::int64_t closedAt = std::min(record.m_windowClose, now);
            // Outcome and closing time go into the record as well as the store, because SummaryOf
            // below reads them from the record.
            record.m_outcome = DecideOutcome(record, closedAt);
            record.m_closedAt = closedAt;
            store->CloseWindow(record.m_id, *record.m_outcome, closedAt);
            ++result.m_completed;
            if (view) {
                m_log(view->m_settings.m_name + ": the recording of " +
                      WindowText(view->m_settings, record.m_plannedStart, record.m_plannedEnd) +
                      " was cut off when Quillmoor stopped during it");
                view->m_status->SetLastShow(SummaryOf(record, closedAt), true);
                hasLastShow[record.m_entryId] = true;
            }
        }

        // Windows that passed while no program ran. Without a heartbeat this is the first start: nothing was missed.
        if (heartbeat) {
            for (EntryView& view : entries) {
                const Schedule schedule = Schedule::Of(view.m_settings);
                // Steps from window to window, oldest first. With a heartbeat on Monday at 12:00,
                // a start on Thursday at 12:00 and a daily show from 20:00 to 21:00, it records
                // Monday, Tuesday and Wednesday. A window that has not closed before now ends the
                // walk, as it can still be recorded.
                std::int64_t from = *heartbeat;
                for (int count = 0; count < kMaxMissedPerEntry; ++count) {
                    const auto window = schedule.CurrentOrNextWindow(from);
                    if (!window || window->m_close >= now) {
                        break;
                    }
                    // Moves past this window before any continue; otherwise the next turn would
                    // find the same one again. Windows that are skipped count towards the limit
                    // too.
                    from = window->m_close + 1;
                    // A window that opened by the heartbeat was entered while the program still
                    // ran, so it was not missed. One that already has a record under the same
                    // planned start is left as it is.
                    if (window->m_open <= *heartbeat ||
                        !store->Records({.m_entryId = view.m_settings.m_id, .m_plannedStart = window->m_showStart})
                             .empty()) {
                        continue;
                    }
                    HistoryRecord missed{.m_entryId = view.m_settings.m_id,
                                         .m_entryName = view.m_settings.m_name,
                                         .m_plannedStart = window->m_showStart,
                                         .m_plannedEnd = window->m_showEnd,
                                         .m_windowOpen = window->m_open,
                                         .m_windowClose = window->m_close,
                                         .m_outcome = HistoryOutcome::Missed,
                                         .m_closedAt = window->m_close};
                    // There is no writer yet, so the store is called directly. Closing needs the
                    // id that opening returns.
                    missed.m_id = store->OpenWindow(WindowOf(view.m_settings, *window));
                    store->CloseWindow(missed.m_id, HistoryOutcome::Missed, window->m_close);
                    m_log("Missed recording " + view.m_settings.m_name + ", " +
                          WindowText(view.m_settings, window->m_showStart, window->m_showEnd) +
                          ": Quillmoor was not running");
                    // The windows come in order of time, so the newest missed one is what the
                    // entry shows in the end.
                    view.m_status->SetLastShow(SummaryOf(missed, window->m_close), true);
                    hasLastShow[view.m_settings.m_id] = true;
                    ++result.m_missed;
                }
            }
        }

        // Every other entry's last show, and a stop in the window open now: two queries for the whole list.
        std::map<std::string, HistoryRecord> lastClosed;
        for (HistoryRecord& record : store->Records({.m_lastClosedPerEntry = true})) {
            lastClosed.emplace(record.m_entryId, std::move(record));
        }
        std::map<std::string, std::vector<HistoryRecord>> openNow;
        for (HistoryRecord& record : store->Records({.m_closesAfter = now})) {
            openNow[record.m_entryId].push_back(std::move(record));
        }
        for (EntryView& view : entries) {
            const std::string& id = view.m_settings.m_id;
            // A show set above in this start is kept. The false marks one that was closed before
            // this start; the other calls pass true for an outcome just decided.
            if (const auto closed = lastClosed.find(id); closed != lastClosed.end() && !hasLastShow[id]) {
                view.m_status->SetLastShow(SummaryOf(closed->second, now), false);
            }
            const auto open = openNow.find(id);
            if (open == openNow.end()) {
                continue;
            }
            const auto window = OpenWindowAt(Schedule::Of(view.m_settings), now);
            for (const HistoryRecord& record : open->second) {
                // The stop counts for the window open now and for no other: a stop in an earlier
                // show must not hold back this one. The moment is put aside here and given to the
                // entry below, under the lock.
                if (window && record.m_plannedStart == window->m_showStart &&
                    record.m_outcome == HistoryOutcome::Stopped && record.m_closedAt) {
                    stoppedAt[id] = *record.m_closedAt;
                }
            }
        }
        // Written last on purpose. If the file fails before this, the old heartbeat stays and the
        // next start walks the same time again; windows already recorded are then found by their
        // planned start and skipped.
        store->WriteHeartbeat(now);
        m_heartbeatPosted = now;
    } catch (const SqliteError& error) {
        m_log("The history file \"" + store->Path().string() + "\" cannot be read: " + error.what());
    }

    const std::lock_guard lock(listLock);
    for (EntryView& view : entries) {
        const auto stopped = stoppedAt.find(view.m_settings.m_id);
        if (stopped != stoppedAt.end()) {
            view.m_entry->m_userStoppedAt = stopped->second;
        }
    }
    return result;
}

// Has to run before the first Observe. The continued windows are posted first, so the writer hears
// of a window before it hears of the parts, titles and failures in it.
void ShowTracker::WriteTo(HistoryWriter& writer) {
    m_writer = &writer;
    for (HistoryWindow& window : m_pendingOpens) {
        Post(HistoryEvent::Opened{std::move(window)});
    }
    m_pendingOpens.clear();
}

void ShowTracker::Open(const RecordingSettings& settings, const Schedule::Window& window) {
    HistoryWindow opened = WindowOf(settings, window);
    // The program came up inside the window: the time before it is missing, and its lateness is named.
    if (m_programStart > window.m_open + kReconnectSeconds) {
        opened.m_lateSeconds = m_programStart - window.m_open;
    }
    // Replaces any record held under this id, so Observe closes the earlier window before it calls
    // this. The copy is made before opened is moved into the event.
    m_open[settings.m_id] = OpenShow{.m_record = {.m_entryId = opened.m_entryId,
                                                  .m_entryName = opened.m_entryName,
                                                  .m_plannedStart = opened.m_plannedStart,
                                                  .m_plannedEnd = opened.m_plannedEnd,
                                                  .m_windowOpen = opened.m_windowOpen,
                                                  .m_windowClose = opened.m_windowClose,
                                                  .m_lateSeconds = opened.m_lateSeconds}};
    Post(HistoryEvent::Opened{std::move(opened)});
}

void ShowTracker::Observe(const CRecordingList& list, std::int64_t now) {
    for (std::size_t index = 0; index < list.Count(); ++index) {
        CRecording& entry = list.At(index);
        if (entry.m_id.empty()) {
            continue;
        }
        const bool recording = entry.m_isRecording.load();
        auto found = m_open.find(entry.m_id);
        if (recording) {
            // A recording outside of any window opens no record. When one run goes on from a
            // window straight into the next, the planned starts differ: the old record is closed
            // first, then the new one opened.
            const auto window = OpenWindowAt(Schedule::Of(entry), now);
            if (window && (found == m_open.end() || found->second.m_record.m_plannedStart != window->m_showStart)) {
                if (found != m_open.end()) {
                    Close(found->second, entry.m_runStatus, now, {}, entry.m_zone);
                    m_open.erase(found);
                }
                Open(RecordingSettings::Of(entry), *window);
                // Looked up again, because the erase above made the old iterator invalid and Open
                // added a new element.
                found = m_open.find(entry.m_id);
            }
        }
        if (found == m_open.end()) {
            continue;
        }
        OpenShow& show = found->second;
        // Comes before the test for the end, so that the last bytes and the last failure are in
        // the record when Close decides its outcome.
        Follow(show, entry.m_runStatus, now);
        // A stop from before this window opened belongs to an earlier show and does not end this
        // one.
        const bool stopped = entry.m_userStoppedAt && *entry.m_userStoppedAt >= show.m_record.m_windowOpen;
        const bool over = now > show.m_record.m_windowClose || entry.m_isRemoved || stopped;
        // While the run still goes on, the record stays open even past its window's close, so the
        // bytes of its last moments are still taken. Between two tries inside the window the entry
        // is not recording, but the window is not over either, and the record waits for the next
        // run.
        if (!recording && over) {
            Close(show, entry.m_runStatus, stopped ? *entry.m_userStoppedAt : now, stopped ? kStoppedByUser : "",
                  entry.m_zone);
            m_open.erase(found);
        }
    }
    if (now - m_heartbeatPosted >= kHeartbeatSeconds) {
        Post(HistoryEvent::Heartbeat{now});
        m_heartbeatPosted = now;
    }
}

// Takes one snapshot and works through it in a fixed order: run, rename, new file, bytes, titles,
// failure. Each step relies on the ones before it: bytes and titles are booked on the newest part,
// so a new file has to be noticed first. The fields in show remember what was already taken, so a
// look at an unchanged status adds nothing.
void ShowTracker::Follow(OpenShow& show, const CRunStatus& run, std::int64_t now) {
    const RunStatusSnapshot status = run.Snapshot();
    HistoryRecord& record = show.m_record;
    const HistoryWindowKey key{record.m_entryId, record.m_plannedStart};
    if (status.m_runStarted != 0 && status.m_runStarted != show.m_runStarted) {
        // A new run. The one before may have written more since the last look; its result has its last count.
        const RunResult& last = status.m_lastResult;
        // The last result is used just when it belongs to the run followed here. A run that ended
        // with 500 bytes, 300 of them in earlier parts, leaves 200 for its last one; the min keeps
        // the unsigned subtraction from wrapping when the result is smaller.
        if (show.m_runStarted != 0 && !show.m_file.empty() && last.m_valid && last.m_started == show.m_runStarted) {
            Grow(show, last.m_bytes - std::min<std::uint64_t>(last.m_bytes, show.m_bytesBefore), last.m_ended);
        }
        PostGrowth(show, now, true);
        // From here on everything counts from zero, as the titles, renames and bytes are those of
        // one run. The empty file name makes the run's first file a new part, even if it has the
        // name of the last one.
        show.m_runStarted = status.m_runStarted;
        show.m_file.clear();
        show.m_bytesBefore = 0;
        show.m_titlesTaken = 0;
        show.m_renames = 0;
    }
    if (status.m_runStarted != show.m_runStarted) {
        return; // the run is not one of this window
    }
    // Has to come before the test for a new file: there a changed name alone would begin a new
    // part. The rename count is what tells the two apart.
    if (status.m_fileRenames != show.m_renames && !show.m_file.empty() && !record.m_parts.empty()) {
        // The same part under a new name; titles that named it follow.
        show.m_renames = status.m_fileRenames;
        for (HistoryTitle& title : record.m_titles) {
            if (title.m_file == show.m_file) {
                title.m_file = status.m_currentFile;
            }
        }
        show.m_file = status.m_currentFile;
        record.m_parts.back().m_file = show.m_file;
        Post(HistoryEvent::PartRenamed{key, show.m_file});
    }
    if (!status.m_currentFile.empty() && status.m_currentFile != show.m_file) {
        if (!show.m_file.empty()) {
            // The same run went on in a new file: the bytes so far are the earlier part's.
            PostGrowth(show, now, true);
            // The status counts the bytes of the whole run, so each part's size is a difference.
            // With 1000 bytes in the first file and a count of 1500 now, the second file has 500.
            show.m_bytesBefore += static_cast<std::uint64_t>(record.m_parts.back().m_bytes);
        }
        show.m_renames = status.m_fileRenames;
        show.m_file = status.m_currentFile;
        // The file was made when its first buffer was full; its first byte came before, on the recorder's clock.
        const auto age = std::chrono::steady_clock::now() - status.m_fileFirstByte;
        // The steady clock has no relation to calendar time, so the file's age is taken off now.
        // At now 1000, an age of 12 seconds gives 988; an age of 90 is held at 60 and gives 940,
        // and one below zero gives 1000.
        const std::int64_t firstByte =
            now - std::clamp<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(age).count(), 0, 60);
        record.m_parts.push_back({.m_file = show.m_file, .m_firstByte = firstByte, .m_lastByte = now, .m_bytes = 0});
        show.m_postedBytes = 0;
        show.m_grewPosted = 0; // a new part's first size goes out at once
        Post(HistoryEvent::PartBegun{key, show.m_file, firstByte});
    }
    // The comparison also guards the subtraction: both counts are unsigned and would wrap if the
    // status were behind.
    if (!show.m_file.empty() && status.m_bytes > show.m_bytesBefore) {
        Grow(show, status.m_bytes - show.m_bytesBefore, now);
        PostGrowth(show, now, false);
    }
    if (status.m_titleCount > show.m_titlesTaken && !show.m_file.empty()) {
        // Titles are few (one every few minutes): the run's list is copied only when it has grown.
        const std::vector<TrackTitle> titles = run.Titles();
        for (std::size_t index = show.m_titlesTaken; index < titles.size(); ++index) {
            HistoryTitle title{.m_file = show.m_file,
                               .m_seconds = titles[index].m_seconds,
                               .m_time = now,
                               .m_title = titles[index].m_title};
            record.m_titles.push_back(title);
            Post(HistoryEvent::TitleBegun{key, std::move(title)});
        }
        // Takes the size of the copied list, not the count in the snapshot. The list may have
        // grown between the two calls, and the smaller number would bring the same title again at
        // the next look.
        show.m_titlesTaken = static_cast<std::uint32_t>(titles.size());
    }
    // The status holds the last failure alone, so its moment tells whether it is new. One from
    // before the window opened belongs to an earlier show and is left out.
    if (status.m_lastFailure > show.m_seenFailure && status.m_lastFailure >= record.m_windowOpen &&
        !status.m_lastReason.empty()) {
        show.m_seenFailure = status.m_lastFailure;
        AddFailure(record, status.m_lastFailure, status.m_lastReason);
        Post(HistoryEvent::Failed{key, status.m_lastFailure, status.m_lastReason});
    }
}

// Needs a part in the record; the callers see to that by testing m_file, which is set together
// with the part. The size can just rise, and the last byte moves with it, so a stream that stalls
// keeps its old time and the silence after it shows as a gap. The max is for a run's end that lies
// before the last look.
void ShowTracker::Grow(OpenShow& show, std::uint64_t bytes, std::int64_t at) {
    HistoryPart& part = show.m_record.m_parts.back();
    if (static_cast<std::int64_t>(bytes) > part.m_bytes) {
        part.m_bytes = static_cast<std::int64_t>(bytes);
        part.m_lastByte = std::max(part.m_lastByte, at);
    }
}

void ShowTracker::PostGrowth(OpenShow& show, std::int64_t now, bool force) {
    if (show.m_record.m_parts.empty()) {
        return;
    }
    const HistoryPart& part = show.m_record.m_parts.back();
    // An unchanged size is not posted, even with force. After a post at 100, growth at 105 waits
    // and goes out with the look at 110 or later; force skips that wait when the part or window
    // ends.
    if (part.m_bytes == show.m_postedBytes || (!force && now - show.m_grewPosted < kGrowthPostSeconds)) {
        return;
    }
    show.m_postedBytes = part.m_bytes;
    show.m_grewPosted = now;
    Post(
        HistoryEvent::PartGrew{{show.m_record.m_entryId, show.m_record.m_plannedStart}, part.m_lastByte, part.m_bytes});
}

void ShowTracker::Close(OpenShow& show, CRunStatus& status, std::int64_t closedAt, const std::string& stoppedBy,
                        const std::string& zone) {
    // Posted before the closing event, so the part's final size reaches the writer while the
    // window is still open. The caller removes show from m_open afterwards.
    PostGrowth(show, closedAt, true);
    HistoryRecord& record = show.m_record;
    // A window due to close at 21:00:00 but seen as over at 21:00:05 ends at 21:00:00. If its
    // entry was removed at 20:30:00, it ends then. A user's stop is taken as it is.
    const std::int64_t end = stoppedBy.empty() ? std::min(record.m_windowClose, closedAt) : closedAt;
    // The recorder tells a reason once while it repeats; the window's end tells how long it went on.
    if (const std::string summary = FailureSummary(record, zone, end); !summary.empty() && m_log) {
        m_log(summary);
    }
    // Set before the decision, because DecideOutcome looks at it first: a stopped window is
    // Stopped, whatever was recorded.
    record.m_stoppedBy = stoppedBy;
    record.m_outcome = DecideOutcome(record, end);
    record.m_closedAt = end;
    Post(HistoryEvent::Closed{{record.m_entryId, record.m_plannedStart}, *record.m_outcome, end, stoppedBy});
    status.SetLastShow(SummaryOf(record, end), true);
}

void ShowTracker::Finish(const CRecordingList& list, std::int64_t now) {
    for (std::size_t index = 0; index < list.Count(); ++index) {
        CRecording& entry = list.At(index);
        const auto found = m_open.find(entry.m_id);
        if (found != m_open.end()) {
            // A last look for what the recorders wrote since the final pass, then the size without
            // the usual wait. No closing event is posted, so the next Begin finds these windows
            // among the open ones.
            Follow(found->second, entry.m_runStatus, now);
            PostGrowth(found->second, now, true);
        }
    }
    Post(HistoryEvent::Heartbeat{now});
    m_heartbeatPosted = now;
}
