#include <string.h>

#include "osapi/Heap.h"
#include "xcdr/ProgramSupport.h"
#include "xcdr/XCdrLog.h"

char *QELXCdrString_duplicate(const char *text)
{
    if (text == nullptr) return nullptr;
    size_t length = strlen(text);
    if (length >= 0x7FFFFFFFu) return nullptr;
    char *copy = nullptr;
    QELOsapiHeap_allocateString(&copy, length);
    if (copy == nullptr) {
        QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, QEL_XCDR_MESSAGE_NO_SPACE_STRUCTURE,
                        QELXCdrLog_long((int32_t)(length + 1)));
        return nullptr;
    }
    memcpy(copy, text, length + 1);
    return copy;
}

QELXCdrWchar *QELXCdrWstring_allocate(uint32_t n)
{
    if (n >= 0x7FFFFFFFu) return nullptr;
    QELXCdrWchar *text = nullptr;
    QELOsapiHeap_allocateArray(&text, (uint64_t)n + 1, QELXCdrWchar);
    if (text == nullptr) {
        QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, QEL_XCDR_MESSAGE_NO_SPACE_ARRAY, QELXCdrLog_long((int32_t)(n + 1)),
                        QELXCdrLog_long((int32_t)sizeof(QELXCdrWchar)));
        return nullptr;
    }
    text[0] = 0;
    return text;
}

uint32_t QELXCdrWstring_length(const QELXCdrWchar *text)
{
    uint32_t n = 0;
    while (text != nullptr && text[n] != 0) ++n;
    return n;
}

QELXCdrWchar *QELXCdrWstring_copy(QELXCdrWchar *destination, const QELXCdrWchar *source)
{
    uint32_t n = QELXCdrWstring_length(source);
    memcpy(destination, source, ((size_t)n + 1) * sizeof(QELXCdrWchar));
    return destination;
}

QELXCdrWchar *QELXCdrWstring_duplicate(const QELXCdrWchar *text)
{
    if (text == nullptr) return nullptr;
    QELXCdrWchar *copy = QELXCdrWstring_allocate(QELXCdrWstring_length(text));
    return copy != nullptr ? QELXCdrWstring_copy(copy, text) : nullptr;
}

int32_t QELXCdrWstring_compare(const QELXCdrWchar *a, const QELXCdrWchar *b)
{
    uint32_t n = QELXCdrWstring_length(a);
    if (n != QELXCdrWstring_length(b)) return 1;
    return memcmp(a, b, (size_t)n * sizeof(QELXCdrWchar)) == 0 ? 0 : 1;
}

unsigned char *QELXCdrHeap_allocateWithAllocKind(int32_t length, uint32_t allocKind)
{
    if (length < 0) return nullptr;
    unsigned char *buffer = nullptr;
    QELOsapiHeap_allocateBufferNotAlignedWithAllocKind(&buffer, (uint32_t)length, allocKind);
    if (buffer == nullptr) {
        QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, QEL_XCDR_MESSAGE_NO_SPACE_ALIGNED, QELXCdrLog_long(length));
    }
    return buffer;
}

void QELXCdrHeap_freeBuffer(unsigned char *buffer, uint32_t allocKind)
{
    if (buffer == nullptr) return;
    QELOsapiHeap_freeMemoryInternal(buffer, QEL_FALSE, "QELXCdrHeap_freeBuffer", allocKind);
}
