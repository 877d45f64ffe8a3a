#include <string.h>

#include "dds/domain/DomainParticipant.h"
#include "dds/domain/ParticipantConfigurator.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/infrastructure/StringSeq.h"
#include "netio/Configurator.h"
#include "netio/Locator.h"
#include "pres/participant/Participant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

QELNetioConfigurator *DDS_DomainParticipant_get_netio_configuratorI(DDS_DomainParticipant *self, REDAWorker *worker)
{
    (void)worker;
    return self->configurator.netio_configurator;
}

HUVA_Transport_Handle HUVA_Transport_Support_register_transport(DDS_DomainParticipant *participant,
                                                                HUVA_Transport_Plugin *plugin,
                                                                const DDS_StringSeq *aliases,
                                                                const uint8_t *networkAddress)
{
    HUVA_Transport_Handle handle = {nullptr, REDA_WEAK_REFERENCE_INITIALIZER};
    if (participant == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "participant_in must be  non-NULL");
        return handle;
    }
    PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(participant);
    if (presentation != nullptr && PRESParticipant_isEnabled(presentation)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_ALREADY_ENABLED);
        return handle;
    }
    if (plugin == nullptr || aliases == nullptr || networkAddress == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s,
                plugin == nullptr    ? "transport_in must be non-NULL"
                : aliases == nullptr ? "aliases_in must be non-NULL"
                                     : "network_address_in must be non-NULL");
        return handle;
    }
    QELNetioAliasList aliasList;
    memset(&aliasList, 0, sizeof(aliasList));
    if (DDS_StringSeq_to_delimited_string(aliases, aliasList.text, sizeof(aliasList.text), ',') != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "aliases_in could not be converted to internal format");
        return handle;
    }
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    QELNetioConfigurator *configurator = DDS_DomainParticipant_get_netio_configuratorI(participant, worker);
    if (plugin->property != nullptr &&
        plugin->property->classid == QELNetioConfigurator_getShmemClassId(configurator) &&
        QELNetioConfigurator_getTransportPluginByClass(configurator, plugin->property->classid, worker) != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "Only one shared memory transport is accepted");
        return handle;
    }
    REDAWeakReference installed = REDA_WEAK_REFERENCE_INITIALIZER;
    if (!QELNetioConfigurator_installTransportPlugin(configurator, &installed, plugin, &aliasList, networkAddress,
                                                     worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_INSTALL_TRANSPORT_s, aliasList.text);
        return handle;
    }
    handle.participant = participant;
    handle.plugin = installed;
    return handle;
}
