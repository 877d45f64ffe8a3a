#ifndef QEL_PRES_READERQUEUE_VIRTUALREADERODBC_H
#define QEL_PRES_READERQUEUE_VIRTUALREADERODBC_H

#include "pres/readerqueue/VirtualWriterList.h"

/* A virtual reader's durable state in its database connection's tables. */
QELBool PRESReaderQueueVirtualReader_initializeOdbc(PRESReaderQueueVirtualReader *self);
void PRESReaderQueueVirtualReader_finalizeOdbc(PRESReaderQueueVirtualReader *self);
QELBool PRESReaderQueueVirtualReader_restore(PRESReaderQueueVirtualReader *self);
QELBool PRESReaderQueueVirtualReader_persistVirtualWriter(PRESReaderQueueVirtualReader *self,
                                                          PRESReaderQueueVirtualWriter *virtualWriter, QELBool update);

#endif
