#ifndef QEL_TESTS_PRES_PSSERVICE_PSSERVICEMATCHFIXTURE_H
#define QEL_TESTS_PRES_PSSERVICE_PSSERVICEMATCHFIXTURE_H

#include <string.h>

#include <string>
#include <vector>

#include "commend/BeWriterService.h"
#include "commend/SrReaderService.h"
#include "commend/SrWriterService.h"
#include "netio/LocatorList.h"
#include "osapi/Semaphore.h"
#include "pres/psservice/PsServiceFixture.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceRemote.h"

/* One call of a protocol service's assertRemoteReader or assertRemoteWriter. */
struct PsMatchServiceCall {
    std::string service;
    uint32_t remoteObjectId;
    uint32_t localObjectId; /* readers: the reader's object id; writers: 0 */
    int32_t session;        /* writers: the session of the call */
    int32_t filterIndex;
    bool firstArgument;                 /* writers: the service was given where to put its reference */
    int32_t unicastCount;               /* writers: the reader's unicast locators in the property */
    REDASequenceNumber lastReceivedSn;  /* reliable readers: what the session counts as already received */
    std::vector<uint32_t> channelPorts; /* writers: the ports the session sends to instead of the reader's */
};

inline std::vector<PsMatchServiceCall> &psMatchCalls()
{
    static std::vector<PsMatchServiceCall> calls;
    return calls;
}

/* Writer and reader services that record what linking tells them; their records stand for the real services'. */
struct PsMatchFakeWriterService {
    COMMENDWriterService base;
    const char *name;
    bool sr;
};
struct PsMatchFakeReaderService {
    COMMENDReaderService base;
    const char *name;
};

inline QELBool psMatchAssertRemoteReader(COMMENDWriterService *service, REDAWeakReference *out, int32_t *known,
                                         const REDAWeakReference *, void *, const void *guid, const void *, QELBool,
                                         const void *sessionInfo, const void *property, REDAWorker *)
{
    const PsMatchFakeWriterService *self = (const PsMatchFakeWriterService *)service;
    PsMatchServiceCall call = {};
    call.service = self->name;
    call.remoteObjectId = ((const MIGRtpsGuid *)guid)->objectId;
    call.session = ((const int32_t *)sessionInfo)[sizeof(REDAWeakReference) / 4];
    call.firstArgument = out != nullptr;
    if (strcmp(self->name, "anon writer") == 0) {
        /* The anonymous writer service takes the reader's unicast locators alone, as a locator list. */
        call.filterIndex = 0x7FFFFFFF;
        call.unicastCount = REDAInlineList_getSize(&((const QELNetioLocatorInlineList *)property)->list);
    } else if (self->sr) {
        const COMMENDSrWriterServiceRemoteReaderProperty *sr =
            (const COMMENDSrWriterServiceRemoteReaderProperty *)property;
        call.filterIndex = sr->filterIndex;
        call.unicastCount = REDAInlineList_getSize(sr->unicastLocators);
        for (const REDAInlineListNode *node =
                 sr->locatorOverrides != nullptr ? REDAInlineList_getFirst(sr->locatorOverrides) : nullptr;
             node != nullptr; node = REDAInlineListNode_getNext(node)) {
            call.channelPorts.push_back(((const COMMENDSrWriterServiceLocatorNode *)node)->locator.port);
        }
    } else {
        const COMMENDBeWriterServiceRemoteReaderProperty *be =
            (const COMMENDBeWriterServiceRemoteReaderProperty *)property;
        call.filterIndex = be->filterIndex;
        call.unicastCount = be->unicastLocatorCount;
        for (int32_t i = 0; i < be->reachableLocatorCount; ++i) {
            call.channelPorts.push_back(be->reachableLocators[i].port);
        }
    }
    psMatchCalls().push_back(call);
    if (out != nullptr) {
        out->manager = nullptr;
        out->slot = 700 + call.session;
        out->epoch = 1;
    }
    if (known != nullptr) {
        *known = 0;
    }
    return QEL_TRUE;
}

inline QELBool psMatchAssertRemoteWriter(COMMENDReaderService *service, uint32_t readerObjectId, const void *guid,
                                         const void *, const void *, const void *property, REDAWorker *)
{
    PsMatchServiceCall call = {};
    call.service = ((const PsMatchFakeReaderService *)service)->name;
    call.remoteObjectId = ((const MIGRtpsGuid *)guid)->objectId;
    call.localObjectId = readerObjectId;
    if (call.service == "reliable reader" && property != nullptr) {
        call.lastReceivedSn = ((const COMMENDSrReaderServiceRemoteWriterProperty *)property)->lastReceivedSn;
    }
    psMatchCalls().push_back(call);
    return QEL_TRUE;
}

/*
 * A service over a participant with its tables and two enabled topics of one type; local endpoints and remote
 * endpoints are put in their tables by hand as their own units leave them, and the protocol services are
 * recording stand-ins.
 */
class PsServiceMatchFixture : public PsServiceFixture {
protected:
    void SetUp() override
    {
        PsServiceFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(makeParticipantTables());
        memset(&typePlugin, 0, sizeof(typePlugin));
        typePlugin.endpointTypeName = "T";
        for (const char *name : {"Square", "Circle"}) {
            PRESTopic *made = nullptr;
            ASSERT_NO_FATAL_FAILURE(makeEnabledTopic(&typePlugin, name, &made));
            topics.push_back(made);
        }
        customize();
        ASSERT_NE(nullptr, create());
        service->enabled = 1;
        recordArea = REDADatabase_createExclusiveArea(database, 15, worker);
        bew = {{}, "best effort writer", false};
        srw = {{}, "reliable writer", true};
        anonw = {{}, "anon writer", false};
        for (PsMatchFakeWriterService *w : {&bew, &srw, &anonw}) {
            w->base.assertRemoteReader = psMatchAssertRemoteReader;
        }
        ber = {{}, "best effort reader"};
        srr = {{}, "reliable reader"};
        anonr = {{}, "anon reader"};
        for (PsMatchFakeReaderService *r : {&ber, &srr, &anonr}) {
            r->base.assertRemoteWriter = psMatchAssertRemoteWriter;
        }
        service->bew = &bew.base;
        service->srw = &srw.base;
        service->anonw = &anonw.base;
        service->ber = &ber.base;
        service->srr = &srr.base;
        service->anonr = &anonr.base;
        psMatchCalls().clear();
    }
    void TearDown() override
    {
        if (service != nullptr) {
            service->bew = service->srw = service->anonw = nullptr;
            service->ber = service->srr = service->anonr = nullptr;
            service->enabled = 0;
            EXPECT_TRUE(PRESPsService_shutdown(service, nullptr, worker));
            PRESPsService_delete(service, worker);
            service = nullptr;
        }
        if (recordArea != nullptr) {
            REDADatabase_releaseExclusiveArea(database, recordArea, worker);
        }
        PRESParticipant_removeTables(participant, worker);
        PRESParticipant_destroyCursorSlots(participant, worker);
        REDADatabase_releaseExclusiveArea(database, participant->tableEA, worker);
        REDADatabase_releaseExclusiveArea(database, participant->recordEA, worker);
        QELOsapiSemaphore_delete(participant->mutex);
        PsServiceFixture::TearDown();
    }
    /* Property changes before the service is made. */
    virtual void customize() {}

    MIGRtpsGuid ownGuid(uint32_t objectId) const { return {participant->guid.prefix, objectId}; }

    /* An enabled writer record on topic t as enabling leaves it: its own entity, one session per channel. */
    PRESPsWriter *addWriter(uint32_t objectId, bool reliable, int32_t topic = 0, REDAWeakReference *reference = nullptr)
    {
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_WRITER, 0, worker);
        EXPECT_TRUE(REDACursor_lockTable(cursor, nullptr));
        const uint32_t key[2] = {0x08u, objectId};
        static const unsigned char ro[1024] = {};
        QELBool existed = QEL_FALSE;
        REDAWeakReference self = REDA_WEAK_REFERENCE_INITIALIZER;
        PRESPsWriter *writer = (PRESPsWriter *)REDACursor_assertAndModifyReadWriteArea(cursor, nullptr, &existed, &self,
                                                                                       key, ro, recordArea);
        EXPECT_NE(nullptr, writer);
        PRESPsEndpointEntity &entity = writer->endpointEntity;
        writer->head.entity = &entity;
        writer->head.reliable = reliable ? 1 : 0;
        writer->head.protocolFlags = 1;
        entity.state = 1;
        PRESStatusCondition_initialize(&entity.statusCondition, recordArea, worker);
        entity.guid = ownGuid(objectId);
        entity.self = self;
        entity.topic = topics[topic]->self;
        entity.topicType = topics[topic]->topicType;
        writer->qos.reliability.kind = reliable ? 2 : 1;
        writer->maxRemoteReaderFilters = -1;
        writer->qos.writer_resource_limits.reserved2 = 32;
        writer->enabled.channelEntryCount = 1;
        writer->enabled.channelEntries = &writer->enabled.inlineEntry;
        REDAInlineList_init(&writer->enabled.writerInfoNodes);
        MIGRtpsWriterInfoList_initialize(&writer->enabled.writerInfoList, &writer->enabled.writerInfoNodes);
        writer->keyOnlyFilterOptimization = 1;
        writer->filterOptimization = 1;
        REDAInlineList_init(&writer->unfilteredUnicastMatches);
        EXPECT_TRUE(PRESPsService_initializeWriterFilterState(writer));
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
        if (reference != nullptr) {
            *reference = self;
        }
        return writer;
    }
    /* Gives the writer channels (each with an expression) and, optionally, a TopicQuery session. */
    void setChannels(PRESPsWriter *writer, int32_t count, bool topicQueries, const char *filterName = "DDSSQL")
    {
        channels.assign((size_t)count, PRESChannel{});
        writer->qos.channels.length = count;
        writer->qos.channels.maximum = count;
        writer->qos.channels.elements = channels.data();
        writer->qos.channels.filterName = filterName;
        writer->qos.topic_query_dispatch.enable = topicQueries ? 1 : 0;
        const int32_t n = (count > 0 ? count : 1) + (topicQueries ? 1 : 0);
        entries.assign((size_t)n, PRESPsWriterChannelEntry{});
        writer->enabled.channelEntryCount = n;
        writer->enabled.channelEntries = entries.data();
    }
    /* Clears what the record points at in the fixture before the table's finalizer sees it. */
    void releaseWriter(PRESPsWriter *writer)
    {
        writer->qos.channels = PRESChannelQosPolicy{};
        writer->enabled.channelEntries = &writer->enabled.inlineEntry;
        writer->enabled.channelEntryCount = 1;
        PRESFilterStatus_finalize(&writer->filterStatus);
    }
    /* An asserted remote reader on topic t. */
    REDAWeakReference addRemoteReader(const MIGRtpsGuid &guid, bool reliable, int32_t topic = 0, int32_t durability = 0)
    {
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_READER, 0, worker);
        EXPECT_TRUE(REDACursor_lockTable(cursor, nullptr));
        PRESPsServiceRemoteReaderRO ro;
        memset(&ro, 0, sizeof(ro));
        ro.topicType = topics[topic]->topicType;
        ro.reliable = reliable ? 1 : 0;
        ro.durability.kind = durability;
        ro.durability.direct_communication = 1; /* the default: a durable reader also hears writers directly */
        QELBool existed = QEL_FALSE;
        REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
        PRESPsServiceRemoteReaderRW *rw = (PRESPsServiceRemoteReaderRW *)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, &existed, &reference, &guid, &ro, remoteEndpointArea);
        EXPECT_NE(nullptr, rw);
        rw->asserted = 1;
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
        return reference;
    }
    /* An enabled reader record on topic t. */
    PRESPsReader *addReader(uint32_t objectId, bool reliable, int32_t topic = 0, REDAWeakReference *reference = nullptr)
    {
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_READER, 0, worker);
        EXPECT_TRUE(REDACursor_lockTable(cursor, nullptr));
        const uint32_t key[2] = {0x09u, objectId};
        static const unsigned char ro[1024] = {};
        QELBool existed = QEL_FALSE;
        REDAWeakReference self = REDA_WEAK_REFERENCE_INITIALIZER;
        PRESPsReader *reader = (PRESPsReader *)REDACursor_assertAndModifyReadWriteArea(cursor, nullptr, &existed, &self,
                                                                                       key, ro, recordArea);
        EXPECT_NE(nullptr, reader);
        PRESPsEndpointEntity &entity = reader->endpointEntity;
        reader->head.entity = &entity;
        reader->head.reliable = reliable ? 1 : 0;
        reader->head.protocolFlags = 1;
        entity.state = 1;
        PRESStatusCondition_initialize(&entity.statusCondition, recordArea, worker);
        entity.guid = ownGuid(objectId);
        entity.self = self;
        entity.topic = topics[topic]->self;
        entity.topicType = topics[topic]->topicType;
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
        if (reference != nullptr) {
            *reference = self;
        }
        return reader;
    }
    /* An asserted remote writer with channels (one sequence number each). */
    REDAWeakReference addRemoteWriter(const MIGRtpsGuid &guid, bool reliable, int32_t channelCount = 1,
                                      bool topicQueryChannels = false, int32_t topic = 0)
    {
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 0, worker);
        EXPECT_TRUE(REDACursor_lockTable(cursor, nullptr));
        PRESPsServiceRemoteWriterRO ro;
        memset(&ro, 0, sizeof(ro));
        ro.topicType = topics[topic]->topicType;
        ro.reliable = reliable ? 1 : 0;
        ro.topicQueryChannels = topicQueryChannels ? 1 : 0;
        QELBool existed = QEL_FALSE;
        REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
        PRESPsServiceRemoteWriterRW *rw = (PRESPsServiceRemoteWriterRW *)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, &existed, &reference, &guid, &ro, remoteEndpointArea);
        EXPECT_NE(nullptr, rw);
        rw->asserted = 1;
        rw->sequenceNumberCount = channelCount;
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
        return reference;
    }
    /* The remote writer's record, copied. */
    PRESPsServiceRemoteWriterRW remoteWriter(const MIGRtpsGuid &guid)
    {
        PRESPsServiceRemoteWriterRW rw = {};
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 1, worker);
        EXPECT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &guid));
        EXPECT_TRUE(REDACursor_copyReadWriteArea(cursor, nullptr, &rw, (int32_t)sizeof(rw), 0, QEL_FALSE));
        REDACursor_finish(cursor);
        return rw;
    }
    /* The remote writer's immutable area, which a rediscovery with other settings would have made. */
    PRESPsServiceRemoteWriterRO *remoteWriterRO(const MIGRtpsGuid &guid)
    {
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 1, worker);
        EXPECT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &guid));
        PRESPsServiceRemoteWriterRO *ro = (PRESPsServiceRemoteWriterRO *)REDACursor_getReadOnlyArea(cursor);
        REDACursor_finish(cursor);
        return ro;
    }
    /* The writer's match with a remote reader, as linking leaves it when the writer filters for the reader. */
    void addFilteringMatch(PRESPsWriter *w, const MIGRtpsGuid &remote, const REDAWeakReference &readerRef,
                           uint32_t index, PRESContentFilterPolicy *policy, REDAWeakReference *matchRef)
    {
        REDACursor *matches = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 0, worker);
        ASSERT_TRUE(REDACursor_lockTable(matches, nullptr));
        PRESPsServiceMatchKey key = {};
        memcpy(key.remoteGuid, &remote, sizeof(key.remoteGuid));
        key.localObjectId = w->endpointEntity.guid.objectId;
        const PRESPsServiceMatchRO ro = {w->endpointEntity.self, readerRef, 0};
        *matchRef = REDA_WEAK_REFERENCE_INITIALIZER;
        PRESPsServiceMatchRW *match = (PRESPsServiceMatchRW *)REDACursor_assertAndModifyReadWriteArea(
            matches, nullptr, nullptr, matchRef, &key, &ro, recordArea);
        ASSERT_NE(nullptr, match);
        match->filterIndex = index;
        match->filterRecord = policy;
        REDACursor_finishReadWriteArea(matches);
        REDACursor_finish(matches);
    }
    /* The remote writer's rediscovery, as discovery reports it. */
    QELBool modifyRemoteWriter(const REDAWeakReference &writer)
    {
        const QELNtpTime now = {10, 0};
        return PRESPsService_modifyRemoteWriterInRrwTable(service, &writer, &now, worker);
    }
    /* The locator filters the remote writer announces: count entries of the named class, or none for 0. */
    void setRemoteWriterLocatorFilters(const MIGRtpsGuid &guid, PRESLocatorFilterQosPolicyEntry *entries, int32_t count,
                                       const char *filterName)
    {
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 1, worker);
        ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &guid));
        PRESPsServiceRemoteWriterRW *rw =
            (PRESPsServiceRemoteWriterRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        ASSERT_NE(nullptr, rw);
        memset(&rw->locatorFilters, 0, sizeof(rw->locatorFilters));
        if (count > 0) {
            rw->locatorFilters.maximum = count;
            rw->locatorFilters.count = count;
            rw->locatorFilters.filters = entries;
            strcpy(rw->locatorFilters.filterName, filterName);
        }
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
    }
    /* The remote writer's two channels, filtered "x > 10" and "x < 3" by the named class; none when off. */
    void setTwoFilteredChannels(const MIGRtpsGuid &guid, bool on, const char *filterName = "DDSSQL")
    {
        memset(twoChannelFilters, 0, sizeof(twoChannelFilters));
        twoChannelFilters[0].filterExpression = {(DDS_Long)sizeof(wideChannel), (DDS_Long)strlen(wideChannel),
                                                 wideChannel};
        twoChannelFilters[1].filterExpression = {(DDS_Long)sizeof(narrowChannel), (DDS_Long)strlen(narrowChannel),
                                                 narrowChannel};
        setRemoteWriterLocatorFilters(guid, twoChannelFilters, on ? 2 : 0, filterName);
    }
    /* The number of matches in which the remote writer is active now: what the liveliness check counts down. */
    int32_t activeCount(const MIGRtpsGuid &guid) { return remoteWriter(guid).activeCount; }
    /* The match record of a pair, copied; false when there is none. */
    bool match(int32_t table, const MIGRtpsGuid &remote, uint32_t localObjectId, PRESPsServiceMatchRW *out)
    {
        REDACursor *cursor = PRESPsService_startCursorI(service, table, 1, worker);
        PRESPsServiceMatchKey key = {};
        memcpy(key.remoteGuid, &remote, sizeof(key.remoteGuid));
        key.localObjectId = localObjectId;
        const bool found = REDACursor_gotoKeyEqual(cursor, nullptr, &key) &&
                           REDACursor_copyReadWriteArea(cursor, nullptr, out, (int32_t)sizeof(*out), 0, QEL_FALSE);
        REDACursor_finish(cursor);
        return found;
    }
    std::vector<std::string> calls(const std::string &service) const
    {
        std::vector<std::string> out;
        for (const PsMatchServiceCall &c : psMatchCalls()) {
            if (c.service == service) {
                char text[64];
                snprintf(text, sizeof(text), "%x/%d", c.remoteObjectId, c.session);
                out.push_back(text);
            }
        }
        return out;
    }

    PRESTypePlugin typePlugin;
    std::vector<PRESTopic *> topics;
    std::vector<PRESChannel> channels;
    std::vector<PRESPsWriterChannelEntry> entries;
    REDAExclusiveArea *recordArea = nullptr;
    /* The channels' filters setTwoFilteredChannels lends the remote writer's record. */
    char wideChannel[8] = "x > 10";
    char narrowChannel[8] = "x < 3";
    PRESLocatorFilterQosPolicyEntry twoChannelFilters[2];
    PsMatchFakeWriterService bew, srw, anonw;
    PsMatchFakeReaderService ber, srr, anonr;
};

#endif
