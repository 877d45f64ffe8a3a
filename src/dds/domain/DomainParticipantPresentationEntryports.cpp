#include <string.h>

#include "commend/Commend.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/ParticipantPresentation.h"
#include "dds/qos/RtpsWellKnownPorts.h"
#include "netio/Locator.h"
#include "pres/participant/Participant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

static const REDAWeakReference DDS_DomainParticipantPresentation_g_invalidEntryport = REDA_WEAK_REFERENCE_INITIALIZER;

static QELBool DDS_DomainParticipantPresentation_isValidEntryportI(const REDAWeakReference *entryport)
{
    return entryport->slot != REDA_WEAK_REFERENCE_SLOT_NONE || entryport->manager != nullptr;
}

void DDS_DomainParticipantPresentation_reset_entryportsI(DDS_DomainParticipantPresentation *self)
{
    self->builtinMulticastEntryport = DDS_DomainParticipantPresentation_g_invalidEntryport;
    self->userMulticastEntryport = DDS_DomainParticipantPresentation_g_invalidEntryport;
    self->builtinUnicastEntryports.count = 0;
    self->userUnicastEntryports.count = 0;
    for (int i = 0; i < DDS_PARTICIPANT_UNICAST_ENTRYPORTS_MAX; ++i) {
        self->builtinUnicastEntryports.entryports[i] = DDS_DomainParticipantPresentation_g_invalidEntryport;
        self->userUnicastEntryports.entryports[i] = DDS_DomainParticipantPresentation_g_invalidEntryport;
    }
}

DDS_Long DDS_DomainParticipantPresentation_get_max_participant_index(const DDS_RtpsWellKnownPorts_t *ports)
{
    const DDS_Long domainGain = ports->domain_id_gain;
    const DDS_Long participantGain = ports->participant_id_gain;
    if (participantGain < 1) {
        return -1;
    }
    /* Without a domain gain above the participant gain, the ports of one domain run up to the last port number. */
    const DDS_Long span = domainGain > participantGain ? domainGain : 65535 - ports->port_base;
    DDS_Long maxIndex = span / participantGain - 1;
    const DDS_Long offset = ports->builtin_unicast_port_offset > ports->user_unicast_port_offset
                                ? ports->builtin_unicast_port_offset
                                : ports->user_unicast_port_offset;
    if (offset > participantGain) {
        maxIndex -= offset / participantGain;
    }
    return maxIndex;
}

void DDS_DomainParticipantPresentation_set_user_multicast_port(DDS_DomainParticipantPresentation *self,
                                                               PRESLocatorQosPolicy *out,
                                                               const PRESLocatorQosPolicy *in)
{
    /*
     * Summed as every other well-known port, in 64 bits: an offset near the 32-bit limit is consistent when the domain
     * gain is as large, and its 32-bit sum would overflow. A port that does not fit gives no locator at all.
     */
    const DDS_Long port = DDS_RtpsWellKnownPorts_portI(&self->wellKnownPorts, self->domainId, 0,
                                                       self->wellKnownPorts.user_multicast_port_offset);
    if (port < 0) {
        out->count = 0;
        return;
    }
    out->count = in->count;
    for (DDS_Long i = 0; i < in->count; ++i) {
        out->locator[i] = in->locator[i];
        out->locator[i].port = (uint32_t)port;
    }
}

DDS_Boolean DDS_DomainParticipantPresentation_add_entryport(const QELNetioLocator *locator, REDAWorker *worker,
                                                            REDAWeakReference *entryport,
                                                            DDS_DomainParticipantPresentation *self,
                                                            const char *transportAliases)
{
    COMMENDFacade *facade = PRESParticipant_getFacade(self->presentationParticipant);
    *entryport = DDS_DomainParticipantPresentation_g_invalidEntryport;
    if (facade == nullptr || facade->addEntryport == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    QELNetioLocatorInfo request;
    memset(&request, 0, sizeof(request));
    request.locator = *locator;
    if (transportAliases != nullptr) {
        strncpy(request.aliasList.text, transportAliases, QEL_NETIO_ALIAS_LIST_LENGTH_MAX);
    }
    if (!facade->addEntryport(facade, entryport, &request, worker)) {
        *entryport = DDS_DomainParticipantPresentation_g_invalidEntryport;
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_DomainParticipantPresentation_remove_entryport(DDS_DomainParticipantPresentation *self,
                                                        REDAWeakReference *entryport, REDAWorker *worker)
{
    if (!DDS_DomainParticipantPresentation_isValidEntryportI(entryport)) {
        return;
    }
    COMMENDFacade *facade = PRESParticipant_getFacade(self->presentationParticipant);
    if (facade != nullptr && facade->removeEntryport != nullptr) {
        facade->removeEntryport(facade, entryport, worker);
    }
    *entryport = DDS_DomainParticipantPresentation_g_invalidEntryport;
}

void DDS_DomainParticipantPresentation_remove_entryport_list(DDS_DomainParticipantPresentation *self,
                                                             DDS_DomainParticipantEntryportList *entryports,
                                                             REDAWorker *worker)
{
    for (DDS_Long i = 0; i < entryports->count; ++i) {
        DDS_DomainParticipantPresentation_remove_entryport(self, &entryports->entryports[i], worker);
    }
    entryports->count = 0;
}

DDS_Boolean DDS_DomainParticipantPresentation_add_entryport_list(const PRESLocatorQosPolicy *locators,
                                                                 DDS_DomainParticipantEntryportList *entryports,
                                                                 DDS_DomainParticipantPresentation *self,
                                                                 const char *transportAliases, REDAWorker *worker)
{
    entryports->count = 0;
    const DDS_Long count = locators->count < DDS_PARTICIPANT_UNICAST_ENTRYPORTS_MAX
                               ? locators->count
                               : DDS_PARTICIPANT_UNICAST_ENTRYPORTS_MAX;
    for (DDS_Long i = 0; i < count; ++i) {
        if (!DDS_DomainParticipantPresentation_add_entryport(&locators->locator[i], worker, &entryports->entryports[i],
                                                             self, transportAliases)) {
            DDS_DomainParticipantPresentation_remove_entryport_list(self, entryports, worker);
            return DDS_BOOLEAN_FALSE;
        }
        entryports->count = i + 1;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_DomainParticipantPresentation_release_builtin_entryports(DDS_DomainParticipantPresentation *self,
                                                                  REDAWorker *worker)
{
    DDS_DomainParticipantPresentation_remove_entryport_list(self, &self->builtinUnicastEntryports, worker);
    DDS_DomainParticipantPresentation_remove_entryport(self, &self->builtinMulticastEntryport, worker);
}

void DDS_DomainParticipantPresentation_release_user_entryports(DDS_DomainParticipantPresentation *self,
                                                               REDAWorker *worker)
{
    DDS_DomainParticipantPresentation_remove_entryport_list(self, &self->userUnicastEntryports, worker);
    DDS_DomainParticipantPresentation_remove_entryport(self, &self->userMulticastEntryport, worker);
}

void DDS_DomainParticipantPresentation_release_entryports(DDS_DomainParticipantPresentation *self, REDAWorker *worker)
{
    DDS_DomainParticipantPresentation_release_builtin_entryports(self, worker);
    DDS_DomainParticipantPresentation_release_user_entryports(self, worker);
}

DDS_Boolean DDS_DomainParticipantPresentation_are_entryports_reserved(const DDS_DomainParticipantPresentation *self)
{
    return self->entryportsReserved;
}

DDS_Long
DDS_DomainParticipantPresentation_get_max_announced_locator_list_size(const DDS_DomainParticipantPresentation *self)
{
    return self->maxAnnouncedLocatorListSize;
}
