#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsServiceFixture.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/VirtualReaderOdbc.h"
#include "support/OdbcTestDatabase.h"

namespace {

/* A reader made through the service, with a property list the test fills before creation. */
class PsServiceReaderQueueCreateTest : public PsServiceFixture {
protected:
    void SetUp() override
    {
        PsServiceFixture::SetUp();
        ASSERT_NE(nullptr, create());
        int32_t status = 0;
        subscriber = PRESPsService_createGroup(service, &status, 0, 0x09, nullptr, nullptr, 0, nullptr, worker);
        ASSERT_NE(nullptr, subscriber);
        subscriberArea = (PRESPsReaderGroup *)((char *)subscriber - offsetof(PRESPsReaderGroup, groupEntity));
    }
    void TearDown() override
    {
        if (service != nullptr && subscriber != nullptr) {
            subscriberArea->virtualWriterList = nullptr;
            subscriber->virtualWriterList = nullptr;
            int32_t status = 0;
            EXPECT_TRUE(PRESPsService_destroyAllLocalEndpointsInGroup(service, &status, subscriber, worker));
            EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, subscriber, worker));
        }
        PsServiceFixture::TearDown();
    }
    /* The groups, when given, live no longer than the creation, as a caller's property does. */
    PRESPsReader *reader(uint32_t objectId, std::initializer_list<std::pair<const char *, const char *>> properties,
                         std::initializer_list<PRESEndpointGroup> groups = {}, bool made = true)
    {
        PRESPsReaderProperty p;
        memset(&p, 0, sizeof(p));
        std::vector<PRESEndpointGroup> required(groups);
        p.qos.availability.required_matched_endpoint_groups.maximum = (int32_t)required.size();
        p.qos.availability.required_matched_endpoint_groups.length = (int32_t)required.size();
        p.qos.availability.required_matched_endpoint_groups.groups = required.empty() ? nullptr : required.data();
        PRESProperty entries[8];
        char strings[512];
        PRESPropertyQosPolicy &list = p.qos.property;
        list.maximum = 8;
        list.entries = entries;
        list.stringArea = strings;
        list.stringCapacity = sizeof(strings);
        for (const auto &entry : properties) {
            EXPECT_TRUE(PRESPropertyQosPolicy_addStringProperty(&list, entry.first, entry.second));
        }
        p.qos.endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
        p.qos.reliability.kind = 1;
        p.qos.liveliness.lease_duration = {0x7FFFFFFF, 0xFFFFFFFFu};
        p.qos.liveliness.assertions_per_lease_duration = 1;
        p.qos.history.depth = 4;
        p.qos.deadline = {5, 0};
        p.qos.resource_limits = {2, 16, 0, 1, 4, 0, 16, 1};
        p.qos.reader_resource_limits.max_samples_per_read = 8;
        p.qos.reader_resource_limits.initial_infos = 1;
        p.qos.reader_resource_limits.max_infos = -1;
        p.qos.reader_resource_limits.initial_outstanding_reads = 1;
        p.qos.reader_resource_limits.max_outstanding_reads = -1;
        p.qos.reader_resource_limits.initial_remote_writers = 1;
        p.qos.reader_resource_limits.max_remote_writers = -1;
        p.qos.reader_resource_limits.initial_remote_virtual_writers = 1;
        p.qos.reader_resource_limits.max_remote_virtual_writers = -1;
        p.qos.reader_resource_limits.initial_remote_writers_per_instance = 1;
        p.qos.reader_resource_limits.max_remote_writers_per_instance = -1;
        p.qos.reader_resource_limits.initial_remote_virtual_writers_per_instance = 1;
        p.qos.reader_resource_limits.max_remote_virtual_writers_per_instance = -1;
        p.qos.reader_resource_limits.max_samples_per_remote_writer = 16;
        p.qos.reader_data_lifecycle = {{0x7FFFFFFF, 0xFFFFFFFFu}, {0x7FFFFFFF, 0xFFFFFFFFu}, {0x7FFFFFFF, 0xFFFFFFFFu}};
        p.qos.availability.max_data_availability_waiting_time = {-1, 0};
        p.qos.availability.max_endpoint_availability_waiting_time = {-1, 0};
        p.qos.representation.maximum = PRES_DATA_REPRESENTATION_MAX;
        p.qos.representation.length = 1;
        PRESPsServiceLocalEndpointArguments args = {REDA_WEAK_REFERENCE_INITIALIZER, &p, nullptr, 0, nullptr};
        int32_t status = 0;
        PRESLocalEndpoint *endpoint = PRESPsService_createLocalEndpoint(
            &service->table, &status, (int32_t)objectId, &subscriber->head, nullptr, &plugin, &args, worker);
        EXPECT_EQ(made, endpoint != nullptr) << std::hex << objectId;
        return endpoint == nullptr ? nullptr
                                   : (PRESPsReader *)((char *)endpoint - offsetof(PRESPsReader, endpointEntity));
    }
    void *queue(PRESPsReader *r, int32_t *depth = nullptr, const MIGRtpsGuid *topicQuery = nullptr)
    {
        return PRESPsService_createReaderQueue(service, depth, topicQuery, subscriberArea, 0, r, "Square", "Shape",
                                               worker);
    }
    static bool keylessKind(const PRESPsReader *r)
    {
        const uint32_t kind = r->endpointEntity.guid.objectId & 0x3Fu;
        return kind == 0x03u || kind == 0x04u || kind == 0x3Cu;
    }
    static void drop(const PRESPsReader *r, void *made)
    {
        if (made == nullptr) {
            return;
        }
        if (keylessKind(r)) {
            PRESPsReaderQueue_delete((PRESPsReaderQueue *)made);
        } else {
            PRESCstReaderCollator_delete((PRESCstReaderCollator *)made);
        }
    }

    PRESTypePlugin plugin = {};
    PRESPsGroupEntity *subscriber = nullptr;
    PRESPsReaderGroup *subscriberArea = nullptr;
};

TEST_F(PsServiceReaderQueueCreateTest, TheKindChoosesTheQueueAndOnlyUserReadersKeepDurableState)
{
    const struct {
        uint32_t objectId;
        int32_t depth;
        int32_t checkpoints;
    } cases[] = {
        {0x0000013Cu, 0, 1}, {0x0000023Du, 0, 1}, {0x000003C7u, 0, 1}, {0x00000404u, 7, 1}, {0x00000507u, 7, 1},
    };
    for (const auto &c : cases) {
        PRESPsReader *r = reader(c.objectId, {{"dds.data_reader.state.checkpoint_frequency", "-5"},
                                              {"dds.data_reader.state.persistence_service.request_depth", "7"}});
        ASSERT_NE(nullptr, r);
        int32_t depth = -1;
        void *made = queue(r, &depth);
        ASSERT_NE(nullptr, made) << std::hex << c.objectId;
        EXPECT_EQ(c.depth, depth) << std::hex << c.objectId;
        /* Each queue's own record tells which was made: the reader's GUID sits where that record keeps it. */
        if (keylessKind(r)) {
            const PRESPsReaderQueueProperty &p = ((PRESPsReaderQueue *)made)->property;
            EXPECT_EQ(c.objectId, p.readerGuid.objectId);
            EXPECT_EQ(c.checkpoints, p.checkpointFrequency);
            EXPECT_EQ(5, p.deadline.sec);
        } else {
            const PRESCstReaderCollatorProperty &p = ((PRESCstReaderCollator *)made)->property;
            EXPECT_EQ(c.objectId, p.readerGuid.objectId) << std::hex << c.objectId;
            EXPECT_EQ(c.checkpoints, p.checkpointFrequency);
            EXPECT_EQ(c.depth, p.persistenceRequestDepth);
            EXPECT_EQ(0x7FFFFFFF, p.deadline.sec);
            EXPECT_EQ(4, p.history.depth);
            EXPECT_EQ(4, p.instanceAllocation.maximal);
        }
        drop(r, made);
    }
}

TEST_F(PsServiceReaderQueueCreateTest, AnUnreachableDatabaseTurnsRestoreOffAndNoSecretIsLogged)
{
    /*
     * The tests' own data sources: the subscriber's connections really ask the driver manager, which otherwise
     * reads this machine's files and keeps what it read (a leak check would count it).
     */
    OdbcTestDatabase::instance();
    PRESPsReader *r = reader(0x107, {{"dds.data_reader.state.odbc.dsn", "NoSuchSource"},
                                     {"dds.data_reader.state.odbc.password", "s3cret-pw"},
                                     {"dds.data_reader.state.odbc.driver_ptr", "0x7f001234"},
                                     {"dds.data_reader.state.filter_old_samples", "true"}});
    ASSERT_NE(nullptr, r);
    PsServiceLogCapture log;
    void *made = queue(r);
    ASSERT_NE(nullptr, made);
    const PRESCstReaderCollatorProperty &p = ((PRESCstReaderCollator *)made)->property;
    EXPECT_EQ(QEL_FALSE, p.restoreState);
    EXPECT_EQ(QEL_TRUE, p.filterOldSamples);
    EXPECT_TRUE(log.contains("!create ODBC database connection"));
    EXPECT_TRUE(log.contains("driver_ptr is ignored"));
    EXPECT_FALSE(log.contains("s3cret-pw"));
    drop(r, made);

    /* A TopicQuery's queue has no durable state even with a data source named, and no filter. */
    const MIGRtpsGuid topicQuery = {{1, 2, 3}, 0x4C7};
    PsServiceLogCapture quiet;
    made = queue(r, nullptr, &topicQuery);
    ASSERT_NE(nullptr, made);
    const PRESCstReaderCollatorProperty &q = ((PRESCstReaderCollator *)made)->property;
    EXPECT_EQ(QEL_FALSE, q.filterOldSamples);
    EXPECT_EQ(0, memcmp(&topicQuery, &q.topicQueryGuid, sizeof(topicQuery)));
    EXPECT_FALSE(quiet.contains("ODBC"));
    drop(r, made);
}

TEST_F(PsServiceReaderQueueCreateTest, AKeyedReaderRefusesAnAccessScopeOutsideTheFour)
{
    const struct {
        const char *scope;
        bool made;
    } cases[] = {{"0", true}, {"3", true}, {"4", false}, {"-1", false}};
    for (const auto &c : cases) {
        PRESPsReader *r = reader(0x07, {{"dds.data_reader.queue.effective_access_scope", c.scope}});
        ASSERT_NE(nullptr, r);
        PsServiceLogCapture log;
        void *made = queue(r);
        EXPECT_EQ(c.made, made != nullptr) << c.scope;
        EXPECT_EQ(!c.made, log.contains("invalid effective access_scope")) << c.scope;
        if (made != nullptr) {
            EXPECT_EQ(atoi(c.scope), ((PRESCstReaderCollator *)made)->property.presentation.accessScope);
        }
        drop(r, made);
    }
}

TEST_F(PsServiceReaderQueueCreateTest, AutomaticWaitingTimesFollowTheAccessScope)
{
    const struct {
        int32_t scope;
        const char *filterRedundant;
        int32_t waitingSec;
        int32_t mode;
    } cases[] = {
        {1, "false", 0, 0},
        {1, "true", 0, 1},
        {2, "false", 0x7FFFFFFF, 2},
    };
    for (const auto &c : cases) {
        PRESPsReader *r = reader(0x04, {{"dds.data_reader.state.filter_redundant_samples", c.filterRedundant}});
        ASSERT_NE(nullptr, r);
        r->presentation.access_scope = c.scope;
        void *made = queue(r);
        ASSERT_NE(nullptr, made);
        const PRESPsReaderQueueProperty &p = ((PRESPsReaderQueue *)made)->property;
        EXPECT_EQ(c.mode, p.virtualWriterMode) << c.scope << c.filterRedundant;
        EXPECT_EQ(c.waitingSec, p.availability.dataAvailabilityWaitingTime.sec);
        EXPECT_EQ(c.waitingSec, p.availability.endpointAvailabilityWaitingTime.sec);
        /* A GROUP reader's queue gives the subscriber the list its later readers share. */
        EXPECT_EQ(c.scope >= 2, subscriberArea->virtualWriterList != nullptr);
        if (c.scope >= 2) {
            EXPECT_EQ((void *)PRESPsReaderQueue_getVirtualWriterList((PRESPsReaderQueue *)made),
                      subscriberArea->virtualWriterList);
            EXPECT_EQ(subscriberArea->virtualWriterList, subscriber->virtualWriterList);
        }
        /* The shared list is the subscriber's, not the queue's: it outlives the reader. */
        PRESReaderQueueVirtualWriterList *shared =
            (PRESReaderQueueVirtualWriterList *)subscriberArea->virtualWriterList;
        subscriberArea->virtualWriterList = nullptr;
        subscriber->virtualWriterList = nullptr;
        drop(r, made);
        if (shared != nullptr) {
            PRESReaderQueueVirtualWriterList_delete(shared);
        }
    }
}

/*
 * The queue is made when the reader is enabled, long after the property that named the writers it requires: the
 * reader keeps them, and its queue's virtual writer list requires them, keyed or keyless. More groups than the
 * service allows make no reader.
 */
TEST_F(PsServiceReaderQueueCreateTest, TheRequiredEndpointGroupsReachTheQueueMadeAfterTheProperty)
{
    for (const uint32_t objectId : {0x04u, 0x07u}) {
        std::string primary = "primary", audit = "audit";
        PRESPsReader *r = reader(objectId, {}, {{&primary[0], 2}, {&audit[0], 1}});
        ASSERT_NE(nullptr, r);
        /* The caller's strings are gone. */
        primary.assign(primary.size(), 'x');
        audit.assign(audit.size(), 'x');
        r->qos.availability.max_endpoint_availability_waiting_time = {5, 0};
        void *made = queue(r);
        ASSERT_NE(nullptr, made) << std::hex << objectId;
        const PRESReaderQueueVirtualWriterList *list =
            keylessKind(r) ? PRESPsReaderQueue_getVirtualWriterList((PRESPsReaderQueue *)made)
                           : PRESCstReaderCollator_getVirtualWriterList((PRESCstReaderCollator *)made);
        ASSERT_NE(nullptr, list) << std::hex << objectId;
        ASSERT_EQ(2, list->requiredEndpointGroups.length) << std::hex << objectId;
        EXPECT_STREQ("primary", list->requiredEndpointGroups.elements[0].name);
        EXPECT_EQ(2, list->requiredEndpointGroups.elements[0].value);
        EXPECT_STREQ("audit", list->requiredEndpointGroups.elements[1].name);
        EXPECT_EQ(1, list->requiredEndpointGroups.elements[1].value);
        drop(r, made);
    }
    /* The fixture's service allows two groups. */
    char a[] = "a", b[] = "b", c[] = "c";
    EXPECT_EQ(nullptr, reader(0x04, {}, {{a, 1}, {b, 1}, {c, 1}}, false));
}

TEST_F(PsServiceReaderQueueCreateTest, AReachableDatabaseKeepsRestoreOnThroughTheSubscribersConnections)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    database.resetSqlite(OdbcTestDatabase::sqliteDsn);
    /* The connections the subscriber's readers share: its creation made them. */
    ASSERT_NE(nullptr, subscriberArea->odbcConnectionGroup);
    const struct {
        const char *dsn;
        bool restore;
    } cases[] = {{OdbcTestDatabase::sqliteDsn, true}, {"QelNoSuchSource", false}};
    /* A keyless reader and a keyed one: each keeps its state on the connection. */
    for (const uint32_t objectId : {0x04u, 0x07u}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << objectId << " " << c.dsn);
            PRESPsReader *r = reader(objectId, {{"dds.data_reader.state.odbc.dsn", c.dsn},
                                                {"dds.data_reader.state.odbc.driver", "libodbc.so.2"}});
            ASSERT_NE(nullptr, r);
            PsServiceLogCapture log;
            void *made = queue(r);
            ASSERT_NE(nullptr, made);
            const bool keyless = keylessKind(r);
            EXPECT_EQ(c.restore ? QEL_TRUE : QEL_FALSE, keyless
                                                            ? ((PRESPsReaderQueue *)made)->property.restoreState
                                                            : ((PRESCstReaderCollator *)made)->property.restoreState);
            void *virtualReader =
                keyless ? ((PRESPsReaderQueue *)made)->virtualReader : ((PRESCstReaderCollator *)made)->virtualReader;
            ASSERT_NE(nullptr, virtualReader);
            EXPECT_EQ(c.restore ? QEL_TRUE : QEL_FALSE,
                      PRESReaderQueueVirtualReader_isOdbcEnabled((PRESReaderQueueVirtualReader *)virtualReader));
            EXPECT_EQ(!c.restore, log.contains("!create ODBC database connection"));
            drop(r, made);
        }
    }
}

} // namespace

/*
 * Only the discovery detectors take a disposal or unregistration from their instance's own participant alone: an
 * instance there is a participant or one of its endpoints, and another sender must not end it in its name.
 */
TEST_F(PsServiceReaderQueueCreateTest, OnlyTheDiscoveryDetectorsTakeInstanceChangesFromTheKeyParticipantAlone)
{
    const struct {
        uint32_t objectId;
        bool guarded;
    } cases[] = {
        {0x000100C7u, true}, {0xFF0101C7u, true},  {0x000003C7u, true},  {0xFF0003C7u, true},  {0x000004C7u, true},
        {0xFF0004C7u, true}, {0x00000107u, false}, {0x00000207u, false}, {0x00020187u, false}, {0x000200C7u, false},
    };
    for (const auto &c : cases) {
        PRESPsReader *r = reader(c.objectId, {});
        ASSERT_NE(nullptr, r);
        void *made = queue(r);
        ASSERT_NE(nullptr, made) << std::hex << c.objectId;
        if (!keylessKind(r)) {
            EXPECT_EQ(c.guarded ? QEL_TRUE : QEL_FALSE,
                      ((PRESCstReaderCollator *)made)->property.instanceChangesFromKeyParticipantOnly)
                << std::hex << c.objectId;
        } else {
            EXPECT_FALSE(c.guarded) << std::hex << c.objectId;
        }
        drop(r, made);
    }
}
