#pragma once

#include "history/HistoryRecord.h"
#include "model/ShowOutcome.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

class HistoryStore;

// One window of one entry, as the events name it.
struct HistoryWindowKey {
    std::string m_entryId;
    std::int64_t m_plannedStart = 0;
    auto operator<=>(const HistoryWindowKey&) const = default;
};

// What happened to a window, in the order it happened.
namespace HistoryEvent {
struct Opened {
    HistoryWindow m_window;
};
struct PartBegun {
    HistoryWindowKey m_key;
    std::string m_file;
    std::int64_t m_firstByte = 0;
};
// The window's newest part's file was renamed.
struct PartRenamed {
    HistoryWindowKey m_key;
    std::string m_file;
};
// The window's newest part has reached bytes, its last byte at lastByte.
struct PartGrew {
    HistoryWindowKey m_key;
    std::int64_t m_lastByte = 0;
    std::int64_t m_bytes = 0;
};
struct Failed {
    HistoryWindowKey m_key;
    std::int64_t m_time = 0;
    std::string m_reason;
};
struct TitleBegun {
    HistoryWindowKey m_key;
    HistoryTitle m_title;
};
struct Closed {
    HistoryWindowKey m_key;
    HistoryOutcome m_outcome = HistoryOutcome::Recorded;
    std::int64_t m_closedAt = 0;
    std::string m_stoppedBy;
};
struct Heartbeat {
    std::int64_t m_time = 0;
};
} // namespace HistoryEvent

using HistoryEventValue =
    std::variant<HistoryEvent::Opened, HistoryEvent::PartBegun, HistoryEvent::PartRenamed, HistoryEvent::PartGrew,
                 HistoryEvent::Failed, HistoryEvent::TitleBegun, HistoryEvent::Closed, HistoryEvent::Heartbeat>;

// Writes the history's events into its file on a thread of its own, so that neither the scheduler's pass (which
// holds the list lock) nor a recorder ever waits for the disk or for another program's lock on the file.
//
// Without a store (the file could not be opened) the events are dropped. A write that fails is said once through
// the problem report, with the file and SQLite's words, and again only when the words change; recording goes on.
class HistoryWriter final {
public:
    using ProblemReport = std::function<void(const std::string&)>;

    // store may be null. The thread starts at once.
    HistoryWriter(std::unique_ptr<HistoryStore> store, ProblemReport report);
    // Writes what is queued, then ends the thread.
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // Queues an event; never blocks on the file.
    void Post(HistoryEventValue event);
    // Waits until every event posted before has been written (or has failed).
    void Drain();

    // The last failure's words; empty while the history is written.
    std::string Problem() const;

private:
    void Run();
    void Write(HistoryEventValue& event);
    void Apply(const HistoryEvent::Opened& event);
    void Apply(const HistoryEvent::PartBegun& event);
    void Apply(const HistoryEvent::PartRenamed& event);
    void Apply(const HistoryEvent::PartGrew& event);
    void Apply(const HistoryEvent::Failed& event);
    void Apply(const HistoryEvent::TitleBegun& event);
    void Apply(const HistoryEvent::Closed& event);
    void Apply(const HistoryEvent::Heartbeat& event);

    struct OpenRecord {
        std::int64_t m_id = 0;
        std::int64_t m_part = 0; // the newest part; 0 before the first
    };
    OpenRecord* RecordOf(const HistoryWindowKey& key);

    std::unique_ptr<HistoryStore> m_store;
    ProblemReport m_report;
    std::map<HistoryWindowKey, OpenRecord> m_records; // the writer thread's own

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<HistoryEventValue> m_queue;
    std::uint64_t m_posted = 0;
    std::uint64_t m_written = 0;
    bool m_ending = false;
    std::string m_problem;
    std::thread m_thread; // last: it starts once everything above exists
};
