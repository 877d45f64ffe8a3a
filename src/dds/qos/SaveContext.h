#ifndef QEL_DDS_QOS_SAVECONTEXT_H
#define QEL_DDS_QOS_SAVECONTEXT_H

#include <stdarg.h>
#include <stdio.h>

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"
#include "osapi/Types.h"

/*
 * The one writer behind every XML save: prints to a FILE, or fills a caller's
 * buffer while texts fit, and always keeps counting, so that a first pass
 * with neither file nor buffer gives the exact size for a second one.
 * The caller sets the fields directly: all zero for counting; buffer and
 * size for filling; file for printing.
 */
struct QELXMLSaveContext {
    FILE *file;                /* when set, buffer and size are ignored */
    char *buffer;              /* null: counting only */
    uint32_t size;             /* room of buffer, terminating NUL included */
    uint32_t count;            /* written or counted; 0xFFFFFFFF: overflowed */
    int32_t level;             /* indentation level, four spaces each */
    int32_t error;             /* 1 once an output failed; never cleared here */
    DDS_StringSeq *extraInitialPeers; /* extra discovery peers, or null */
};

#define QEL_XML_SAVE_CONTEXT_INITIALIZER {nullptr, nullptr, 0u, 0u, 0, 0, nullptr}

/* The count value after an overflow; it never moves again. */
#define QEL_XML_SAVE_CONTEXT_COUNT_OVERFLOW 0xFFFFFFFFu

/* Tag flags, applied in the order: level down, indent, slash, newline, level up. */
#define DDS_XML_TAG_INDENT 0x01u
#define DDS_XML_TAG_NEWLINE 0x02u
#define DDS_XML_TAG_LEVEL_UP 0x04u
#define DDS_XML_TAG_LEVEL_DOWN 0x08u
#define DDS_XML_TAG_CLOSE 0x10u

/* Opens an element on its own line and nests its content (7). */
#define DDS_XML_TAG_OPEN_ELEMENT (DDS_XML_TAG_INDENT | DDS_XML_TAG_NEWLINE | DDS_XML_TAG_LEVEL_UP)
/* Closes an element opened with DDS_XML_TAG_OPEN_ELEMENT (27). */
#define DDS_XML_TAG_CLOSE_ELEMENT \
    (DDS_XML_TAG_CLOSE | DDS_XML_TAG_LEVEL_DOWN | DDS_XML_TAG_NEWLINE | DDS_XML_TAG_INDENT)

/* Formatted output: characters written or counted, negative when formatting failed. */
int DDS_XMLHelper_save_vprintf(QELXMLSaveContext *context, const char *format, va_list args);
int DDS_XMLHelper_save_printf(QELXMLSaveContext *context, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

/* level × 4 spaces; nothing when the level is 0 or less. */
void QELXMLSaveContext_indent(QELXMLSaveContext *context);

/* One tag "<%s%s>%s" shaped by the DDS_XML_TAG_* flags. */
void DDS_XMLHelper_save_tag(const char *name, uint32_t flags, QELXMLSaveContext *context);

/* Value writers: one element at the current level each. */
void DDS_XMLHelper_save_boolean(const char *name, DDS_Boolean value, QELXMLSaveContext *context);
void DDS_XMLHelper_save_int(const char *name, DDS_Long value, QELXMLSaveContext *context);
void DDS_XMLHelper_save_unsigned_int(const char *name, DDS_UnsignedLong value, QELXMLSaveContext *context);
void DDS_XMLHelper_save_length(const char *name, DDS_Long value, QELXMLSaveContext *context);
void DDS_XMLHelper_save_string(const char *name, const char *value, QELXMLSaveContext *context);
void DDS_XMLHelper_save_octet_seq(const char *name, const DDS_OctetSeq *value, QELXMLSaveContext *context);
void DDS_XMLHelper_save_octet_array(const char *name, const DDS_Octet *value, DDS_Long count,
                                    QELXMLSaveContext *context);
void DDS_XMLHelper_save_string_seq(const char *name, const DDS_StringSeq *value, QELXMLSaveContext *context);
void DDS_XMLHelper_save_long_seq(const char *name, const DDS_LongSeq *value, QELXMLSaveContext *context);
void DDS_XMLHelper_save_short_seq(const char *name, const DDS_ShortSeq *value, QELXMLSaveContext *context);
/* Representation ids are 16-bit values too. */
void DDS_XMLHelper_save_short_seq(const char *name, const DDS_DataRepresentationIdSeq *value,
                                  QELXMLSaveContext *context);
void DDS_XMLHelper_save_sequence_number(const char *name, const DDS_SequenceNumber_t *value,
                                        QELXMLSaveContext *context);

/*
 * One typed value as the type printers hand it over: the type kind number
 * of the type system and an 8-byte value. Text kinds hold a real pointer.
 */
struct DDS_XMLHelperKindValue {
    DDS_UnsignedLong kind;
    union {
        DDS_Short short_value;
        DDS_UnsignedShort ushort_value;
        DDS_Long long_value;
        DDS_UnsignedLong ulong_value;
        DDS_Float float_value;
        DDS_Double double_value;
        DDS_Boolean boolean_value;
        DDS_Octet octet_value;
        DDS_Char char_value;
        DDS_Wchar wchar_value;
        DDS_LongLong longlong_value;
        DDS_UnsignedLongLong ulonglong_value;
        const char *string_value;
        const DDS_Wchar *wstring_value;
    } value;
};

/* Type kind numbers the formatting below knows. */
#define DDS_XML_KIND_SHORT 1u
#define DDS_XML_KIND_LONG 2u
#define DDS_XML_KIND_USHORT 3u
#define DDS_XML_KIND_ULONG 4u
#define DDS_XML_KIND_FLOAT 5u
#define DDS_XML_KIND_DOUBLE 6u
#define DDS_XML_KIND_BOOLEAN 7u
#define DDS_XML_KIND_CHAR 8u
#define DDS_XML_KIND_OCTET 9u
#define DDS_XML_KIND_ENUM 12u
#define DDS_XML_KIND_STRING 13u
#define DDS_XML_KIND_LONGLONG 17u
#define DDS_XML_KIND_ULONGLONG 18u
#define DDS_XML_KIND_WCHAR 20u
#define DDS_XML_KIND_WSTRING 21u

/* printf format of one type kind, or null for kinds without one. */
const char *DDS_XMLHelper_get_print_format_for_kind(DDS_UnsignedLong kind);
/* Prints the value with a format that embeds its kind's format; other kinds print nothing. */
void DDS_XMLHelper_save_value_of_kind(QELXMLSaveContext *context, const char *format,
                                      const DDS_XMLHelperKindValue *value);

#endif
