#include <atomic>

#include "dds/factory/ProcessOverrides.h"

static const DDS_RegistrySettings DDS_DomainParticipantFactory_g_registrySettings =
    DDS_REGISTRY_SETTINGS_FACTORY_DEFAULT;

static const DDS_DomainParticipantFactoryProcessOverrides DDS_DomainParticipantFactory_g_processOverridesTemplate = {
    {nullptr, nullptr, nullptr}, &DDS_DomainParticipantFactory_g_registrySettings};

DDS_DomainParticipantFactoryProcessOverrides DDS_DomainParticipantFactory_g_processOverrides = {
    {nullptr, nullptr, nullptr}, nullptr};

static std::atomic<bool> DDS_DomainParticipantFactory_g_processOverridesFilled{false};

void DDS_DomainParticipantFactory_fillProcessOverridesI(void)
{
    /* Called under the process-wide lock, on the first factory creation. */
    if (!DDS_DomainParticipantFactory_g_processOverridesFilled.exchange(true)) {
        DDS_DomainParticipantFactory_g_processOverrides = DDS_DomainParticipantFactory_g_processOverridesTemplate;
    }
}
