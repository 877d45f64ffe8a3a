#include "pres/psservice/PsServiceFixture.h"

namespace {

class PsServiceObjectIdTest : public PsServiceFixture {
protected:
    PRESPsGroupEntity *writerGroup()
    {
        int32_t status = 0;
        return PRESPsService_createGroup(service, &status, 0, 0x08, nullptr, nullptr, 0, nullptr, worker);
    }
    uint32_t next(int32_t kind) { return PRESPsService_getUniqueObjectId(service, kind, worker); }
};

/* Writer kinds leave room for a multi-channel writer's channel keys; every other kind counts one by one. */
TEST_F(PsServiceObjectIdTest, ConsecutiveIdsStepByKindAndChannelMaximum)
{
    struct Case {
        int32_t channelMaximum;
        int32_t kind;
        uint32_t first;
        uint32_t second;
    };
    const Case cases[] = {
        {0, 0x02, 0x80000002u, 0x80000202u}, {-1, 0x43, 0x80000043u, 0x80000243u}, {4, 0x02, 0x80000002u, 0x80000502u},
        {4, 0x03, 0x80000003u, 0x80000503u}, {4, 0x07, 0x80000007u, 0x80000107u},  {4, 0x04, 0x80000004u, 0x80000104u},
        {0, 0x07, 0x80000007u, 0x80000107u}, {4, 0xC9, 0x800000C9u, 0x800001C9u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        SCOPED_TRACE(c.channelMaximum);
        property.channelSeqMaxLength = c.channelMaximum;
        ASSERT_NE(nullptr, create());
        EXPECT_EQ(c.first, next(c.kind));
        EXPECT_EQ(c.second, next(c.kind));
        /* Another kind keeps its own sequence. */
        EXPECT_EQ(0x80000084u, next(0x84));
        EXPECT_TRUE(PRESPsService_shutdown(service, nullptr, worker));
        PRESPsService_delete(service, worker);
        service = nullptr;
    }
}

TEST_F(PsServiceObjectIdTest, InitialIdComesFromTheParticipantProperty)
{
    addProperty("dds.participant.initial_auto_object_id", "0x900000");
    ASSERT_NE(nullptr, create());
    EXPECT_EQ(0x90000007u, next(0x07));
    EXPECT_EQ(0x90000107u, next(0x07));
}

TEST_F(PsServiceObjectIdTest, UnknownKindsHaveNoId)
{
    ASSERT_NE(nullptr, create());
    for (int32_t kind : {0x05, 0x00, 0x01, 0xC1, 0x3F, 0x102}) {
        SCOPED_TRACE(kind);
        PsServiceLogCapture log;
        EXPECT_EQ(0u, next(kind));
        EXPECT_TRUE(log.contains("!objectSuffix\n")) << log.output();
    }
    /* The failures took no key from a known kind. */
    EXPECT_EQ(0x80000002u, next(0x02));
}

/* The last key is handed out unchecked; after it the slot starts over and passes keys that live entities hold. */
TEST_F(PsServiceObjectIdTest, WrappedSlotSkipsKeysInUse)
{
    ASSERT_NE(nullptr, create());
    PRESPsGroupEntity *first = writerGroup();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0x80000008u, first->objectId);
    EXPECT_EQ(0x80000108u, next(0x08)); /* handed out but never created: free for reuse */
    service->nextObjectId[18] = 0xFFFFFFu;
    EXPECT_EQ(0xFFFFFF08u, next(0x08));
    EXPECT_EQ(1, service->objectIdWrapped[18]);
    EXPECT_EQ(0x80000108u, next(0x08));
    PRESPsGroupEntity *again = writerGroup();
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(0x80000208u, again->objectId);
    int32_t status = 0;
    EXPECT_TRUE(PRESPsService_destroyAllEntities(service, &status, worker));
}

/* A writer kind whose next key has no room for its channel keys starts over rather than overlapping the top. */
TEST_F(PsServiceObjectIdTest, WriterKeyWithoutRoomForChannelsStartsOver)
{
    property.channelSeqMaxLength = 0;
    ASSERT_NE(nullptr, create());
    service->nextObjectId[0] = 0xFFFFFEu;
    EXPECT_EQ(0xFFFFFE02u, next(0x02));
    EXPECT_EQ(0x80000002u, next(0x02));
    service->nextObjectId[0] = 0xFFFFFFu;
    EXPECT_EQ(0x80000002u, next(0x02));
    EXPECT_EQ(1, service->objectIdWrapped[0]);
}

/* With a single key per kind, a second entity of that kind finds none free until the first is gone. */
TEST_F(PsServiceObjectIdTest, NoIdWhenEveryKeyIsInUse)
{
    addProperty("dds.participant.initial_auto_object_id", "0xFFFFFF");
    ASSERT_NE(nullptr, create());
    PRESPsGroupEntity *only = writerGroup();
    ASSERT_NE(nullptr, only);
    EXPECT_EQ(0xFFFFFF08u, only->objectId);
    EXPECT_EQ(0u, next(0x08));
    int32_t status = 0;
    EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, only, worker));
    EXPECT_EQ(0xFFFFFF08u, next(0x08));
}

} // namespace
