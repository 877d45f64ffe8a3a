#ifndef QEL_DDS_DOMAIN_GROUPENTITYSERVICE_H
#define QEL_DDS_DOMAIN_GROUPENTITYSERVICE_H

struct DDS_UserObjectQosPolicy;
struct PRESPsServiceEntityFinalizeListener;
struct PRESPsServiceProperty;

/*
 * What the publication/subscription service must be created with for
 * publishers and subscribers to live in its groups: room in each group's
 * user area for the DDS record ahead of the application's bytes (the
 * policy's sizes are the application's only), and the release of those
 * records when the service drops a group.
 */
void DDS_GroupEntity_place_recordsI(PRESPsServiceProperty *property, const DDS_UserObjectQosPolicy *userObjects);
/* Release hooks of the two group kinds; parameter: null or the factory's release listener. */
void DDS_GroupEntity_fill_finalize_listenerI(PRESPsServiceEntityFinalizeListener *listener, void *parameter);

#endif
