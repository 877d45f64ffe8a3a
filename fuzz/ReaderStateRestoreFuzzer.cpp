/*
 * A reader's stored acknowledgement intervals, as a database column hands them
 * back: any bytes at all. A restore either refuses them or leaves the writer
 * with well-formed intervals that its acknowledged list covers.
 */

#include <stdint.h>

#include "FuzzSupport.h"
#include "pres/readerqueue/VirtualReaderOdbc.h"
#include "pres/readerqueue/VirtualWriterList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool quiet = (FuzzSupport_quietLogs(), true);
    (void)quiet;
    PRESReaderQueueVirtualWriterListProperty property;
    PRESReaderQueueVirtualWriterListProperty_initialize(&property);
    property.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT;
    PRESReaderQueueVirtualWriterList *list = PRESReaderQueueVirtualWriterList_new(&property, nullptr, nullptr);
    if (list == nullptr) {
        __builtin_trap();
    }
    MIGRtpsGuid readerGuid = {{1, 2, 3}, 4};
    MIGRtpsGuid writerGuid = {{5, 6, 7}, 8};
    PRESReaderQueueVirtualReader *reader =
        PRESReaderQueueVirtualWriterList_assertVirtualReader(list, &readerGuid, nullptr, nullptr);
    PRESReaderQueueVirtualWriter *writer =
        reader != nullptr ? PRESReaderQueueVirtualWriterList_assertVirtualWriter(list, reader, nullptr, &writerGuid, 0)
                          : nullptr;
    if (writer == nullptr) {
        __builtin_trap();
    }
    if (PRESReaderQueueVirtualReader_restoreIntervals(writer, data, (int64_t)size)) {
        if (size % 16 != 0) {
            __builtin_trap();
        }
        for (REDASequenceNumberInterval *interval =
                 REDASequenceNumberIntervalList_getFirstInterval(&writer->persistAppAckIntervals);
             interval != nullptr;
             interval = REDASequenceNumberIntervalList_getNextInterval(&writer->persistAppAckIntervals)) {
            if (REDASequenceNumber_compare(&interval->first, &interval->last) > 0 ||
                !REDASequenceNumberIntervalList_containsSequenceNumber(&writer->appAckIntervals, &interval->last)) {
                __builtin_trap();
            }
        }
    }
    PRESReaderQueueVirtualWriterList_delete(list);
    return 0;
}
