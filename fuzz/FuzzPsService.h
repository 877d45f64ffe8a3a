#ifndef QEL_FUZZ_FUZZPSSERVICE_H
#define QEL_FUZZ_FUZZPSSERVICE_H

#include <string.h>

#include <initializer_list>

#include "pres/psservice/PsServiceI.h"

/*
 * The table sizes and length limits of the presentation-service targets: small tables that grow, and limits a
 * little above what the inputs' fixed records need, so that longer announced values meet the limits.
 */
inline void FuzzPsService_fillLimits(PRESPsServiceProperty *p)
{
    memset(p, 0, sizeof(*p));
    const PRESTableSettings table = {{4, -1, -1}, 1};
    for (PRESTableSettings *t :
         {&p->localWriters, &p->localReaders, &p->remoteWriters, &p->remoteReaders, &p->matchingReaderWriterPairs,
          &p->matchingWriterReaderPairs, &p->localPublishers, &p->localSubscribers, &p->remoteTopicQueries}) {
        *t = table;
    }
    p->readConditions = {1, -1, -1};
    p->queryConditions = {1, -1, -1};
    p->maxGatherDestinations = 8;
    p->subscriberGroupDataMaxLength = 16;
    p->publisherGroupDataMaxLength = 16;
    p->readerUserDataMaxLength = 16;
    p->writerUserDataMaxLength = 16;
    p->topicDataMaxLength = 16;
    p->partitionCumulativeCharacters = 256;
    p->contentFilterPropertyMaxLength = 64;
    p->writerPropertyListMaxLength = 4;
    p->writerPropertyStringMaxLength = 256;
    p->readerPropertyListMaxLength = 4;
    p->readerPropertyStringMaxLength = 256;
    p->writerDataTagListMaxLength = 2;
    p->writerDataTagStringMaxLength = 64;
    p->readerDataTagListMaxLength = 2;
    p->readerDataTagStringMaxLength = 64;
    p->channelSeqMaxLength = 2;
    p->channelFilterExpressionMaxLength = 32;
    p->maxEndpointGroups = 2;
    p->maxEndpointGroupCumulativeCharacters = 32;
}

#endif
