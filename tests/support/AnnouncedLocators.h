#ifndef QEL_TESTS_SUPPORT_ANNOUNCEDLOCATORS_H
#define QEL_TESTS_SUPPORT_ANNOUNCEDLOCATORS_H

/*
 * What an enabled participant of ours announces of its unicast locators, as its presentation participant's
 * property holds them: what the tests of interface changes wait for.
 */
#include <arpa/inet.h>
#include <string.h>

#include "dds/domain/DomainParticipant.h"
#include "pres/participant/Participant.h"

/* How many metatraffic unicast locators the participant announces; -1 when its property cannot be read. */
inline DDS_Long AnnouncedLocators_count(DDS_DomainParticipant *participant)
{
    static PRESParticipantProperty property;
    memset(&property, 0, sizeof(property));
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    if (!PRESParticipant_getProperty(participant->presentation.presentationParticipant, &property, worker)) {
        return -1;
    }
    return property.metatrafficUnicastLocators.count;
}

/*
 * Whether the participant's announced metatraffic and default unicast lists hold the address (IPv4 or IPv6
 * text), and only it; with the address "", whether both are empty (it has no interface it may use).
 */
inline bool AnnouncedLocators_holdOnly(DDS_DomainParticipant *participant, const char *address)
{
    static PRESParticipantProperty property;
    memset(&property, 0, sizeof(property));
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    if (!PRESParticipant_getProperty(participant->presentation.presentationParticipant, &property, worker)) {
        return false;
    }
    if (address[0] == '\0') {
        return property.metatrafficUnicastLocators.count == 0 && property.defaultUnicastLocators.count == 0;
    }
    /* A locator's address has sixteen octets, an IPv4 one in its last four. */
    unsigned char wanted[16] = {};
    if (inet_pton(AF_INET, address, &wanted[12]) != 1 && inet_pton(AF_INET6, address, wanted) != 1) {
        return false;
    }
    for (const PRESLocatorQosPolicy *list : {&property.metatrafficUnicastLocators, &property.defaultUnicastLocators}) {
        if (list->count <= 0) {
            return false;
        }
        for (DDS_Long i = 0; i < list->count; ++i) {
            if (memcmp(list->locator[i].address, wanted, 16) != 0) {
                return false;
            }
        }
    }
    return true;
}

#endif
