#include <string.h>

#include "disc/simple/PluginManagerI.h"
#include "disc/simple/SimpleEndpointDiscoveryPlugin.h"
#include "mig/Rtps.h"
#include "osapi/Heap.h"
#include "osapi/Semaphore.h"
#include "pres/participant/Participant.h"
#include "pres/psservice/PsReader.h"
#include "pres/psservice/PsServiceRemoteEndpoint.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_ENDPOINT);

/* One refused announcement: the copy its detector wrote of it and what the copy does not carry. */
struct DISCSimpleEndpointDiscoveryRefusal {
    DISCSimpleEndpointDiscoveryRefusal *next;
    MIGRtpsGuid guid;
    PRESLocalEndpoint *detector;
    DISCSampleOrigin origin;
    uint16_t vendorId;
    int32_t unknownMustUnderstand;
    char *kept;
    int32_t length;
};

namespace {

const uint16_t kOwnVendor = (MIG_RTPS_VENDOR_ID_MAJOR << 8) | MIG_RTPS_VENDOR_ID_MINOR;

int32_t refusalIndex(int32_t kind)
{
    return kind == DISC_REMOTE_ENDPOINT_KIND_READER ? 1 : 0;
}

/*
 * What of either kind's parameters the copy cannot carry as it came. The copy is written as our own announcement
 * (our vendor's parameters mean what they say only in a list of our vendor) and read back as one; the vendor the
 * peer named, and the mark of a parameter it could not be understood by, are put back after.
 */
template <typename Parameters>
void swapVendor(Parameters *parameters, uint16_t *vendorId)
{
    const uint16_t was = parameters->vendor_id;
    parameters->vendor_id = *vendorId;
    *vendorId = was;
}

void swapSampleVendor(int32_t kind, void *sample, uint16_t *vendorId)
{
    if (kind == DISC_REMOTE_ENDPOINT_KIND_READER) {
        swapVendor(((DISCBuiltinTopicSubscriptionData *)sample)->parameters, vendorId);
    } else {
        swapVendor(((DISCBuiltinTopicPublicationData *)sample)->parameters, vendorId);
    }
}

int32_t *unknownMustUnderstandOf(int32_t kind, void *sample)
{
    return kind == DISC_REMOTE_ENDPOINT_KIND_READER
               ? &((DISCBuiltinTopicSubscriptionData *)sample)->parameters->has_unknown_must_understand
               : &((DISCBuiltinTopicPublicationData *)sample)->parameters->has_unknown_must_understand;
}

void freeRefusal(DISCSimpleEndpointDiscoveryRefusal *refusal)
{
    if (refusal->kept != nullptr) {
        QELOsapiHeap_freeBufferNotAligned(refusal->kept);
    }
    QELOsapiHeap_freeStructure(refusal);
}

struct RefusalLock {
    explicit RefusalLock(DISCSimpleEndpointDiscoveryPlugin *plugin) : self(plugin)
    {
        QELOsapiSemaphore_take(self->refusalMutex, nullptr);
    }
    ~RefusalLock() { QELOsapiSemaphore_give(self->refusalMutex); }
    DISCSimpleEndpointDiscoveryPlugin *self;
};

/* The link that points at the endpoint's refusal, or at the list's end when there is none. */
DISCSimpleEndpointDiscoveryRefusal **findRefusal(DISCSimpleEndpointDiscoveryRefusal **link, const MIGRtpsGuid &guid)
{
    while (*link != nullptr && memcmp(&(*link)->guid, &guid, sizeof(guid)) != 0) {
        link = &(*link)->next;
    }
    return link;
}

DISCSimpleEndpointDiscoveryRefusal *takeOldest(DISCSimpleEndpointDiscoveryPlugin *self, int32_t index)
{
    RefusalLock lock(self);
    DISCSimpleEndpointDiscoveryRefusal *oldest = self->refusals[index];
    if (oldest != nullptr) {
        self->refusals[index] = oldest->next;
        oldest->next = nullptr;
    }
    return oldest;
}

/* Back in front: unless the endpoint was refused again meanwhile, whose newer copy stands. */
void putBackOldest(DISCSimpleEndpointDiscoveryPlugin *self, int32_t index, DISCSimpleEndpointDiscoveryRefusal *refusal)
{
    {
        RefusalLock lock(self);
        if (*findRefusal(&self->refusals[index], refusal->guid) == nullptr) {
            refusal->next = self->refusals[index];
            self->refusals[index] = refusal;
            return;
        }
    }
    freeRefusal(refusal);
}

/* True when the refusal stays: its kind still had no room for it. */
bool admitOne(DISCSimpleEndpointDiscoveryPlugin *self, int32_t kind, DISCSimpleEndpointDiscoveryRefusal *refusal,
              REDAWorker *worker)
{
    const MIGRtpsGuid participant = {refusal->guid.prefix, DISC_PARTICIPANT_OBJECT_ID};
    if (!DISCPresentation_g_standIns.getRemoteParticipantProperty(self->participant, nullptr, &participant, worker)) {
        return false;
    }
    void *handle = nullptr;
    void *sample = PRESPsReader_takeKeptSample(refusal->detector, &handle, refusal->kept, refusal->length, worker);
    if (sample == nullptr) {
        DISC_LOG_GUID(QEL_LOG_LEVEL_ERROR, DISC_LOG_ASSERT_REMOTE_ENDPOINT_s, &refusal->guid);
        return false;
    }
    uint16_t vendorId = refusal->vendorId;
    swapSampleVendor(kind, sample, &vendorId);
    *unknownMustUnderstandOf(kind, sample) = refusal->unknownMustUnderstand;
    DISCBuiltinTopicPublicationData *head = (DISCBuiltinTopicPublicationData *)sample;
    head->key = refusal->guid;
    head->participant_key = participant;
    int32_t reason = 0;
    const QELBool asserted = kind == DISC_REMOTE_ENDPOINT_KIND_READER
                                 ? DISCEndpointDiscoveryPlugin_assertRemoteReader(
                                       self->registration, &reason, (DISCBuiltinTopicSubscriptionData *)sample,
                                       &refusal->origin, nullptr, worker)
                                 : DISCEndpointDiscoveryPlugin_assertRemoteWriter(self->registration, &reason, head,
                                                                                  &refusal->origin, nullptr, worker);
    PRESPsReader_returnKeptSample(refusal->detector, sample, handle, worker);
    return !asserted && reason == DISC_ENDPOINT_REASON_NO_ROOM;
}

} // namespace

void DISCSimpleEndpointDiscoveryPlugin_keepRefusalI(DISCSimpleEndpointDiscoveryPlugin *self, int32_t kind,
                                                    PRESLocalEndpoint *detector, void *sample,
                                                    const DISCSampleOrigin *origin, REDAWorker *worker)
{
    if (self->refusalMutex == nullptr) {
        return;
    }
    DISCSimpleEndpointDiscoveryRefusal *refusal = nullptr;
    if (QELOsapiHeap_allocateStructure(&refusal, DISCSimpleEndpointDiscoveryRefusal) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(DISCSimpleEndpointDiscoveryRefusal));
        return;
    }
    memset(refusal, 0, sizeof(*refusal));
    refusal->guid = ((const DISCBuiltinTopicPublicationData *)sample)->key;
    refusal->detector = detector;
    refusal->origin = *origin;
    refusal->unknownMustUnderstand = *unknownMustUnderstandOf(kind, sample);
    uint16_t vendorId = kOwnVendor;
    swapSampleVendor(kind, sample, &vendorId);
    const QELBool copied = PRESPsReader_keepSample(detector, &refusal->kept, &refusal->length, sample, worker);
    swapSampleVendor(kind, sample, &vendorId);
    refusal->vendorId = vendorId;
    if (!copied) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_FAILURE_s, "keep refused announcement");
        freeRefusal(refusal);
        return;
    }
    DISCSimpleEndpointDiscoveryRefusal *replaced = nullptr;
    {
        RefusalLock lock(self);
        DISCSimpleEndpointDiscoveryRefusal **link = findRefusal(&self->refusals[refusalIndex(kind)], refusal->guid);
        replaced = *link;
        if (replaced != nullptr) {
            refusal->next = replaced->next;
        }
        *link = refusal;
    }
    if (replaced != nullptr) {
        freeRefusal(replaced);
    }
}

QELBool DISCSimpleEndpointDiscoveryPlugin_forgetRefusalI(DISCSimpleEndpointDiscoveryPlugin *self, int32_t kind,
                                                         const MIGRtpsGuid *guid)
{
    if (self->refusalMutex == nullptr) {
        return QEL_FALSE;
    }
    DISCSimpleEndpointDiscoveryRefusal *forgotten = nullptr;
    {
        RefusalLock lock(self);
        DISCSimpleEndpointDiscoveryRefusal **link = findRefusal(&self->refusals[refusalIndex(kind)], *guid);
        forgotten = *link;
        if (forgotten != nullptr) {
            *link = forgotten->next;
        }
    }
    if (forgotten == nullptr) {
        return QEL_FALSE;
    }
    freeRefusal(forgotten);
    return QEL_TRUE;
}

void DISCSimpleEndpointDiscoveryPlugin_forgetParticipantRefusalsI(DISCSimpleEndpointDiscoveryPlugin *self,
                                                                  const MIGRtpsGuidPrefix *prefix)
{
    if (self->refusalMutex == nullptr) {
        return;
    }
    DISCSimpleEndpointDiscoveryRefusal *forgotten = nullptr;
    {
        RefusalLock lock(self);
        for (DISCSimpleEndpointDiscoveryRefusal *&first : self->refusals) {
            for (DISCSimpleEndpointDiscoveryRefusal **link = &first; *link != nullptr;) {
                DISCSimpleEndpointDiscoveryRefusal *refusal = *link;
                if (!MIGRtpsGuidPrefix_equals(&refusal->guid.prefix, prefix)) {
                    link = &refusal->next;
                    continue;
                }
                *link = refusal->next;
                refusal->next = forgotten;
                forgotten = refusal;
            }
        }
    }
    while (forgotten != nullptr) {
        DISCSimpleEndpointDiscoveryRefusal *next = forgotten->next;
        freeRefusal(forgotten);
        forgotten = next;
    }
}

void DISCSimpleEndpointDiscoveryPlugin_admitRefusalsI(DISCSimpleEndpointDiscoveryPlugin *self, int32_t kind,
                                                      REDAWorker *worker)
{
    if (self->refusalMutex == nullptr || self->registration == nullptr) {
        return;
    }
    const int32_t index = refusalIndex(kind);
    PRESService *service = PRESParticipant_findService(self->participant, self->registration->serviceClassId);
    /* Each pass takes the oldest: a refusal kept meanwhile waits behind those older than it. */
    for (;;) {
        {
            RefusalLock lock(self);
            if (self->refusals[index] == nullptr) {
                return;
            }
        }
        /* A kind still at its limit asserts none: each would only be refused again. */
        if (service == nullptr ||
            !PRESPsService_hasRoomForRemoteEndpoint(service, kind == DISC_REMOTE_ENDPOINT_KIND_WRITER, worker)) {
            return;
        }
        DISCSimpleEndpointDiscoveryRefusal *oldest = takeOldest(self, index);
        if (oldest == nullptr) {
            return;
        }
        if (admitOne(self, kind, oldest, worker)) {
            putBackOldest(self, index, oldest);
            return;
        }
        freeRefusal(oldest);
    }
}

void DISCSimpleEndpointDiscoveryPlugin_forgetRefusalsI(DISCSimpleEndpointDiscoveryPlugin *self)
{
    for (DISCSimpleEndpointDiscoveryRefusal *&first : self->refusals) {
        while (first != nullptr) {
            DISCSimpleEndpointDiscoveryRefusal *next = first->next;
            freeRefusal(first);
            first = next;
        }
    }
}

int32_t DISCSimpleEndpointDiscoveryPlugin_refusalCount(DISCSimpleEndpointDiscoveryPlugin *self, int32_t kind)
{
    if (self->refusalMutex == nullptr) {
        return 0;
    }
    RefusalLock lock(self);
    int32_t count = 0;
    for (const DISCSimpleEndpointDiscoveryRefusal *refusal = self->refusals[refusalIndex(kind)]; refusal != nullptr;
         refusal = refusal->next) {
        ++count;
    }
    return count;
}
