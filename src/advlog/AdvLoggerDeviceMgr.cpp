#include <string.h>

#include "advlog/AdvLoggerI.h"
#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(ADVLOGLog_g_masks, ADVLOG_SUBMODULE_MASK_LOGGER);

QELBool ADVLOGLoggerDeviceMgr_init(ADVLOGLoggerDeviceMgr *self)
{
    self->head = -1;
    self->count = 0;
    for (int32_t i = 0; i < ADVLOG_DEVICE_SLOT_COUNT; ++i) {
        self->slots[i].number = -1;
        self->slots[i].device = nullptr;
        self->slots[i].next = -1;
    }
    if (!ADVLOGContextStack_init(&self->contextStack, ADVLOG_CONTEXT_STACK_CAPACITY)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "_contextStack");
        return QEL_FALSE;
    }
    self->line.text[0] = '\0';
    self->line.level = ADVLOG_LEVEL_NONE;
    self->printMask = ADVLOG_PRINT_MASK_GLOBAL;
    return QEL_TRUE;
}

void ADVLOGLoggerDevice_release(ADVLOGLoggerDevice *device)
{
    if (device == nullptr) {
        return;
    }
    int32_t kind = device->kind;
    if (device->close != nullptr) {
        device->close(device, nullptr);
    }
    /* Kinds 0 to 2 are records of the device pool; a wrapper frees itself on close. */
    if (kind >= 0 && kind <= ADVLOG_DEVICE_KIND_BUILTIN_STDIO && ADVLOGLogger_g_state.devicePool != nullptr) {
        REDAFastBufferPool_returnBuffer(ADVLOGLogger_g_state.devicePool, device);
    }
}

void ADVLOGLoggerDeviceMgr_finalize(ADVLOGLoggerDeviceMgr *self)
{
    for (int32_t i = 0; i < ADVLOG_DEVICE_SLOT_COUNT; ++i) {
        if (self->slots[i].number >= 0) {
            ADVLOGLoggerDevice_release(self->slots[i].device);
            self->slots[i].number = -1;
            self->slots[i].device = nullptr;
            self->slots[i].next = -1;
        }
    }
    self->head = -1;
    self->count = 0;
    ADVLOGContextStack_finalize(&self->contextStack);
}

QELBool ADVLOGLoggerDeviceMgr_addDevice(ADVLOGLoggerDeviceMgr *self, int32_t slot, ADVLOGLoggerDevice *device)
{
    if (slot < 0 || slot > ADVLOG_DEVICE_SLOT_MAX) {
        return QEL_FALSE;
    }
    if (!ADVLOGLoggerBusyTable_blockWriters()) {
        return QEL_FALSE;
    }
    ADVLOGLoggerDeviceSlot *entry = &self->slots[slot];
    if (entry->number >= 0) {
        /* The device already there stays open: closing it would leave the slot holding a closed (or freed) one. */
        if (entry->device != device) {
            ADVLOGLoggerDevice_release(entry->device);
            entry->device = device;
        }
    } else {
        int32_t below = -1;
        for (int32_t i = self->head; i >= 0 && i < slot; i = self->slots[i].next) {
            below = i;
        }
        entry->number = slot;
        entry->device = device;
        if (below < 0) {
            entry->next = self->head;
            self->head = slot;
        } else {
            entry->next = self->slots[below].next;
            self->slots[below].next = slot;
        }
        ++self->count;
    }
    ADVLOGLoggerBusyTable_unblockWriters();
    return QEL_TRUE;
}

QELBool ADVLOGLoggerDeviceMgr_removeDevice(ADVLOGLoggerDeviceMgr *self, int32_t slot)
{
    if (slot < 0 || slot > ADVLOG_DEVICE_SLOT_MAX) {
        return QEL_FALSE;
    }
    if (!ADVLOGLoggerBusyTable_blockWriters()) {
        return QEL_FALSE;
    }
    QELBool removed = QEL_FALSE;
    ADVLOGLoggerDeviceSlot *entry = &self->slots[slot];
    if (entry->number >= 0) {
        if (self->head == slot) {
            self->head = entry->next;
        } else {
            for (int32_t i = self->head; i >= 0; i = self->slots[i].next) {
                if (self->slots[i].next == slot) {
                    self->slots[i].next = entry->next;
                    break;
                }
            }
        }
        --self->count;
        ADVLOGLoggerDevice_release(entry->device);
        entry->number = -1;
        entry->device = nullptr;
        entry->next = -1;
        removed = QEL_TRUE;
    }
    ADVLOGLoggerBusyTable_unblockWriters();
    return removed;
}

void ADVLOGLoggerDeviceMgr_writeMessage(ADVLOGLoggerDeviceMgr *self, REDAWorker *worker,
                                        const ADVLOGMessageInfo *message)
{
    ADVLOGLoggerDeviceMgr *mgr = self;
    if (mgr == nullptr || mgr->count == 0) {
        mgr = ADVLOGLogger_g_state.globalDeviceMgr;
    }
    if (mgr != nullptr) {
        for (int32_t i = mgr->head; i >= 0; i = mgr->slots[i].next) {
            ADVLOGLoggerDevice *device = mgr->slots[i].device;
            if (device != nullptr && device->write != nullptr) {
                device->write(device, worker, message);
            }
        }
    }
}

QELBool ADVLOGLoggerMessageQueue_init(ADVLOGLoggerMessageQueue *self)
{
    self->capacity = ADVLOG_MESSAGE_QUEUE_CAPACITY;
    self->count = 0;
    self->oldest = 0;
    self->messages = nullptr;
    if (QELOsapiHeap_allocateArray(&self->messages, ADVLOG_MESSAGE_QUEUE_CAPACITY, struct ADVLOGMessageInfo) ==
        nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_ARRAY_ALLOCATION_FAILURE_dd, ADVLOG_MESSAGE_QUEUE_CAPACITY,
                (int)sizeof(ADVLOGMessageInfo));
        return QEL_FALSE;
    }
    for (int32_t i = 0; i < ADVLOG_MESSAGE_QUEUE_CAPACITY; ++i) {
        self->messages[i].text[0] = '\0';
        self->messages[i].level = ADVLOG_LEVEL_NONE;
    }
    return QEL_TRUE;
}

void ADVLOGLoggerMessageQueue_finalize(ADVLOGLoggerMessageQueue *self)
{
    QELOsapiHeap_freeArray(self->messages);
    self->messages = nullptr;
    self->count = 0;
}

void ADVLOGLoggerMessageQueue_append(ADVLOGLoggerMessageQueue *self, const ADVLOGMessageInfo *message)
{
    if (self->messages == nullptr) {
        return;
    }
    if (self->count == self->capacity) {
        self->oldest = (self->oldest + 1) % self->capacity;
    } else {
        ++self->count;
    }
    ADVLOGMessageInfo *entry = &self->messages[(self->oldest + self->count - 1) % self->capacity];
    entry->level = message->level;
    memcpy(entry->text, message->text, sizeof(entry->text));
}
