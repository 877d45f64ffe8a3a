#include <string.h>

#include "netio/Locator.h"

namespace {

template <typename T>
int compareValues(T left, T right)
{
    return left < right ? -1 : (left > right ? 1 : 0);
}

} // namespace

int QELNetioLocator_compare(const void *left, const void *right)
{
    const QELNetioLocator *a = (const QELNetioLocator *)left;
    const QELNetioLocator *b = (const QELNetioLocator *)right;
    int result = compareValues(a->kind, b->kind);
    if (result != 0) {
        return result;
    }
    /* Host-order words: the tables' order, which is not the numeric order of addresses on this host. */
    for (int i = 0; i < 4; ++i) {
        uint32_t wordA;
        uint32_t wordB;
        memcpy(&wordA, a->address + 4 * i, sizeof(wordA));
        memcpy(&wordB, b->address + 4 * i, sizeof(wordB));
        result = compareValues(wordA, wordB);
        if (result != 0) {
            return result;
        }
    }
    return compareValues(a->port, b->port);
}

int QELNetioLocator_compareEx(const QELNetioLocator *left, const QELNetioLocator *right,
                              QELBool withEncapsulations)
{
    int result = QELNetioLocator_compare(left, right);
    if (result != 0 || !withEncapsulations) {
        return result;
    }
    result = compareValues((uint32_t)left->encapsulationCount, (uint32_t)right->encapsulationCount);
    if (result != 0) {
        return result;
    }
    int32_t count = left->encapsulationCount;
    if (count > QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX) {
        count = QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX;
    }
    for (int32_t i = 0; i < count; ++i) {
        result = compareValues(left->encapsulations[i], right->encapsulations[i]);
        if (result != 0) {
            return result;
        }
    }
    return 0;
}

int QELNetioLocator_compareWithEncapsulations(const void *left, const void *right)
{
    return QELNetioLocator_compareEx((const QELNetioLocator *)left, (const QELNetioLocator *)right, QEL_TRUE);
}

QELBool QELNetioLocator_isInArray(const QELNetioLocator *array, int32_t count, const QELNetioLocator *locator)
{
    for (int32_t i = 0; i < count; ++i) {
        if (QELNetioLocator_compare(&array[i], locator) == 0) {
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

QELBool QELNetioLocator_isMulticast(const QELNetioLocator *locator)
{
    static const unsigned char zeros[12] = {0};
    if (memcmp(locator->address, zeros, sizeof(zeros)) == 0) {
        return (locator->address[12] & 0xF0) == 0xE0;
    }
    return locator->address[0] == 0xFF;
}

void QELNetioLocator_addEncapsulations(QELNetioLocator *self, int32_t count, const uint16_t *ids,
                                       QELBool *overflow)
{
    if (overflow != nullptr) {
        *overflow = QEL_FALSE;
    }
    for (int32_t i = 0; i < count; ++i) {
        QELBool listed = QEL_FALSE;
        for (int32_t j = 0; j < self->encapsulationCount && !listed; ++j) {
            listed = self->encapsulations[j] == ids[i];
        }
        if (listed) {
            continue;
        }
        if (self->encapsulationCount < QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX) {
            self->encapsulations[self->encapsulationCount++] = ids[i];
        } else if (overflow != nullptr) {
            *overflow = QEL_TRUE;
        }
    }
}

int QELNetioAliasList_compare(const QELNetioAliasList *left, const QELNetioAliasList *right)
{
    int result = memcmp(left->text, right->text, sizeof(left->text));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int QELNetioLocatorResourceKey_compare(const void *left, const void *right)
{
    const QELNetioLocatorResourceKey *a = (const QELNetioLocatorResourceKey *)left;
    const QELNetioLocatorResourceKey *b = (const QELNetioLocatorResourceKey *)right;
    int result = QELNetioLocator_compare(&a->locatorInfo.locator, &b->locatorInfo.locator);
    if (result != 0) {
        return result;
    }
    result = compareValues(a->locatorInfo.transport_priority, b->locatorInfo.transport_priority);
    if (result != 0) {
        return result;
    }
    result = QELNetioAliasList_compare(&a->locatorInfo.aliasList, &b->locatorInfo.aliasList);
    if (result != 0) {
        return result;
    }
    return REDAWeakReference_compare(&a->resourceWR, &b->resourceWR);
}
