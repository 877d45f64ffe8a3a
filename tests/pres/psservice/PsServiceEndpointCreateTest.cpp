#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

#include "pres/common/TypePlugin.h"
#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsServiceFixture.h"

namespace {

/* A user writer or reader property: an infinite lease asserted once, best effort, a name and some user data. */
template <typename Property>
struct CreateEndpointProperty {
    CreateEndpointProperty()
    {
        memset(&property, 0, sizeof(property));
        memset(&list, 0, sizeof(list));
        auto &q = property.qos;
        q.endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
        q.reliability.kind = 1;
        q.liveliness.lease_duration = {0x7FFFFFFF, 0xFFFFFFFFu};
        q.liveliness.assertions_per_lease_duration = 1;
        q.history.depth = 1;
        q.user_data = {(DDS_Long)sizeof(userData), 3, userData};
        q.representation.maximum = PRES_DATA_REPRESENTATION_MAX;
        q.representation.length = 1;
        list.maximum = 2;
        list.entries = entries;
        list.stringArea = strings;
        list.stringCapacity = sizeof(strings);
        q.property = list;
        memcpy(userData, "abc", 3);
    }
    void addProperty(const char *name, const char *value)
    {
        ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(&property.qos.property, name, value));
    }
    Property property;
    PRESPropertyQosPolicy list;
    PRESProperty entries[2];
    char strings[128];
    DDS_Octet userData[4];
};
using CreateWriterProperty = CreateEndpointProperty<PRESPsWriterProperty>;
using CreateReaderProperty = CreateEndpointProperty<PRESPsReaderProperty>;

class PsServiceEndpointCreateTest : public PsServiceFixture {
protected:
    void SetUp() override
    {
        PsServiceFixture::SetUp();
        property.dataWriterUserObject = {24, 8};
        property.dataReaderUserObject = {24, 8};
    }
    PRESPsGroupEntity *group(int32_t kind, const void *groupProperty = nullptr)
    {
        int32_t status = 0;
        return PRESPsService_createGroup(service, &status, 0, kind, groupProperty, nullptr, 0, nullptr, worker);
    }
    static void *groupArea(PRESPsGroupEntity *g, bool writers)
    {
        return (char *)g -
               (writers ? offsetof(PRESPsWriterGroup, groupEntity) : offsetof(PRESPsReaderGroup, groupEntity));
    }
    PRESPsEndpointEntity *make(PRESPsGroupEntity *g, uint32_t objectId, const void *endpointProperty,
                               int32_t *status = nullptr, int32_t *autoenable = nullptr)
    {
        PRESPsServiceLocalEndpointArguments args = {REDA_WEAK_REFERENCE_INITIALIZER, endpointProperty, &listener, 0x4u,
                                                    autoenable};
        int32_t ignored = 0;
        PRESLocalEndpoint *made =
            PRESPsService_createLocalEndpoint(&service->table, status != nullptr ? status : &ignored, (int32_t)objectId,
                                              &g->head, nullptr, &plugin, &args, worker);
        return (PRESPsEndpointEntity *)made;
    }
    /* The group and whatever it still holds; the service shuts down only without groups. */
    void drop(PRESPsGroupEntity *g)
    {
        int32_t status = 0;
        EXPECT_TRUE(PRESPsService_destroyAllLocalEndpointsInGroup(service, &status, g, worker));
        EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, g, worker));
    }
    template <typename Record>
    static Record *recordOf(PRESPsEndpointEntity *entity)
    {
        return (Record *)((char *)entity - offsetof(Record, endpointEntity));
    }

    PRESTypePlugin plugin = {};
    int listener = 0;
};

TEST_F(PsServiceEndpointCreateTest, AWriterIsMadeDisabledInItsGroupWithItsQosAndBuffers)
{
    ASSERT_NE(nullptr, create());
    PRESPsGroupEntity *publisher = group(0x08);
    ASSERT_NE(nullptr, publisher);
    CreateWriterProperty p;
    char name[] = "pressure";
    p.property.qos.publication_name.name = name;
    p.addProperty("dds.data_writer.history.depth_hint", "4");
    int32_t status = 0;
    int32_t autoenable = -1;
    PRESPsEndpointEntity *entity = make(publisher, 0x03, &p.property, &status, &autoenable);
    ASSERT_NE(nullptr, entity);
    EXPECT_EQ(0x20d1000, status);
    EXPECT_EQ(1, autoenable);

    /* A kind alone gets a key of the service; the prefix is the participant's. */
    EXPECT_EQ(0x03u, entity->guid.objectId & 0xFFu);
    EXPECT_NE(0u, entity->guid.objectId >> 8);
    EXPECT_EQ(0x01020304u, entity->guid.prefix.hostId);
    EXPECT_EQ(0x090A0B0Cu, entity->guid.prefix.instanceId);
    EXPECT_EQ(0, entity->state);
    EXPECT_EQ(publisher, entity->group);
    EXPECT_EQ(&service->table, entity->head.service);

    PRESPsWriter *writer = recordOf<PRESPsWriter>(entity);
    EXPECT_EQ(entity, writer->head.entity);
    EXPECT_EQ(&plugin, writer->head.typePlugin);
    EXPECT_EQ((const void *)&listener, writer->head.listener);
    EXPECT_EQ(0x4u, writer->head.listenerMask);
    EXPECT_STREQ("pressure", writer->head.name);
    ASSERT_EQ(3, writer->head.userData.length);
    EXPECT_EQ(0, memcmp("abc", writer->head.userData.buffer, 3));
    EXPECT_STREQ("4", PRESPropertyQosPolicy_getValue(&writer->property, "dds.data_writer.history.depth_hint"));
    /* The DDS object follows the record at its alignment. */
    const size_t offset = (size_t)((char *)entity->ddsObject - (char *)writer);
    EXPECT_GE(offset, sizeof(PRESPsWriter));
    EXPECT_EQ(0u, offset % 8);
    EXPECT_LT(offset, sizeof(PRESPsWriter) + 8);

    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_WRITER));
    EXPECT_EQ(1, ((PRESPsWriterGroup *)groupArea(publisher, true))->endpointCount);
    EXPECT_EQ(1, service->localWriterCount);

    /* A full id keeps its key; the same key again in the group is refused and leaves the first one alone. */
    PRESPsEndpointEntity *second = make(publisher, 0x00001203u, &p.property);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(0x00001203u, second->guid.objectId);
    PsServiceLogCapture log;
    EXPECT_EQ(nullptr, make(publisher, 0x00001203u, &p.property, &status));
    EXPECT_EQ(0x20d1001, status);
    EXPECT_TRUE(log.contains("!assert pres psWriter"));
    EXPECT_EQ(2, records(PRES_PS_SERVICE_TABLE_WRITER));
    EXPECT_EQ(2, service->localWriterCount);
    EXPECT_EQ(0, second->state);

    EXPECT_TRUE(PRESPsService_destroyLocalEndpoint(&service->table, &status, &publisher->head, &entity->head, worker));
    drop(publisher);
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_WRITER));
    EXPECT_EQ(0, service->localWriterCount);
}

TEST_F(PsServiceEndpointCreateTest, AReaderTakesOnlyMulticastAddresses)
{
    ASSERT_NE(nullptr, create());
    PRESPsGroupEntity *subscriber = group(0x09);
    ASSERT_NE(nullptr, subscriber);
    const struct {
        const char *what;
        unsigned char address[16];
        bool accepted;
    } cases[] = {
        {"IPv4 239.255.0.1", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 239, 255, 0, 1}, true},
        {"IPv4 224.0.0.0", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 224, 0, 0, 0}, true},
        {"IPv6 ff02::1", {0xFF, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, true},
        {"IPv4 192.168.1.1", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 192, 168, 1, 1}, false},
        {"IPv4 240.0.0.1", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 240, 0, 0, 1}, false},
        {"mapped 239.255.0.1", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 239, 255, 0, 1}, false},
    };
    int accepted = 0;
    for (const auto &c : cases) {
        CreateReaderProperty p;
        /* A unicast locator in front: every multicast locator is checked, not the first alone. */
        p.property.qos.multicastLocators.count = 2;
        p.property.qos.multicastLocators.locator[0].address[0] = 0xFF;
        memcpy(p.property.qos.multicastLocators.locator[1].address, c.address, 16);
        PsServiceLogCapture log;
        int32_t status = 0;
        PRESPsEndpointEntity *reader = make(subscriber, 0x07, &p.property, &status);
        if (c.accepted) {
            EXPECT_NE(nullptr, reader) << c.what;
            accepted += reader != nullptr;
        } else {
            EXPECT_EQ(nullptr, reader) << c.what;
            EXPECT_EQ(0x20d100d, status) << c.what;
            EXPECT_TRUE(log.contains("invalid multicast address")) << c.what;
        }
    }
    EXPECT_EQ(accepted, records(PRES_PS_SERVICE_TABLE_READER));
    EXPECT_EQ(accepted, service->localReaderCount);
    drop(subscriber);
}

TEST_F(PsServiceEndpointCreateTest, OnlyUserEndpointsCountAgainstTheLimits)
{
    ASSERT_NE(nullptr, create());
    /* The limits alone: the tables themselves could still grow. */
    service->localWriters.maximal = 0;
    service->localReaders.maximal = 0;
    PRESPsGroupEntity *publisher = group(0x08);
    PRESPsGroupEntity *subscriber = group(0x09);
    ASSERT_NE(nullptr, publisher);
    ASSERT_NE(nullptr, subscriber);
    CreateWriterProperty w;
    CreateReaderProperty r;
    const struct {
        uint32_t objectId;
        bool writer;
        bool made;
    } cases[] = {
        {0x00000102u, true, false},  {0x00000203u, true, false}, {0x000100C2u, true, true},  {0x00000342u, true, true},
        {0x00000107u, false, false}, {0x0000013Cu, false, true}, {0x0000013Du, false, true}, {0x000200C7u, false, true},
    };
    for (const auto &c : cases) {
        PsServiceLogCapture log;
        PRESPsEndpointEntity *made = make(c.writer ? publisher : subscriber, c.objectId,
                                          c.writer ? (const void *)&w.property : (const void *)&r.property);
        EXPECT_EQ(c.made, made != nullptr) << std::hex << c.objectId;
        if (!c.made) {
            EXPECT_TRUE(log.contains(c.writer ? "pres psWriter exceed maximum count 0"
                                              : "pres psReader exceed maximum count 0"))
                << std::hex << c.objectId;
        }
    }
    EXPECT_EQ(0, service->localWriterCount);
    EXPECT_EQ(0, service->localReaderCount);
    EXPECT_EQ(2, records(PRES_PS_SERVICE_TABLE_WRITER));
    EXPECT_EQ(3, records(PRES_PS_SERVICE_TABLE_READER));
    drop(publisher);
    drop(subscriber);
    EXPECT_EQ(0, service->localWriterCount);
    EXPECT_EQ(0, service->localReaderCount);
}

TEST_F(PsServiceEndpointCreateTest, BuiltinEndpointsGetADdsObjectOnlyWhereTheChannelNeedsOne)
{
    ASSERT_NE(nullptr, create());
    PRESPsGroupEntity *publisher = group(0x08);
    PRESPsGroupEntity *subscriber = group(0x09);
    CreateWriterProperty w;
    CreateReaderProperty r;
    const struct {
        uint32_t objectId;
        bool userObject;
    } cases[] = {
        {0x00000102u, true},  {0x00000342u, true},  {0x00000382u, true}, {0x000100C2u, false},
        {0x00020182u, false}, {0x00020187u, false}, {0x00000487u, true}, {0x000201C3u, true},
        {0x000201C4u, true},  {0xFF0202C3u, true},  {0xFF0202C4u, true}, {0x000200C7u, false},
    };
    for (const auto &c : cases) {
        const bool writer = PRESPsService_getEndpointKindI(c.objectId) == PRES_PS_SERVICE_GROUP_KIND_WRITER;
        PRESPsEndpointEntity *made = make(writer ? publisher : subscriber, c.objectId,
                                          writer ? (const void *)&w.property : (const void *)&r.property);
        ASSERT_NE(nullptr, made) << std::hex << c.objectId;
        EXPECT_EQ(c.userObject, made->ddsObject != nullptr) << std::hex << c.objectId;
    }
    drop(publisher);
    drop(subscriber);
}

TEST_F(PsServiceEndpointCreateTest, AFailedQosCopyTakesTheNewRecordAndItsCountsBack)
{
    ASSERT_NE(nullptr, create());
    PRESPsGroupEntity *publisher = group(0x08);
    CreateWriterProperty p;
    p.property.qos.liveliness.lease_duration = {10, 0};
    p.property.qos.liveliness.assertions_per_lease_duration = 0;
    PsServiceLogCapture log;
    int32_t status = 0;
    EXPECT_EQ(nullptr, make(publisher, 0x02, &p.property, &status));
    EXPECT_EQ(0x20d1001, status);
    EXPECT_TRUE(log.contains("copyToWriterRW"));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_WRITER));
    EXPECT_EQ(0, service->localWriterCount);
    EXPECT_EQ(0, ((PRESPsWriterGroup *)groupArea(publisher, true))->endpointCount);

    /* The service's pools got every buffer back: the same creation succeeds as often as there are records. */
    p.property.qos.liveliness.assertions_per_lease_duration = 1;
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(nullptr, make(publisher, 0x02, &p.property)) << i;
    }
    drop(publisher);
}

TEST_F(PsServiceEndpointCreateTest, AGroupScopedPublisherGivesBatchingAndTurboWritersItsVirtualGuid)
{
    ASSERT_NE(nullptr, create());
    PRESPsWriterGroupProperty groupScope;
    memset(&groupScope, 0, sizeof(groupScope));
    groupScope.presentation.access_scope = 2;
    groupScope.autoenableCreatedEntities = 0;
    groupScope.asynchronousPublisher.disableAsynchronousBatch = 1;
    PRESPsGroupEntity *publisher = group(0x08, &groupScope);
    ASSERT_NE(nullptr, publisher);
    MIGRtpsGuid groupGuid;
    memcpy(&groupGuid, publisher->virtualGuid, sizeof(groupGuid));
    const struct {
        const char *what;
        bool batch;
        const char *turbo;
        uint32_t objectId;
        bool groupGuidExpected;
    } cases[] = {
        {"plain", false, nullptr, 0x02, false},
        {"batching", true, nullptr, 0x02, true},
        {"turbo", false, "true", 0x02, true},
        {"turbo off", false, "false", 0x02, false},
        {"builtin turbo", false, "true", 0x000003C2u, false},
    };
    for (const auto &c : cases) {
        CreateWriterProperty p;
        p.property.qos.batch.enable = c.batch;
        if (c.turbo != nullptr) {
            p.addProperty("dds.data_writer.enable_turbo_mode", c.turbo);
        }
        int32_t autoenable = -1;
        PRESPsEndpointEntity *made = make(publisher, c.objectId, &p.property, nullptr, &autoenable);
        ASSERT_NE(nullptr, made) << c.what;
        EXPECT_EQ(0, autoenable) << c.what;
        const MIGRtpsGuid &virtualGuid = recordOf<PRESPsWriter>(made)->qos.virtual_guid;
        EXPECT_EQ(c.groupGuidExpected, memcmp(&virtualGuid, &groupGuid, sizeof(groupGuid)) == 0) << c.what;
        if (!c.groupGuidExpected) {
            EXPECT_EQ(0, memcmp(&virtualGuid, &made->guid, sizeof(made->guid))) << c.what;
        }
    }
    drop(publisher);
}

TEST_F(PsServiceEndpointCreateTest, AnythingButAWriterOrReaderKindIsRefused)
{
    ASSERT_NE(nullptr, create());
    PRESPsGroupEntity *publisher = group(0x08);
    CreateWriterProperty p;
    for (uint32_t objectId : {0x00000108u, 0x00000101u, 0x0000013Eu, 0x00000105u}) {
        PsServiceLogCapture log;
        EXPECT_EQ(nullptr, make(publisher, objectId, &p.property)) << std::hex << objectId;
        EXPECT_TRUE(log.contains("!precondition")) << std::hex << objectId;
    }
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_WRITER));
    drop(publisher);
}

TEST_F(PsServiceEndpointCreateTest, TheServiceGivesBackWhatAnEndpointWasMadeWith)
{
    ASSERT_NE(nullptr, create());
    PRESPsGroupEntity *subscriber = group(0x09);
    CreateReaderProperty given;
    char name[] = "sensor";
    char role[] = "backup";
    given.property.qos.subscription_name = {name, role};
    given.property.qos.history.depth = 7;
    given.property.qos.deadline = {3, 0};
    given.addProperty("dds.data_reader.state.checkpoint_frequency", "5");
    PRESPsEndpointEntity *reader = make(subscriber, 0x07, &given.property);
    ASSERT_NE(nullptr, reader);

    /* The caller's property with room of its own for the variable-length parts. */
    CreateReaderProperty read;
    char readName[256] = "";
    char readRole[256] = "";
    read.property.qos.subscription_name = {readName, readRole};
    read.property.qos.user_data.length = 0;
    read.property.qos.history.depth = 0;
    ASSERT_TRUE(PRESPsService_getLocalEndpointProperty(&service->table, &read.property, &reader->head, worker));
    EXPECT_EQ(7, read.property.qos.history.depth);
    EXPECT_EQ(3, read.property.qos.deadline.sec);
    EXPECT_STREQ("sensor", readName);
    EXPECT_STREQ("backup", readRole);
    ASSERT_EQ(3, read.property.qos.user_data.length);
    EXPECT_EQ(0, memcmp("abc", read.userData, 3));
    EXPECT_STREQ(
        "5", PRESPropertyQosPolicy_getValue(&read.property.qos.property, "dds.data_reader.state.checkpoint_frequency"));
    EXPECT_EQ(property.participant->property.vendorId, read.property.vendorId);

    /* A reader on its way out, or no endpoint at all, gives nothing. */
    recordOf<PRESPsReader>(reader)->endpointEntity.state = 2;
    PsServiceLogCapture log;
    EXPECT_FALSE(PRESPsService_getLocalEndpointProperty(&service->table, &read.property, &reader->head, worker));
    EXPECT_TRUE(log.contains("pres psReader already destroyed"));
    recordOf<PRESPsReader>(reader)->endpointEntity.state = 0;
    PRESPsEndpointEntity group = {};
    group.guid.objectId = 0x108;
    EXPECT_FALSE(PRESPsService_getLocalEndpointProperty(&service->table, &read.property, &group.head, worker));
    EXPECT_TRUE(log.contains("!precondition"));
    drop(subscriber);
}

} // namespace

namespace {

/* Buffers of the pool handed out and not yet returned. */
int32_t outstanding(const REDAFastBufferPool *pool)
{
    return pool->property.dynamicAlloc ? pool->bufferCount : pool->bufferCount - (pool->freeTop + 1);
}

/* Three data tags: one more than the service's data-tag lists hold. */
struct TooManyDataTags {
    TooManyDataTags()
    {
        tags.maximum = 3;
        tags.entries = entries;
        tags.stringArea = strings;
        tags.stringCapacity = sizeof(strings);
        for (const char *name : {"a", "b", "c"}) {
            EXPECT_TRUE(PRESPropertyQosPolicy_addStringProperty(&tags, name, "1"));
        }
    }
    PRESDataTagQosPolicy tags = {};
    PRESProperty entries[3];
    char strings[32];
};

TEST_F(PsServiceEndpointCreateTest, DataTagsBeyondTheServiceLimitGiveTheirBufferBack)
{
    ASSERT_NE(nullptr, create());
    TooManyDataTags tooMany;
    const struct {
        int32_t groupKind;
        uint32_t objectId;
        int32_t pool;
        int32_t table;
    } cases[] = {{0x08, 0x02, PRES_PS_SERVICE_POOL_WRITER_DATA_TAG, PRES_PS_SERVICE_TABLE_WRITER},
                 {0x09, 0x07, PRES_PS_SERVICE_POOL_READER_DATA_TAG, PRES_PS_SERVICE_TABLE_READER}};
    for (const auto &row : cases) {
        PRESPsGroupEntity *g = group(row.groupKind);
        ASSERT_NE(nullptr, g);
        CreateWriterProperty writer;
        CreateReaderProperty reader;
        writer.property.qos.data_tags = tooMany.tags;
        reader.property.qos.data_tags = tooMany.tags;
        const void *given = row.groupKind == 0x08 ? (const void *)&writer.property : &reader.property;
        REDAFastBufferPool *pool = service->pools[row.pool];
        ASSERT_NE(nullptr, pool);
        const int32_t before = outstanding(pool);
        PsServiceLogCapture log;
        for (int i = 0; i < 3; ++i) {
            int32_t status = 0;
            EXPECT_EQ(nullptr, make(g, row.objectId, given, &status)) << row.groupKind;
            EXPECT_EQ(0x20d1001, status);
        }
        EXPECT_TRUE(log.contains("copyDataTagPolicy"));
        EXPECT_EQ(before, outstanding(pool)) << row.groupKind;
        EXPECT_EQ(0, records(row.table));
        drop(g);
    }
}

} // namespace

namespace {

/*
 * Endpoints made up to the local limit and deleted again, round after round, with no clean-up of the database in
 * between: those deleted leave their room to those made next. Only a record that a cursor started before its
 * deletion may still stand on keeps its parts, until that cursor has finished.
 */
TEST_F(PsServiceEndpointCreateTest, DeletedEndpointsLeaveTheirRoomBeforeTheDatabaseCleanUp)
{
    const int32_t kLimit = 4;
    const PRESTableSettings capped = {{2, kLimit, 1}, 1};
    property.localWriters = capped;
    property.localReaders = capped;
    ASSERT_NE(nullptr, create());
    const struct {
        int32_t groupKind;
        uint32_t objectId;
        int32_t table;
    } cases[] = {{0x08, 0x02, PRES_PS_SERVICE_TABLE_WRITER}, {0x09, 0x07, PRES_PS_SERVICE_TABLE_READER}};
    REDAWorker *other = REDAWorkerFactory_createWorker(factory, "reading thread");
    ASSERT_NE(nullptr, other);
    for (const auto &row : cases) {
        SCOPED_TRACE(row.groupKind);
        PRESPsGroupEntity *g = group(row.groupKind);
        ASSERT_NE(nullptr, g);
        char name[] = "sensor";
        char role[] = "backup";
        CreateWriterProperty writer;
        CreateReaderProperty reader;
        writer.property.qos.publication_name = {name, role};
        reader.property.qos.subscription_name = {name, role};
        const void *given = row.groupKind == 0x08 ? (const void *)&writer.property : &reader.property;
        const auto makeAll = [&](std::vector<PRESPsEndpointEntity *> &made) {
            for (int32_t i = 0; i < kLimit; ++i) {
                made.push_back(make(g, row.objectId, given));
                EXPECT_NE(nullptr, made.back()) << "endpoint " << i;
            }
        };
        const auto deleteAll = [&](std::vector<PRESPsEndpointEntity *> &made) {
            for (PRESPsEndpointEntity *e : made) {
                int32_t status = 0;
                if (e != nullptr) {
                    EXPECT_TRUE(
                        PRESPsService_destroyLocalEndpoint(&service->table, &status, &g->head, &e->head, worker));
                }
            }
            made.clear();
        };
        std::vector<PRESPsEndpointEntity *> made;
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            makeAll(made);
            deleteAll(made);
        }

        /* Deleted while another worker's cursor is started: that cursor may still reach them. */
        makeAll(made);
        REDACursor *reading = PRESPsService_startCursorI(service, row.table, 0, other);
        ASSERT_NE(nullptr, reading);
        deleteAll(made);
        {
            PsServiceLogCapture log;
            EXPECT_EQ(nullptr, make(g, row.objectId, given));
        }
        REDACursor_finish(reading);
        makeAll(made);
        deleteAll(made);
        drop(g);
    }
    REDAWorkerFactory_destroyWorker(factory, other);
}

} // namespace
