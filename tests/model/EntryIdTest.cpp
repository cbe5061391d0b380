/*
 * Checks entry ids from their text form up to the list that hands them out. The form is tested
 * alone, then the choice of a new id from a fixed series of draws, and last the list, whose ids
 * are judged by form and uniqueness because the test does not choose them.
 */
#include "model/EntryId.h"

#include "model/RecordingList.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

TEST(EntryIdTest, TheFormIsEightLowercaseHexDigitsWithALetter) {
    for (const char* good : {"0a1b2c3d", "deadbeef", "0000000f"}) {
        EXPECT_TRUE(IsEntryId(good)) << good;
    }
    // All digits would read as a list number.
    for (const char* bad : {"", "0a1b2c3", "0a1b2c3d4", "0A1B2C3D", "12345678", "0a1b2c3g", "0a1b 2c3"}) {
        EXPECT_FALSE(IsEntryId(bad)) << bad;
    }
}

TEST(EntryIdTest, ANewIdPassesOverNumbersAndTakenIds) {
    // The first draw has only digits and the second is reported as taken, so the third wins; at()
    // would throw on a fourth draw.
    std::vector<std::uint32_t> draws = {0x12345678, 0x0a1b2c3d, 0xdeadbeef};
    std::size_t next = 0;
    const std::string id = NewEntryId([](const std::string& candidate) { return candidate == "0a1b2c3d"; },
                                      [&] { return draws.at(next++); });
    EXPECT_EQ(id, "deadbeef");
    EXPECT_EQ(next, 3u);
}

TEST(EntryIdTest, TheListGivesEveryEntryAnIdOfItsOwn) {
    CRecordingList list;
    std::set<std::string> ids;
    for (int i = 0; i < 200; ++i) {
        ids.insert(list.Append(std::make_unique<CRecording>()).m_id);
    }
    // This entry arrives with the first one's id, so 201 distinct ids mean that Append replaced
    // it.
    auto copy = std::make_unique<CRecording>();
    copy->m_id = list.At(0).m_id;
    ids.insert(list.Append(std::move(copy)).m_id);
    EXPECT_EQ(ids.size(), 201u);
    for (const auto& id : ids) {
        EXPECT_TRUE(IsEntryId(id)) << id;
    }
    // A well-formed id no entry has is kept.
    std::string unused = "feedf00d";
    while (list.HasId(unused)) {
        // Steps from f to a, b and so on, so the text stays a well-formed id.
        unused[0] = static_cast<char>(unused[0] == 'f' ? 'a' : unused[0] + 1);
    }
    auto kept = std::make_unique<CRecording>();
    kept->m_id = unused;
    EXPECT_EQ(list.Append(std::move(kept)).m_id, unused);
}

} // namespace
