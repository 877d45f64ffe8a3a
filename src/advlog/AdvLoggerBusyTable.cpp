#include "advlog/AdvLoggerI.h"
#include "osapi/Utility.h"

/* 2048 checks of 1/128 second each before blocking gives up. */
#define ADVLOG_BLOCK_ATTEMPTS 2048
#define ADVLOG_BLOCK_SLEEP_FRACTION 0x2000000u

int32_t ADVLOGLoggerBusyTable_enterWriter(REDAWorker *worker)
{
    ADVLOGLoggerState *state = &ADVLOGLogger_g_state;
    uint64_t key =
        worker != nullptr ? QELOsapiUtility_pointerToUInt64(worker) : (uint64_t)QELOsapiThread_getCurrentId();
    uint32_t sum = 0;
    for (int i = 0; i < 8; ++i) {
        sum += (uint32_t)((key >> (8 * i)) & 0xFFu);
    }
    int32_t h = (int32_t)(sum % ADVLOG_BUSY_TABLE_SIZE);
    for (int32_t step = 1; step < ADVLOG_BUSY_TABLE_SIZE; ++step) {
        int32_t slot = (h + step) % ADVLOG_BUSY_TABLE_SIZE;
        uint8_t expected = 0;
        if (!__atomic_compare_exchange_n(&state->busy[slot], &expected, (uint8_t)1, false, __ATOMIC_SEQ_CST,
                                         __ATOMIC_SEQ_CST)) {
            continue;
        }
        /* Paired with the blocker's store of the flag before it reads the busy flags. */
        if (__atomic_load_n(&state->exclusive, __ATOMIC_SEQ_CST)) {
            __atomic_store_n(&state->busy[slot], (uint8_t)0, __ATOMIC_RELEASE);
            return slot | ADVLOG_BUSY_SLOT_FAILED;
        }
        return slot;
    }
    return h | ADVLOG_BUSY_SLOT_FAILED;
}

void ADVLOGLoggerBusyTable_leaveWriter(int32_t slot)
{
    if (slot < 0 || (slot & ADVLOG_BUSY_SLOT_FAILED) || slot >= ADVLOG_BUSY_TABLE_SIZE) {
        return;
    }
    __atomic_store_n(&ADVLOGLogger_g_state.busy[slot], (uint8_t)0, __ATOMIC_RELEASE);
}

static QELBool ADVLOGLoggerBusyTable_allClear(void)
{
    for (int32_t i = 0; i < ADVLOG_BUSY_TABLE_SIZE; ++i) {
        if (__atomic_load_n(&ADVLOGLogger_g_state.busy[i], __ATOMIC_SEQ_CST) != 0) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool ADVLOGLoggerBusyTable_blockWriters(void)
{
    ADVLOGLoggerState *state = &ADVLOGLogger_g_state;
    __atomic_store_n(&state->exclusive, (uint8_t)1, __ATOMIC_SEQ_CST);
    const QELNtpTime pause = {0, ADVLOG_BLOCK_SLEEP_FRACTION};
    for (int32_t attempt = 0; attempt < ADVLOG_BLOCK_ATTEMPTS; ++attempt) {
        if (ADVLOGLoggerBusyTable_allClear()) {
            return QEL_TRUE;
        }
        QELOsapiThread_sleep(&pause);
    }
    __atomic_store_n(&state->exclusive, (uint8_t)0, __ATOMIC_RELEASE);
    return QEL_FALSE;
}

void ADVLOGLoggerBusyTable_unblockWriters(void)
{
    __atomic_store_n(&ADVLOGLogger_g_state.exclusive, (uint8_t)0, __ATOMIC_RELEASE);
}

QELBool ADVLOGLogger_lock(int32_t *slotHolder, REDAWorker *worker, int32_t operation)
{
    switch (operation) {
    case ADVLOG_LOCK_ENTER_WRITER: {
        int32_t slot = ADVLOGLoggerBusyTable_enterWriter(worker);
        if (slotHolder != nullptr) {
            *slotHolder = slot;
        }
        return (slot & ADVLOG_BUSY_SLOT_FAILED) ? QEL_FALSE : QEL_TRUE;
    }
    case ADVLOG_LOCK_BLOCK_WRITERS:
        return ADVLOGLoggerBusyTable_blockWriters();
    case ADVLOG_LOCK_LEAVE_WRITER:
        if (slotHolder != nullptr) {
            ADVLOGLoggerBusyTable_leaveWriter(*slotHolder);
            *slotHolder = ADVLOG_BUSY_SLOT_FAILED;
        }
        return QEL_TRUE;
    case ADVLOG_LOCK_UNBLOCK_WRITERS:
        ADVLOGLoggerBusyTable_unblockWriters();
        return QEL_TRUE;
    default:
        return QEL_FALSE;
    }
}
