#include <stdio.h>

#include <algorithm>

#include "pres/psservice/PsServiceMatchFixture.h"

namespace {

/* What destroying endpoints tells the protocol services: "<service> <operation> <local id>[ <remote id>]". */
std::vector<std::string> &psUnmatchCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

void psUnmatchRecord(const char *service, const char *operation, uint32_t local, const void *remote)
{
    char text[96];
    if (remote != nullptr) {
        snprintf(text, sizeof(text), "%s %s %x %x", service, operation, local, ((const MIGRtpsGuid *)remote)->objectId);
    } else {
        snprintf(text, sizeof(text), "%s %s %x", service, operation, local);
    }
    psUnmatchCalls().push_back(text);
}

QELBool psUnmatchRemoveReader(COMMENDWriterService *service, uint32_t writer, const void *guid, REDAWorker *)
{
    psUnmatchRecord(((const PsMatchFakeWriterService *)service)->name, "remove", writer, guid);
    return QEL_TRUE;
}
QELBool psUnmatchDestroyWriter(COMMENDWriterService *service, uint32_t writer, REDAWorker *)
{
    psUnmatchRecord(((const PsMatchFakeWriterService *)service)->name, "destroy", writer, nullptr);
    return QEL_TRUE;
}
QELBool psUnmatchRemoveWriter(COMMENDReaderService *service, uint32_t reader, const void *guid, REDAWorker *)
{
    psUnmatchRecord(((const PsMatchFakeReaderService *)service)->name, "remove", reader, guid);
    return QEL_TRUE;
}
QELBool psUnmatchDestroyReader(COMMENDReaderService *service, uint32_t reader, REDAWorker *)
{
    psUnmatchRecord(((const PsMatchFakeReaderService *)service)->name, "destroy", reader, nullptr);
    return QEL_TRUE;
}

/* The configuration listener discovery installs: it records each endpoint it hears went, and whether secure. */
std::vector<std::string> &psUnmatchDeleted()
{
    static std::vector<std::string> deleted;
    return deleted;
}
void psUnmatchOnDeleted(const PRESPsServiceLocalEndpointConfigListener *, const MIGRtpsGuid *guid, const void *value,
                        REDAWorker *)
{
    char text[32];
    snprintf(text, sizeof(text), "%x%s", guid->objectId, value != nullptr ? " secure" : "");
    psUnmatchDeleted().push_back(text);
}

/*
 * Enabled endpoints linked through the matching operations with remote endpoints, then destroyed: their matches
 * and protocol endpoints leave the services, the matches of other endpoints stay.
 */
class PsServiceEndpointUnmatchTest : public PsServiceMatchFixture {
protected:
    void SetUp() override
    {
        PsServiceMatchFixture::SetUp();
        for (PsMatchFakeWriterService *w : {&bew, &srw, &anonw}) {
            w->base.removeRemoteReader = psUnmatchRemoveReader;
            w->base.destroyWriter = psUnmatchDestroyWriter;
        }
        for (PsMatchFakeReaderService *r : {&ber, &srr, &anonr}) {
            r->base.removeRemoteWriter = psUnmatchRemoveWriter;
            r->base.destroyReader = psUnmatchDestroyReader;
        }
        configListener.onAfterLocalEndpointDeleted = psUnmatchOnDeleted;
        service->localEndpointConfigListener = &configListener;
        psUnmatchCalls().clear();
        psUnmatchDeleted().clear();
    }
    void TearDown() override
    {
        if (service != nullptr) {
            service->localEndpointConfigListener = nullptr;
        }
        /* A destroyed record waits for the table's clean-up to be finalized: its sessions are the fixture's. */
        if (withChannels != nullptr) {
            releaseWriter(withChannels);
        }
        PsServiceMatchFixture::TearDown();
    }
    QELBool destroy(int32_t kind, uint32_t objectId, void *groupArea, int32_t *reason)
    {
        const bool writer = kind == PRES_PS_SERVICE_GROUP_KIND_WRITER;
        REDACursor *cursor = PRESPsService_startLockedCursorI(
            service, writer ? PRES_PS_SERVICE_TABLE_WRITER : PRES_PS_SERVICE_TABLE_READER, 1, worker);
        const uint32_t key[2] = {writer ? 0x08u : 0x09u, objectId};
        EXPECT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, key));
        const QELBool ok =
            PRESPsService_destroyLocalEndpointWithCursor(service, reason, kind, groupArea, cursor, worker);
        REDACursor_finish(cursor);
        return ok;
    }
    /* The calls that name the service, in order. */
    std::vector<std::string> callsOf(const std::string &prefix) const
    {
        std::vector<std::string> out;
        for (const std::string &c : psUnmatchCalls()) {
            if (c.compare(0, prefix.size(), prefix) == 0) {
                out.push_back(c.substr(prefix.size()));
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    /* The local object ids of the records left in a match table. */
    std::vector<uint32_t> matchOwners(int32_t table)
    {
        std::vector<uint32_t> owners;
        REDACursor *cursor = PRESPsService_startCursorI(service, table, 1, worker);
        REDACursor_gotoTop(cursor);
        while (REDACursor_gotoNext(cursor)) {
            owners.push_back(((const PRESPsServiceMatchKey *)REDACursor_getKey(cursor))->localObjectId);
        }
        REDACursor_finish(cursor);
        std::sort(owners.begin(), owners.end());
        return owners;
    }

    PRESPsServiceLocalEndpointConfigListener configListener = {};
    PRESPsWriter *withChannels = nullptr;
};

TEST_F(PsServiceEndpointUnmatchTest, AnEnabledReaderLeavesEveryMatchAndItsProtocolReader)
{
    REDAWeakReference first = REDA_WEAK_REFERENCE_INITIALIZER;
    REDAWeakReference second = REDA_WEAK_REFERENCE_INITIALIZER;
    PRESPsReader *reader = addReader(0x107, true, 0, &first);
    reader->endpointEntity.security.attributes = 0x4u;
    reader->head.notifyConfigListener = 1;
    addReader(0x207, false, 0, &second);
    const MIGRtpsGuid reliableWriter = ownGuid(0x202);
    const MIGRtpsGuid bestEffortWriter = ownGuid(0x502);
    addRemoteWriter(reliableWriter, true, 2, true);
    addRemoteWriter(bestEffortWriter, false);
    ASSERT_TRUE(PRESPsService_linkToRemoteWriter(service, &first, worker));
    ASSERT_TRUE(PRESPsService_linkToRemoteWriter(service, &second, worker));
    /* Every channel of both writers has a record; the reliable reader's with the best-effort writer is not linked. */
    ASSERT_EQ((std::vector<uint32_t>{0x107, 0x107, 0x107, 0x207, 0x207, 0x207}),
              matchOwners(PRES_PS_SERVICE_TABLE_READER_MATCHING));
    ASSERT_EQ(3, service->readerMatchCount);
    ASSERT_EQ(3, reader->rrwRecordCount);
    ASSERT_EQ(4, activeCount(reliableWriter));
    ASSERT_EQ(1, activeCount(bestEffortWriter));

    PRESPsReaderGroup group = {};
    group.endpointCount = 2;
    int32_t reason = 0;
    ASSERT_TRUE(destroy(PRES_PS_SERVICE_GROUP_KIND_READER, 0x107, &group, &reason));
    EXPECT_EQ((std::vector<uint32_t>{0x207, 0x207, 0x207}), matchOwners(PRES_PS_SERVICE_TABLE_READER_MATCHING));
    /* Linking counted the reliable writer once for its two channels. */
    EXPECT_EQ(2, service->readerMatchCount);
    /* The writers stay, alive only in the other reader's matches: its liveliness check still sees them go. */
    EXPECT_EQ(2, activeCount(reliableWriter));
    EXPECT_EQ(1, activeCount(bestEffortWriter));
    EXPECT_EQ((std::vector<std::string>{"destroy 107", "remove 107 202", "remove 107 302"}),
              callsOf("reliable reader "));
    EXPECT_TRUE(callsOf("best effort reader ").empty());
    /* Then the reader's own protocol reader. */
    ASSERT_FALSE(psUnmatchCalls().empty());
    EXPECT_EQ("reliable reader destroy 107", psUnmatchCalls().back());
    EXPECT_EQ(1, group.endpointCount);
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_READER));
    EXPECT_EQ((std::vector<std::string>{"107 secure"}), psUnmatchDeleted());

    psUnmatchCalls().clear();
    ASSERT_TRUE(destroy(PRES_PS_SERVICE_GROUP_KIND_READER, 0x207, &group, &reason));
    EXPECT_TRUE(matchOwners(PRES_PS_SERVICE_TABLE_READER_MATCHING).empty());
    EXPECT_EQ(0, service->readerMatchCount);
    EXPECT_EQ(0, activeCount(reliableWriter));
    EXPECT_EQ(0, activeCount(bestEffortWriter));
    EXPECT_EQ((std::vector<std::string>{"destroy 207", "remove 207 202", "remove 207 302", "remove 207 502"}),
              callsOf("best effort reader "));
    EXPECT_TRUE(callsOf("reliable reader ").empty());
    EXPECT_EQ((std::vector<std::string>{"107 secure", "207"}), psUnmatchDeleted());
}

TEST_F(PsServiceEndpointUnmatchTest, ReadersNeverEnabledOrIsolatedSkipTheMatchesAndTheProtocolServices)
{
    const MIGRtpsGuid remote = ownGuid(0x202);
    addRemoteWriter(remote, true);
    const struct {
        uint32_t objectId;
        int32_t state;
    } cases[] = {{0x107, 0}, {0x13C, 1}, {0x13D, 1}};
    PRESPsReaderGroup group = {};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.objectId);
        PRESPsReader *reader = addReader(c.objectId, true);
        reader->endpointEntity.state = c.state;
        ++group.endpointCount;
        psUnmatchCalls().clear();
        int32_t reason = 0;
        ASSERT_TRUE(destroy(PRES_PS_SERVICE_GROUP_KIND_READER, c.objectId, &group, &reason));
        EXPECT_TRUE(psUnmatchCalls().empty());
        EXPECT_EQ(0, group.endpointCount);
    }
    EXPECT_TRUE(psUnmatchDeleted().empty());
}

TEST_F(PsServiceEndpointUnmatchTest, AnEnabledWriterLeavesEveryMatchOfEachOfItsSessions)
{
    REDAWeakReference first = REDA_WEAK_REFERENCE_INITIALIZER;
    REDAWeakReference second = REDA_WEAK_REFERENCE_INITIALIZER;
    PRESPsWriter *writer = addWriter(0x102, true, 0, &first);
    setChannels(writer, 2, false);
    withChannels = writer;
    PRESPsWriter *other = addWriter(0x502, true, 0, &second);
    const MIGRtpsGuid reliableReader = ownGuid(0x107);
    const MIGRtpsGuid bestEffortReader = ownGuid(0x207);
    addRemoteReader(reliableReader, true);
    addRemoteReader(bestEffortReader, false);
    ASSERT_TRUE(PRESPsService_linkToRemoteReader(service, &first, worker));
    ASSERT_TRUE(PRESPsService_linkToRemoteReader(service, &second, worker));
    ASSERT_EQ((std::vector<uint32_t>{0x102, 0x102, 0x502, 0x502}), matchOwners(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
    ASSERT_EQ(4, service->writerMatchCount);
    ASSERT_EQ(2, REDAInlineList_getSize(&writer->unfilteredUnicastMatches));
    ASSERT_EQ(2, REDAInlineList_getSize(&other->unfilteredUnicastMatches));

    PRESPsWriterGroup group = {};
    group.endpointCount = 2;
    int32_t reason = 0;
    ASSERT_TRUE(destroy(PRES_PS_SERVICE_GROUP_KIND_WRITER, 0x102, &group, &reason));
    EXPECT_EQ((std::vector<uint32_t>{0x502, 0x502}), matchOwners(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
    EXPECT_EQ(2, service->writerMatchCount);
    /* Each session the pair is served on loses the remote reader, then each session's protocol writer goes. */
    EXPECT_EQ((std::vector<std::string>{"destroy 102", "destroy 202", "remove 102 107", "remove 202 107"}),
              callsOf("reliable writer "));
    EXPECT_EQ((std::vector<std::string>{"destroy 102", "destroy 202", "remove 102 207", "remove 202 207"}),
              callsOf("best effort writer "));
    EXPECT_EQ(2, REDAInlineList_getSize(&other->unfilteredUnicastMatches));
    EXPECT_EQ(1, group.endpointCount);
    EXPECT_EQ((std::vector<std::string>{"102"}), psUnmatchDeleted());

    ASSERT_TRUE(destroy(PRES_PS_SERVICE_GROUP_KIND_WRITER, 0x502, &group, &reason));
    EXPECT_TRUE(matchOwners(PRES_PS_SERVICE_TABLE_WRITER_MATCHING).empty());
    EXPECT_EQ(0, service->writerMatchCount);
}

} // namespace
