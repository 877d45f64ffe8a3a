#ifndef QEL_PRES_READERQUEUE_COLLATORINLINEQOSI_H
#define QEL_PRES_READERQUEUE_COLLATORINLINEQOSI_H

#include "pres/readerqueue/Collator.h"

/* Where the parameters of one list go: an entry's (a DATA) or one batch sample's. */
struct PRESCstReaderCollatorParameterContext {
    PRESCstReaderCollator *collator;
    PRESCstReaderCollatorRemoteWriterQueue *remoteWriterQueue;
    PRESCstReaderCollatorEntry *entry;
    PRESCstReaderCollatorSample *sample; /* null for a DATA: the entry's fields are written */
    PRESCstReaderCollatorReceivedData *data;
    PRESCstReaderCollatorKeyHash *keyHash;
    PRESCstReaderCollatorKeyHash *secondaryKeyHash;
    QELBool littleEndian;
    QELBool primaryKnown;
    QELBool secondaryKnown;
    int32_t instanceStateChange;
    QELBool deferredFailure; /* content-filter info that could not be read: fails once the list is parsed */
    int32_t end;             /* octets up to and including the sentinel */
};

enum PRESCstReaderCollatorParameterResult {
    PRES_CST_READER_COLLATOR_PARAMETERS_OK,
    PRES_CST_READER_COLLATOR_PARAMETERS_NO_SENTINEL,
    PRES_CST_READER_COLLATOR_PARAMETERS_TRUNCATED, /* a value or parameter past its bounds */
    PRES_CST_READER_COLLATOR_PARAMETERS_FAILED     /* refused and already logged */
};

/* Reads a parameter list of at most length octets into the context. */
PRESCstReaderCollatorParameterResult PRESCstReaderCollator_readParameters(PRESCstReaderCollatorParameterContext &c,
                                                                          const unsigned char *list, int32_t length);
/* 1 or 3 by representation, one more with MD5 forced. */
int32_t PRESCstReaderCollator_keyHashKind(const PRESCstReaderCollator *self, QELBool xcdr2);

#endif
