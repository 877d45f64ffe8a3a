#ifndef QEL_WRITER_HISTORY_ODBC_WRITERHISTORYODBCGUID_H
#define QEL_WRITER_HISTORY_ODBC_WRITERHISTORYODBCGUID_H

#include "mig/Rtps.h"

/* Characters of a table suffix, without the terminating zero. */
#define WRITERHISTORY_ODBC_TABLE_SUFFIX_LENGTH 28

/*
 * The 28-character suffix of a writer's table names: seven characters per
 * GUID word, first word first (the top two bits as "0"-"3", then six
 * five-bit groups as "0"-"9", "A"-"V"). Writes no terminating zero.
 */
void WriterHistoryOdbcPlugin_guidToTableSuffix(const MIGRtpsGuid *guid, char *suffix);
/* True when text is exactly a suffix this encoding can give: 28 characters of [0-9A-V], the first of each word 0-3. */
QELBool WriterHistoryOdbcPlugin_isTableSuffix(const char *text);
/* A GUID read from a column (each word in network order) into host order, in place. */
void WriterHistoryOdbcPlugin_guidFromNetworkOrder(MIGRtpsGuid *guid);
/* The column form of a GUID: 16 octets, each word in network order. */
void WriterHistoryOdbcPlugin_guidToNetworkOrder(unsigned char *column, const MIGRtpsGuid *guid);

#endif
