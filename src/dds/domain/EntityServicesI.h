#ifndef QEL_DDS_DOMAIN_ENTITYSERVICESI_H
#define QEL_DDS_DOMAIN_ENTITYSERVICESI_H

/* Installs the entity layer's table of the factory's external services. */
void DDS_DomainParticipant_registerEntityServicesI(void);

#endif
