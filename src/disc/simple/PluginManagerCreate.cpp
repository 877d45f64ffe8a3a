#include <string.h>

#include <initializer_list>

#include "disc/simple/PluginManagerI.h"
#include "osapi/Heap.h"
#include "reda/OrderedDataType.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PLUGGABLE);

const char *const DISCPluginManager_g_tableNames[DISC_PLUGIN_MANAGER_CURSOR_COUNT] = {
    "DISC_RemoteParticipants", "DISC_RemoteWriters", "DISC_RemoteReaders", "DISC_Cookies", "DISC_Cookies"};

namespace {

const char kCookieNodePoolName[] = "_cookieAssertedEntitiesPool";

/* Equal cookie keys have one registration, so hashing its identity keeps equal keys in one bucket. */
int32_t hashManagerCookie(const void *key, int32_t bucketCount)
{
    const DISCCookieKey *cookie = (const DISCCookieKey *)key;
    return (int32_t)(((uintptr_t)cookie->registration >> 4) % (uint32_t)bucketCount);
}

int compareManagerNothing(const void *, const void *)
{
    return 0;
}

/* By the owner's identity, then by the owner's own order of the values. */
int compareManagerCookieKey(const void *left, const void *right)
{
    const DISCCookieKey *a = (const DISCCookieKey *)left;
    const DISCCookieKey *b = (const DISCCookieKey *)right;
    if (a->registration != b->registration) {
        return (uintptr_t)a->registration < (uintptr_t)b->registration ? -1 : 1;
    }
    return a->registration->compareKey(a->registration->pluginData, a->value, b->value);
}

/* Records reach the hooks emptied by whoever removed them, so a hook after the manager's deletion finds nothing. */
void finalizeManagerRemoteParticipant(void *parameter, void *, void *, void *readWriteArea, REDAWorker *)
{
    DISCRemoteParticipantRW *area = (DISCRemoteParticipantRW *)readWriteArea;
    if (area != nullptr && area->keptData.parameters != nullptr) {
        DISCPluginManager_returnKeptParticipantDataI((DISCPluginManager *)parameter, area);
    }
}

void finalizeManagerCookie(void *parameter, void *, void *, void *readWriteArea, REDAWorker *)
{
    DISCCookieRW *cookie = (DISCCookieRW *)readWriteArea;
    if (cookie == nullptr) {
        return;
    }
    for (const DISCCookieEntityList &list : cookie->list) {
        if (list.first != nullptr) {
            DISCPluginManager_clearCookieListsI((DISCPluginManager *)parameter, cookie);
            return;
        }
    }
}

void removeUnreachableTable(DISCPluginManager *self, const REDAWeakReference *table, const char *name,
                            const char *method, REDAWorker *worker)
{
    /* A table made a moment ago that got no cursor of the manager's goes through one of the caller's stack. */
    if (!REDADatabase_removeTableByReference(self->database, table, worker)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_REMOVE_TABLE_s, name);
    }
}

struct ManagerTableRow {
    int32_t slot;
    int32_t secondSlot; /* -1: one cursor */
    REDAOrderedDataType key;
    int32_t roSize;
    int32_t rwSize;
    REDAHashFunction hash;
    REDATableRecordFinalizeCallback finalize;
};

QELBool createManagerTables(DISCPluginManager *self, const char *method, REDAWorker *worker)
{
    const int32_t guidSize = (int32_t)sizeof(MIGRtpsGuid);
    /* Endpoints hash by their participant's prefix: one participant's endpoints stay in key order in one bucket. */
    const ManagerTableRow rows[] = {
        {DISC_PLUGIN_MANAGER_CURSOR_REMOTE_PARTICIPANTS,
         -1,
         {guidSize, 4, REDAOrderedDataType_compareQuadUInt, nullptr},
         (int32_t)sizeof(DISCRemoteParticipantRO),
         (int32_t)sizeof(DISCRemoteParticipantRW),
         REDAHashedSkiplist_hashQuadInt,
         finalizeManagerRemoteParticipant},
        {DISC_PLUGIN_MANAGER_CURSOR_REMOTE_WRITERS,
         -1,
         {guidSize, 4, REDAOrderedDataType_compareQuadUInt, nullptr},
         (int32_t)sizeof(DISCRemoteEndpointRO),
         (int32_t)sizeof(DISCRemoteEndpointRW),
         REDAHashedSkiplist_hashTripleInt,
         nullptr},
        {DISC_PLUGIN_MANAGER_CURSOR_REMOTE_READERS,
         -1,
         {guidSize, 4, REDAOrderedDataType_compareQuadUInt, nullptr},
         (int32_t)sizeof(DISCRemoteEndpointRO),
         (int32_t)sizeof(DISCRemoteEndpointRW),
         REDAHashedSkiplist_hashTripleInt,
         nullptr},
        {DISC_PLUGIN_MANAGER_CURSOR_COOKIES,
         DISC_PLUGIN_MANAGER_CURSOR_COOKIES_EDP,
         {(int32_t)sizeof(DISCCookieKey), 8, compareManagerCookieKey, nullptr},
         0,
         (int32_t)sizeof(DISCCookieRW),
         hashManagerCookie,
         finalizeManagerCookie},
    };
    const PRESTableSettings *settings[] = {&self->property.remoteParticipants, &self->property.remoteWriters,
                                           &self->property.remoteReaders, &self->property.cookies};
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
        const ManagerTableRow &row = rows[i];
        const char *name = DISCPluginManager_g_tableNames[row.slot];
        const REDAOrderedDataType ro = {row.roSize, 8, compareManagerNothing, nullptr};
        const REDAOrderedDataType rw = {row.rwSize, 8, compareManagerNothing, nullptr};
        const REDAHashDefinition hash = {row.hash, settings[i]->hashBuckets};
        const REDAFastBufferPoolGrowthProperty growth = {settings[i]->allocation.initial_count,
                                                         settings[i]->allocation.max_count,
                                                         settings[i]->allocation.incremental_count};
        REDAWeakReference table = REDA_WEAK_REFERENCE_INITIALIZER;
        if (!REDADatabase_createTable(self->database, &table, name, &row.key, row.roSize > 0 ? &ro : nullptr, &rw,
                                      hash.bucketCount > 1 ? &hash : nullptr, self->exclusiveArea, nullptr, nullptr,
                                      row.finalize, self, &growth, nullptr, worker)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_CREATE_TABLE_s, name);
            return QEL_FALSE;
        }
        for (int32_t slot : {row.slot, row.secondSlot}) {
            if (slot < 0) {
                continue;
            }
            self->cursors[slot] = REDADatabase_createCursorPerWorker(self->database, &table);
            if (self->cursors[slot] == nullptr) {
                QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_CREATE_WORKER_OBJECT);
                if (slot == row.slot) {
                    removeUnreachableTable(self, &table, name, method, worker);
                }
                return QEL_FALSE;
            }
        }
    }
    return QEL_TRUE;
}

/* The participant data pools, sized from the participant's limits, for copies kept while endpoint discovery is off. */
QELBool createManagerParticipantDataPools(DISCPluginManager *self, const char *method, REDAWorker *worker)
{
    PRESParticipantProperty property;
    memset(&property, 0, sizeof(property));
    if (!PRESParticipant_getProperty(self->participant, &property, worker)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_GET_FAILURE_s, "participant property");
        return QEL_FALSE;
    }
    DISCBuiltinTopicParticipantDataPool &pool = self->participantDataPool;
    pool.propertyListMaxLength = property.resourceLimits.participantPropertyListMaxLength;
    pool.propertyStringMaxLength = property.resourceLimits.participantPropertyStringMaxLength;
    pool.userDataMaxLength = property.resourceLimits.participantUserDataMaxLength;
    pool.transportInfoListMaxLength = property.resourceLimits.transportInfoListMaxLength;
    const PRESAllocationSettings &allocation = self->property.remoteParticipants.allocation;
    const REDAFastBufferPoolGrowthProperty growth = {allocation.initial_count, allocation.max_count,
                                                     allocation.incremental_count};
    if (!DISCBuiltinTopicParticipantDataPool_initializePools(&pool, &growth)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_INIT_FAILURE_s, "buffer pools");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool removeManagerTable(DISCPluginManager *self, int32_t slot, const char *method, REDAWorker *worker)
{
    if (self->cursors[slot] == nullptr) {
        return QEL_TRUE;
    }
    const char *name = DISCPluginManager_g_tableNames[slot];
    REDACursor stackCursor;
    bool onStack = false;
    REDACursor *cursor = DISCPluginManager_startCursorI(self, slot, QEL_TRUE, method, worker);
    if (cursor == nullptr) {
        if (!REDADatabase_startStackCursor(self->database, &stackCursor, &self->cursors[slot]->tableReference,
                                           worker)) {
            return QEL_FALSE;
        }
        cursor = &stackCursor;
        onStack = true;
    }
    /* What the records hold goes back now: their removal hooks may run after the manager is gone. */
    if (slot == DISC_PLUGIN_MANAGER_CURSOR_REMOTE_PARTICIPANTS || slot == DISC_PLUGIN_MANAGER_CURSOR_COOKIES) {
        for (REDACursor_gotoTop(cursor); REDACursor_gotoNext(cursor);) {
            void *area = REDACursor_modifyReadWriteArea(cursor, nullptr);
            if (area == nullptr) {
                continue;
            }
            if (slot == DISC_PLUGIN_MANAGER_CURSOR_COOKIES) {
                DISCPluginManager_clearCookieListsI(self, (DISCCookieRW *)area);
            } else {
                DISCPluginManager_returnKeptParticipantDataI(self, (DISCRemoteParticipantRW *)area);
            }
            REDACursor_finishReadWriteArea(cursor);
        }
    }
    const QELBool removed = REDACursor_removeTable(cursor, nullptr, nullptr);
    REDACursor_finish(cursor);
    if (onStack) {
        REDACursor_unbind(cursor, worker);
    }
    if (!removed) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_REMOVE_TABLE_s, name);
        return QEL_FALSE;
    }
    /* A removed table's cursors go with it, so a second shutdown finds nothing left to remove. */
    for (int32_t other = 0; other < DISC_PLUGIN_MANAGER_CURSOR_COUNT; ++other) {
        const bool cookies =
            slot == DISC_PLUGIN_MANAGER_CURSOR_COOKIES && other == DISC_PLUGIN_MANAGER_CURSOR_COOKIES_EDP;
        if (self->cursors[other] != nullptr && (other == slot || cookies)) {
            REDADatabase_destroyCursorPerWorker(self->database, self->cursors[other], worker);
            self->cursors[other] = nullptr;
        }
    }
    return QEL_TRUE;
}

/* The presentation participant hands over its property of the peer; the manager reads it as parameters. */
QELBool DISCPluginManager_onAfterRemoteParticipantAuthenticatedI(void *listener, const MIGRtpsGuid *remoteGuid,
                                                                 const void *remoteData, REDAWorker *worker)
{
    DISCBuiltinTopicParticipantParameterData parameters;
    DISCBuiltinTopicParticipantParameterData_fromRemoteParticipantPropertyI(
        (const PRESRemoteParticipantProperty *)remoteData, &parameters);
    return DISCPluginManager_onAfterRemoteParticipantAuthenticated(listener, remoteGuid, &parameters, worker);
}

} // namespace

DISCPluginManager *DISCPluginManager_new(PRESParticipant *participant, REDADatabase *database,
                                         REDAExclusiveArea *exclusiveArea, const DISCPluginManagerProperty *property,
                                         REDAWorker *worker)
{
    DISCPluginManager *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, DISCPluginManager);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(DISCPluginManager));
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    self->property = *property;
    self->property.domainTag = nullptr;
    self->participant = participant;
    self->facade = PRESParticipant_getFacade(participant);
    self->database = database;
    self->exclusiveArea = exclusiveArea;
    QELBool ok = QEL_TRUE;
    if (property->domainTag != nullptr) {
        const int32_t length = (int32_t)strlen(property->domainTag);
        QELOsapiHeap_allocateString(&self->domainTag, length);
        if (self->domainTag == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_NO_HEAP_STRING_d, length);
            ok = QEL_FALSE;
        } else {
            memcpy(self->domainTag, property->domainTag, (size_t)length + 1);
            self->property.domainTag = self->domainTag;
        }
    }
    if (ok) {
        REDAFastBufferPoolProperty poolProperty = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        poolProperty.growth.initial = property->cookieEntityAllocation.initial_count;
        poolProperty.growth.maximal = property->cookieEntityAllocation.max_count;
        poolProperty.growth.increment = property->cookieEntityAllocation.incremental_count;
        self->cookieEntityPool = REDAFastBufferPool_new((int32_t)sizeof(DISCCookieEntityNode), 8, &poolProperty);
        if (self->cookieEntityPool == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_CREATE_FAILURE_s, kCookieNodePoolName);
            ok = QEL_FALSE;
        }
    }
    if (ok && !property->endpointDiscoveryEnabled) {
        ok = createManagerParticipantDataPools(self, __func__, worker);
    }
    if (ok) {
        PRESParticipantConfigListener &listener = self->participantListener;
        listener.onPostEnable = DISCPluginManager_onAfterLocalParticipantEnabled;
        listener.onPropertyChanged = DISCPluginManager_onAfterLocalParticipantPropertyChanged;
        listener.onPreShutdown = DISCPluginManager_onBeforeLocalParticipantDeleted;
        listener.onShutdown = DISCPluginManager_onAfterLocalParticipantDeleted;
        listener.onRemoteParticipantIgnored = DISCPluginManager_onBeforeRemoteParticipantIgnored;
        listener.onRemoteParticipantRemoved = DISCPluginManager_onBeforeRemoteParticipantRemoved;
        listener.onAfterRemoteParticipantAuthenticated = DISCPluginManager_onAfterRemoteParticipantAuthenticatedI;
        listener.param = self;
        ok = PRESParticipant_setLocalParticipantConfigListener(participant, &listener, worker);
        if (ok && PRESParticipant_isSecurityEnabled(participant)) {
            DISCPluginManager_installForwarderI(self);
            ok = PRESParticipant_setParticipantBuiltinChannelDiscoveryForwarder(participant, &self->forwarder.forwarder,
                                                                                worker);
            if (ok) {
                self->validateSignatures = !PRESParticipant_isSignatureValidationDisabled(participant);
                self->secureDiscovery = !PRESParticipant_isSecureDiscoveryDisabled(participant);
                self->receivedDiscoveryProtection = !PRESParticipant_isReceivedDiscoveryProtectionDisabled(participant);
            }
        }
        if (!ok) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_SET_LOCAL_PARTICIPANT_LISTENER);
        }
    }
    if (ok) {
        for (DISCPluginManagerLocalEndpointListener &listener : self->endpointListener) {
            listener.operations.onAfterLocalEndpointEnabled = DISCPluginManager_onAfterLocalEndpointEnabled;
            listener.operations.onAfterLocalEndpointPropertyChanged =
                DISCPluginManager_onAfterLocalEndpointPropertyChanged;
            listener.operations.onAfterLocalEndpointDeleted = DISCPluginManager_onAfterLocalEndpointDeleted;
            listener.manager = self;
        }
        ok = createManagerTables(self, __func__, worker);
    }
    if (!ok) {
        DISCPluginManager_shutdown(self, worker);
        DISCPluginManager_delete(self, worker);
        return nullptr;
    }
    return self;
}

QELBool DISCPluginManager_shutdown(DISCPluginManager *self, REDAWorker *worker)
{
    if (self == nullptr) {
        return QEL_TRUE;
    }
    if (self->forwarder.manager != nullptr) {
        PRESParticipant_setParticipantBuiltinChannelDiscoveryForwarder(self->participant, nullptr, worker);
    }
    if (!self->disabled) {
        MIGRtpsGuid guid;
        PRESParticipant_getGuid(self->participant, &guid);
        DISCPluginManager_onBeforeLocalParticipantDeleted(self, &guid, worker);
    }
    PRESParticipant_setLocalParticipantConfigListener(self->participant, nullptr, worker);
    for (int32_t classId = 0; classId < 2; ++classId) {
        if (self->endpointListener[classId].count > 0) {
            PRESParticipant_setLocalEndpointconfigListener(self->participant, classId, nullptr, worker);
        }
    }
    static const int32_t kOrder[] = {DISC_PLUGIN_MANAGER_CURSOR_REMOTE_PARTICIPANTS,
                                     DISC_PLUGIN_MANAGER_CURSOR_REMOTE_WRITERS,
                                     DISC_PLUGIN_MANAGER_CURSOR_REMOTE_READERS, DISC_PLUGIN_MANAGER_CURSOR_COOKIES};
    for (int32_t slot : kOrder) {
        if (!removeManagerTable(self, slot, __func__, worker)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool DISCPluginManager_delete(DISCPluginManager *self, REDAWorker *worker)
{
    if (self == nullptr) {
        return QEL_TRUE;
    }
    if (self->cookieEntityPool != nullptr) {
        REDAFastBufferPool_delete(self->cookieEntityPool);
    }
    for (REDACursorPerWorker *&cursor : self->cursors) {
        if (cursor != nullptr) {
            REDADatabase_destroyCursorPerWorker(self->database, cursor, worker);
            cursor = nullptr;
        }
    }
    DISCBuiltinTopicParticipantDataPool_finalizePools(&self->participantDataPool);
    if (self->domainTag != nullptr) {
        QELOsapiHeap_freeString(self->domainTag);
    }
    QELOsapiHeap_freeStructure(self);
    return QEL_TRUE;
}
