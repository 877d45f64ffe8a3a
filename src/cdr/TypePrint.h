#ifndef QEL_CDR_TYPEPRINT_H
#define QEL_CDR_TYPEPRINT_H

#include <stddef.h>
#include <stdint.h>

/*
 * Debug printers of samples for the generated type-support code. They print
 * through the logger's debug print, three blanks per indentation level, each
 * value on a line "name: value".
 */
typedef void (*QELCdrTypePrintFunction)(const void *value, const char *name, int32_t indent);

/* Indentation and "name: " (when named), then "NULL" when the value is null; returns the value. */
const void *QELCdrType_printPreamble(const void *value, const char *name, int32_t indent);
/* "name:" on its own line (when named), then an indented "NULL" when the value is null; returns the value. */
const void *QELCdrType_printComplexPreamble(const void *value, const char *name, int32_t indent);
/* An unsigned 16-bit value for kind 4, a signed 32-bit value otherwise. */
void QELCdrType_printIntegral(const void *value, const char *name, int32_t indent, int32_t kind);
void QELCdrType_printUnsignedShort(const void *value, const char *name, int32_t indent);
void QELCdrType_printLong(const void *value, const char *name, int32_t indent);
void QELCdrType_printUnsignedLong(const void *value, const char *name, int32_t indent);
void QELCdrType_printString(const char *string, const char *name, int32_t indent);
/*
 * count elements elementSize bytes apart, each labelled "name[j]" (the label
 * at most 64 characters). QELCdrType_integralElementPrinter() may be passed: its elements are printed as 32-bit values, or 16-bit unsigned
 * ones when elementSize is 2.
 */
void QELCdrType_printArray(const void *array, uint32_t count, uint32_t elementSize,
                           QELCdrTypePrintFunction elementPrinter, const char *name, int32_t indent);

/* QELCdrType_printIntegral as an element printer for QELCdrType_printArray. */
inline QELCdrTypePrintFunction QELCdrType_integralElementPrinter(void)
{
    return reinterpret_cast<QELCdrTypePrintFunction>(reinterpret_cast<void (*)(void)>(&QELCdrType_printIntegral));
}

#endif
