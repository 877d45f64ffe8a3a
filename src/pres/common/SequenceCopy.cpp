#include <string.h>

#include "osapi/Heap.h"
#include "pres/common/PRESLog.h"
#include "pres/common/Sequence.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_COMMON);

namespace {

int PRESCommon_order(int64_t left, int64_t right)
{
    return left < right ? -1 : (left > right ? 1 : 0);
}

/* String bytes (terminators included) the source's elements need, or -1 for an element without a name. */
int64_t PRESCommon_namedValueStringBytes(const PRESNamedValueSeq *source)
{
    int64_t bytes = 0;
    for (int32_t i = 0; i < source->length; ++i) {
        if (source->elements[i].name == nullptr) {
            return -1;
        }
        bytes += (int64_t)strlen(source->elements[i].name) + 1;
    }
    return bytes;
}

} // namespace

QELBool PRESPairSequence_copy(PRESPairSequence *destination, const PRESPairSequence *source)
{
    if (source->length < 0 || destination->maximum < source->length) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_EXCEED_MAXIMUM_COUNT_sd, "pair sequence", destination->maximum);
        return QEL_FALSE;
    }
    if (source->length > 0) {
        memcpy(destination->buffer, source->buffer, (size_t)source->length * sizeof(PRESPair));
    }
    destination->length = source->length;
    return QEL_TRUE;
}

QELBool PRESSequenceString_copy(PRESSequenceString *destination, const PRESSequenceString *source)
{
    if (source->length < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    destination->flags = source->flags;
    if (destination->length < source->length || destination->buffer == nullptr) {
        if (destination->buffer != nullptr) {
            QELOsapiHeap_freeArray(destination->buffer);
            destination->buffer = nullptr;
        }
        destination->length = 0;
        char *buffer = nullptr;
        QELOsapiHeap_allocateArray(&buffer, source->length > 0 ? source->length : 1, char);
        if (buffer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_NO_HEAP_ARRAY_dd, (int)source->length, 1);
            return QEL_FALSE;
        }
        destination->buffer = buffer;
    }
    destination->length = source->length;
    if (source->length > 0) {
        memcpy(destination->buffer, source->buffer, (size_t)source->length);
    }
    return QEL_TRUE;
}

QELBool PRESCommon_copyNamedValueSequence(PRESNamedValueSeq *destination, const PRESNamedValueSeq *source)
{
    if (source->length < 0 || source->length > destination->maximum) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_EXCEED_MAXIMUM_COUNT_sd, "named value sequence", destination->maximum);
        return QEL_FALSE;
    }
    const int64_t bytes = PRESCommon_namedValueStringBytes(source);
    if (bytes < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    if (bytes > (int64_t)destination->stringCapacity) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_AVAILABLE_SPACE_uu, (unsigned)destination->stringCapacity,
                (unsigned)bytes);
        return QEL_FALSE;
    }
    int32_t used = 0;
    for (int32_t i = 0; i < source->length; ++i) {
        const size_t size = strlen(source->elements[i].name) + 1;
        char *name = destination->stringArea + used;
        memcpy(name, source->elements[i].name, size);
        destination->elements[i].name = name;
        destination->elements[i].value = source->elements[i].value;
        used += (int32_t)size;
    }
    destination->stringUsed = used;
    destination->length = source->length;
    return QEL_TRUE;
}

QELBool PRESCommon_copyHeaderAndNamedValueSequence(PRESHeaderAndNamedValueSeq *destination,
                                                   const PRESHeaderAndNamedValueSeq *source)
{
    /* The sequence's room is checked before any header word is written. */
    if (source->sequence.length > destination->sequence.maximum ||
        PRESCommon_namedValueStringBytes(&source->sequence) > (int64_t)destination->sequence.stringCapacity) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_EXCEED_MAXIMUM_COUNT_sd, "named value sequence",
                destination->sequence.maximum);
        return QEL_FALSE;
    }
    if (!PRESCommon_copyNamedValueSequence(&destination->sequence, &source->sequence)) {
        return QEL_FALSE;
    }
    destination->word0 = source->word0;
    destination->word1 = source->word1;
    destination->word2 = source->word2;
    destination->word3 = source->word3;
    destination->word4 = source->word4;
    return QEL_TRUE;
}

QELBool PRESCommon_copyHeaderAnd16ByteSequence(PRESHeaderAnd16ByteSeq *destination,
                                               const PRESHeaderAnd16ByteSeq *source)
{
    if (source->length < 0 || source->length > destination->maximum) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_EXCEED_MAXIMUM_COUNT_sd, "16-byte sequence", destination->maximum);
        return QEL_FALSE;
    }
    memcpy(destination->words, source->words, sizeof(destination->words));
    if (source->length > 0) {
        memcpy(destination->elements, source->elements, (size_t)source->length * sizeof(PRES16ByteItem));
    }
    destination->length = source->length;
    return QEL_TRUE;
}

int PRESCommon_compareNamedValueSequence(const PRESNamedValueSeq *left, const PRESNamedValueSeq *right)
{
    if (left->length != right->length) {
        return left->length > right->length ? 1 : -1;
    }
    for (int32_t i = 0; i < left->length; ++i) {
        const int byName = strcmp(left->elements[i].name, right->elements[i].name);
        if (byName != 0) {
            return byName > 0 ? 1 : -1;
        }
        const int byValue = PRESCommon_order(left->elements[i].value, right->elements[i].value);
        if (byValue != 0) {
            return byValue;
        }
    }
    return 0;
}

int PRESCommon_compareHeaderAndNamedValueSequence(const PRESHeaderAndNamedValueSeq *left,
                                                  const PRESHeaderAndNamedValueSeq *right)
{
    const int64_t words[5][2] = {{left->word0, right->word0},
                                 {left->word1, right->word1},
                                 {left->word2, right->word2},
                                 {left->word3, right->word3},
                                 {left->word4, right->word4}};
    for (const auto &pair : words) {
        const int order = PRESCommon_order(pair[0], pair[1]);
        if (order != 0) {
            return order;
        }
    }
    return PRESCommon_compareNamedValueSequence(&left->sequence, &right->sequence);
}
