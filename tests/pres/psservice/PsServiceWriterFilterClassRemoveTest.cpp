#include "pres/psservice/PsServiceMatchFixture.h"

namespace {

/* Which writer-side filter data each filter class detached, in order. */
std::vector<intptr_t> g_psDetached;

DDS_Long psClassAttach(void *filterData, void **writerFilterData, const void *)
{
    *writerFilterData = filterData;
    return 0;
}
DDS_Long psClassDetach(void *, void *writerFilterData)
{
    g_psDetached.push_back((intptr_t)writerFilterData);
    return 0;
}

/* The service known to its participant, as the domain makes it, so that the participant's filter classes reach it. */
class PsServiceWriterFilterClassRemoveTest : public PsServiceMatchFixture {
protected:
    static const int32_t kServiceClassId = 2;
    void SetUp() override
    {
        PsServiceMatchFixture::SetUp();
        ASSERT_TRUE(PRESParticipant_assertService(participant, kServiceClassId, &service->table, worker));
    }
    void TearDown() override
    {
        int32_t status = 0;
        EXPECT_TRUE(PRESParticipant_removeService(participant, &status, kServiceClassId, worker));
        for (PRESPsWriter *w : writers) {
            const uint32_t writerKey[2] = {0x08, w->endpointEntity.guid.objectId};
            PRESPsService_removeWriterFilteredTypeRecords(service, writerKey, worker);
            releaseWriter(w);
        }
        PsServiceMatchFixture::TearDown();
    }
    PRESPsWriter *writer(uint32_t objectId)
    {
        PRESPsWriter *w = addWriter(objectId, true);
        w->maxRemoteReaderFilters = -1;
        EXPECT_TRUE(PRESPsService_initializeWriterFilterState(w));
        writers.push_back(w);
        return w;
    }
    void registerClass(const char *name, intptr_t tag)
    {
        PRESContentFilterType type = {};
        type.filterData = (void *)tag;
        type.operations7To10[1] = (void *)psClassAttach;
        type.operations7To10[2] = (void *)psClassDetach;
        int32_t reason = 0;
        ASSERT_TRUE(PRESParticipant_registerContentFilterType(participant, &reason, name, &type, 0, worker));
    }
    bool attach(PRESPsWriter *w, const char *name)
    {
        const uint32_t writerKey[2] = {0x08, w->endpointEntity.guid.objectId};
        PRESPsServiceFilteredTypeWriterRO copy = {};
        return PRESPsService_assertFilteredTypeWriterRecord(service, &copy, nullptr, w, writerKey, name, worker) != 0;
    }
    std::vector<PRESPsWriter *> writers;
};

TEST_F(PsServiceWriterFilterClassRemoveTest, UnregisteringAClassDetachesEveryWriterOfItAndNoOther)
{
    g_psDetached.clear();
    registerClass("FIRST", 1);
    registerClass("SECOND", 2);
    PRESPsWriter *a = writer(0x102);
    PRESPsWriter *b = writer(0x202);
    ASSERT_TRUE(attach(a, "FIRST"));
    ASSERT_TRUE(attach(a, "SECOND"));
    ASSERT_TRUE(attach(b, "FIRST"));
    ASSERT_EQ(3, records(PRES_PS_SERVICE_TABLE_FILTERED_TYPE_WRITER));

    int32_t reason = 0;
    ASSERT_TRUE(PRESParticipant_unregisterContentFilterType(participant, &reason, "FIRST", nullptr, worker))
        << std::hex << reason;
    EXPECT_EQ((std::vector<intptr_t>{1, 1}), g_psDetached) << "both writers of the class, once each";
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_FILTERED_TYPE_WRITER)) << "the other class stays attached";
    EXPECT_FALSE(attach(b, "FIRST")) << "the class is gone";
    ASSERT_TRUE(attach(a, "SECOND")) << "the remaining record is found, not attached again";
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_FILTERED_TYPE_WRITER));

    ASSERT_TRUE(PRESParticipant_unregisterContentFilterType(participant, &reason, "SECOND", nullptr, worker));
    EXPECT_EQ((std::vector<intptr_t>{1, 1, 2}), g_psDetached);
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_FILTERED_TYPE_WRITER));
}

} // namespace
