#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "SrWriterReaderFixture.h"
#include "support/CommandOutput.h"
#include "support/PcapWriter.h"
#include "support/TempPath.h"

namespace {

typedef SrWriterReaderFixture SrWriterWireDissectorTest;

/* What the reliable writer sends, checked by an outside dissector (tshark), fields only. */
TEST_F(SrWriterWireDissectorTest, DataHeartbeatAndGapDecodeWithoutMalformedPackets)
{
    if (!haveTshark()) {
        GTEST_SKIP() << "tshark is not installed: the dissector check is skipped";
    }
    ASSERT_TRUE(createWriter(1, 0));
    ASSERT_TRUE(matchReader());
    const size_t first = writerSender.messages.size();
    for (int64_t value : {1, 2, 5}) { /* 3 and 4 never reach the locator: a GAP closes them */
        addToHistory(value);
        ASSERT_TRUE(writerService->base.write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                              &history[value]->sample, 0, nullptr, nullptr, worker));
    }
    const std::vector<std::vector<unsigned char>> messages(writerSender.messages.begin() + (long)first,
                                                           writerSender.messages.end());
    ASSERT_FALSE(messages.empty());
    const std::string path = testTempPath("commend_srw_data.pcap");
    const TempPathRemoved removed(path);
    ASSERT_TRUE(PcapWriter::write(path, messages));
    const DissectedCapture capture = dissectCapture(path, "", "-e rtps.sm.id -e rtps.sm.seqNumber");
    EXPECT_EQ(0u, capture.malformed) << capture.text;
    /* Submessage ids, then the sequence numbers: a DATA's, then its HEARTBEAT's first and last. */
    const std::vector<std::string> expected = {"0x15 0x07;1 1 1", "0x15 0x07;2 1 2", "0x0e 0x08;3 5",
                                               "0x15 0x07;5 1 5"};
    EXPECT_EQ(expected, capture.packets) << capture.text;
}

} // namespace
