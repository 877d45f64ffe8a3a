#ifndef QEL_DDS_DOMAIN_ENTITYLISTINGI_H
#define QEL_DDS_DOMAIN_ENTITYLISTINGI_H

#include "dds/infrastructure/Types.h"

/* 1 after "ERROR: Failed to set %s\n" with what. */
DDS_ReturnCode_t DDS_EntityListing_set_failedI(const char *what);
/* A full sequence: owned 1 ("length inconsistent with max_length"), loaned 5 ("sequence out of space", a warning). */
DDS_ReturnCode_t DDS_EntityListing_fullI(DDS_Boolean owned);

/*
 * What listing a participant's publishers, subscribers or topics shares: an
 * owned sequence below count grows to it, the length starts at 0, and each
 * entity next() yields is appended until next() gives null (its result in
 * *result, 0 at the end of the walk) or the sequence is full.
 */
template <typename Seq, typename Element, typename Next>
DDS_ReturnCode_t
DDS_EntityListing_fillI(Seq *sequence, DDS_Long count, Next next, DDS_Boolean (*setMaximum)(Seq *, DDS_Long),
                        DDS_Boolean (*setLength)(Seq *, DDS_Long), Element *(*reference)(Seq *, DDS_Long))
{
    if (sequence->owned && (DDS_Long)sequence->maximum < count && !setMaximum(sequence, count)) {
        return DDS_EntityListing_set_failedI("maximum");
    }
    setLength(sequence, 0);
    for (;;) {
        DDS_ReturnCode_t result = DDS_RETCODE_OK;
        Element element = next(&result);
        if (element == nullptr) {
            return result;
        }
        const DDS_Long length = (DDS_Long)sequence->length;
        if (length >= (DDS_Long)sequence->maximum) {
            return DDS_EntityListing_fullI(sequence->owned);
        }
        if (!setLength(sequence, length + 1)) {
            return DDS_EntityListing_set_failedI("length");
        }
        *reference(sequence, length) = element;
    }
}

#endif
