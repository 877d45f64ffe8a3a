#include <stdio.h>
#include <string.h>

#include "advlog/AdvLoggerI.h"
#include "osapi/Heap.h"

/* Room for a shortened name: "../" per level and the rest of the name. */
#define ADVLOG_CONTEXT_NAME_SIZE ADVLOG_CONTEXT_TEXT_SIZE

QELBool ADVLOGContextStack_init(ADVLOGContextStack *self, int32_t capacity)
{
    self->entries = nullptr;
    self->capacity = 0;
    self->count = 0;
    self->text[0] = '\0';
    if (QELOsapiHeap_allocateArray(&self->entries, capacity, struct ADVLOGContextStackEntry) == nullptr) {
        return QEL_FALSE;
    }
    self->capacity = capacity;
    return QEL_TRUE;
}

void ADVLOGContextStack_finalize(ADVLOGContextStack *self)
{
    QELOsapiHeap_freeArray(self->entries);
    self->entries = nullptr;
    self->capacity = 0;
    self->count = 0;
}

QELBool ADVLOGContextStack_push(ADVLOGContextStack *self, const QELLogMessage *record, int32_t value, const char *name)
{
    if (self->entries == nullptr || self->count >= self->capacity || record == nullptr) {
        return QEL_FALSE;
    }
    ADVLOGContextStackEntry *entry = &self->entries[self->count];
    entry->record = record;
    entry->value = value;
    entry->name = name != nullptr ? name : "";
    entry->end = -1;
    entry->reference = 0;
    ++self->count;
    return QEL_TRUE;
}

QELBool ADVLOGContextStack_pop(ADVLOGContextStack *self, const QELLogMessage *record)
{
    if (self->count == 0) {
        return QEL_FALSE;
    }
    const ADVLOGContextStackEntry *top = &self->entries[self->count - 1];
    if (record != nullptr && top->record->code != record->code) {
        return QEL_FALSE;
    }
    --self->count;
    return QEL_TRUE;
}

static bool ADVLOGContextStackEntry_isHierarchical(const ADVLOGContextStackEntry *entry)
{
    return entry->record->code == ADVLOG_LOG_HIERARCHICAL_NAME_s.code;
}

/*
 * The name the entry shows, into `shortened`. Gives false when a
 * hierarchical entry adds nothing to its reference.
 */
static bool ADVLOGContextStack_shortenName(ADVLOGContextStack *self, int32_t index, char *shortened, size_t size)
{
    ADVLOGContextStackEntry *entry = &self->entries[index];
    int32_t inherited = index == 0 ? 0 : self->entries[index - 1].reference;
    snprintf(shortened, size, "%s", entry->name);
    if (!ADVLOGContextStackEntry_isHierarchical(entry)) {
        entry->reference = inherited;
        return true;
    }
    entry->reference = index;
    if (inherited == index) {
        return true;
    }
    const char *referenceName = self->entries[inherited].name;
    size_t referenceLength = strlen(referenceName);
    if (strncmp(entry->name, referenceName, referenceLength) == 0) {
        const char *rest = entry->name + referenceLength;
        if (strncmp(rest, "::", 2) == 0) {
            rest += 2;
        }
        if (*rest == '\0') {
            return false;
        }
        snprintf(shortened, size, "%s", rest);
        return true;
    }
    if (entry->name[0] == '/' && referenceName[0] == '/') {
        /* Drop the leading components both paths share; each component left in the reference is one level up. */
        size_t commonName = 0;
        size_t commonReference = 0;
        size_t i = 0;
        for (;;) {
            char a = entry->name[i];
            char b = referenceName[i];
            if ((a == '/' || a == '\0') && (b == '/' || b == '\0')) {
                commonName = i;
                commonReference = i;
                if (a == '\0' || b == '\0') {
                    break;
                }
            } else if (a != b) {
                break;
            }
            ++i;
        }
        const char *referenceRest = referenceName + commonReference;
        const char *nameRest = entry->name + commonName;
        while (*nameRest == '/') {
            ++nameRest;
        }
        size_t length = 0;
        shortened[0] = '\0';
        for (const char *p = referenceRest; *p != '\0' && length + 4 <= size; ++p) {
            if (*p == '/') {
                memcpy(shortened + length, "../", 4);
                length += 3;
            }
        }
        snprintf(shortened + length, size - length, "%s", nameRest);
        return true;
    }
    return true;
}

/* True when the record's first conversion takes the text argument. */
static bool ADVLOGContextStack_formatTakesNameFirst(const char *format)
{
    const char *percent = strchr(format, '%');
    if (percent == nullptr) {
        return false;
    }
    const char *p = percent + 1;
    while (*p >= '0' && *p <= '9') {
        ++p;
    }
    return *p == 's' || *p == 'S' || *p == 'p';
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
static int ADVLOGContextStack_formatEntry(char *out, size_t room, const ADVLOGContextStackEntry *entry,
                                          const char *name)
{
    const char *format = entry->record->format != nullptr ? entry->record->format : "";
    if (ADVLOGContextStack_formatTakesNameFirst(format)) {
        return snprintf(out, room, format, name, entry->value);
    }
    return snprintf(out, room, format, entry->value, name);
}
#pragma GCC diagnostic pop

void ADVLOGContextStack_format(ADVLOGContextStack *self, char *out, int32_t n)
{
    if (out == nullptr || n <= 0) {
        return;
    }
    const int32_t limit = ADVLOG_CONTEXT_TEXT_SIZE - 1;
    int32_t position = 0;
    char shortened[ADVLOG_CONTEXT_NAME_SIZE];
    for (int32_t i = 0; i < self->count && position < limit; ++i) {
        ADVLOGContextStackEntry *entry = &self->entries[i];
        if (entry->end >= 0) {
            position = entry->end;
            continue;
        }
        if (!ADVLOGContextStack_shortenName(self, i, shortened, sizeof(shortened))) {
            continue;
        }
        int32_t start = position;
        if (i > 0) {
            self->text[position++] = '|';
            self->text[position] = '\0';
        }
        int written =
            ADVLOGContextStack_formatEntry(self->text + position, (size_t)(limit - position + 1), entry, shortened);
        if (written < 0) {
            self->text[start] = '\0';
            position = start;
            continue;
        }
        position += written;
        if (position > limit) {
            position = limit;
        }
        entry->end = position;
    }
    self->text[position] = '\0';
    int32_t length = position;
    if (length < n) {
        memcpy(out, self->text, (size_t)length + 1);
    } else if (n >= 3) {
        int32_t tail = n - 3;
        out[0] = '.';
        out[1] = '.';
        memcpy(out + 2, self->text + length - tail, (size_t)tail);
        out[2 + tail] = '\0';
    } else {
        out[0] = '\0';
    }
}

REDAWorker *ADVLOGContext_enter(REDAWorker *worker, const QELLogMessage *record, int32_t value, const char *name)
{
    if (worker == nullptr) {
        worker = ADVLOGLogger_getCurrentWorker();
    }
    ADVLOGLoggerDeviceMgr *mgr = ADVLOGLogger_getWorkerDeviceMgr(worker, QEL_TRUE);
    if (mgr == nullptr) {
        return nullptr;
    }
    if (!ADVLOGContextStack_push(&mgr->contextStack, record, value, name)) {
        return nullptr;
    }
    return worker;
}

QELBool ADVLOGContext_leave(REDAWorker *worker, const QELLogMessage *record)
{
    if (worker == nullptr) {
        worker = ADVLOGLogger_getCurrentWorker();
    }
    ADVLOGLoggerDeviceMgr *mgr = ADVLOGLogger_getWorkerDeviceMgr(worker, QEL_FALSE);
    if (mgr == nullptr) {
        return QEL_FALSE;
    }
    return ADVLOGContextStack_pop(&mgr->contextStack, record);
}
