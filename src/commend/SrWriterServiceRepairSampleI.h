#ifndef QEL_COMMEND_SRWRITERSERVICEREPAIRSAMPLEI_H
#define QEL_COMMEND_SRWRITERSERVICEREPAIRSAMPLEI_H

/*
 * What a repair does to a lent sample before it goes to one reader, and
 * undoes when the loan ends: the content-filter information its inline QoS
 * carries for that reader, and the inline-QoS flag that follows its length.
 */

#include <stdint.h>

#include "mig/Generator.h"

/* The removable content-filter-info parameter: a 16-byte head before trailingParameterEnd, a signature after it. */
#define COMMEND_SR_FILTER_INFO_PARAMETER_SIZE 32

/* A sample lent to a repair and what the repair may change in it. */
struct COMMENDSrWriterServiceRepairLoan {
    MIGGeneratorSample *sample;
    int32_t inlineQosLength;
    uint8_t flags;
    int32_t savedAt; /* offset in the inline QoS of the saved parameter bytes; -1: none changed */
    unsigned char saved[COMMEND_SR_FILTER_INFO_PARAMETER_SIZE];
    /*
     * The repair serialized the sample on demand: its buffer goes back with the loan. A buffer the history already
     * held stays with the sample, or the next repair of it would find its payload gone.
     */
    int32_t serializedHere;
};

/* Remembers what the sample has before the repair touches it. */
void COMMENDSrWriterServiceRepairLoan_take(COMMENDSrWriterServiceRepairLoan *self, MIGGeneratorSample *sample);

/*
 * Fits the sample's inline QoS to the reader, by the data request's two
 * filter-flag words: word 1 bit 0 sends it without filter information (the
 * parameter gives way to the sentinel); else word 0 bit 0 means the reader's
 * filter rejects it (nothing is written); else the parameter carries one
 * passed filter and the reader's 16-byte signature. Then the inline-QoS flag
 * is set when more than the sentinel remains, cleared otherwise.
 */
void COMMENDSrWriterServiceRepairLoan_applyFilterInformation(COMMENDSrWriterServiceRepairLoan *self,
                                                             const uint32_t filterFlags[2],
                                                             const int32_t readerParameters[4]);

/* Puts back the parameter bytes, the inline-QoS length and the flags the sample had when it was taken. */
void COMMENDSrWriterServiceRepairLoan_restore(COMMENDSrWriterServiceRepairLoan *self);

/* Whether the sample is directed to one reader other than the given one. */
bool COMMENDSrWriterService_isDirectedToAnotherReader(const MIGGeneratorSample *sample, const MIGRtpsGuid *reader);

#endif
