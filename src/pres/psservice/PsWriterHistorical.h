#ifndef QEL_PRES_PSSERVICE_PSWRITERHISTORICAL_H
#define QEL_PRES_PSSERVICE_PSWRITERHISTORICAL_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "osapi/Types.h"
#include "reda/Worker.h"

struct HUVA_WriterHistory_Sample;
struct PRESLocalEndpoint;
struct PRESPsWriter;
struct REDACursor;

/*
 * Publishes a stored sample again into the writer's TopicQuery session, under the caller's cursor that holds the
 * writer's area. A historical sample never blocks: a full history fails it at once with 0x20d100a.
 */
QELBool PRESPsWriter_writeHistoricalWithCursor(PRESLocalEndpoint *endpoint, int32_t *failReason, PRESPsWriter *writer,
                                               REDACursor *cursor, int32_t historyValue,
                                               const MIGRtpsGuid *topicQueryGuid, const uint8_t *secondGuid,
                                               QELBool lastSample, HUVA_WriterHistory_Sample *sample,
                                               REDAWorker *worker);

#endif
