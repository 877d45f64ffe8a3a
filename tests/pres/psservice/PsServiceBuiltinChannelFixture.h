#ifndef QEL_TESTS_PRES_PSSERVICE_PSSERVICEBUILTINCHANNELFIXTURE_H
#define QEL_TESTS_PRES_PSSERVICE_PSSERVICEBUILTINCHANNELFIXTURE_H

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "pres/participant/LocatorPingChannel.h"
#include "pres/participant/ParticipantSecurity.h"
#include "pres/participant/SecurityChannel.h"
#include "pres/psservice/PsServiceBuiltinChannel.h"
#include "pres/psservice/PsServiceMatchFixture.h"
#include "pres/psservice/PsServiceMatchSecurity.h"
#include "reda/FastBufferPool.h"

/*
 * What the builtin channels hand the service, made by hand: a channel sample
 * that carries its presentation form ready to be copied, a forwarder that
 * copies it (failing on demand) and counts what it lends and gets back, an
 * event generator that keeps what is posted, and a crypto plug-in and a
 * security suite that register, create and apply tokens, failing on demand.
 */
struct PsBcLocator {
    int32_t kind;
    uint8_t address[16];
    uint32_t port;
};

/* A channel sample: a generic message's header and id, or a reachability report. */
struct PsBcSample {
    int32_t id;
    PRESSecurityMessageMetadata header;
    uint32_t participant[4];
    int32_t locatorCount;
    PsBcLocator locators[4];
};

struct PsBcForwarder {
    PRESPsServiceBuiltinChannelForwarder base;
    int32_t liveSamples = 0;
    int32_t lentNodes = 0;
    int32_t presLoansReturned = 0;
    bool failTransform = false;
};

inline PsBcForwarder *psBcForwarder(PRESPsServiceBuiltinChannelForwarder *self)
{
    return (PsBcForwarder *)self;
}

inline void *psBcCreate(PRESPsServiceBuiltinChannelForwarder *self, const char *, int32_t,
                        const PRESPsServiceBuiltinChannelSampleSource *source)
{
    PsBcSample *sample = new PsBcSample();
    if (source != nullptr && source->data != nullptr) {
        *sample = *(const PsBcSample *)source->data;
    }
    ++psBcForwarder(self)->liveSamples;
    return sample;
}
inline void psBcDelete(PRESPsServiceBuiltinChannelForwarder *self, const char *, int32_t, const void *, void *sample)
{
    delete (PsBcSample *)sample;
    --psBcForwarder(self)->liveSamples;
}
inline QELBool psBcFromPres(PRESPsServiceBuiltinChannelForwarder *, const char *, int32_t, int32_t, void *sample,
                            const void *presentation)
{
    PsBcSample *to = (PsBcSample *)sample;
    const PRESSecurityMessageMetadata *from = (const PRESSecurityMessageMetadata *)presentation;
    to->header.identity = from->identity;
    to->header.relatedIdentity = from->relatedIdentity;
    return QEL_TRUE;
}
inline QELBool psBcReturnSample(PRESPsServiceBuiltinChannelForwarder *, const char *, int32_t, void *)
{
    return QEL_TRUE;
}
inline QELBool psBcToPres(PRESPsServiceBuiltinChannelForwarder *self, const char *topicName, int32_t,
                          const void *context, void *presentation, const void *sample)
{
    PsBcForwarder *f = psBcForwarder(self);
    const PsBcSample *from = (const PsBcSample *)sample;
    if (f->failTransform || from == nullptr) {
        return QEL_FALSE;
    }
    if (strcmp(topicName, PRES_SECURITY_CHANNEL_TYPE_NAME) == 0) {
        *(PRESSecurityMessageMetadata *)presentation = from->header;
        return QEL_TRUE;
    }
    PRESLocatorReachabilitySample *form = (PRESLocatorReachabilitySample *)presentation;
    memcpy(form->participantGuid, from->participant, sizeof(form->participantGuid));
    for (int32_t i = 0; i < from->locatorCount && i < 4; ++i) {
        PRESLocatorReachabilityNode *node =
            (PRESLocatorReachabilityNode *)REDAFastBufferPool_getBuffer((REDAFastBufferPool *)context, -1);
        if (node == nullptr) {
            return QEL_FALSE;
        }
        memset(node, 0, sizeof(*node));
        node->kind = from->locators[i].kind;
        memcpy(node->address, from->locators[i].address, sizeof(node->address));
        node->port = from->locators[i].port;
        REDAInlineList_addNodeToBackEA(&form->locatorList, &node->node);
        ++f->lentNodes;
    }
    return QEL_TRUE;
}
inline QELBool psBcReturnPresLoan(PRESPsServiceBuiltinChannelForwarder *self, const char *, int32_t,
                                  const void *context, void *presentation)
{
    PsBcForwarder *f = psBcForwarder(self);
    ++f->presLoansReturned;
    PRESLocatorReachabilitySample *form = (PRESLocatorReachabilitySample *)presentation;
    REDAInlineListNode *node = REDAInlineList_getFirst(&form->locatorList);
    while (node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        REDAInlineList_removeNodeEA(node);
        REDAFastBufferPool_returnBuffer((REDAFastBufferPool *)context, node);
        --f->lentNodes;
        node = next;
    }
    return QEL_TRUE;
}

/* An event generator that only keeps the posts. */
struct PsBcPost {
    const QELEventListener *listener;
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
};
struct PsBcGenerator {
    QELEventGenerator base;
    std::vector<PsBcPost> posts;
    bool fail = false;
};
inline QELBool psBcPost(QELEventGenerator *self, const QELNtpTime *, const QELNtpTime *,
                        const QELEventListener *listener, const void *storage, int32_t)
{
    PsBcGenerator *g = (PsBcGenerator *)self;
    if (g->fail) {
        return QEL_FALSE;
    }
    PsBcPost post = {listener, {}};
    memcpy(post.storage, storage, sizeof(post.storage));
    g->posts.push_back(post);
    return QEL_TRUE;
}

/* The crypto plug-in: what it was asked, failing each operation on demand. */
struct PsBcCrypto {
    PRESCryptoPlugin base;
    std::vector<uint32_t> createdFor; /* local object ids of created tokens */
    std::vector<uint32_t> createdTo;  /* remote object ids of created tokens */
    std::vector<int32_t> applied;     /* ids of the messages applied */
    int32_t unregistered = 0;
    bool failCreate = false;
    bool failApply = false;
};
inline PsBcCrypto *&psBcCrypto()
{
    static PsBcCrypto *current = nullptr;
    return current;
}
inline QELBool psBcUnregister(PRESParticipant *, PRESSecurityHandle)
{
    ++psBcCrypto()->unregistered;
    return QEL_TRUE;
}
inline QELBool psBcApply(PRESParticipant *, PRESSecurityHandle, PRESSecurityHandle remote, const void *message)
{
    if (psBcCrypto()->failApply || remote == nullptr) {
        return QEL_FALSE;
    }
    psBcCrypto()->applied.push_back(((const PsBcSample *)message)->id);
    return QEL_TRUE;
}
inline QELBool psBcCreateTokens(PRESParticipant *, void *message, PRESSecurityHandle, PRESSecurityHandle,
                                const MIGRtpsGuid *local, const MIGRtpsGuid *remote)
{
    if (psBcCrypto()->failCreate) {
        return QEL_FALSE;
    }
    psBcCrypto()->createdFor.push_back(local->objectId);
    psBcCrypto()->createdTo.push_back(remote->objectId);
    ((PsBcSample *)message)->id = (int32_t)local->objectId;
    return QEL_TRUE;
}

/* The security suite's two operations that registering a match reaches. */
inline PRESSecurityHandle psBcRegisterMatched(PRESParticipant *, PRESSecurityHandle, PRESSecurityHandle,
                                              PRESSecurityHandle, int32_t)
{
    static int handle;
    return &handle;
}
inline QELBool psBcReturnNothing(PRESParticipant *, void *)
{
    return QEL_TRUE;
}

/* The service the security channel writes through: it keeps the destinations and the messages' ids. */
struct PsBcWriteService {
    PRESService base;
    std::vector<int32_t> written;
};
inline PsBcWriteService *&psBcWriteService()
{
    static PsBcWriteService *current = nullptr;
    return current;
}
inline QELBool psBcWriteInternal(PRESService *, int32_t *, PRESLocalEndpoint *, const void *sample,
                                 const PRESServiceWriteParams *, REDAWorker *)
{
    psBcWriteService()->written.push_back(((const PsBcSample *)sample)->id);
    return QEL_TRUE;
}

class PsServiceBuiltinChannelFixture : public PsServiceMatchFixture {
protected:
    static const int32_t kWriteServiceClass = 77;

    void customize() override
    {
        forwarder.base = {psBcCreate, psBcDelete, psBcFromPres, psBcReturnSample, psBcToPres, psBcReturnPresLoan};
        property.builtinChannelListener = &forwarder.base;
        if (secure()) {
            participant->property.securityEnabled = 1;
            memset(&suite, 0, sizeof(suite));
            suite.registerMatchedRemoteEndpoint = psBcRegisterMatched;
            suite.unregisterDataReader = psBcReturnNothing;
            suite.unregisterDataWriter = psBcReturnNothing;
            participant->security.plugin = &suite;
            static int localHandle;
            participant->security.localCryptoHandle = &localHandle;
            crypto.base = {psBcUnregister, psBcUnregister, psBcApply, psBcApply, psBcCreateTokens};
            psBcCrypto() = &crypto;
            participant->cryptoPlugin = &crypto.base;
        }
    }
    virtual bool secure() const { return false; }

    void SetUp() override
    {
        PsServiceMatchFixture::SetUp();
        generator.base.postEvent = psBcPost;
        savedGenerator = facade->base.eventGenerator;
        facade->base.eventGenerator = &generator.base;
        memset(&pingChannel, 0, sizeof(pingChannel));
        pingChannel.enabled = QEL_TRUE;
        participant->locatorPingChannel = &pingChannel;
        psBcForwarderOf() = &forwarder;
        if (secure()) {
            writeService.base.writeInternal = psBcWriteInternal;
            writeService.base.getBuiltinChannelForwarder = psBcGetForwarder;
            psBcWriteService() = &writeService;
            ASSERT_TRUE(PRESParticipant_assertService(participant, kWriteServiceClass, &writeService.base, worker));
            const PRESSecurityChannelProperty channelProperty = {kWriteServiceClass, {&forwarder, nullptr, nullptr}};
            channel = PRESSecurityChannel_new(participant, &channelProperty, worker);
            ASSERT_NE(nullptr, channel);
            static int volatileWriter;
            channel->volatileWriter = &volatileWriter;
            participant->securityChannel = channel;
        }
    }
    void TearDown() override
    {
        if (service != nullptr) {
            facade->base.eventGenerator = savedGenerator;
        }
        participant->locatorPingChannel = nullptr;
        if (secure()) {
            int32_t status = 0;
            EXPECT_TRUE(PRESParticipant_removeService(participant, &status, kWriteServiceClass, worker));
        }
        PsServiceMatchFixture::TearDown(); /* the participant is gone afterwards */
        if (channel != nullptr) {
            PRESSecurityChannel_delete(channel, worker);
            EXPECT_EQ(0, forwarder.liveSamples); /* every copy of a message went back */
        }
        EXPECT_EQ(0, forwarder.lentNodes);
        psBcCrypto() = nullptr;
        psBcWriteService() = nullptr;
    }
    static PRESPsServiceBuiltinChannelForwarder *psBcGetForwarder(PRESService *, REDAWorker *)
    {
        return &psBcForwarderOf()->base;
    }
    static PsBcForwarder *&psBcForwarderOf()
    {
        static PsBcForwarder *current = nullptr;
        return current;
    }

    /* Sample information of an alive, valid sample from writer. */
    static PRESReaderQueueSampleInfo infoFrom(const MIGRtpsGuid &writer)
    {
        PRESReaderQueueSampleInfo info;
        memset(&info, 0, sizeof(info));
        info.instanceState = 1;
        info.validData = 1;
        PRESPsService_guidToInstanceHandle(&info.publicationHandle, &writer);
        return info;
    }
    QELBool dispatch(const char *topic, int32_t kind, const PsBcSample &sample, const PRESReaderQueueSampleInfo &info)
    {
        int32_t status = 0;
        return service->table.dispatchBuiltinChannelSample(&service->table, &status, topic, kind, 0, &sample, &info,
                                                           worker);
    }
    static void setGuid(uint32_t words[4], const MIGRtpsGuid &guid) { memcpy(words, &guid, 16); }

    PsBcForwarder forwarder;
    PsBcGenerator generator;
    QELEventGenerator *savedGenerator = nullptr;
    PRESLocatorPingChannel pingChannel;
    PRESSecurityPlugin suite;
    PsBcCrypto crypto;
    PsBcWriteService writeService = {};
    PRESSecurityChannel *channel = nullptr;
};

#endif
