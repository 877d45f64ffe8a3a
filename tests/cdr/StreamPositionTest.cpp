#include <gtest/gtest.h>

#include "StreamTestSupport.h"
#include "cdr/Stream.h"

TEST(CdrStreamPosition, NewStreamHasTheDefaultsAndDeleteAcceptsNull)
{
    QELCdrStream *stream = QELCdrStream_new();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->streamEndianness, 1);
    EXPECT_EQ(stream->nativeEndianness, 1);
    EXPECT_EQ(stream->byteSwap, 0);
    EXPECT_EQ(stream->encapsulationId, QEL_CDR_ENCAPSULATION_ID_CDR_LE);
    EXPECT_EQ(stream->zeroPadding, 0);
    QELCdrStream_delete(stream);
    QELCdrStream_delete(nullptr);
}

TEST(CdrStreamPosition, AlignCountsFromTheOriginAndPadsWithZeroOnlyWhenAsked)
{
    for (QELBool zero : {QEL_FALSE, QEL_TRUE}) {
        TestStream t(32, 0xEE, zero);
        ASSERT_TRUE(QELCdrStream_setCurrentPositionOffset(&t.stream, 13));
        ASSERT_TRUE(QELCdrStream_align(&t.stream, 8));
        EXPECT_EQ(t.offset(), 16);
        for (int i = 13; i < 16; ++i) {
            EXPECT_EQ(t.bytes[i], zero ? 0x00 : 0xEE) << i;
        }
    }
    /* Origin at 4: aligning 8 from buffer offset 9 goes to 12, not 16. */
    TestStream t(32);
    t.stream.alignmentOrigin = t.stream.bufferStart + 4;
    t.stream.currentPosition = t.stream.bufferStart + 9;
    ASSERT_TRUE(QELCdrStream_align(&t.stream, 8));
    EXPECT_EQ(t.offset(), 12);
}

TEST(CdrStreamPosition, AlignFailsWhenThePaddingPassesTheEnd)
{
    TestStream t(14);
    ASSERT_TRUE(QELCdrStream_setCurrentPositionOffset(&t.stream, 13));
    EXPECT_FALSE(QELCdrStream_align(&t.stream, 8));
    EXPECT_EQ(t.offset(), 13);
    EXPECT_TRUE(QELCdrStream_align(&t.stream, 1));
    /* Already aligned at the very end: no space needed. */
    TestStream end(16);
    ASSERT_TRUE(QELCdrStream_setCurrentPositionOffset(&end.stream, 16));
    EXPECT_TRUE(QELCdrStream_align(&end.stream, 8));
}

TEST(CdrStreamPosition, AlignWithZeroPaddingForcesZeroForOneCall)
{
    TestStream t(16, 0xEE, QEL_FALSE);
    t.stream.currentPosition += 1;
    ASSERT_TRUE(QELCdrStream_alignWithZeroPadding(&t.stream, 4, QEL_TRUE));
    EXPECT_EQ(t.bytes[1], 0);
    EXPECT_EQ(t.bytes[3], 0);
    EXPECT_EQ(t.stream.zeroPadding, 0);
}

TEST(CdrStreamPosition, SetOffsetAllowsTheEndAndRefusesPastItOrBeforeTheOrigin)
{
    TestStream t(16);
    EXPECT_TRUE(QELCdrStream_setCurrentPositionOffset(&t.stream, 16));
    EXPECT_FALSE(QELCdrStream_setCurrentPositionOffset(&t.stream, 17));
    EXPECT_FALSE(QELCdrStream_setCurrentPositionOffset(&t.stream, -1));
    t.stream.alignmentOrigin = t.stream.bufferStart + 4;
    EXPECT_FALSE(QELCdrStream_setCurrentPositionOffset(&t.stream, 3));
    EXPECT_TRUE(QELCdrStream_setCurrentPositionOffset(&t.stream, 4));
}

TEST(CdrStreamPosition, IncrementStaysInsideTheWindow)
{
    TestStream t(8);
    EXPECT_TRUE(QELCdrStream_incrementCurrentPosition(&t.stream, 8));
    EXPECT_FALSE(QELCdrStream_incrementCurrentPosition(&t.stream, 1));
    EXPECT_TRUE(QELCdrStream_incrementCurrentPosition(&t.stream, -8));
    EXPECT_FALSE(QELCdrStream_incrementCurrentPosition(&t.stream, -1));
    EXPECT_FALSE(QELCdrStream_incrementCurrentPosition(&t.stream, INT32_MAX));
    EXPECT_EQ(t.offset(), 0);
}

TEST(CdrStreamPosition, ResetPositionKeepsTheSavedOrigin)
{
    TestStream t(16);
    ASSERT_TRUE(QELCdrStream_writeEncapsulationHeader(&t.stream, 1));
    char *saved = t.stream.savedAlignmentOrigin;
    QELCdrStream_resetPosition(&t.stream);
    EXPECT_EQ(t.stream.currentPosition, t.stream.bufferStart);
    EXPECT_EQ(t.stream.alignmentOrigin, t.stream.bufferStart);
    EXPECT_EQ(t.stream.savedAlignmentOrigin, saved);
}

TEST(CdrStreamPosition, CopyStreamContentAppendsOrWritesNothing)
{
    TestStream source(16);
    ASSERT_TRUE(QELCdrStream_serializeUnsignedLong(&source.stream, 0x01020304u));
    ASSERT_TRUE(QELCdrStream_serializeOctet(&source.stream, 9));
    TestStream destination(8);
    destination.stream.currentPosition += 2;
    ASSERT_TRUE(QELCdrStream_copyStreamContent(&destination.stream, &source.stream));
    EXPECT_EQ(destination.offset(), 7);
    EXPECT_EQ(std::vector<unsigned char>(destination.bytes.begin() + 2, destination.bytes.begin() + 7),
              hexBytes("04 03 02 01 09"));
    EXPECT_FALSE(QELCdrStream_copyStreamContent(&destination.stream, &source.stream));
    EXPECT_EQ(destination.offset(), 7);
}

TEST(CdrStreamPosition, SetBufferClearsTheParameterListState)
{
    TestStream t(8);
    t.stream.inParameterList = 1;
    t.stream.useExtendedMemberHeaders = 1;
    t.stream.enclosingWindow = &t;
    char other[4];
    QELCdrStream_setBuffer(&t.stream, other, 4);
    EXPECT_EQ(t.stream.inParameterList, 0);
    EXPECT_EQ(t.stream.useExtendedMemberHeaders, 0);
    EXPECT_EQ(t.stream.enclosingWindow, nullptr);
    EXPECT_EQ(t.stream.bufferLength, 4);
    EXPECT_EQ(t.stream.alignmentOrigin, other);
}
