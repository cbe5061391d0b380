/*
 * Tests the recording list alone, with no store behind it: entries keep their address and order as
 * the list grows, an index outside it throws, and a save that frees nothing leaves removed entries
 * in place.
 */
#include "model/RecordingList.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(RecordingListTest, AppendedEntriesKeepTheirAddressAndOrder) {
    CRecordingList list;
    std::vector<const CRecording*> addresses;
    for (int i = 0; i < 1000; ++i) {
        auto entry = std::make_unique<CRecording>();
        entry->m_name = std::to_string(i);
        // Append returns a reference to the stored entry. Callers may hold on to it, so a thousand
        // later appends must not move it.
        addresses.push_back(&list.Append(std::move(entry)));
    }
    ASSERT_EQ(list.Count(), 1000u);
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        EXPECT_EQ(&list.At(i), addresses[i]);
        EXPECT_EQ(list.At(i).m_name, std::to_string(i));
    }
}

TEST(RecordingListTest, IndexOutsideTheListThrows) {
    CRecordingList list;
    EXPECT_THROW(list.At(0), std::out_of_range);
    list.Append(std::make_unique<CRecording>());
    EXPECT_NO_THROW(list.At(0));
    EXPECT_THROW(list.At(1), std::out_of_range);
    // The cast gives the largest std::size_t, the value an index of -1 turns into.
    EXPECT_THROW(list.At(static_cast<std::size_t>(-1)), std::out_of_range);
}

TEST(RecordingListTest, SaveWithoutFreeingKeepsEveryEntry) {
    CRecordingList list;
    list.Append(std::make_unique<CRecording>()).m_isRemoved = true;
    list.Append(std::make_unique<CRecording>());
    list.Save(false);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_TRUE(list.At(0).m_isRemoved);
    EXPECT_FALSE(list.At(1).m_isRemoved);
}

} // namespace
