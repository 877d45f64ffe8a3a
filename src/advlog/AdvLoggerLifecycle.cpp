#include "advlog/AdvLoggerI.h"
#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"
#include "reda/Worker.h"

QEL_LOG_SITE(ADVLOGLog_g_masks, ADVLOG_SUBMODULE_MASK_LOGGER);

/* The global print mask outlives init and finalize: a format set before the start is kept. */
ADVLOGLoggerState ADVLOGLogger_g_state = {
    nullptr, {nullptr, nullptr, nullptr}, nullptr, nullptr, nullptr, 0, QEL_FALSE, nullptr, nullptr,
    nullptr, ADVLOG_PRINT_MASK_DEFAULT,   nullptr, {0},     0};

static const char ADVLOG_DEVICE_MGR_OBJECT_NAME[] = "ADVLOGLoggerDeviceMgr";
static const char ADVLOG_MESSAGE_QUEUE_OBJECT_NAME[] = "ADVLOGLoggerMessageQueue";

static REDAFastBufferPool *ADVLOGLogger_newPool(int32_t size, int32_t alignment, int32_t maximal)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth.initial = 4;
    property.growth.maximal = maximal;
    property.growth.increment = 4;
    property.multiThreadedAccess = QEL_TRUE;
    return REDAFastBufferPool_new(size, alignment, &property);
}

static void ADVLOGLogger_deletePools(void)
{
    ADVLOGLoggerState *state = &ADVLOGLogger_g_state;
    REDAFastBufferPool_delete(state->deviceMgrPool);
    REDAFastBufferPool_delete(state->messageQueuePool);
    REDAFastBufferPool_delete(state->devicePool);
    state->deviceMgrPool = nullptr;
    state->messageQueuePool = nullptr;
    state->devicePool = nullptr;
}

QELBool ADVLOGLogger_preinit(void)
{
    ADVLOGLoggerState *state = &ADVLOGLogger_g_state;
    if (state->deviceMgrPool != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "preinit already called; failing");
        return QEL_FALSE;
    }
    /* Records hold pointers: they are aligned for them, whatever the pool's default. */
    state->deviceMgrPool =
        ADVLOGLogger_newPool((int32_t)sizeof(ADVLOGLoggerDeviceMgr), (int32_t)alignof(ADVLOGLoggerDeviceMgr), -1);
    state->messageQueuePool =
        ADVLOGLogger_newPool((int32_t)sizeof(ADVLOGLoggerMessageQueue), (int32_t)alignof(ADVLOGLoggerMessageQueue), -1);
    state->devicePool =
        ADVLOGLogger_newPool((int32_t)sizeof(ADVLOGLoggerDevice), (int32_t)alignof(ADVLOGLoggerDevice), -3);
    if (state->deviceMgrPool == nullptr || state->messageQueuePool == nullptr || state->devicePool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "pools");
        ADVLOGLogger_deletePools();
        return QEL_FALSE;
    }
    state->globalDeviceMgr = (ADVLOGLoggerDeviceMgr *)REDAFastBufferPool_getBuffer(state->deviceMgrPool, -1);
    if (state->globalDeviceMgr == nullptr || !ADVLOGLoggerDeviceMgr_init(state->globalDeviceMgr)) {
        if (state->globalDeviceMgr != nullptr) {
            REDAFastBufferPool_returnBuffer(state->deviceMgrPool, state->globalDeviceMgr);
            state->globalDeviceMgr = nullptr;
        }
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "global device manager");
        ADVLOGLogger_deletePools();
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void *ADVLOGLogger_createDeviceMgr(void *, REDAWorker *)
{
    ADVLOGLoggerState *state = &ADVLOGLogger_g_state;
    if (state->deviceMgrPool == nullptr) {
        return nullptr;
    }
    ADVLOGLoggerDeviceMgr *mgr = (ADVLOGLoggerDeviceMgr *)REDAFastBufferPool_getBuffer(state->deviceMgrPool, -1);
    if (mgr == nullptr) {
        return nullptr;
    }
    /*
     * A failed init logs, and with the logger installed that line would ask for this worker's manager again while
     * this one is being made: the inner one would be stored, then overwritten by our failure and lost.
     */
    QELBool entered = ADVLOGLogger_enterGuard();
    QELBool initialized = ADVLOGLoggerDeviceMgr_init(mgr);
    if (entered) {
        ADVLOGLogger_leaveGuard();
    }
    if (!initialized) {
        REDAFastBufferPool_returnBuffer(state->deviceMgrPool, mgr);
        return nullptr;
    }
    return mgr;
}

void ADVLOGLogger_destroyDeviceMgr(void *object, void *, REDAWorker *)
{
    ADVLOGLoggerDeviceMgr *mgr = (ADVLOGLoggerDeviceMgr *)object;
    if (mgr == nullptr) {
        return;
    }
    ADVLOGLoggerDeviceMgr_finalize(mgr);
    if (ADVLOGLogger_g_state.deviceMgrPool != nullptr) {
        REDAFastBufferPool_returnBuffer(ADVLOGLogger_g_state.deviceMgrPool, mgr);
    }
}

void *ADVLOGLogger_createMessageQueue(void *, REDAWorker *)
{
    ADVLOGLoggerState *state = &ADVLOGLogger_g_state;
    if (state->messageQueuePool == nullptr) {
        return nullptr;
    }
    ADVLOGLoggerMessageQueue *queue =
        (ADVLOGLoggerMessageQueue *)REDAFastBufferPool_getBuffer(state->messageQueuePool, -1);
    if (queue == nullptr) {
        return nullptr;
    }
    if (!ADVLOGLoggerMessageQueue_init(queue)) {
        REDAFastBufferPool_returnBuffer(state->messageQueuePool, queue);
        return nullptr;
    }
    return queue;
}

void ADVLOGLogger_destroyMessageQueue(void *object, void *, REDAWorker *)
{
    ADVLOGLoggerMessageQueue *queue = (ADVLOGLoggerMessageQueue *)object;
    if (queue == nullptr) {
        return;
    }
    ADVLOGLoggerMessageQueue_finalize(queue);
    if (ADVLOGLogger_g_state.messageQueuePool != nullptr) {
        REDAFastBufferPool_returnBuffer(ADVLOGLogger_g_state.messageQueuePool, queue);
    }
}

ADVLOGLoggerDeviceMgr *ADVLOGLogger_getWorkerDeviceMgr(REDAWorker *worker, QELBool make)
{
    REDAObjectPerWorker *slot = ADVLOGLogger_g_state.deviceMgrPerWorker;
    if (worker == nullptr || slot == nullptr) {
        return nullptr;
    }
    return (ADVLOGLoggerDeviceMgr *)(make ? REDAWorker_assertObject(worker, slot)
                                          : REDAWorker_findObject(worker, slot));
}

ADVLOGLoggerMessageQueue *ADVLOGLogger_getWorkerMessageQueue(REDAWorker *worker)
{
    REDAObjectPerWorker *slot = ADVLOGLogger_g_state.messageQueuePerWorker;
    if (worker == nullptr || slot == nullptr) {
        return nullptr;
    }
    return (ADVLOGLoggerMessageQueue *)REDAWorker_assertObject(worker, slot);
}

QELBool ADVLOGLogger_init(REDAWorkerFactory *workerFactory, const ADVLOGLoggerWorkerProvider *provider, QELClock *clock,
                          void *keyContext)
{
    ADVLOGLoggerState *state = &ADVLOGLogger_g_state;
    if (provider == nullptr || provider->getWorker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "provider->getWorker == NULL");
        return QEL_FALSE;
    }
    if (state->workerFactory != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "warning: was init already called?");
    }
    if (state->deviceMgrPool == nullptr && !ADVLOGLogger_preinit()) {
        return QEL_FALSE;
    }
    if (workerFactory != state->workerFactory) {
        /*
         * Descriptors registered with another factory name slots of that
         * factory, which may be gone: this factory's workers get their own.
         */
        state->deviceMgrPerWorker = nullptr;
        state->messageQueuePerWorker = nullptr;
    }
    state->provider = *provider;
    state->workerFactory = workerFactory;
    state->clock = clock;
    if (!state->blockingKeyCreated) {
        if (!QELOsapiThread_createTssKey(&state->blockingKey, keyContext)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "blocking key");
            return QEL_FALSE;
        }
        state->blockingKeyCreated = QEL_TRUE;
    }
    if (workerFactory != nullptr && state->deviceMgrPerWorker == nullptr) {
        state->deviceMgrPerWorker = REDAWorkerFactory_createObjectPerWorker(
            workerFactory, ADVLOG_DEVICE_MGR_OBJECT_NAME, ADVLOGLogger_createDeviceMgr, nullptr,
            ADVLOGLogger_destroyDeviceMgr, nullptr);
        state->messageQueuePerWorker = REDAWorkerFactory_createObjectPerWorker(
            workerFactory, ADVLOG_MESSAGE_QUEUE_OBJECT_NAME, ADVLOGLogger_createMessageQueue, nullptr,
            ADVLOGLogger_destroyMessageQueue, nullptr);
        if (state->deviceMgrPerWorker == nullptr || state->messageQueuePerWorker == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "per-worker objects");
            /* Both or neither: a later init registers the pair afresh, and none of them is left registered. */
            REDAWorkerFactory_destroyObjectPerWorker(workerFactory, state->deviceMgrPerWorker, nullptr);
            REDAWorkerFactory_destroyObjectPerWorker(workerFactory, state->messageQueuePerWorker, nullptr);
            state->deviceMgrPerWorker = nullptr;
            state->messageQueuePerWorker = nullptr;
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool ADVLOGLogger_finalize(REDAWorker *worker)
{
    ADVLOGLoggerState *state = &ADVLOGLogger_g_state;
    /*
     * Prints under way on other threads hold busy slots while they use the
     * managers, queues and devices freed below: wait for them, and keep new
     * ones out until the state is cleared (the flag is cleared last). Should
     * a device never return, the teardown goes on as it must.
     */
    if (state->deviceMgrPool != nullptr) {
        ADVLOGLoggerBusyTable_blockWriters();
    }
    if (state->globalDeviceMgr != nullptr) {
        ADVLOGLoggerDeviceMgr_finalize(state->globalDeviceMgr);
        REDAFastBufferPool_returnBuffer(state->deviceMgrPool, state->globalDeviceMgr);
        state->globalDeviceMgr = nullptr;
    }
    if (state->workerFactory != nullptr) {
        REDAWorkerFactory_destroyObjectPerWorker(state->workerFactory, state->deviceMgrPerWorker, worker);
        REDAWorkerFactory_destroyObjectPerWorker(state->workerFactory, state->messageQueuePerWorker, worker);
    }
    state->deviceMgrPerWorker = nullptr;
    state->messageQueuePerWorker = nullptr;
    ADVLOGLogger_deletePools();
    if (state->blockingKeyCreated) {
        QELOsapiThread_deleteTssKey(QELOsapiThread_getTssFactory(), state->blockingKey);
        state->blockingKeyCreated = QEL_FALSE;
    }
    state->clock = nullptr;
    state->workerFactory = nullptr;
    state->provider = ADVLOGLoggerWorkerProvider{};
    __atomic_store_n(&state->globalPrintMask, ADVLOG_PRINT_MASK_DEFAULT, __ATOMIC_RELAXED);
    __atomic_store_n(&state->exclusive, 0, __ATOMIC_RELEASE);
    return QEL_TRUE;
}

static void ADVLOGLogger_levelHook(uint32_t level)
{
    ADVLOGLogger_onLevel(level);
}

QELBool ADVLOGLogger_install(void)
{
    QELLog_setPrintFunction(ADVLOGLogger_printMessage);
    QELLog_setDebugPrintFunction(ADVLOGLogger_printDebug);
    QELLog_setLevelHook(ADVLOGLogger_levelHook);
    return QEL_TRUE;
}

QELBool ADVLOGLogger_uninstall(void)
{
    QELLog_setLevelHook(nullptr);
    QELLog_setDebugPrintFunction(nullptr);
    QELLog_setPrintFunction(nullptr);
    return QEL_TRUE;
}

QELBool ADVLOGLogger_setCurrentWorker(REDAWorker *worker)
{
    const ADVLOGLoggerWorkerProvider *provider = &ADVLOGLogger_g_state.provider;
    if (provider->setWorker == nullptr) {
        return QEL_FALSE;
    }
    provider->setWorker(provider->userData, worker);
    return QEL_TRUE;
}

REDAWorker *ADVLOGLogger_getCurrentWorker(void)
{
    const ADVLOGLoggerWorkerProvider *provider = &ADVLOGLogger_g_state.provider;
    if (provider->getWorker == nullptr) {
        return nullptr;
    }
    return (REDAWorker *)provider->getWorker(provider->userData);
}

QELBool ADVLOGLogger_enterGuard(void)
{
    ADVLOGLoggerState *state = &ADVLOGLogger_g_state;
    if (!state->blockingKeyCreated) {
        return QEL_FALSE;
    }
    if (QELOsapiThread_getTssValue(state->blockingKey) == ADVLOG_BLOCKING_KEY_INSIDE) {
        return QEL_FALSE;
    }
    return QELOsapiThread_setTssValue(state->blockingKey, ADVLOG_BLOCKING_KEY_INSIDE);
}

void ADVLOGLogger_leaveGuard(void)
{
    QELOsapiThread_setTssValue(ADVLOGLogger_g_state.blockingKey, nullptr);
}
