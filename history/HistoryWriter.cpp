/*
 * Moves history events from the threads that post them to one writer thread, which stores them.
 * Post queues an event under m_lock; Run takes the whole queue at once and writes it with the lock
 * released, Write turning exceptions into a problem text and the matching Apply calling the store.
 * The Apply methods find a window's row and newest part through m_records, so a window's Opened
 * must come before its other events.
 */
#include "history/HistoryWriter.h"

#include "history/HistoryStore.h"
#include "history/SqliteError.h"

#include <exception>

HistoryWriter::HistoryWriter(std::unique_ptr<HistoryStore> store, ProblemReport report)
    : m_store(std::move(store)), m_report(std::move(report)), m_thread([this] { Run(); }) {}

// Run returns only once the queue is empty, so the join waits for all remaining writes. The report
// can still be called until then, so what it uses must outlive this object.
HistoryWriter::~HistoryWriter() {
    {
        const std::lock_guard lock(m_lock);
        m_ending = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void HistoryWriter::Post(HistoryEventValue event) {
    {
        const std::lock_guard lock(m_lock);
        m_queue.push_back(std::move(event));
        ++m_posted;
    }
    m_changed.notify_all();
}

// Waits for a count, not for an empty queue, so events posted later do not prolong it: with 5
// posted and 3 written it returns once m_written reaches 5. It must not be called from the problem
// report, which runs on the thread it would wait for.
void HistoryWriter::Drain() {
    std::unique_lock lock(m_lock);
    const std::uint64_t target = m_posted;
    m_changed.wait(lock, [&] { return m_written >= target; });
}

std::string HistoryWriter::Problem() const {
    const std::lock_guard lock(m_lock);
    return m_problem;
}

void HistoryWriter::Run() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_ending || !m_queue.empty(); });
        if (m_queue.empty()) {
            return; // ending, and everything is written
        }
        std::vector<HistoryEventValue> batch;
        batch.swap(m_queue);
        lock.unlock();
        for (HistoryEventValue& event : batch) {
            Write(event);
        }
        lock.lock();
        // Counts failed and dropped events too; otherwise Drain would wait for them forever.
        m_written += batch.size();
        m_changed.notify_all();
    }
}

void HistoryWriter::Write(HistoryEventValue& event) {
    if (!m_store) {
        return;
    }
    std::string problem;
    // An exception leaving the thread's function would end the program.
    try {
        std::visit([this](const auto& value) { Apply(value); }, event);
    } catch (const SqliteError& error) {
        problem = "The history file \"" + m_store->Path().string() + "\" cannot be written: " + error.what();
    } catch (const std::exception& error) {
        problem = "The history file \"" + m_store->Path().string() + "\" cannot be written: " + error.what();
    }
    bool changed = false;
    {
        const std::lock_guard lock(m_lock);
        // Success leaves the text empty, so the same failure is reported again after a write that
        // worked, but not when it directly repeats.
        changed = problem != m_problem;
        m_problem = problem;
    }
    // Called without the lock, so the report may itself call Problem or Post.
    if (changed && !problem.empty() && m_report) {
        m_report(problem);
    }
}

HistoryWriter::OpenRecord* HistoryWriter::RecordOf(const HistoryWindowKey& key) {
    // Missing only when the window's opening could not be written: what follows of it cannot be either.
    const auto found = m_records.find(key);
    return found != m_records.end() ? &found->second : nullptr;
}

// The row may be a closed one from before, so it is always reopened. The key is stored last: if
// either write throws, no new entry is made.
void HistoryWriter::Apply(const HistoryEvent::Opened& event) {
    const HistoryWindow& window = event.m_window;
    const HistoryWindowKey key{window.m_entryId, window.m_plannedStart};
    const std::int64_t id = m_store->OpenWindow(window);
    m_store->ReopenWindow(id);
    m_records[key] = OpenRecord{.m_id = id};
}

void HistoryWriter::Apply(const HistoryEvent::PartBegun& event) {
    if (OpenRecord* record = RecordOf(event.m_key)) {
        record->m_part = m_store->AddPart(record->m_id, event.m_file, event.m_firstByte);
    }
}

void HistoryWriter::Apply(const HistoryEvent::PartRenamed& event) {
    const OpenRecord* record = RecordOf(event.m_key);
    // SQLite numbers these rows from 1, so 0 can stand for no part yet.
    if (record != nullptr && record->m_part != 0) {
        m_store->RenamePart(record->m_part, event.m_file);
    }
}

void HistoryWriter::Apply(const HistoryEvent::PartGrew& event) {
    const OpenRecord* record = RecordOf(event.m_key);
    if (record != nullptr && record->m_part != 0) {
        m_store->ExtendPart(record->m_part, event.m_lastByte, event.m_bytes);
    }
}

void HistoryWriter::Apply(const HistoryEvent::Failed& event) {
    if (const OpenRecord* record = RecordOf(event.m_key)) {
        m_store->AddFailure(record->m_id, event.m_time, event.m_reason);
    }
}

void HistoryWriter::Apply(const HistoryEvent::TitleBegun& event) {
    if (const OpenRecord* record = RecordOf(event.m_key)) {
        m_store->AddTitle(record->m_id, event.m_title);
    }
}

void HistoryWriter::Apply(const HistoryEvent::Closed& event) {
    if (const OpenRecord* record = RecordOf(event.m_key)) {
        m_store->CloseWindow(record->m_id, event.m_outcome, event.m_closedAt, event.m_stoppedBy);
        // Reached only if the close was written; from here on, events for this window are ignored
        // until it is opened again.
        m_records.erase(event.m_key);
    }
}

void HistoryWriter::Apply(const HistoryEvent::Heartbeat& event) {
    m_store->WriteHeartbeat(event.m_time);
}
