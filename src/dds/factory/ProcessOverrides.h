#ifndef QEL_DDS_FACTORY_PROCESSOVERRIDES_H
#define QEL_DDS_FACTORY_PROCESSOVERRIDES_H

#include "dds/factory/Registry.h"
#include "osapi/Clock.h"

/*
 * Process-wide settings read by the worker-factory start and participant
 * creation: three clock overrides (none set by this program) and the
 * registry settings the factory's registry is made with.
 */
struct DDS_DomainParticipantFactoryProcessOverrides {
    QELClock *clocks[3];
    const DDS_RegistrySettings *registrySettings;
};

extern DDS_DomainParticipantFactoryProcessOverrides DDS_DomainParticipantFactory_g_processOverrides;

/* Copies the constant template into the record, once per process. */
void DDS_DomainParticipantFactory_fillProcessOverridesI(void);

#endif
