#include <limits.h>
#include <string.h>

#include "dds/qos/NetioLocator.h"
#include "pres/common/PRESLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_COMMON);

namespace {

/* Locators a core list really holds: its count, kept within the sixteen slots. */
int32_t PRESLocatorQosPolicy_heldCount(const PRESLocatorQosPolicy *self)
{
    if (self->count < 0) {
        return 0;
    }
    return self->count < PRES_LOCATOR_LIST_MAX ? self->count : PRES_LOCATOR_LIST_MAX;
}

} // namespace

int PRESLocatorQosPolicy_compare(const PRESLocatorQosPolicy *left, const PRESLocatorQosPolicy *right)
{
    if (left->count != right->count) {
        /* The count difference, held to the int range. */
        const int64_t difference = (int64_t)left->count - (int64_t)right->count;
        return difference > INT_MAX ? INT_MAX : (difference < INT_MIN ? INT_MIN : (int)difference);
    }
    const int32_t count = PRESLocatorQosPolicy_heldCount(left);
    for (int32_t i = 0; i < count; ++i) {
        const int order = QELNetioLocator_compare(&left->locator[i], &right->locator[i]);
        if (order != 0) {
            return order;
        }
    }
    return 0;
}

void PRESLocatorQosPolicy_copy(PRESLocatorQosPolicy *destination, const PRESLocatorQosPolicy *source)
{
    destination->count = source->count;
    const int32_t count = PRESLocatorQosPolicy_heldCount(source);
    if (count > 0) {
        memcpy(destination->locator, source->locator, (size_t)count * sizeof(QELNetioLocator));
    }
}

QELBool PRESLocatorSeq_copy(PRESLocatorSeq *destination, const PRESLocatorSeq *source)
{
    if (source->length < 0 || source->length > destination->maximum) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_EXCEED_MAXIMUM_COUNT_sd, "locator sequence", destination->maximum);
        return QEL_FALSE;
    }
    if (source->length > 0) {
        memcpy(destination->buffer, source->buffer, (size_t)source->length * sizeof(QELNetioLocator));
    }
    destination->length = source->length;
    return QEL_TRUE;
}

QELBool PRESLocatorQosPolicy_containsKindAndAddress(const PRESLocatorQosPolicy *self, DDS_Long kind,
                                                    const unsigned char address[16])
{
    const int32_t count = PRESLocatorQosPolicy_heldCount(self);
    for (int32_t i = 0; i < count; ++i) {
        if (self->locator[i].kind == kind && memcmp(self->locator[i].address, address, 16) == 0) {
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

QELBool PRESLocatorQosPolicy_hasUdpLocatorsAllRemote(const PRESLocatorQosPolicy *self,
                                                     QELNetioConfigurator *configurator, REDAWorker *worker)
{
    QELBool seen = QEL_FALSE;
    const int32_t count = PRESLocatorQosPolicy_heldCount(self);
    for (int32_t i = 0; i < count; ++i) {
        const QELNetioLocator *locator = &self->locator[i];
        if (locator->kind != QEL_NETIO_LOCATOR_KIND_UDPv4 &&
            !QELNetioConfigurator_isUdpv6ClassId(configurator, locator->kind)) {
            continue;
        }
        if (QELNetioConfigurator_isLocalUdpLocator(configurator, locator, worker)) {
            return QEL_FALSE;
        }
        seen = QEL_TRUE;
    }
    return seen;
}
