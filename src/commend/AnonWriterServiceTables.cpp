#include <string.h>

#include "commend/AnonWriterServiceI.h"
#include "commend/ServiceSupportI.h"
#include "commend/Statistics.h"
#include "netio/Configurator.h"
#include "netio/LocatorList.h"
#include "netio/Sender.h"
#include "osapi/Clock.h"
#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_ANON_WRITER);

namespace {

const REDAWeakReference kNullReference = REDA_WEAK_REFERENCE_INITIALIZER;
const QELNetioLocator kInvalidLocator = QEL_NETIO_LOCATOR_INVALID;

COMMENDAnonWriterService *serviceOf(COMMENDWriterService *service)
{
    return reinterpret_cast<COMMENDAnonWriterService *>(service);
}

bool isInfinite(const QELNtpTime *time)
{
    return time->sec == QEL_NTP_TIME_SEC_MAX;
}

bool isZero(const QELNtpTime *time)
{
    return time->sec == 0 && time->frac == 0;
}

bool sameTime(const QELNtpTime *left, const QELNtpTime *right)
{
    return left->sec == right->sec && left->frac == right->frac;
}

bool isNullReference(const REDAWeakReference *reference)
{
    return reference->manager == nullptr || reference->slot == REDA_WEAK_REFERENCE_SLOT_NONE;
}

QELNetioLocatorInfo locatorInfo(const QELNetioLocator *locator, int32_t transportPriority,
                                const QELNetioAliasList *aliases)
{
    QELNetioLocatorInfo info;
    memset(&info, 0, sizeof(info));
    info.locator = *locator;
    info.transport_priority = transportPriority;
    info.aliasList = *aliases;
    return info;
}

/* The smallest message_size_max of the destinations; 0 when none has a send resource. */
QELBool leastMessageSize(QELNetioSender *sender, int32_t *sizeOut, QELNetioSenderDestinationGroup *group,
                         const REDAWeakReference *destination, REDAWorker *worker)
{
    int32_t size = 0;
    if (!QELNetioSender_queryLeastCommonCapability(sender, &size, nullptr, group, destination, destination ? 1 : 0,
                                                   worker)) {
        return QEL_FALSE;
    }
    *sizeOut = size == QEL_NETIO_SENDER_CAPABILITY_UNLIMITED ? 0 : size;
    return QEL_TRUE;
}

/* Adds the domain-broadcast destination; a failure is a warning and leaves none. */
QELBool addDomainBroadcast(COMMENDAnonWriterService *self, COMMENDAnonWriterRW *rw, const COMMENDAnonWriterRO *ro,
                           const QELNetioLocator *locator, REDAWorker *worker)
{
    const QELNetioLocatorInfo info = locatorInfo(locator, rw->transportPriority, &ro->localWriter.transportAliases);
    REDAWeakReference destination = kNullReference;
    if (!QELNetioSender_addDestination(self->facade->sender, nullptr, nullptr, nullptr, 0, &destination, nullptr, &info,
                                       worker)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_CREATE_s, "domain broadcast multicast destination");
        rw->domainBroadcastDestination = kNullReference;
        rw->domainBroadcastLocator = kInvalidLocator;
        return QEL_FALSE;
    }
    rw->domainBroadcastDestination = destination;
    rw->domainBroadcastLocator = *locator;
    if (!leastMessageSize(self->facade->sender, &rw->maxDomainBroadcastMessageSize, nullptr, &destination, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "determine max message size");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool postEvent(COMMENDAnonWriterService *self, COMMENDAnonWriterServiceEventListener *listener,
                  const REDAWeakReference *writer, uint32_t token, const QELNtpTime *period)
{
    QELEventGenerator *events = self->facade->eventGenerator;
    QELClock *clock = self->facade->clock;
    QELNtpTime now = {0, 0};
    if (events == nullptr || clock == nullptr || !clock->getTime(clock, &now)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ANON_ADD_s, "event");
        return QEL_FALSE;
    }
    COMMENDAnonWriterEventData data;
    memset(&data, 0, sizeof(data));
    data.writer = *writer;
    data.token = token;
    /*
     * Infinite past the last representable second as well: a long finite period added to a calendar clock's time
     * would wrap into the past, and the event would run at once, and again at every run, for ever.
     */
    const QELNtpTime time = QELEvent_addTimeSaturated(&now, period);
    const QELNtpTime snooze = QEL_NTP_TIME_ZERO_INITIALIZER;
    /* Generators copy their whole storage: the data goes in a full, zero-filled one. */
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
    memset(storage, 0, sizeof(storage));
    memcpy(storage, &data, sizeof(data));
    if (!events->postEvent(events, &time, &snooze, &listener->base, storage, (int32_t)sizeof(data))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ANON_ADD_s, "event");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* Empties a remote reader's destination list, removing each destination from the writer's group. */
void removeDestinations(COMMENDAnonWriterService *self, COMMENDAnonRemoteReaderRW *rw,
                        QELNetioSenderDestinationGroup *group, REDAWorker *worker)
{
    REDAInlineListNode *node = REDAInlineList_getFirst(&rw->destinations);
    while (node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        COMMENDAnonDestinationNode *destination = reinterpret_cast<COMMENDAnonDestinationNode *>(node);
        self->facade->removeDestination(self->facade, group, &destination->destination, worker);
        REDAInlineList_removeNodeEA(node);
        REDAFastBufferPool_returnBuffer(self->destinationPool, destination);
        node = next;
    }
    rw->destinationCount = 0;
}

/* Removes the remote reader the cursor stands on, with its destinations and its interpreter listener. */
QELBool removeRemoteReaderRecord(COMMENDAnonWriterService *self, COMMENDAnonWriterCursor *remotes,
                                 QELNetioSenderDestinationGroup *group, REDAWorker *worker)
{
    const COMMENDRemoteEndpointKey key = *(const COMMENDRemoteEndpointKey *)REDACursor_getKey(remotes->cursor);
    COMMENDAnonRemoteReaderRW *rw = (COMMENDAnonRemoteReaderRW *)remotes->modify(COMMEND_ANON_REMOTE_READER_TABLE_NAME);
    if (rw == nullptr) {
        return QEL_FALSE;
    }
    removeDestinations(self, rw, group, worker);
    remotes->release();
    if (!REDACursor_removeRecord(remotes->cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_ANON_REMOTE_READER_TABLE_NAME);
        return QEL_FALSE;
    }
    const MIGInterpreterListenerKey listener = COMMENDRemoteEndpointKey_toListenerKey(&key);
    if (!MIGInterpreter_remove(self->facade->interpreter, &listener, worker)) {
        char text[64];
        REDAOrderedDataType_quadIntText(key.remoteGuid, text, sizeof(text));
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_DELETE_s, text);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void onWriterFinalized(void *parameter, void *key, void *readOnlyArea, void *readWriteArea, REDAWorker *worker)
{
    (void)key, (void)readWriteArea, (void)worker;
    COMMENDAnonWriterRO *ro = static_cast<COMMENDAnonWriterRO *>(readOnlyArea);
    if (ro != nullptr && ro->localWriter.destinationGroup != nullptr) {
        QELNetioSender_deleteDestinationGroup(static_cast<QELNetioSender *>(parameter),
                                              ro->localWriter.destinationGroup);
        ro->localWriter.destinationGroup = nullptr;
    }
    if (ro != nullptr) {
        COMMENDLocalWriterRO_finalize(&ro->localWriter);
    }
}

/* Gives back what a writer made before it could be inserted. */
void undoWriter(COMMENDAnonWriterService *self, COMMENDAnonWriterRO *ro, COMMENDAnonWriterRW *rw, REDAWorker *worker)
{
    for (int32_t i = 0; i < ro->entryportCount; ++i) {
        self->facade->removeEntryport(self->facade, &ro->entryports[i], worker);
    }
    ro->entryportCount = 0;
    if (!isNullReference(&rw->domainBroadcastDestination)) {
        self->facade->removeDestination(self->facade, nullptr, &rw->domainBroadcastDestination, worker);
    }
    if (ro->localWriter.destinationGroup != nullptr) {
        QELNetioSender_deleteDestinationGroup(self->facade->sender, ro->localWriter.destinationGroup);
    }
    COMMENDLocalWriterRO_finalize(&ro->localWriter);
}

void copySecureDestination(MIGSecureDestination *target, const MIGSecureDestination *source)
{
    memset(target, 0, sizeof(*target));
    target->submessageProtection = source->submessageProtection;
    target->messageProtection = source->messageProtection;
    target->corruptPayload = source->corruptPayload;
    target->localHandle = source->localHandle;
    target->resetReceiversAtBegin = source->resetReceiversAtBegin;
    REDAInlineList_init(&target->allSubmessageReceivers);
    REDAInlineList_init(&target->allMessageReceivers);
    REDAInlineList_init(&target->submessageReceivers);
    REDAInlineList_init(&target->messageReceivers);
}

/* Starts writers on the writer table (locked when asked) at the writer's record; logged otherwise. */
bool gotoWriter(COMMENDAnonWriterService *self, COMMENDAnonWriterCursor *writers, uint32_t writerObjectId, bool lock,
                REDAWorker *worker)
{
    if (!writers->start(self->writerCursor, COMMEND_ANON_WRITER_TABLE_NAME, worker, lock)) {
        return false;
    }
    if (!REDACursor_gotoKeyEqual(writers->cursor, nullptr, &writerObjectId)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, COMMEND_ANON_WRITER_TABLE_NAME);
        return false;
    }
    return true;
}

} // namespace

QELBool COMMENDAnonWriterRecord::find(COMMENDAnonWriterService *self, const REDAWeakReference *writer, bool quiet,
                                      REDAWorker *worker)
{
    if (!writers.start(self->writerCursor, COMMEND_ANON_WRITER_TABLE_NAME, worker, false)) {
        return QEL_FALSE;
    }
    if (writer == nullptr || !REDACursor_gotoWeakReference(writers.cursor, nullptr, writer)) {
        if (!quiet) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_ANON_WRITER_TABLE_NAME);
        }
        return QEL_FALSE;
    }
    objectId = *(const uint32_t *)REDACursor_getKey(writers.cursor);
    ro = (COMMENDAnonWriterRO *)REDACursor_getReadOnlyArea(writers.cursor);
    if (ro == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_ANON_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    rw = (COMMENDAnonWriterRW *)writers.modify(COMMEND_ANON_WRITER_TABLE_NAME);
    return rw != nullptr ? QEL_TRUE : QEL_FALSE;
}

void COMMENDAnonWriterProperty_setDefault(COMMENDAnonWriterProperty *self)
{
    memset(self, 0, sizeof(*self));
    self->base.fragmentationEnabled = QEL_TRUE;
    self->base.userFragmentSizeMax = -1;
    self->base.rtpsOverhead = COMMEND_RTPS_OVERHEAD_DEFAULT;
    self->heartbeatPeriod.sec = QEL_NTP_TIME_SEC_MAX;
    self->heartbeatPeriod.frac = QEL_NTP_TIME_FRAC_MAX;
    for (QELNetioLocator &locator : self->unicastLocators) {
        locator = kInvalidLocator;
    }
    self->secureDestination.resetReceiversAtBegin = 1;
    self->broadcastData = QEL_TRUE;
    self->broadcastPeriod.sec = 30;
    self->maxBytesPerNackResponse = 5000;
    self->domainBroadcastLocator = kInvalidLocator;
}

COMMENDAnonWriterService *COMMENDAnonWriterService_new(REDADatabase *database, COMMENDFacade *facade,
                                                       const COMMENDAnonWriterServiceProperty *property,
                                                       REDAExclusiveArea *tableEA, REDAWorker *worker)
{
    if (database == nullptr || facade == nullptr || property == nullptr || tableEA == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return nullptr;
    }
    COMMENDAnonWriterService *self = COMMENDServiceSupport_allocate<COMMENDAnonWriterService>();
    if (self == nullptr) {
        return nullptr;
    }
    COMMENDWriterService *base = &self->base;
    *base = COMMENDWriterService{
        COMMENDAnonWriterService_createWriter,
        COMMENDAnonWriterService_setWriterProperty,
        COMMENDAnonWriterService_destroyWriter,
        COMMENDAnonWriterService_assertRemoteReader,
        COMMENDAnonWriterService_removeRemoteReader,
        nullptr,
        COMMENDAnonWriterService_write,
        COMMENDAnonWriterService_firstLastSequenceNumberChanged,
        COMMENDAnonWriterService_assertLiveliness,
        COMMENDAnonWriterService_shutdown,
        COMMENDAnonWriterService_delete,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    self->database = database;
    self->facade = facade;
    self->listener.base.onSubmessage = COMMENDAnonWriterService_onSubmessage;
    self->listener.service = self;
    self->heartbeatEvent.base.onEvent = COMMENDAnonWriterService_onHeartbeatEvent;
    self->heartbeatEvent.service = self;
    self->broadcastEvent.base.onEvent = COMMENDAnonWriterService_onBroadcastEvent;
    self->broadcastEvent.service = self;
    self->domainBroadcastEvent.base.onEvent = COMMENDAnonWriterService_onDomainBroadcastEvent;
    self->domainBroadcastEvent.service = self;
    self->sendDataEvent.base.onEvent = COMMENDAnonWriterService_onSendDataEvent;
    self->sendDataEvent.service = self;

    REDAFastBufferPoolProperty pool = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    pool.growth.initial = 2;
    pool.multiThreadedAccess = QEL_TRUE;
    self->destinationPool = REDAFastBufferPool_new((int32_t)sizeof(COMMENDAnonDestinationNode),
                                                   (int32_t)alignof(COMMENDAnonDestinationNode), &pool);
    if (self->destinationPool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "destination pool");
        COMMENDAnonWriterService_delete(base, worker);
        return nullptr;
    }

    /* Walks by writer id need the ordered list; the tables are not hashed. */
    const COMMENDServiceTableRow rows[] = {
        {COMMEND_ANON_WRITER_TABLE_NAME,
         COMMENDServiceSupport_objectIdKey(nullptr),
         COMMENDServiceSupport_area<COMMENDAnonWriterRO>(),
         COMMENDServiceSupport_area<COMMENDAnonWriterRW>(),
         COMMENDServiceTableProperty_growth(&property->writerTable),
         1,
         onWriterFinalized,
         facade->sender,
         {&self->writerCursor}},
        {COMMEND_ANON_REMOTE_READER_TABLE_NAME,
         COMMENDServiceSupport_remoteEndpointKey(nullptr),
         {},
         COMMENDServiceSupport_area<COMMENDAnonRemoteReaderRW>(),
         COMMENDServiceTableProperty_growth(&property->remoteReaderTable),
         1,
         nullptr,
         nullptr,
         {&self->remoteReaderCursor}},
        {COMMEND_ANON_GROUP_TABLE_NAME,
         COMMENDServiceSupport_area<COMMENDWriterGroupKey>(COMMENDWriterGroupKey_compare),
         {},
         COMMENDServiceSupport_area<COMMENDAnonGroupRW>(),
         COMMENDServiceTableProperty_growth(&property->groupTable),
         1,
         nullptr,
         nullptr,
         {&self->groupCursor}},
    };
    if (!COMMENDServiceSupport_createTables(database, rows, 3, tableEA, COMMEND_SUBMODULE_MASK_ANON_WRITER, __func__,
                                            worker)) {
        COMMENDAnonWriterService_shutdown(base, worker);
        COMMENDAnonWriterService_delete(base, worker);
        return nullptr;
    }
    return self;
}

QELBool COMMENDAnonWriterService_createWriter(
    COMMENDWriterService *service, REDAWeakReference *writerOut, uint32_t writerObjectId,
    COMMENDWriterSampleListener *sampleListener, COMMENDWriterActivityListener *activityListener,
    COMMENDWriterStatusListener *statusListener, const COMMENDWriterPresentationKey *presentationKey,
    const void *propertyIn, const REDASequenceNumber *firstSn, const REDASequenceNumber *lastSn,
    const REDASequenceNumber *firstVirtualSn, const REDASequenceNumber *lastVirtualSn,
    const REDASequenceNumber *reliableSn, REDAExclusiveArea *recordEA, REDAWorker *worker)
{
    (void)activityListener, (void)statusListener, (void)reliableSn;
    if (service == nullptr || recordEA == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDAnonWriterService *self = serviceOf(service);
    COMMENDAnonWriterCursor writers;
    if (!writers.start(self->writerCursor, COMMEND_ANON_WRITER_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    if (REDACursor_gotoKeyEqual(writers.cursor, nullptr, &writerObjectId)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDAnonWriterProperty property;
    if (propertyIn != nullptr) {
        property = *static_cast<const COMMENDAnonWriterProperty *>(propertyIn);
    } else {
        COMMENDAnonWriterProperty_setDefault(&property);
    }

    COMMENDAnonWriterRW rw;
    memset(&rw, 0, sizeof(rw));
    rw.transportPriority = property.transportPriority;
    rw.heartbeatPeriod = property.heartbeatPeriod;
    rw.broadcastPeriod = property.broadcastPeriod;
    rw.maxBytesPerNackResponse = property.maxBytesPerNackResponse;
    rw.nackResponseDelay = property.nackResponseDelay;
    rw.domainBroadcastPeriod = property.domainBroadcastPeriod;
    rw.writerListener = sampleListener;
    const REDASequenceNumber one = {0, 1}, zero = {0, 0};
    rw.firstSn = firstSn != nullptr ? *firstSn : one;
    rw.lastSn = lastSn != nullptr ? *lastSn : zero;
    rw.firstVirtualSn = firstVirtualSn != nullptr ? *firstVirtualSn : one;
    rw.lastVirtualSn = lastVirtualSn != nullptr ? *lastVirtualSn : one;
    copySecureDestination(&rw.secureDestination, &property.secureDestination);
    rw.domainBroadcastLocator = kInvalidLocator;
    rw.domainBroadcastDestination = kNullReference;
    rw.lastRemoteReader = kNullReference;

    COMMENDAnonWriterRO ro;
    memset(&ro, 0, sizeof(ro));
    if (!COMMENDLocalWriterRO_init(&ro.localWriter, self->facade, writerObjectId, &property.base, QEL_TRUE, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_INIT_s, "local writer ro");
        return QEL_FALSE;
    }
    if (presentationKey != nullptr) {
        ro.localWriter.presentationKey = *presentationKey;
    }
    ro.localWriter.destinationGroup = QELNetioSender_createDestinationGroup(self->facade->sender);
    if (ro.localWriter.destinationGroup == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "destination group");
        undoWriter(self, &ro, &rw, worker);
        return QEL_FALSE;
    }
    ro.broadcastData = property.broadcastData;
    ro.onDemand = property.onDemand;
    ro.periodicOff = (!property.onDemand && isZero(&property.broadcastPeriod)) ? QEL_TRUE : QEL_FALSE;
    for (REDAWeakReference &entryport : ro.entryports) {
        entryport = kNullReference;
    }
    if (ro.onDemand) {
        const int32_t count = property.unicastLocatorCount < 0 ? 0
                              : property.unicastLocatorCount > COMMEND_ANON_WRITER_ENTRYPORTS_MAX
                                  ? COMMEND_ANON_WRITER_ENTRYPORTS_MAX
                                  : property.unicastLocatorCount;
        for (int32_t i = 0; i < count; ++i) {
            const QELNetioLocatorInfo info =
                locatorInfo(&property.unicastLocators[i], rw.transportPriority, &ro.localWriter.transportAliases);
            if (!self->facade->addEntryport(self->facade, &ro.entryports[ro.entryportCount], &info, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "entryport");
                undoWriter(self, &ro, &rw, worker);
                return QEL_FALSE;
            }
            ++ro.entryportCount;
        }
    } else if (!ro.periodicOff && property.domainBroadcastLocator.kind != -1) {
        addDomainBroadcast(self, &rw, &ro, &property.domainBroadcastLocator, worker);
    }

    QELBool existed = QEL_FALSE;
    REDAWeakReference reference = kNullReference;
    if (!REDACursor_assertRecordWithReadWriteArea(writers.cursor, nullptr, &existed, &reference, &writerObjectId, &ro,
                                                  &rw, recordEA) ||
        existed) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ASSERT_s, COMMEND_ANON_WRITER_TABLE_NAME);
        if (!existed) {
            undoWriter(self, &ro, &rw, worker);
        }
        return QEL_FALSE;
    }
    if (writerOut != nullptr) {
        *writerOut = reference;
    }
    if (ro.onDemand || ro.periodicOff) {
        return QEL_TRUE;
    }
    if (!isInfinite(&rw.broadcastPeriod) &&
        !postEvent(self, &self->broadcastEvent, &reference, rw.broadcastToken, &rw.broadcastPeriod)) {
        return QEL_FALSE;
    }
    if (!isZero(&rw.domainBroadcastPeriod) && !isInfinite(&rw.domainBroadcastPeriod) &&
        !isNullReference(&rw.domainBroadcastDestination) &&
        !postEvent(self, &self->domainBroadcastEvent, &reference, rw.domainBroadcastToken, &rw.domainBroadcastPeriod)) {
        return QEL_FALSE;
    }
    if (!isInfinite(&rw.heartbeatPeriod) &&
        !postEvent(self, &self->heartbeatEvent, &reference, rw.heartbeatToken, &rw.heartbeatPeriod)) {
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool COMMENDAnonWriterService_setWriterProperty(COMMENDWriterService *service, const REDAWeakReference *writer,
                                                   const void *propertyIn, REDAWorker *worker)
{
    if (service == nullptr || writer == nullptr || propertyIn == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDAnonWriterService *self = serviceOf(service);
    const COMMENDAnonWriterProperty *property = static_cast<const COMMENDAnonWriterProperty *>(propertyIn);
    COMMENDAnonWriterRecord record;
    if (!record.find(self, writer, false, worker)) {
        return QEL_FALSE;
    }
    COMMENDAnonWriterRW *rw = record.rw;
    QELBool ok = QEL_TRUE;
    if (!record.ro->onDemand && !record.ro->periodicOff) {
        if (!sameTime(&property->broadcastPeriod, &rw->broadcastPeriod)) {
            ++rw->broadcastToken;
            if (!isZero(&property->broadcastPeriod) && !isInfinite(&property->broadcastPeriod) &&
                !postEvent(self, &self->broadcastEvent, writer, rw->broadcastToken, &property->broadcastPeriod)) {
                ok = QEL_FALSE;
            }
        }
        bool created = false;
        if (QELNetioLocator_compare(&property->domainBroadcastLocator, &rw->domainBroadcastLocator) != 0) {
            if (rw->domainBroadcastLocator.kind != -1) {
                self->facade->removeDestination(self->facade, nullptr, &rw->domainBroadcastDestination, worker);
                rw->domainBroadcastDestination = kNullReference;
                rw->domainBroadcastLocator = kInvalidLocator;
                ++rw->domainBroadcastToken;
            }
            if (property->domainBroadcastLocator.kind != -1) {
                created = addDomainBroadcast(self, rw, record.ro, &property->domainBroadcastLocator, worker) != 0;
                if (!created && !isNullReference(&rw->domainBroadcastDestination)) {
                    ok = QEL_FALSE; /* made, but its size is unknown */
                }
            }
        }
        if (!isNullReference(&rw->domainBroadcastDestination) &&
            (created || !sameTime(&property->domainBroadcastPeriod, &rw->domainBroadcastPeriod))) {
            ++rw->domainBroadcastToken;
            if (!isZero(&property->domainBroadcastPeriod) && !isInfinite(&property->domainBroadcastPeriod) &&
                !postEvent(self, &self->domainBroadcastEvent, writer, rw->domainBroadcastToken,
                           &property->domainBroadcastPeriod)) {
                ok = QEL_FALSE;
            }
        }
        rw->domainBroadcastPeriod = property->domainBroadcastPeriod;
        if (!sameTime(&property->heartbeatPeriod, &rw->heartbeatPeriod)) {
            ++rw->heartbeatToken;
            if (!isInfinite(&property->heartbeatPeriod) &&
                !postEvent(self, &self->heartbeatEvent, writer, rw->heartbeatToken, &property->heartbeatPeriod)) {
                ok = QEL_FALSE;
            }
        }
    }
    rw->transportPriority = property->transportPriority;
    rw->heartbeatPeriod = property->heartbeatPeriod;
    rw->broadcastPeriod = property->broadcastPeriod;
    rw->nackResponseDelay = property->nackResponseDelay;
    rw->maxBytesPerNackResponse = property->maxBytesPerNackResponse;
    rw->domainBroadcastPeriod = property->domainBroadcastPeriod;
    return ok;
}

QELBool COMMENDAnonWriterService_destroyWriter(COMMENDWriterService *service, uint32_t writerObjectId,
                                               REDAWorker *worker)
{
    if (service == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDAnonWriterService *self = serviceOf(service);
    COMMENDAnonWriterCursor writers;
    if (!gotoWriter(self, &writers, writerObjectId, true, worker)) {
        return QEL_FALSE;
    }
    COMMENDAnonWriterRO *ro = (COMMENDAnonWriterRO *)REDACursor_getReadOnlyArea(writers.cursor);
    COMMENDAnonWriterRW *rw = (COMMENDAnonWriterRW *)writers.modify(COMMEND_ANON_WRITER_TABLE_NAME);
    if (ro == nullptr || rw == nullptr) {
        return QEL_FALSE;
    }
    /* No traffic leaves from here on, and the pending periodic events end at their next firing. */
    rw->writerListener = nullptr;
    ++rw->heartbeatToken;
    ++rw->broadcastToken;
    QELBool ok = QEL_TRUE;
    {
        COMMENDAnonWriterCursor remotes;
        if (!remotes.start(self->remoteReaderCursor, COMMEND_ANON_REMOTE_READER_TABLE_NAME, worker, true)) {
            return QEL_FALSE;
        }
        for (QELBool on = COMMENDServiceSupport_gotoFirstOf(remotes.cursor, writerObjectId); on;
             on = COMMENDServiceSupport_gotoNextOf(remotes.cursor, writerObjectId)) {
            if (!removeRemoteReaderRecord(self, &remotes, ro->localWriter.destinationGroup, worker)) {
                ok = QEL_FALSE;
                break;
            }
        }
    }
    {
        COMMENDAnonWriterCursor groups;
        if (!groups.start(self->groupCursor, COMMEND_ANON_GROUP_TABLE_NAME, worker, true)) {
            return QEL_FALSE;
        }
        COMMENDWriterGroupKey first;
        memset(&first, 0, sizeof(first));
        first.writerObjectId = writerObjectId;
        first.maxMessageSize = -1;
        first.destination = kNullReference;
        QELBool positioned = REDACursor_gotoKeyLargerOrEqual(groups.cursor, nullptr, &first);
        while (positioned) {
            const COMMENDWriterGroupKey key = *(const COMMENDWriterGroupKey *)REDACursor_getKey(groups.cursor);
            if (key.writerObjectId != writerObjectId) {
                break;
            }
            self->facade->removeDestination(self->facade, nullptr, &key.destination, worker);
            if (!REDACursor_removeRecord(groups.cursor, nullptr, nullptr)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_ANON_GROUP_TABLE_NAME);
                ok = QEL_FALSE;
                break;
            }
            positioned = REDACursor_gotoNext(groups.cursor);
        }
    }
    for (int32_t i = 0; i < ro->entryportCount; ++i) {
        self->facade->removeEntryport(self->facade, &ro->entryports[i], worker);
        ro->entryports[i] = kNullReference;
    }
    ro->entryportCount = 0;
    ++rw->domainBroadcastToken;
    if (!isNullReference(&rw->domainBroadcastDestination)) {
        self->facade->removeDestination(self->facade, nullptr, &rw->domainBroadcastDestination, worker);
        rw->domainBroadcastDestination = kNullReference;
        rw->domainBroadcastLocator = kInvalidLocator;
    }
    writers.release();
    if (!REDACursor_removeRecord(writers.cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_ANON_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    return ok;
}

QELBool COMMENDAnonWriterService_assertRemoteReader(COMMENDWriterService *service, REDAWeakReference *remoteReaderOut,
                                                    int32_t *wordOut, const REDAWeakReference *writer, void *matchState,
                                                    const void *remoteReaderGuid, const void *secondGuid, QELBool flag,
                                                    const void *threeWords, const void *remoteReaderProperty,
                                                    REDAWorker *worker)
{
    (void)remoteReaderOut, (void)wordOut, (void)matchState, (void)secondGuid, (void)flag, (void)threeWords;
    if (service == nullptr || writer == nullptr || remoteReaderGuid == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDAnonWriterService *self = serviceOf(service);
    const QELNetioLocatorInlineList *locators = static_cast<const QELNetioLocatorInlineList *>(remoteReaderProperty);
    COMMENDAnonWriterCursor writers;
    if (!writers.start(self->writerCursor, COMMEND_ANON_WRITER_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(writers.cursor, nullptr, writer)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_ANON_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    const uint32_t writerObjectId = *(const uint32_t *)REDACursor_getKey(writers.cursor);
    REDAExclusiveArea *recordEA = REDACursor_getRecordExclusiveArea(writers.cursor);
    COMMENDAnonWriterRO *ro = (COMMENDAnonWriterRO *)REDACursor_getReadOnlyArea(writers.cursor);
    COMMENDAnonWriterRW *rw = (COMMENDAnonWriterRW *)writers.modify(COMMEND_ANON_WRITER_TABLE_NAME);
    if (ro == nullptr || rw == nullptr) {
        return QEL_FALSE;
    }
    COMMENDAnonWriterCursor remotes;
    if (!remotes.start(self->remoteReaderCursor, COMMEND_ANON_REMOTE_READER_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    if (rw->writerListener == nullptr) {
        return QEL_FALSE; /* the writer is being destroyed */
    }
    const MIGRtpsGuid *guid = static_cast<const MIGRtpsGuid *>(remoteReaderGuid);
    const COMMENDRemoteEndpointKey key = COMMENDRemoteEndpointKey_make(writerObjectId, guid);
    QELBool existed = QEL_FALSE;
    REDAWeakReference reference = kNullReference;
    COMMENDAnonRemoteReaderRW *reader = (COMMENDAnonRemoteReaderRW *)REDACursor_assertAndModifyReadWriteArea(
        remotes.cursor, nullptr, &existed, &reference, &key, nullptr, recordEA);
    if (reader == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ASSERT_s, COMMEND_ANON_REMOTE_READER_TABLE_NAME);
        return QEL_FALSE;
    }
    remotes.modifying = true;
    if (!existed) {
        memset(reader, 0, sizeof(*reader));
        REDAInlineList_init(&reader->destinations);
    }
    if (writerObjectId == COMMEND_ANON_PARTICIPANT_ANNOUNCEMENT_WRITER_ID ||
        writerObjectId == COMMEND_ANON_LOCATOR_PING_WRITER_ID) {
        rw->lastRemoteReader = reference;
    }
    /* The old destinations go after the new ones are in, so that shared send resources stay open. */
    REDAInlineListNode *oldFirst = REDAInlineList_getFirst(&reader->destinations);
    const int32_t oldCount = REDAInlineList_getSize(&reader->destinations);
    int32_t locatorCount = 0;
    int32_t added = 0;
    QELBool ok = QEL_TRUE;
    for (REDAInlineListNode *node = locators != nullptr ? REDAInlineList_getFirst(&locators->list) : nullptr;
         node != nullptr; node = REDAInlineListNode_getNext(node)) {
        const QELNetioLocatorInlineListNode *locator = reinterpret_cast<const QELNetioLocatorInlineListNode *>(node);
        ++locatorCount;
        COMMENDAnonDestinationNode *destination =
            (COMMENDAnonDestinationNode *)REDAFastBufferPool_getBuffer(self->destinationPool, -1);
        if (destination == nullptr) {
            ok = QEL_FALSE;
            break;
        }
        memset(destination, 0, sizeof(*destination));
        const QELNetioLocatorInfo info =
            locatorInfo(&locator->locator, rw->transportPriority, &ro->localWriter.transportAliases);
        if (!QELNetioSender_addDestination(self->facade->sender, nullptr, nullptr, nullptr, 0,
                                           &destination->destination, ro->localWriter.destinationGroup, &info,
                                           worker)) {
            REDAFastBufferPool_returnBuffer(self->destinationPool, destination);
            continue;
        }
        REDAInlineList_addNodeToFrontEA(&reader->destinations, &destination->node);
        ++added;
    }
    if (!ok) {
        return QEL_FALSE;
    }
    if (locatorCount > 0 && added == 0) {
        char text[64];
        REDAOrderedDataType_quadIntText(key.remoteGuid, text, sizeof(text));
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, COMMEND_LOG_CREATE_s, "reachable destination");
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ANON_NON_ADDRESSABLE_LOCATOR_ss, "remote reader", text);
        if (QELLogModuleMasks_getVerbosity(COMMENDLog_g_masks) & QEL_LOG_LEVEL_ERROR) {
            for (REDAInlineListNode *node = REDAInlineList_getFirst(&locators->list); node != nullptr;
                 node = REDAInlineListNode_getNext(node)) {
                QELNetioLocator_print(&reinterpret_cast<const QELNetioLocatorInlineListNode *>(node)->locator,
                                      "can't reach", 1);
            }
        }
    }
    /* The old nodes are the ones after the new: from the remembered first on. */
    int32_t removed = 0;
    for (REDAInlineListNode *node = oldFirst; node != nullptr && removed < oldCount; ++removed) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        COMMENDAnonDestinationNode *destination = reinterpret_cast<COMMENDAnonDestinationNode *>(node);
        self->facade->removeDestination(self->facade, ro->localWriter.destinationGroup, &destination->destination,
                                        worker);
        REDAInlineList_removeNodeEA(node);
        REDAFastBufferPool_returnBuffer(self->destinationPool, destination);
        node = next;
    }
    reader->destinationCount = REDAInlineList_getSize(&reader->destinations);
    remotes.release();
    if (!leastMessageSize(self->facade->sender, &rw->maxMessageSize, ro->localWriter.destinationGroup, nullptr,
                          worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "determine max message size");
        return QEL_FALSE;
    }
    if (!existed) {
        const MIGInterpreterListenerKey listener = COMMENDRemoteEndpointKey_toListenerKey(&key);
        unsigned char registration[MIG_INTERPRETER_REGISTRATION_DATA_SIZE];
        static_assert(sizeof(REDAWeakReference) <= sizeof(registration), "a weak reference fits");
        memset(registration, 0, sizeof(registration));
        memcpy(registration, writer, sizeof(*writer));
        if (!MIGInterpreter_assertListener(self->facade->interpreter, &listener, &self->listener.base, registration,
                                           worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "assert interpreter listener");
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool COMMENDAnonWriterService_removeRemoteReader(COMMENDWriterService *service, uint32_t writerObjectId,
                                                    const void *remoteReaderGuid, REDAWorker *worker)
{
    if (service == nullptr || remoteReaderGuid == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDAnonWriterService *self = serviceOf(service);
    COMMENDAnonWriterCursor writers;
    if (!gotoWriter(self, &writers, writerObjectId, false, worker)) {
        return QEL_FALSE;
    }
    const COMMENDAnonWriterRO *ro = (const COMMENDAnonWriterRO *)REDACursor_getReadOnlyArea(writers.cursor);
    COMMENDAnonWriterCursor remotes;
    if (ro == nullptr ||
        !remotes.start(self->remoteReaderCursor, COMMEND_ANON_REMOTE_READER_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    COMMENDAnonWriterRW *rw = (COMMENDAnonWriterRW *)writers.modify(COMMEND_ANON_WRITER_TABLE_NAME);
    if (rw == nullptr) {
        return QEL_FALSE;
    }
    const COMMENDRemoteEndpointKey key =
        COMMENDRemoteEndpointKey_make(writerObjectId, static_cast<const MIGRtpsGuid *>(remoteReaderGuid));
    if (!REDACursor_gotoKeyEqual(remotes.cursor, nullptr, &key)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, COMMEND_ANON_REMOTE_READER_TABLE_NAME);
        return QEL_FALSE;
    }
    rw->lastRemoteReader = kNullReference;
    return removeRemoteReaderRecord(self, &remotes, ro->localWriter.destinationGroup, worker);
}

QELBool COMMENDAnonWriterService_shutdown(COMMENDWriterService *service, REDAWorker *worker)
{
    COMMENDAnonWriterService *self = serviceOf(service);
    if (self == nullptr || self->database == nullptr) {
        return QEL_TRUE;
    }
    struct Table {
        REDACursorPerWorker *cursor;
        const char *name;
    };
    const Table tables[] = {{self->writerCursor, COMMEND_ANON_WRITER_TABLE_NAME},
                            {self->groupCursor, COMMEND_ANON_GROUP_TABLE_NAME},
                            {self->remoteReaderCursor, COMMEND_ANON_REMOTE_READER_TABLE_NAME}};
    for (const Table &table : tables) {
        if (table.cursor == nullptr) {
            continue;
        }
        COMMENDAnonWriterCursor cursor;
        if (!cursor.start(table.cursor, table.name, worker, true)) {
            return QEL_FALSE;
        }
        if (!REDACursor_removeTable(cursor.cursor, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_TABLE_s, table.name);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool COMMENDAnonWriterService_delete(COMMENDWriterService *service, REDAWorker *worker)
{
    COMMENDAnonWriterService *self = serviceOf(service);
    if (self == nullptr) {
        return QEL_TRUE;
    }
    COMMENDServiceSupport_destroyCursors(self->database,
                                         {&self->writerCursor, &self->groupCursor, &self->remoteReaderCursor}, worker);
    if (self->destinationPool != nullptr) {
        REDAFastBufferPool_delete(self->destinationPool);
    }
    memset(self, 0, sizeof(*self));
    QELOsapiHeap_freeStructure(self);
    return QEL_TRUE;
}
