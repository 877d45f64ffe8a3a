#include <string.h>

#include "dds/qos/DataRepresentation.h"
#include "log/CommonMessages.h"
#include "netio/Locator.h"
#include "osapi/Utility.h"
#include "pres/common/PRESLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_COMMON);

namespace {

/* The ids a core list really holds: its length, kept within the four slots. */
int32_t PRESDataRepresentation_count(const PRESDataRepresentationQosPolicy *self)
{
    if (self->length < 0) {
        return 0;
    }
    return self->length < PRES_DATA_REPRESENTATION_MAX ? self->length : PRES_DATA_REPRESENTATION_MAX;
}

const char *PRESDataRepresentation_name(DDS_DataRepresentationId_t id)
{
    switch (id) {
    case DDS_XCDR_DATA_REPRESENTATION:
        return "XCDR";
    case DDS_XML_DATA_REPRESENTATION:
        return "XML";
    case DDS_XCDR2_DATA_REPRESENTATION:
        return "XCDR2";
    default:
        return "unknown";
    }
}

/* Prints text at *cursor when it fits the room with its terminator; else logs why and fails. */
QELBool PRESDataRepresentation_print(char **cursor, int32_t *room, const char *text)
{
    const int32_t length = (int32_t)strlen(text);
    if (*room < length) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INSUFFICIENT_SPACE_dd, *room, length);
        return QEL_FALSE;
    }
    const int printed = QELOsapiUtility_snprintf(*cursor, (size_t)*room, "%s", text);
    if (printed < 0 || printed >= *room) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_FAILURE_s, "snprintf");
        return QEL_FALSE;
    }
    *cursor += printed;
    *room -= printed;
    return QEL_TRUE;
}

} // namespace

QELBool PRESDataRepresentationQosPolicy_copy(PRESDataRepresentationQosPolicy *destination,
                                             const PRESDataRepresentationQosPolicy *source)
{
    if (source->length < 0 || source->length > PRES_DATA_REPRESENTATION_MAX) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_EXCEED_MAXIMUM_COUNT_sd, "data representations",
                PRES_DATA_REPRESENTATION_MAX);
        return QEL_FALSE;
    }
    destination->maximum = PRES_DATA_REPRESENTATION_MAX;
    memcpy(destination->value, source->value, sizeof(destination->value));
    destination->length = source->length;
    return QEL_TRUE;
}

int PRESDataRepresentationQosPolicy_compare(const PRESDataRepresentationQosPolicy *left,
                                            const PRESDataRepresentationQosPolicy *right)
{
    if (left == nullptr && right == nullptr) {
        return 0;
    }
    if (left == nullptr || right == nullptr || left->length != right->length) {
        return -1;
    }
    const int order = memcmp(left->value, right->value,
                             (size_t)PRESDataRepresentation_count(left) * sizeof(DDS_DataRepresentationId_t));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int PRESDataRepresentationQosPolicy_toMask(const PRESDataRepresentationQosPolicy *self, uint32_t *mask)
{
    const int32_t count = self == nullptr ? 0 : PRESDataRepresentation_count(self);
    if (count == 0) {
        *mask |= PRES_DATA_REPRESENTATION_MASK_XCDR;
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (self->value[i] == DDS_XCDR_DATA_REPRESENTATION) {
            *mask |= PRES_DATA_REPRESENTATION_MASK_XCDR;
        } else if (self->value[i] == DDS_XCDR2_DATA_REPRESENTATION) {
            *mask |= PRES_DATA_REPRESENTATION_MASK_XCDR2;
        }
    }
    return 0;
}

QELBool PRESDataRepresentationQosPolicy_toString(const PRESDataRepresentationQosPolicy *self, char *buffer,
                                                 int32_t size)
{
    char *cursor = buffer;
    int32_t room = size;
    if (size > 0) {
        buffer[0] = '\0';
    }
    const int32_t count = PRESDataRepresentation_count(self);
    if (count == 0) {
        return PRESDataRepresentation_print(&cursor, &room, "empty (XCDR)");
    }
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) {
            if (room <= 1) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INSUFFICIENT_SPACE_dd, room, 2);
                return QEL_FALSE;
            }
            if (!PRESDataRepresentation_print(&cursor, &room, ", ")) {
                return QEL_FALSE;
            }
        }
        if (!PRESDataRepresentation_print(&cursor, &room, PRESDataRepresentation_name(self->value[i]))) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

void PRESLog_warnIncompatibleDataRepresentation(const char *method, const PRESDataRepresentationQosPolicy *writer,
                                                const PRESDataRepresentationQosPolicy *reader)
{
    enum { kTextSize = 40 };
    char writerText[kTextSize];
    char readerText[kTextSize];
    if (!PRESDataRepresentationQosPolicy_toString(writer, writerText, kTextSize)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_EXCEED_MAXIMUM_COUNT_sd, "writer DataRepresentationQosPolicy string",
                (int)kTextSize);
        return;
    }
    if (!PRESDataRepresentationQosPolicy_toString(reader, readerText, kTextSize)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_EXCEED_MAXIMUM_COUNT_sd, "reader DataRepresentationQosPolicy string",
                (int)kTextSize);
        return;
    }
    QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, method, PRES_LOG_INCOMPATIBLE_DATA_REPRESENTATION_ss, writerText, readerText);
}

QELBool PRESCommon_fillLocatorDefaultEncapsulations(QELNetioLocator *locators, int32_t count,
                                                    const PRESDataRepresentationQosPolicy *representation)
{
    uint16_t ids[PRES_DATA_REPRESENTATION_MAX];
    int32_t idCount = PRESDataRepresentation_count(representation);
    if (idCount == 0) {
        ids[0] = 1;
        idCount = 1;
    } else {
        for (int32_t i = 0; i < idCount; ++i) {
            const DDS_DataRepresentationId_t id = representation->value[i];
            ids[i] = id == DDS_XCDR_DATA_REPRESENTATION ? 1 : (id == DDS_XCDR2_DATA_REPRESENTATION ? 7 : (uint16_t)id);
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        if (locators[i].encapsulationCount != 0) {
            continue;
        }
        QELBool overflow = QEL_FALSE;
        QELNetioLocator_addEncapsulations(&locators[i], idCount, ids, &overflow);
        if (overflow) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_EXCEED_MAXIMUM_COUNT_sd, "encapsulations",
                    QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}
