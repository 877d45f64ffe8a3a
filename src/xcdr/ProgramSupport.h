#ifndef QEL_XCDR_PROGRAMSUPPORT_H
#define QEL_XCDR_PROGRAMSUPPORT_H

#include <stdint.h>

/* Strings and buffers the interpreter allocates on behalf of samples and annotations. */

typedef char16_t QELXCdrWchar;

/* A heap copy; null for null or a length of 0x7FFFFFFF or more. Free with QELOsapiHeap_freeString. */
char *QELXCdrString_duplicate(const char *text);
/* Room for n characters and a terminator; null when n >= 0x7FFFFFFF. Free with QELOsapiHeap_freeArray. */
QELXCdrWchar *QELXCdrWstring_allocate(uint32_t n);
uint32_t QELXCdrWstring_length(const QELXCdrWchar *text);
/* Copies source with its terminator into destination (which must be large enough). */
QELXCdrWchar *QELXCdrWstring_copy(QELXCdrWchar *destination, const QELXCdrWchar *source);
QELXCdrWchar *QELXCdrWstring_duplicate(const QELXCdrWchar *text);
/* 0 when both have the same length and characters, 1 otherwise. */
int32_t QELXCdrWstring_compare(const QELXCdrWchar *a, const QELXCdrWchar *b);

/* A buffer with the heap's kind tag; null for a negative length (no message) or on failure (reported). */
unsigned char *QELXCdrHeap_allocateWithAllocKind(int32_t length, uint32_t allocKind);
void QELXCdrHeap_freeBuffer(unsigned char *buffer, uint32_t allocKind);

#endif
