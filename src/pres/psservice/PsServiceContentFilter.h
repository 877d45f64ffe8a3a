#ifndef QEL_PRES_PSSERVICE_PSSERVICECONTENTFILTER_H
#define QEL_PRES_PSSERVICE_PSSERVICECONTENTFILTER_H

#include "dds/qos/ContentFilterProperty.h"
#include "pres/psservice/PsService.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/PsReaderQueue.h"

/*
 * A reader's content filter, made when the reader first belongs to a content-filtered topic; the reader's
 * contentFilterPolicy points at it. Its queue's view comes first: a keyless queue made for the reader takes the
 * record as its filter. The filter property's buffer comes from the service's filter-property pool.
 */
struct PRESPsReaderContentFilter {
    PRESPsReaderQueueContentFilter queue;
    PRESCstReaderCollatorContentFilter collator;
    PRESContentFilterPolicy policy;
    uint32_t signature[4];
    PRESContentFilterProperty property;
    REDAFastBufferPool *propertyPool;
};

/* The filter property of a reader of a content-filtered topic, null for any other reader. */
inline const PRESContentFilterProperty *PRESPsService_getReaderContentFilterPropertyI(const PRESPsReader *reader)
{
    const PRESPsReaderContentFilter *filter = (const PRESPsReaderContentFilter *)reader->contentFilterPolicy;
    return filter != nullptr ? &filter->property : nullptr;
}

/* Gives the reader's filter record and its property buffer back; the reader no longer filters. */
void PRESPsService_finalizeReaderContentFilterI(PRESPsReader *reader);

#endif
