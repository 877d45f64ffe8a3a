#include <string.h>

#include "dds/domain/DomainParticipant.h"
#include "dds/factory/DomainParticipantGlobals.h"
#include "dds/qos/DomainParticipantQos.h"

QELClock *DDS_DomainParticipant_select_clockI(DDS_DomainParticipantGlobals *globals, const char *clockList)
{
    if (clockList == nullptr) {
        return nullptr;
    }
    const char *element = clockList;
    while (true) {
        const char *end = strchr(element, ',');
        const char *stop = end != nullptr ? end : element + strlen(element);
        const char *first = element;
        while (first < stop && *first == ' ') {
            ++first;
        }
        const char *last = stop;
        while (last > first && last[-1] == ' ') {
            --last;
        }
        const size_t length = (size_t)(last - first);
        QELClock *clock = nullptr;
        if (length == 9 && strncmp(first, "monotonic", 9) == 0) {
            clock = globals->monotonicClock;
        } else if ((length == 8 && strncmp(first, "realtime", 8) == 0) ||
                   (length == 6 && strncmp(first, "system", 6) == 0)) {
            clock = globals->systemClock;
        }
        if (clock != nullptr) {
            return clock;
        }
        if (end == nullptr) {
            return nullptr;
        }
        element = end + 1;
    }
}

/* The clock a property names, or the system clock without the property. */
static QELClock *DDS_DomainParticipant_select_named_clockI(DDS_DomainParticipantGlobals *globals,
                                                           const DDS_DomainParticipantQos *qos, const char *name)
{
    DDS_Property_t *property =
        DDS_PropertyQosPolicyHelper_lookup_property(const_cast<DDS_PropertyQosPolicy *>(&qos->property), name);
    if (property == nullptr) {
        return globals->systemClock;
    }
    return DDS_DomainParticipant_select_clockI(globals, property->value);
}

QELClock *DDS_DomainParticipant_select_internal_clockI(DDS_DomainParticipantGlobals *globals,
                                                       const DDS_DomainParticipantQos *qos)
{
    return DDS_DomainParticipant_select_named_clockI(globals, qos, "dds.clock.internal_clock");
}

QELClock *DDS_DomainParticipant_select_external_clockI(DDS_DomainParticipantGlobals *globals,
                                                       const DDS_DomainParticipantQos *qos)
{
    return DDS_DomainParticipant_select_named_clockI(globals, qos, "dds.clock.external_clock");
}

DDS_Long DDS_DomainParticipant_get_vendor_specific_flagI(DDS_DomainParticipant *self)
{
    return self->vendorSpecificEntity;
}
