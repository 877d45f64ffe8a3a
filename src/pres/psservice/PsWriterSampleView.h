#ifndef QEL_PRES_PSSERVICE_PSWRITERSAMPLEVIEW_H
#define QEL_PRES_PSSERVICE_PSWRITERSAMPLEVIEW_H

#include <stddef.h>

#include "commend/AnonWriterService.h"
#include "mig/Generator.h"
#include "pres/psservice/PsService.h"

/*
 * The protocol writers' view of a history sample. Every hand-over of a history sample to a protocol writer, and
 * every loan to one, lends a view from the service's pool; the view leads back to the history sample, so that
 * the writer's callbacks (loan finish, serialization, buffer return) reach it.
 */
#define PRES_PS_WRITER_SAMPLE_VIEW_ENCAPSULATIONS 8
struct PRESPsWriterSampleView {
    MIGGeneratorSample sample; /* first: what the protocol writers are handed */
    /* A directed write's locators, for the hand-over only; read by the anonymous writer as its listed sample. */
    const QELNetioLocator *destinationLocators;
    int32_t destinationLocatorCount;
    HUVA_WriterHistory_Sample *historySample;
    int32_t encapsulationCount;
    MIGGeneratorSerializedData serializedData[PRES_PS_WRITER_SAMPLE_VIEW_ENCAPSULATIONS];
    /*
     * The encapsulations whose payload the history held when the view was lent (bit i: entry i). Those buffers are
     * the history's own: a protocol writer giving back what it serialized on demand leaves them where they are.
     */
    uint32_t storedPayloads;
};

static_assert(offsetof(PRESPsWriterSampleView, destinationLocators) ==
                      offsetof(COMMENDAnonWriterSample, destinationLocators) &&
                  offsetof(PRESPsWriterSampleView, destinationLocatorCount) ==
                      offsetof(COMMENDAnonWriterSample, destinationLocatorCount),
              "a view with destinations is read as the anonymous writer's listed sample");

/* The view of a generator sample the service lent; null for any other. */
inline PRESPsWriterSampleView *PRESPsWriterSampleView_of(MIGGeneratorSample *sample)
{
    return reinterpret_cast<PRESPsWriterSampleView *>(sample);
}

/* Makes the service's view pool (thread-safe: views are lent under different writers' areas); false on failure. */
QELBool PRESPsService_createSampleViewPool(PRESPsService *self);
void PRESPsService_deleteSampleViewPool(PRESPsService *self);

/*
 * A view of the history sample: numbers, key hash, timestamp, flags, payload and per-encapsulation buffers, the
 * sample's inline QoS with the capacity of its pool's buffer, its trailing-parameter end, its directed reader as the
 * related GUID and the writer's immutable inline QoS as the extra inline QoS. Null when the pool is empty.
 */
PRESPsWriterSampleView *PRESPsWriterSampleView_lend(PRESPsService *service, PRESPsWriter *writer,
                                                    HUVA_WriterHistory_Sample *historySample);
/* The same view in the caller's storage, for a hand-over that ends before the caller returns. */
void PRESPsWriterSampleView_fill(PRESPsWriterSampleView *view, PRESPsWriter *writer,
                                 HUVA_WriterHistory_Sample *historySample);
/* The payload entries again from the history sample (after a serialization or a buffer return). */
void PRESPsWriterSampleView_refresh(PRESPsWriterSampleView *view);
/* After a hand-over: what the protocol writer changed in the inline QoS goes back into the history sample. */
void PRESPsWriterSampleView_finishHandOver(PRESPsWriterSampleView *view);
void PRESPsWriterSampleView_return(PRESPsService *service, PRESPsWriterSampleView *view);

#endif
