#include <algorithm>
#include <vector>

#include "mig/WriterInfo.h"
#include "pres/psservice/PsWriterFixture.h"
#include "pres/psservice/PsWriterListeners.h"

namespace {

/*
 * A publisher presenting GROUP access with its scratch writer-info list, which the protocol asks its writers to fill
 * for a virtual heartbeat.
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
        REDAInlineList_init(&storage);
        MIGRtpsWriterInfoList_initialize(&list, &storage);
        grouped->virtualWriterList = &list;
    }
    void TearDown() override
    {
        MIGRtpsWriterInfoList_removeAllWriterInfo(&list);
        if (grouped != nullptr) {
            grouped->virtualWriterList = nullptr;
        }
        PsWriterFixture::TearDown();
    }
    /* The object ids the writer's request for its writer information listed, sorted; none when it failed. */
    std::vector<uint32_t> requestInfos(PRESPsWriter *writer)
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
        EXPECT_EQ(&list, out);
        for (MIGRtpsWriterInfo *info = MIGRtpsWriterInfoList_getFirstWriterInfo(&list); info != nullptr;
             info = MIGRtpsWriterInfoList_getNextWriterInfo(&list)) {
            EXPECT_EQ(writer->endpointEntity.guid.prefix.hostId, info->writerGuid.prefix.hostId);
            ids.push_back(info->writerGuid.objectId);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    PRESPsGroupEntity *grouped = nullptr;
    REDAInlineList storage;
    MIGRtpsWriterInfoList list;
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
        EXPECT_EQ(expected, requestInfos(asking)) << "a request starts the list afresh";
    }
}

} // namespace
