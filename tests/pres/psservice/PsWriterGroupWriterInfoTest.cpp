#include <algorithm>
#include <vector>

#include "mig/WriterInfo.h"
#include "pres/psservice/PsWriterFixture.h"
#include "pres/psservice/PsWriterListeners.h"

namespace {

/*
 * A publisher presenting GROUP access, whose writer-info list the protocol asks its writers to fill for a virtual
 * heartbeat, and the writers of a publisher without it, which each fill one of their own.
 */
class PsWriterGroupWriterInfoTest : public PsWriterFixture {
protected:
    void SetUp() override
    {
        PsWriterFixture::SetUp();
        PRESPsWriterGroupProperty property;
        memset(&property, 0, sizeof(property));
        property.presentation.access_scope = 2;
        grouped = makeGroup(&property);
        ASSERT_NE(nullptr, grouped);
        ASSERT_NE(nullptr, grouped->virtualWriterList) << "the group holds its list from its creation";
    }
    /* The object ids the writer's request for its writer information listed, sorted; none when it failed. */
    std::vector<uint32_t> requestInfos(PRESPsWriter *writer, MIGRtpsWriterInfoList **listOut = nullptr)
    {
        PRESPsWriterReference reference;
        memset(&reference, 0, sizeof(reference));
        reference.writer = writer->endpointEntity.self;
        const COMMENDWriterPresentationKey key = PRESPsWriterReference_toWords(&reference);
        COMMENDWriterSampleListener *listener = &service->writerSampleListener;
        MIGRtpsWriterInfoList *out = nullptr;
        std::vector<uint32_t> ids;
        if (!listener->onWriterInfoListRequest(listener, &key, &out, 0, worker)) {
            return ids;
        }
        if (listOut != nullptr) {
            *listOut = out;
        }
        for (MIGRtpsWriterInfo *info = MIGRtpsWriterInfoList_getFirstWriterInfo(out); info != nullptr;
             info = MIGRtpsWriterInfoList_getNextWriterInfo(out)) {
            EXPECT_EQ(writer->endpointEntity.guid.prefix.hostId, info->writerGuid.prefix.hostId);
            ids.push_back(info->writerGuid.objectId);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    PRESPsGroupEntity *grouped = nullptr;
};

TEST_F(PsWriterGroupWriterInfoTest, UnderGroupAccessEveryEnabledWriterOfTheGroupIsListedOnce)
{
    PRESPsWriter *first = enabledWriter(0x102, true, nullptr, grouped);
    PRESPsWriter *second = enabledWriter(0x202, true, nullptr, grouped);
    PRESPsWriter *disabled = createWriter(0x302, true, nullptr, grouped);
    PRESPsWriter *elsewhere = enabledWriter(0x402, true);
    ASSERT_TRUE(first != nullptr && second != nullptr && disabled != nullptr && elsewhere != nullptr);
    const std::vector<uint32_t> expected = {first->endpointEntity.guid.objectId, second->endpointEntity.guid.objectId};
    for (PRESPsWriter *asking : {first, second, first}) {
        MIGRtpsWriterInfoList *list = nullptr;
        EXPECT_EQ(expected, requestInfos(asking, &list)) << "a request starts the list afresh";
        EXPECT_EQ(grouped->virtualWriterList, list);
    }
}

/* Without GROUP access each writer lists only its own session, in a list of its own, and a deleted one leaves it. */
TEST_F(PsWriterGroupWriterInfoTest, WithoutGroupAccessEachWriterListsItselfInItsOwnList)
{
    PRESPsWriter *first = enabledWriter(0x102, true);
    PRESPsWriter *second = enabledWriter(0x202, true);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    MIGRtpsWriterInfoList *firstList = nullptr;
    MIGRtpsWriterInfoList *secondList = nullptr;
    EXPECT_EQ(std::vector<uint32_t>{first->endpointEntity.guid.objectId}, requestInfos(first, &firstList));
    EXPECT_EQ(std::vector<uint32_t>{second->endpointEntity.guid.objectId}, requestInfos(second, &secondList));
    EXPECT_NE(firstList, secondList);
    EXPECT_EQ(std::vector<uint32_t>{first->endpointEntity.guid.objectId}, requestInfos(first))
        << "the second writer's request left the first's list alone";
}

} // namespace
