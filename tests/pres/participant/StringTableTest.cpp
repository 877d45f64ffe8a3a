#include <string>

#include "pres/participant/ParticipantFixture.h"

namespace {

class StringTableTest : public ParticipantTablesFixture {
protected:
    int32_t count(const REDAWeakReference &reference)
    {
        REDACursor *cursor = PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_STRING, worker);
        EXPECT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &reference));
        int32_t value = -99;
        REDACursor_copyReadWriteArea(cursor, nullptr, &value, sizeof(value), 0, QEL_FALSE);
        REDACursor_finish(cursor);
        return value;
    }
};

} // namespace

TEST_F(StringTableTest, AddTwiceRemoveTwiceCountsThenDeletes)
{
    int32_t status = 0;
    REDAWeakReference first, second, found;
    ASSERT_TRUE(PRESParticipant_addStringWeakReference(participant, &status, &first, "Square", worker));
    EXPECT_EQ(0x20d1000, status);
    ASSERT_TRUE(PRESParticipant_addStringWeakReference(participant, &status, &second, "Square", worker));
    EXPECT_EQ(0, REDAWeakReference_compare(&first, &second));
    EXPECT_EQ(2, count(first));

    ASSERT_TRUE(PRESParticipant_removeStringWeakReference(participant, &first, worker));
    EXPECT_EQ(1, count(first));
    ASSERT_TRUE(PRESParticipant_lookupStringWeakReference(participant, &found, "Square", worker));
    EXPECT_STREQ("Square", PRESParticipant_getStringFromStringWeakReference(participant, &found, worker));

    ASSERT_TRUE(PRESParticipant_removeStringWeakReference(participant, &first, worker));
    EXPECT_FALSE(PRESParticipant_lookupStringWeakReference(participant, &found, "Square", worker));
    ParticipantLogCapture log;
    EXPECT_EQ(nullptr, PRESParticipant_getStringFromStringWeakReference(participant, &first, worker));
    EXPECT_TRUE(log.contains("!goto WR string"));
}

TEST_F(StringTableTest, ChangeCountNeverRemoves)
{
    int32_t status = 0;
    REDAWeakReference reference;
    ASSERT_TRUE(PRESParticipant_addStringWeakReference(participant, &status, &reference, "T", worker));
    ASSERT_TRUE(PRESParticipant_changeCountInStringWeakReference(participant, &reference, -1, worker));
    EXPECT_EQ(0, count(reference));
    REDAWeakReference found;
    EXPECT_TRUE(PRESParticipant_lookupStringWeakReference(participant, &found, "T", worker));
    /* remove takes a count of 1 or less as the last user */
    ASSERT_TRUE(PRESParticipant_removeStringWeakReference(participant, &reference, worker));
    EXPECT_FALSE(PRESParticipant_lookupStringWeakReference(participant, &found, "T", worker));
}

TEST_F(StringTableTest, CopyHonoursTheMaximumAndLeavesTheBufferOtherwise)
{
    int32_t status = 0;
    REDAWeakReference reference;
    ASSERT_TRUE(PRESParticipant_addStringWeakReference(participant, &status, &reference, "0123456789", worker));
    char buffer[16];
    memset(buffer, 'x', sizeof(buffer));
    EXPECT_FALSE(PRESParticipant_copyStringFromStringWeakReference(participant, buffer, 9, &reference, worker));
    EXPECT_EQ(std::string(16, 'x'), std::string(buffer, 16));
    EXPECT_TRUE(PRESParticipant_copyStringFromStringWeakReference(participant, buffer, 10, &reference, worker));
    EXPECT_STREQ("0123456789", buffer);
}

TEST_F(StringTableTest, LongNamesAreRefusedNotCut)
{
    const std::string longest(255, 'a');
    const std::string tooLong = longest + "b";
    int32_t status = 0;
    REDAWeakReference reference;
    ASSERT_TRUE(PRESParticipant_addStringWeakReference(participant, &status, &reference, longest.c_str(), worker));
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESParticipant_addStringWeakReference(participant, &status, &reference, tooLong.c_str(), worker));
    EXPECT_EQ(0x20d1001, status);
    EXPECT_TRUE(log.contains("!assert string"));
    /* the longest name keeps its own single reference: nothing was added to it */
    EXPECT_EQ(1, count(reference));
    EXPECT_FALSE(PRESParticipant_lookupStringWeakReference(participant, &reference, tooLong.c_str(), worker));
}

TEST_F(StringTableTest, UnknownStringLooksUpFalseSilently)
{
    ParticipantLogCapture log;
    REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
    EXPECT_FALSE(PRESParticipant_lookupStringWeakReference(participant, &reference, "never", worker));
    EXPECT_EQ(-1, reference.slot);
    EXPECT_EQ("", log.output());
}
