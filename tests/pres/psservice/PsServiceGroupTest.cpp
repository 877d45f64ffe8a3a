#include "osapi/Md5.h"
#include "pres/psservice/PsServiceFixture.h"
#include "support/ManualClock.h"

namespace {

class PsServiceGroupTest : public PsServiceFixture {
protected:
    PRESPsGroupEntity *group(int32_t kind, const void *groupProperty = nullptr)
    {
        int32_t status = 0;
        PRESPsGroupEntity *made =
            PRESPsService_createGroup(service, &status, 0, kind, groupProperty, nullptr, 0, nullptr, worker);
        if (made == nullptr) {
            EXPECT_EQ(0x20d1001, status);
        }
        return made;
    }
    template <typename Record>
    Record *recordOf(PRESPsGroupEntity *entity)
    {
        return (Record *)((char *)entity - offsetof(Record, groupEntity));
    }
    void destroyAll()
    {
        int32_t status = 0;
        EXPECT_TRUE(PRESPsService_destroyAllEntities(service, &status, worker));
    }
};

TEST_F(PsServiceGroupTest, KindsDecideTableCountingAndUserArea)
{
    property.publisherUserObject = {24, 64};
    property.subscriberUserObject = {8, 4};
    ASSERT_NE(nullptr, create());
    struct Case {
        int32_t kind;
        int32_t table;
        bool counted;
        bool userArea;
    };
    const Case cases[] = {
        {0x08, PRES_PS_SERVICE_TABLE_WRITER_GROUP, true, true},
        {0x48, PRES_PS_SERVICE_TABLE_WRITER_GROUP, false, true},
        {0x88, PRES_PS_SERVICE_TABLE_WRITER_GROUP, false, true},
        {0xC8, PRES_PS_SERVICE_TABLE_WRITER_GROUP, false, false},
        {0x09, PRES_PS_SERVICE_TABLE_READER_GROUP, true, true},
        {0x49, PRES_PS_SERVICE_TABLE_READER_GROUP, false, true},
        {0x89, PRES_PS_SERVICE_TABLE_READER_GROUP, false, true},
        {0xC9, PRES_PS_SERVICE_TABLE_READER_GROUP, false, false},
        {0x3E, PRES_PS_SERVICE_TABLE_READER_GROUP, false, true},
        {0x108, PRES_PS_SERVICE_TABLE_WRITER_GROUP, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        const int32_t groupKind = c.table == PRES_PS_SERVICE_TABLE_WRITER_GROUP ? 2 : 1;
        const int32_t before = PRESPsService_getGroupCount(service, groupKind);
        const int32_t recordsBefore = records(c.table);
        PRESPsGroupEntity *made = group(c.kind);
        ASSERT_NE(nullptr, made);
        EXPECT_EQ((uint32_t)c.kind & 0xFFu, made->objectId & 0xFFu);
        EXPECT_EQ(recordsBefore + 1, records(c.table));
        EXPECT_EQ(before + (c.counted ? 1 : 0), PRESPsService_getGroupCount(service, groupKind));
        EXPECT_EQ(c.userArea, made->userArea != nullptr);
        EXPECT_EQ(0, made->state);
        EXPECT_EQ(service, made->service);
        EXPECT_EQ(0x01020304u, made->guidPrefix[0]);
        EXPECT_EQ(0x090A0B0Cu, made->guidPrefix[2]);
        if (made->userArea != nullptr) {
            const bool writers = groupKind == 2;
            const uintptr_t alignment = writers ? 64 : alignof(PRESPsReaderGroup);
            const char *record = writers ? (const char *)recordOf<PRESPsWriterGroup>(made)
                                         : (const char *)recordOf<PRESPsReaderGroup>(made);
            EXPECT_EQ(0u, (uintptr_t)made->userArea % alignment);
            EXPECT_GE((const char *)made->userArea,
                      record + (writers ? sizeof(PRESPsWriterGroup) : sizeof(PRESPsReaderGroup)));
        }
    }
    EXPECT_EQ(0, PRESPsService_getGroupCount(service, 3));
    destroyAll();
    EXPECT_EQ(0, PRESPsService_getGroupCount(service, 1));
    EXPECT_EQ(0, PRESPsService_getGroupCount(service, 2));
}

TEST_F(PsServiceGroupTest, AKindThatIsNoGroupTouchesNoTable)
{
    ASSERT_NE(nullptr, create());
    for (int32_t kind : {0x0A, 0x02, 0x3C, 0x00, 0x18}) {
        SCOPED_TRACE(kind);
        PsServiceLogCapture log;
        EXPECT_EQ(nullptr, group(kind));
        EXPECT_TRUE(log.contains("!precondition\n")) << log.output();
    }
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_WRITER_GROUP));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_READER_GROUP));
}

TEST_F(PsServiceGroupTest, TheMaximumRefusesTheNextCountedGroupOnly)
{
    property.localPublishers.allocation = {1, 2, 1};
    ASSERT_NE(nullptr, create());
    ASSERT_NE(nullptr, group(0x08));
    ASSERT_NE(nullptr, group(0x08));
    {
        PsServiceLogCapture log;
        EXPECT_EQ(nullptr, group(0x08));
        EXPECT_TRUE(log.contains("pres psWriterGroup exceed maximum count 2\n")) << log.output();
    }
    EXPECT_EQ(2, records(PRES_PS_SERVICE_TABLE_WRITER_GROUP));
    EXPECT_EQ(2, PRESPsService_getGroupCount(service, 2));
    destroyAll();
}

TEST_F(PsServiceGroupTest, NullPropertyGivesTheDefaults)
{
    ASSERT_NE(nullptr, create());
    PRESPsGroupEntity *publisher = group(0x08);
    PRESPsGroupEntity *subscriber = group(0x09);
    ASSERT_TRUE(publisher != nullptr && subscriber != nullptr);
    const PRESPsWriterGroup *w = recordOf<PRESPsWriterGroup>(publisher);
    const PRESPsReaderGroup *r = recordOf<PRESPsReaderGroup>(subscriber);
    EXPECT_EQ(1, w->property.autoenableCreatedEntities);
    EXPECT_EQ(1, r->property.autoenableCreatedEntities);
    for (const PRESPresentationQosPolicy *p : {&w->property.presentation, &r->property.presentation}) {
        EXPECT_EQ(0, p->access_scope);
        EXPECT_EQ(0, p->coherent_access);
        EXPECT_EQ(0, p->ordered_access);
    }
    EXPECT_FALSE(PRESPsQosTable_holdsPartition(&w->partition));
    EXPECT_EQ(0, w->property.groupData.length);
    EXPECT_EQ(nullptr, w->property.publisherName.name);
    EXPECT_EQ(nullptr, r->property.subscriberName.role_name);
    EXPECT_EQ(-1, w->property.asynchronousPublisher.asynchronousBatchThread.stackSize);
    EXPECT_EQ(1, w->property.asynchronousPublisher.disableAsynchronousBatch);
    destroyAll();
}

TEST_F(PsServiceGroupTest, PropertyIsCopiedIntoPooledBuffersAndThePartitionTable)
{
    ASSERT_NE(nullptr, create());
    char name[] = "publisher one";
    char role[] = "role";
    char partition[] = "A,B*";
    unsigned char data[] = {9, 8, 7};
    PRESPsWriterGroupProperty given;
    memset(&given, 0, sizeof(given));
    given.presentation = {2, 1, 1};
    given.publisherName = {name, role};
    given.partition = {sizeof(partition), (DDS_Long)strlen(partition), partition};
    given.groupData = {3, 3, data};
    PRESPsGroupEntity *publisher = group(0x08, &given);
    ASSERT_NE(nullptr, publisher);
    const PRESPsWriterGroup *w = recordOf<PRESPsWriterGroup>(publisher);
    EXPECT_STREQ("publisher one", w->property.publisherName.name);
    EXPECT_NE(name, w->property.publisherName.name);
    EXPECT_STREQ("role", w->property.publisherName.role_name);
    EXPECT_EQ(2, w->property.presentation.access_scope);
    ASSERT_EQ(3, w->property.groupData.length);
    EXPECT_NE(data, w->property.groupData.buffer);
    EXPECT_EQ(0, memcmp(data, w->property.groupData.buffer, 3));
    char copy[16];
    PRESPartitionQosPolicy out = {sizeof(copy), 0, copy};
    ASSERT_TRUE(PRESPsQosTable_copyPartitionString(service, &out, &w->partition, worker));
    EXPECT_STREQ("A,B*", copy);
    /* A second group with the same list shares the record; destroying both takes it. */
    PRESPsGroupEntity *second = group(0x08, &given);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_PARTITION));
    destroyAll();
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_PARTITION));
}

TEST_F(PsServiceGroupTest, GroupDataLongerThanThePooledBufferFailsTheCopy)
{
    property.publisherGroupDataMaxLength = 4;
    ASSERT_NE(nullptr, create());
    unsigned char data[64] = {1};
    PRESPsWriterGroupProperty given;
    memset(&given, 0, sizeof(given));
    given.groupData = {64, 64, data};
    PsServiceLogCapture log;
    EXPECT_EQ(nullptr, group(0x08, &given));
    EXPECT_TRUE(log.contains("!copySequenceOctet\n")) << log.output();
    EXPECT_EQ(0, PRESPsService_getGroupCount(service, 2));
    REDADatabase_cleanup(database, nullptr, worker);
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_WRITER_GROUP));
}

TEST_F(PsServiceGroupTest, AFailedCreationGivesItsPartitionReferenceBack)
{
    property.publisherGroupDataMaxLength = 4;
    property.subscriberGroupDataMaxLength = 4;
    ASSERT_NE(nullptr, create());
    unsigned char data[64] = {1};
    char partition[] = "A";
    PRESPsWriterGroupProperty publisher;
    memset(&publisher, 0, sizeof(publisher));
    publisher.partition = {sizeof(partition), 1, partition};
    publisher.groupData = {64, 64, data};
    PRESPsReaderGroupProperty subscriber;
    memset(&subscriber, 0, sizeof(subscriber));
    subscriber.partition = {sizeof(partition), 1, partition};
    subscriber.groupData = {64, 64, data};
    const struct {
        int32_t kind;
        const void *property;
    } cases[] = {{0x08, &publisher}, {0x09, &subscriber}};
    for (const auto &c : cases) {
        EXPECT_EQ(nullptr, group(c.kind, c.property));
        EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_PARTITION)) << c.kind;
    }
}

/*
 * Groups with group data made up to the local limit and destroyed again, round after round, with no clean-up of the
 * database in between: those destroyed, waiting for the clean-up, leave their room to those made next.
 */
TEST_F(PsServiceGroupTest, DestroyedGroupsLeaveTheirRoomBeforeTheDatabaseCleanUp)
{
    const int32_t kLimit = 3;
    property.localPublishers.allocation = {2, kLimit, 1};
    property.localSubscribers.allocation = {2, kLimit, 1};
    ASSERT_NE(nullptr, create());
    unsigned char data[] = {9, 8, 7};
    PRESPsWriterGroupProperty publisher;
    memset(&publisher, 0, sizeof(publisher));
    publisher.groupData = {3, 3, data};
    PRESPsReaderGroupProperty subscriber;
    memset(&subscriber, 0, sizeof(subscriber));
    subscriber.groupData = {3, 3, data};
    const struct {
        int32_t kind;
        const void *property;
    } cases[] = {{0x08, &publisher}, {0x09, &subscriber}};
    for (const auto &c : cases) {
        for (int round = 0; round < 3; ++round) {
            for (int32_t i = 0; i < kLimit; ++i) {
                EXPECT_NE(nullptr, group(c.kind, c.property)) << c.kind << " round " << round << " group " << i;
            }
            destroyAll();
        }
    }
}

TEST_F(PsServiceGroupTest, VirtualGuidIsTheDigestOfPrefixObjectIdAndBothClockReadings)
{
    ASSERT_NE(nullptr, create());
    ManualClock first;
    ManualClock second;
    first.set(7, 0x11223344u);
    second.set(9, 0x55667788u);
    QELClock *savedClock = facade->base.clock;
    QELClock *savedExternal = facade->base.externalClock;
    facade->base.clock = &first.parent;
    facade->base.externalClock = &second.parent;
    PRESPsGroupEntity *one = group(0x08);
    second.advance(0, 1);
    PRESPsGroupEntity *two = group(0x08);
    facade->base.clock = savedClock;
    facade->base.externalClock = savedExternal;
    ASSERT_TRUE(one != nullptr && two != nullptr);
    /* 32 bytes in host order: the prefix words, the object id, then {seconds, fraction} of each clock. */
    const uint32_t words[8] = {0x01020304u, 0x05060708u, 0x090A0B0Cu, one->objectId, 7, 0x11223344u, 9, 0x55667788u};
    uint8_t expected[16];
    QELOsapiMd5_compute(expected, words, sizeof(words));
    EXPECT_EQ(0, memcmp(expected, one->virtualGuid, 16));
    EXPECT_NE(0, memcmp(one->virtualGuid, two->virtualGuid, 16));
    destroyAll();
}

TEST_F(PsServiceGroupTest, DestroyRefusesAGroupWithEndpointsBeforeChangingIt)
{
    ASSERT_NE(nullptr, create());
    PRESPsGroupEntity *publisher = group(0x08);
    ASSERT_NE(nullptr, publisher);
    PRESPsWriterGroup *w = recordOf<PRESPsWriterGroup>(publisher);
    int listenerTarget = 0;
    w->listener = &listenerTarget;
    w->listenerMask = 0x4;
    w->endpointCount = 1;
    int32_t status = 0;
    {
        PsServiceLogCapture log;
        EXPECT_FALSE(PRESPsService_destroyGroup(service, &status, publisher, worker));
        EXPECT_EQ(0x20d1007, status);
        EXPECT_TRUE(log.contains("!no local endpoint in group\n")) << log.output();
    }
    EXPECT_EQ(0, publisher->state);
    EXPECT_EQ(&listenerTarget, w->listener);
    EXPECT_EQ(0x4u, w->listenerMask);
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_WRITER_GROUP));
    w->endpointCount = 0;
    EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, publisher, worker));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_WRITER_GROUP));
}

TEST_F(PsServiceGroupTest, EnableIsOnceAndNeedsAGroupEntity)
{
    ASSERT_NE(nullptr, create());
    PRESPsWriterGroupProperty manual;
    memset(&manual, 0, sizeof(manual));
    PRESPsGroupEntity *publisher = group(0x08, &manual);
    ASSERT_NE(nullptr, publisher);
    int32_t status = 0;
    EXPECT_TRUE(PRESPsService_enableGroup(service, &status, publisher, worker));
    EXPECT_EQ(1, publisher->state);
    EXPECT_TRUE(PRESPsService_enableGroup(service, &status, publisher, worker));
    EXPECT_EQ(1, publisher->state);
    destroyAll();
}

} // namespace

namespace {

TEST_F(PsServiceGroupTest, LookupsFindGroupsByGuidAndHasGroupSeesEveryKind)
{
    ASSERT_NE(nullptr, create());
    EXPECT_FALSE(service->table.hasGroup(&service->table, worker));
    PRESPsGroupEntity *builtin = group(0xC9);
    ASSERT_NE(nullptr, builtin);
    EXPECT_TRUE(service->table.hasGroup(&service->table, worker));
    MIGRtpsGuid guid = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, builtin->objectId};
    int32_t reason = 0;
    EXPECT_EQ(builtin, service->table.lookupEntity(&service->table, &reason, &guid, worker));
    guid.prefix.appId = 0;
    EXPECT_EQ(nullptr, service->table.lookupEntity(&service->table, &reason, &guid, worker));
    guid = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, 0x1234502u}; /* a writer that does not exist */
    EXPECT_EQ(nullptr, service->table.lookupEntity(&service->table, &reason, &guid, worker));
    guid.objectId = 0x1234501u; /* the participant's kind: neither group nor endpoint */
    EXPECT_EQ(nullptr, service->table.lookupEntity(&service->table, &reason, &guid, worker));
    int32_t status = 0;
    EXPECT_TRUE(PRESPsService_destroyAllLocalEndpointsInGroup(service, &status, builtin, worker));
    EXPECT_EQ(0x20d1000, status);
    EXPECT_EQ(nullptr, PRESPsService_lookupEndpointByGuidFromGroup(service, builtin, &guid, worker));
    destroyAll();
    EXPECT_FALSE(service->table.hasGroup(&service->table, worker));
}

} // namespace

namespace {

TEST_F(PsServiceGroupTest, QosCopiesBackAndRefusesImmutableChanges)
{
    ASSERT_NE(nullptr, create());
    char name[] = "sub";
    char partition[] = "P1,P2";
    unsigned char data[] = {4, 5};
    PRESPsReaderGroupProperty given;
    memset(&given, 0, sizeof(given));
    given.presentation = {1, 0, 1};
    given.subscriberName.name = name;
    given.partition = {sizeof(partition), 5, partition};
    given.groupData = {2, 2, data};
    given.autoenableCreatedEntities = 1;
    PRESPsGroupEntity *subscriber = group(0x09, &given);
    ASSERT_NE(nullptr, subscriber);
    PRESPsReaderGroup *r = recordOf<PRESPsReaderGroup>(subscriber);

    char nameOut[256] = "x";
    char partitionOut[16];
    unsigned char dataOut[8];
    PRESPsReaderGroupProperty back;
    memset(&back, 0, sizeof(back));
    back.subscriberName.name = nameOut;
    back.partition = {sizeof(partitionOut), 0, partitionOut};
    back.groupData = {sizeof(dataOut), 0, dataOut};
    ASSERT_TRUE(PRESPsServiceReaderGroupRW_copyToProperty(r, &back, service, worker));
    EXPECT_STREQ("sub", nameOut);
    EXPECT_STREQ("P1,P2", partitionOut);
    EXPECT_EQ(5, back.partition.length);
    ASSERT_EQ(2, back.groupData.length);
    EXPECT_EQ(5, dataOut[1]);
    EXPECT_EQ(1, back.presentation.ordered_access);
    EXPECT_EQ(1, back.autoenableCreatedEntities);

    /* Mutable parts change; an immutable one refuses the whole change. */
    PRESPsReaderGroupProperty changed = given;
    char other[] = "Q";
    changed.partition = {sizeof(other), 1, other};
    changed.autoenableCreatedEntities = 0;
    int32_t reason = 0;
    ASSERT_TRUE(PRESPsServiceReaderGroupRW_copyFromProperty(&reason, r, service, &changed, QEL_TRUE, worker));
    EXPECT_EQ(0, r->property.autoenableCreatedEntities);
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_PARTITION));
    changed.presentation.access_scope = 2;
    {
        PsServiceLogCapture log;
        EXPECT_FALSE(PRESPsServiceReaderGroupRW_copyFromProperty(&reason, r, service, &changed, QEL_TRUE, worker));
        EXPECT_EQ(0x20d1005, reason);
        EXPECT_TRUE(log.contains("!modify immutable property of pres psReaderGroup\n")) << log.output();
    }
    EXPECT_EQ(1, r->property.presentation.access_scope);
    destroyAll();
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_PARTITION));
}

TEST_F(PsServiceGroupTest, APartitionChangeIsRefusedWhileProtectedWritersExist)
{
    ASSERT_NE(nullptr, create());
    char a[] = "A";
    PRESPsWriterGroupProperty given;
    memset(&given, 0, sizeof(given));
    given.partition = {sizeof(a), 1, a};
    PRESPsGroupEntity *publisher = group(0x08, &given);
    ASSERT_NE(nullptr, publisher);
    PRESPsWriterGroup *w = recordOf<PRESPsWriterGroup>(publisher);
    w->protectedWriterCount = 1;
    PRESPsWriterGroupProperty changed = given;
    char b[] = "B";
    changed.partition = {sizeof(b), 1, b};
    int32_t reason = 0;
    PsServiceLogCapture log;
    EXPECT_FALSE(PRESPsServiceWriterGroupRW_copyFromProperty(&reason, w, service, &changed, QEL_TRUE, worker));
    EXPECT_EQ(0x20d1005, reason);
    EXPECT_TRUE(log.contains("PartitionQosPolicy while there are non-volatile writers that protect read access"));
    /* The same partition is no change. */
    EXPECT_TRUE(PRESPsServiceWriterGroupRW_copyFromProperty(&reason, w, service, &given, QEL_TRUE, worker));
    w->protectedWriterCount = 0;
    destroyAll();
}

} // namespace
