#include <string.h>

#include <vector>

#include "pres/psservice/PsServiceFixture.h"
#include "pres/psservice/PsWriterFixture.h"
#include "support/ManualClock.h"

namespace {

class PsServiceQueryTest : public PsServiceFixture {
protected:
    void SetUp() override
    {
        PsServiceFixture::SetUp();
        ASSERT_NE(nullptr, create());
    }
    /* A local reader record as the endpoint operations leave one, in the given state. */
    void addReader(uint32_t group, uint32_t endpoint, int32_t state, uint32_t flags, int32_t reliable)
    {
        REDACursor *cursor = PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_READER, 0, worker);
        ASSERT_NE(nullptr, cursor);
        const uint32_t key[2] = {group, endpoint};
        std::vector<char> readOnly(64 * sizeof(void *), 0);
        PRESPsReader *reader = (PRESPsReader *)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, nullptr, nullptr, key, readOnly.data(), tableArea);
        ASSERT_NE(nullptr, reader);
        reader->head.entity = &reader->endpointEntity;
        reader->endpointEntity.state = state;
        reader->endpointEntity.guid.objectId = endpoint;
        reader->head.protocolFlags = flags;
        reader->head.reliable = reliable;
        reader->propertyChangeEpoch = 40 + state;
        ASSERT_TRUE(REDACursor_getWeakReference(cursor, nullptr, &reader->endpointEntity.self));
        lastReader = &reader->endpointEntity;
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
    }
    PRESPsEndpointEntity *lastReader = nullptr;
    /* A local writer record in the given state. */
    void addWriter(uint32_t group, uint32_t endpoint, int32_t state)
    {
        REDACursor *cursor = PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_WRITER, 0, worker);
        ASSERT_NE(nullptr, cursor);
        const uint32_t key[2] = {group, endpoint};
        std::vector<char> readOnly(64 * sizeof(void *), 0);
        PRESPsWriter *writer = (PRESPsWriter *)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, nullptr, nullptr, key, readOnly.data(), tableArea);
        ASSERT_NE(nullptr, writer);
        writer->head.entity = &writer->endpointEntity;
        writer->endpointEntity.state = state;
        writer->endpointEntity.guid.objectId = endpoint;
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
    }
    void removeReaders() { removeAll(PRES_PS_SERVICE_TABLE_READER); }
    void removeAll(int32_t table)
    {
        REDACursor *cursor = PRESPsService_startLockedCursorI(service, table, 0, worker);
        ASSERT_NE(nullptr, cursor);
        REDACursor_gotoTop(cursor);
        while (REDACursor_gotoNext(cursor)) {
            REDACursor_removeRecord(cursor, nullptr, nullptr);
        }
        REDACursor_finish(cursor);
    }
};

TEST_F(PsServiceQueryTest, GroupWalkFiltersOnTheEntityKind)
{
    int32_t status = 0;
    PRESPsGroupEntity *user =
        PRESPsService_createGroup(service, &status, 0, 0x08, nullptr, nullptr, 0, nullptr, worker);
    PRESPsGroupEntity *builtin =
        PRESPsService_createGroup(service, &status, 0, 0xC8, nullptr, nullptr, 0, nullptr, worker);
    ASSERT_TRUE(user != nullptr && builtin != nullptr);
    ASSERT_TRUE(PRESPsService_lockGroups(service, &status, 2, worker));
    EXPECT_EQ(1, PRESPsService_getGroupCount(service, 2));
    REDACursor *cursor = PRESPsService_getIterator(service, &status, 2, worker);
    ASSERT_NE(nullptr, cursor);
    EXPECT_EQ(0x20d1000, status);
    std::vector<PRESPsGroupEntity *> seen;
    while (PRESPsGroupEntity *g = PRESPsService_getNextGroup(service, &status, cursor, 0x08, worker)) {
        seen.push_back(g);
    }
    EXPECT_EQ(0x20d1000, status);
    PRESPsService_finishIterator(nullptr, cursor);
    ASSERT_TRUE(PRESPsService_unlockGroups(service, &status, 2, worker));
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(user, seen[0]);
    {
        PsServiceLogCapture log;
        EXPECT_EQ(nullptr, PRESPsService_getIterator(service, &status, 3, worker));
        EXPECT_TRUE(log.contains("!precondition\n"));
        EXPECT_EQ(0x20d1001, status);
    }
    EXPECT_TRUE(PRESPsService_destroyAllEntities(service, &status, worker));
}

TEST_F(PsServiceQueryTest, LocalReaderWalkStopsAtAReaderBeingDestroyed)
{
    addReader(0x109, 0x104, 1, 2, 1);
    addReader(0x109, 0x204, 0, 0, 0);
    addReader(0x209, 0x104, 3, 0, 0);
    int32_t status = 0;
    REDACursor *cursor = PRESPsService_getLocalReaderIterator(service, &status, worker);
    ASSERT_NE(nullptr, cursor);
    int32_t anonymous = -1;
    int32_t reliable = -1;
    PRESPsEndpointEntity *first = PRESPsService_getNextLocalReader(service, &status, &anonymous, &reliable, cursor);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0x104u, first->guid.objectId);
    EXPECT_EQ(2, anonymous);
    EXPECT_EQ(1, reliable);
    PRESPsEndpointEntity *second = PRESPsService_getNextLocalReader(service, &status, &anonymous, &reliable, cursor);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(0, anonymous);
    EXPECT_EQ(0, reliable);
    EXPECT_EQ(nullptr, PRESPsService_getNextLocalReader(service, &status, &anonymous, &reliable, cursor));
    EXPECT_EQ(0x20d1000, status);
    PRESPsService_finishIterator(nullptr, cursor);
    removeReaders();
}

namespace {

/* The walk as the participant's channels see it: {object id, reader} per visit; false at the stopAt-th visit. */
struct VisitedEndpoints {
    std::vector<std::pair<uint32_t, bool>> seen;
    size_t stopAt = 0;
    static QELBool visit(PRESLocalEndpoint *endpoint, QELBool isReader, void *context, REDAWorker *)
    {
        VisitedEndpoints *self = (VisitedEndpoints *)context;
        self->seen.emplace_back(((PRESPsEndpointEntity *)endpoint)->guid.objectId, isReader != QEL_FALSE);
        return self->seen.size() == self->stopAt ? QEL_FALSE : QEL_TRUE;
    }
};

} // namespace

TEST_F(PsServiceQueryTest, LocalEndpointWalkGoesThroughTheReadersThenTheWriters)
{
    /* a writer made first still comes after every reader */
    addWriter(0x108, 0x102, 1);
    addReader(0x109, 0x104, 1, 0, 0);
    addWriter(0x208, 0x202, 0);
    addReader(0x209, 0x204, 1, 0, 0);
    PRESService *table = &service->table;
    ASSERT_NE(nullptr, table->visitLocalEndpoints);
    const std::vector<std::pair<uint32_t, bool>> all = {{0x104, true}, {0x204, true}, {0x102, false}, {0x202, false}};
    const struct {
        size_t stopAt;
        QELBool result;
    } cases[] = {{0, QEL_TRUE}, {1, QEL_FALSE}, {3, QEL_FALSE}, {4, QEL_FALSE}};
    for (const auto &c : cases) {
        VisitedEndpoints visited;
        visited.stopAt = c.stopAt;
        EXPECT_EQ(c.result, table->visitLocalEndpoints(table, VisitedEndpoints::visit, &visited, worker)) << c.stopAt;
        const size_t count = c.stopAt == 0 ? all.size() : c.stopAt;
        const std::vector<std::pair<uint32_t, bool>> expected(all.begin(), all.begin() + count);
        EXPECT_EQ(expected, visited.seen) << c.stopAt;
        /* however the walk ends, it leaves the tables unlocked */
        EXPECT_FALSE(REDAWorker_holdsExclusiveArea(worker, tableArea)) << c.stopAt;
    }
    removeReaders();
    removeAll(PRES_PS_SERVICE_TABLE_WRITER);
}

/*
 * Matching keeps a reader's record open while it calls the status listener, which looks the reader up by GUID on
 * the same worker; a writer's link gives up the owner mark first. Either way both look-ups find the endpoint and
 * leave the area as being modified: a version published early would let other threads copy it half changed.
 */
TEST_F(PsServiceQueryTest, LookupsReachAnEndpointTheirWorkerHoldsOpen)
{
    addReader(0x109, 0x104, 1, 1, 1);
    const MIGRtpsGuid guid = {{0, 0, 0}, 0x104};
    PRESPsGroupEntity group = {};
    group.objectId = 0x109;
    for (bool ownerGivenUp : {false, true}) {
        SCOPED_TRACE(ownerGivenUp);
        REDACursor *holder = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_READER, 6, worker);
        ASSERT_NE(nullptr, holder);
        const uint32_t key[2] = {0x109, 0x104};
        ASSERT_TRUE(REDACursor_gotoKeyEqual(holder, nullptr, key));
        ASSERT_NE(nullptr, REDACursor_modifyReadWriteArea(holder, nullptr));
        if (ownerGivenUp) {
            REDACursor_clearReadWriteAreaOwner(holder);
        }
        const REDARecordAdmin *admin = REDATable_getRecordAdmin(holder->table, holder->current->userData);
        {
            PsServiceLogCapture log;
            EXPECT_EQ((void *)lastReader, PRESPsService_lookupEntity(&service->table, nullptr, &guid, worker));
            EXPECT_EQ(lastReader, PRESPsService_lookupEndpointByGuidFromGroup(service, &group, &guid, worker));
            EXPECT_EQ("", log.output());
        }
        EXPECT_EQ(ownerGivenUp ? nullptr : holder, admin->readWriteOwner);
        EXPECT_EQ(0u, admin->readWriteVersion);
        REDACursor_finishReadWriteArea(holder);
        REDACursor_finish(holder);
        EXPECT_NE(0u, admin->readWriteVersion);
    }
    /* Quiet, the record is still found; a destroyed one is not. */
    EXPECT_EQ((void *)lastReader, PRESPsService_lookupEntity(&service->table, nullptr, &guid, worker));
    lastReader->state = 2;
    EXPECT_EQ(nullptr, PRESPsService_lookupEntity(&service->table, nullptr, &guid, worker));
    EXPECT_EQ(nullptr, PRESPsService_lookupEndpointByGuidFromGroup(service, &group, &guid, worker));
    removeReaders();
}

TEST_F(PsServiceQueryTest, ListenerForStatusLooksAtEndpointGroupThenService)
{
    int listener = 0;
    struct Case {
        bool endpoint;
        uint32_t endpointMask;
        bool group;
        uint32_t groupMask;
        bool service;
        uint32_t serviceMask;
        bool expected;
    };
    const Case cases[] = {
        {true, 0x80, false, 0, false, 0, true},   {true, 0x40, false, 0, false, 0, false},
        {false, 0x80, false, 0, false, 0, false}, {false, 0, true, 0x80, false, 0, true},
        {true, 0x1, true, 0x2, true, 0x80, true}, {true, 0x1, true, 0x2, true, 0x40, false},
        {false, 0, false, 0, false, 0x80, false},
    };
    for (const Case &c : cases) {
        PRESPsEndpointHead head;
        memset(&head, 0, sizeof(head));
        head.listener = c.endpoint ? &listener : nullptr;
        head.listenerMask = c.endpointMask;
        head.groupListener = c.group ? &listener : nullptr;
        head.groupListenerMask = c.groupMask;
        service->serviceListener = c.service ? &listener : nullptr;
        service->serviceListenerMask = c.serviceMask;
        EXPECT_EQ(c.expected, PRESPsService_hasListenerForStatus(&head, 0x80, service) != 0);
    }
}

TEST_F(PsServiceQueryTest, ChangedStatusMasksOnlyForEnabledEndpoints)
{
    PRESPsWriter writer;
    memset(&writer, 0, sizeof(writer));
    writer.head.entity = &writer.endpointEntity;
    writer.changes.offeredDeadlineMissed = 1;
    writer.changes.publicationMatched[1] = 3;
    writer.changes.reliableReaderActivity[3] = 1;
    EXPECT_EQ(0u, PRESPsService_getWriterChangedStatusMask(&writer));
    writer.endpointEntity.state = 1;
    EXPECT_EQ(0x200u | 0x2000u | 0x8000u, PRESPsService_getWriterChangedStatusMask(&writer));
    writer.changes.serviceRequestAccepted[0] = 1;
    writer.changes.reliableWriterCache[1] = 1;
    writer.changes.livelinessLost = 1;
    writer.changes.offeredIncompatibleQos = 1;
    EXPECT_EQ(0x200u | 0x2000u | 0x8000u | 0x100000u | 0x800u | 0x100u | 0x400u,
              PRESPsService_getWriterChangedStatusMask(&writer));

    PRESPsReader reader;
    memset(&reader, 0, sizeof(reader));
    reader.head.entity = &reader.endpointEntity;
    reader.changes.sampleLost = 1;
    reader.endpointEntity.dataAvailable = 1;
    EXPECT_EQ(0u, PRESPsService_getReaderChangedStatusMask(&reader));
    reader.endpointEntity.state = 1;
    EXPECT_EQ(0x2u | 0x80u, PRESPsService_getReaderChangedStatusMask(&reader));
    reader.changes.livelinessChanged[1] = 1;
    reader.changes.subscriptionMatched[0] = 1;
    reader.changes.sampleRejected = 1;
    reader.changes.requestedDeadlineMissed = 1;
    reader.changes.requestedIncompatibleQos = 1;
    EXPECT_EQ(0x2u | 0x80u | 0x10u | 0x4000u | 0x8u | 0x20u | 0x40u, PRESPsService_getReaderChangedStatusMask(&reader));
    reader.head.entity = nullptr;
    EXPECT_EQ(0u, PRESPsService_getReaderChangedStatusMask(&reader));
}

struct PostedNotification {
    static int32_t onEvent(const QELEventListener *, QELNtpTime *, QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                           const QELNtpTime *, void *, REDAWorker *)
    {
        return 0;
    }
};

TEST_F(PsServiceQueryTest, ListenersAreStoredAndTheServiceListenerNotifiesOnlyWhenEnabled)
{
    int local = 0;
    int remote = 0;
    PRESService *table = &service->table;
    EXPECT_TRUE(table->setLocalEndpointConfigListener(table, &local, worker));
    EXPECT_TRUE(table->setRemoteEndpointConfigListener(table, &remote, worker));
    EXPECT_EQ(&local, PRESPsService_getLocalEndpointConfigListener(table));
    EXPECT_EQ(&remote, PRESPsService_getRemoteEndpointConfigListener(table));
    int32_t status = 0;
    EXPECT_TRUE(table->unregisterRemoteEndpoint(table, &status, nullptr, worker));
    EXPECT_EQ(0x20d1000, status);

    service->eventListeners[PRES_PS_SERVICE_EVENT_NOTIFY_PARTICIPANT_LISTENER].listener.onEvent =
        PostedNotification::onEvent;
    int serviceListener = 0;
    EXPECT_TRUE(PRESPsService_setServiceListener(table, &serviceListener, 0x80));
    EXPECT_EQ(&serviceListener, PRESPsService_getServiceListener(table));
    EXPECT_EQ(0x80u, service->serviceListenerMask);
    EXPECT_TRUE(PRESPsService_setServiceListener(table, nullptr, 0x80));
    EXPECT_EQ(nullptr, PRESPsService_getServiceListener(table));

    EXPECT_EQ(service, PRESPsService_setSpinsPerMicrosecond(service, 5, 1));
    EXPECT_EQ(0x100000005ull, service->spinsPerMicrosecond);
}

} // namespace

namespace {

struct PrunedEndpoints {
    static std::vector<uint32_t> &writers()
    {
        static std::vector<uint32_t> seen;
        return seen;
    }
    static std::vector<uint32_t> &readers()
    {
        static std::vector<uint32_t> seen;
        return seen;
    }
    static void pruneWriter(PRESPsService *, PRESPsWriter *writer, const QELNtpTime *, REDAWorker *)
    {
        writers().push_back(writer->endpointEntity.guid.objectId);
    }
    static void pruneReader(PRESPsService *, PRESPsReader *reader, const QELNtpTime *, REDAWorker *)
    {
        readers().push_back(reader->endpointEntity.guid.objectId);
    }
};

TEST_F(PsServiceQueryTest, CleanupPrunesOnlyEnabledEndpoints)
{
    addReader(0x109, 0x104, 1, 0, 0);
    addReader(0x109, 0x204, 0, 0, 0); /* created, not enabled */
    addReader(0x209, 0x304, 1, 0, 0);
    const PRESPsServiceUpperLayer withPruning = {PrunedEndpoints::pruneWriter, PrunedEndpoints::pruneReader};
    PRESPsServiceUpperLayer_install(&withPruning);
    PrunedEndpoints::readers().clear();
    PrunedEndpoints::writers().clear();
    service->table.cleanup(&service->table, worker);
    PRESPsServiceUpperLayer_install(nullptr);
    EXPECT_EQ((std::vector<uint32_t>{0x104, 0x304}), PrunedEndpoints::readers());
    EXPECT_TRUE(PrunedEndpoints::writers().empty());
    removeReaders();
    uint32_t identifier[4] = {9, 9, 9, 9};
    EXPECT_EQ(1, PRESPsService_initializeIdentifier(identifier, 42));
    EXPECT_EQ(0u, identifier[0]);
    EXPECT_EQ(42u, identifier[2]);
    EXPECT_EQ(0u, identifier[3]);
}

} // namespace

namespace {

TEST_F(PsServiceQueryTest, TheParticipantFindsAnAnswerInEverySlotItCallsUnconditionally)
{
    PRESService *table = &service->table;
    int32_t status = 0;
    PRESPsGroupEntity *g = PRESPsService_createGroup(service, &status, 0, 0x09, nullptr, nullptr, 0, nullptr, worker);
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(table, g->head.service);
    MIGRtpsGuid guid = {{1, 2, 3}, 0x102};
    {
        PsServiceLogCapture log;
        /* A participant with nothing recorded goes without a word. */
        EXPECT_TRUE(table->removeMatchingRemoteEndpoints(table, &guid, 0, worker));
        /* A channel topic the service does not know is left to the participant's other services. */
        EXPECT_TRUE(table->dispatchBuiltinChannelSample(table, &status, "t", 1, 0, nullptr, nullptr, worker));
        EXPECT_TRUE(log.contains("Received unknown builtin channel topic name t\n")) << log.output();
        /* No writer filters anything yet: both filter-class slots have nothing to do. */
        EXPECT_TRUE(table->finalizeFilteredRemoteReaders(table, nullptr, worker));
        EXPECT_TRUE(table->removeFilteredTypeWriters(table, nullptr, worker));
        EXPECT_FALSE(table->assertRemoteEndpoint(table, &status, nullptr, nullptr, worker));
        EXPECT_FALSE(table->removeRemoteEndpoint(table, &status, &guid, worker));
        EXPECT_EQ(nullptr, table->createLocalEndpoint(table, &status, 4, &g->head, nullptr, nullptr, nullptr, worker));
        EXPECT_FALSE(table->destroyLocalEndpoint(table, &status, &g->head, nullptr, worker));
        EXPECT_TRUE(log.contains("!precondition\n"));
    }
    EXPECT_TRUE(table->destroyGroup(g->head.service, &status, &g->head, worker));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_READER_GROUP));
}

TEST_F(PsServiceQueryTest, EverySlotIsFilledAndReachesTheService)
{
    PRESService *table = &service->table;
    typedef void (*Slot)(void);
    Slot slots[PRES_SERVICE_SLOT_COUNT];
    memcpy(slots, table, sizeof(slots));
    for (int32_t i = 0; i < PRES_SERVICE_SLOT_COUNT; ++i) {
        EXPECT_NE(nullptr, slots[i]) << "slot " << i;
    }
    EXPECT_TRUE(table->reserved10());
    EXPECT_NE(nullptr, table->writeInternal);
    EXPECT_NE(nullptr, table->getBuiltinChannelForwarder);
    EXPECT_NE(nullptr, table->visitLocalEndpoints);
    EXPECT_NE(nullptr, table->followRemoteParticipantLocators);
    int32_t status = 0;
    MIGRtpsGuid guid = {{1, 2, 3}, 0x102};
    EXPECT_TRUE(table->unregisterRemoteEndpoint(table, &status, &guid, worker));
    EXPECT_EQ(0x20d1000, status);

    /* Groups through the slots: the participant passes the arguments unread. */
    const PRESPsServiceGroupArguments arguments = {0x08, nullptr, nullptr, 0, nullptr};
    PRESGroup *group = table->createGroup(table, &status, nullptr, &arguments, worker);
    ASSERT_NE(nullptr, group);
    EXPECT_EQ(table, group->service);
    EXPECT_EQ(1, PRESPsService_getGroupCount(service, PRES_PS_SERVICE_GROUP_KIND_WRITER));
    EXPECT_TRUE(table->enableGroup(table, &status, group, worker));
    EXPECT_EQ(1, ((PRESPsGroupEntity *)group)->state);
    const MIGRtpsGuid groupGuid = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, ((PRESPsGroupEntity *)group)->objectId};
    EXPECT_EQ((void *)group, table->lookupEntity(table, nullptr, &groupGuid, worker));
    EXPECT_TRUE(table->destroyAllLocalEndpointsInGroup(table, &status, group, worker));
    EXPECT_TRUE(table->enable(table, &status, worker));
    EXPECT_NE(nullptr, service->anonr);
    EXPECT_FALSE(table->shutdown(table, &status, worker));
    EXPECT_EQ(0x20d1007, status);
    EXPECT_TRUE(table->destroyAllEntities(table, &status, worker));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_WRITER_GROUP));
    EXPECT_TRUE(table->shutdown(table, &status, worker));
    table->deleteService(table, worker);
    service = nullptr;
}

TEST_F(PsServiceQueryTest, TopicDataChangeNeedsTheTopicsNames)
{
    PRESService *table = &service->table;
    PsServiceLogCapture log;
    REDAWeakReference unknown = {nullptr, -1, 0};
    EXPECT_FALSE(table->notifyOfTopicDataChange(table, &unknown, nullptr, worker));
    EXPECT_TRUE(log.contains("getType/TopicName"));
}

TEST_F(PsServiceQueryTest, PropertyChangeEpochOfReadersOnly)
{
    addReader(0x109, 0x207, 1, 0, 1);
    PRESPsEndpointEntity *reader = lastReader;
    int32_t reason = 0;
    int64_t epoch = -1;
    ASSERT_TRUE(PRESPsService_getLocalEndpointPropertyChangeEpoch(service, &reason, &epoch, &reader->head, worker));
    EXPECT_EQ(41, epoch);

    PsServiceLogCapture log;
    PRESPsEndpointEntity writer = {};
    writer.guid.objectId = 0x302;
    epoch = -1;
    EXPECT_TRUE(PRESPsService_getLocalEndpointPropertyChangeEpoch(service, &reason, &epoch, &writer.head, worker));
    EXPECT_EQ(0x20d1002, reason);
    EXPECT_EQ(-1, epoch);
    EXPECT_TRUE(log.contains("property change epoch not available for writer endpoints"));
    writer.guid.objectId = 0x308;
    reason = 0;
    EXPECT_FALSE(PRESPsService_getLocalEndpointPropertyChangeEpoch(service, &reason, &epoch, &writer.head, worker));
    EXPECT_EQ(0x20d1002, reason);
    EXPECT_TRUE(log.contains("unexpected endpoint kind"));

    addReader(0x109, 0x307, 3, 0, 1);
    reason = 0;
    EXPECT_FALSE(
        PRESPsService_getLocalEndpointPropertyChangeEpoch(service, &reason, &epoch, &lastReader->head, worker));
    EXPECT_EQ(0x20d100d, reason);
    EXPECT_EQ(-1, epoch);
    EXPECT_TRUE(log.contains("pres psReader already destroyed"));
    removeReaders();
}

} // namespace

namespace {

/* Writers stamped, and the service cleaned up, by a clock the test moves. */
class PsServiceCleanupTest : public PsWriterFixture {
protected:
    void SetUp() override
    {
        PsWriterFixture::SetUp();
        real = service->internalClock;
        service->internalClock = &clock.parent;
    }
    void TearDown() override
    {
        service->internalClock = real;
        PsWriterFixture::TearDown();
    }
    /* The samples the writer's history keeps for its one session. */
    int32_t kept(PRESPsWriter *writer)
    {
        int32_t count = -1;
        HUVA_WriterHistory_Plugin *plugin = writer->historyDriver->plugin;
        EXPECT_EQ(0, plugin->get_session_info(plugin, &count, writer->historyDriver->_whHnd, 0));
        return count;
    }

    ManualClock clock{1000};
    QELClock *real = nullptr;
};

void psCleanupFiniteLifespan(PRESPsWriterProperty &w)
{
    w.qos.lifespan = {5, 0};
}

/* Without a layer above that prunes for it, the clean-up itself lets go of what outlived its lifespan. */
TEST_F(PsServiceCleanupTest, ExpiredSamplesLeaveAnEnabledWritersHistory)
{
    const struct {
        const char *what;
        void (*adjust)(PRESPsWriterProperty &);
        int32_t left;
    } cases[] = {{"finite lifespan", psCleanupFiniteLifespan, 0}, {"infinite lifespan", nullptr, 3}};
    uint32_t objectId = 0x1002;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PRESPsWriter *writer = enabledWriter(objectId, true, c.adjust);
        objectId += 0x100;
        ASSERT_NE(nullptr, writer);
        for (int32_t key = 1; key <= 3; ++key) {
            ASSERT_TRUE(write(writer, key, key * 10));
        }
        ASSERT_EQ(3, kept(writer));
        clock.advance(60);
        service->table.cleanup(&service->table, worker);
        EXPECT_EQ(c.left, kept(writer));
    }
}

} // namespace
