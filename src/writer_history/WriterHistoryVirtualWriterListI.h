#ifndef QEL_WRITER_HISTORY_WRITERHISTORYVIRTUALWRITERLISTI_H
#define QEL_WRITER_HISTORY_WRITERHISTORYVIRTUALWRITERLISTI_H

#include "writer_history/WriterHistoryLog.h"
#include "writer_history/WriterHistoryVirtualWriterList.h"

int WriterHistoryVirtualSample_compare(const void *left, const void *right);

/* The local writer's own entry under explicit application acknowledgement is never pending. */
inline QELBool WriterHistoryVirtualWriterList_mayBePending(const WriterHistoryVirtualWriterList *self,
                                                           const WriterHistoryVirtualWriter *writer)
{
    return (writer == self->ownVirtualWriter &&
            self->ackKind == WRITERHISTORY_VIRTUAL_WRITER_ACK_KIND_APPLICATION_EXPLICIT)
               ? QEL_FALSE
               : QEL_TRUE;
}

/* Releases the writer's lists and samples, unlinks it and returns it to the pool. */
void WriterHistoryVirtualWriterList_deleteVirtualWriter(WriterHistoryVirtualWriterList *self,
                                                        WriterHistoryVirtualWriter *writer);

#endif
