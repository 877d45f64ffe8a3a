#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SrWriterMessages.h"
#include "SrWriterReaderFixture.h"

namespace {

const uint32_t kSecondReader = 0x207;
const uint32_t kSecondReaderPort = 7412;

/* Where a sample directed to one reader goes: the readers' unicast ports and the group 7400. */
struct DirectedCase {
    const char *name;
    uint32_t directedTo; /* reader object id; 0x999 is no matched reader */
    bool firstInGroup;   /* our reader (7411) also listens on the multicast group */
    std::vector<int32_t> ports;
};

/* A pushing writer with two matched readers, ours at 7411 and a second one at 7412. */
class SrWriterDirectedWriteTest : public SrWriterReaderFixture, public ::testing::WithParamInterface<DirectedCase> {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override { p->pushOnWrite = QEL_TRUE; }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        ASSERT_TRUE(createWriter(1, 0));
        listOneLocator(&groupNode, &groupList, groupLocator(7400));
        if (GetParam().firstInGroup) {
            readerProperty16.multicastLocators = &groupList;
        }
        ASSERT_TRUE(matchReader());
        readerProperty16.multicastLocators = nullptr;
        ASSERT_TRUE(matchOtherReader(kSecondReader, readerProperty16, kSecondReaderPort));
        sentBefore = writerSender.messages.size();
    }
    /* The ports of the messages since the last call that carry a DATA. */
    std::vector<int32_t> dataPorts()
    {
        std::vector<int32_t> out;
        for (; sentBefore < writerSender.messages.size(); ++sentBefore) {
            const std::vector<unsigned char> &bytes = writerSender.messages[sentBefore];
            for (const SrSentSubmessage &s : srSubmessagesOf(std::string(bytes.begin(), bytes.end()))) {
                if (s.id == MIG_RTPS_DATA) {
                    out.push_back(writerSender.ports[sentBefore]);
                    break;
                }
            }
        }
        return out;
    }

    COMMENDSrWriterServiceLocatorNode groupNode;
    REDAInlineList groupList;
    size_t sentBefore = 0;
};

TEST_P(SrWriterDirectedWriteTest, GoesOnlyWhereTheDirectedReaderListens)
{
    addToHistory(1);
    history[1]->sample.relatedGuid = {{1, 2, 3}, GetParam().directedTo};
    ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                             &history[1]->sample, 0, nullptr, nullptr, worker));
    EXPECT_EQ(GetParam().ports, dataPorts());

    /* An undirected sample again reaches every locator of the writer. */
    addToHistory(2);
    ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                             &history[2]->sample, 0, nullptr, nullptr, worker));
    std::vector<int32_t> all = dataPorts();
    std::sort(all.begin(), all.end());
    EXPECT_EQ(GetParam().firstInGroup ? (std::vector<int32_t>{7400, 7412}) : (std::vector<int32_t>{7411, 7412}), all);
}

INSTANTIATE_TEST_SUITE_P(Readers, SrWriterDirectedWriteTest,
                         ::testing::Values(DirectedCase{"toOurs", 0x107, false, {7411}},
                                           DirectedCase{"toTheSecond", kSecondReader, false, {7412}},
                                           DirectedCase{"toNoReader", 0x999, false, {}},
                                           DirectedCase{"toOursInAGroup", 0x107, true, {7400}},
                                           DirectedCase{"toTheSecondBesideAGroup", kSecondReader, true, {7412, 7400}}),
                         [](const ::testing::TestParamInfo<DirectedCase> &info) { return info.param.name; });

} // namespace
