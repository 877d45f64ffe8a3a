#ifndef QEL_DDS_DOMAIN_DOMAINPARTICIPANTGROUPS_H
#define QEL_DDS_DOMAIN_DOMAINPARTICIPANTGROUPS_H

#include "dds/domain/Listener.h"
#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"

struct DDS_DomainParticipant;
struct DDS_Publisher;
struct DDS_PublisherQos;
struct DDS_Subscriber;
struct DDS_SubscriberQos;
struct REDAWorker;

/*
 * The publishers and subscribers of a participant. Creation takes
 * DDS_PUBLISHER_QOS_DEFAULT (DDS_SUBSCRIBER_QOS_DEFAULT) by address for the
 * participant's default at that moment; the factory's lifecycle hooks run
 * around creating and deleting. The disabled creators say through
 * needEnable whether the caller should enable the new entity; the public
 * ones do so, deleting it again when that fails.
 */
DDS_Publisher *DDS_DomainParticipant_create_publisher_disabledI(DDS_DomainParticipant *self, DDS_Boolean *needEnable,
                                                                const DDS_PublisherQos *qos,
                                                                const DDS_PublisherListener *listener,
                                                                DDS_StatusMask mask);
DDS_Publisher *DDS_DomainParticipant_create_publisher(DDS_DomainParticipant *self, const DDS_PublisherQos *qos,
                                                      const DDS_PublisherListener *listener, DDS_StatusMask mask);
DDS_Subscriber *DDS_DomainParticipant_create_subscriber_disabledI(DDS_DomainParticipant *self, DDS_Boolean *needEnable,
                                                                  const DDS_SubscriberQos *qos,
                                                                  const DDS_SubscriberListener *listener,
                                                                  DDS_StatusMask mask);
DDS_Subscriber *DDS_DomainParticipant_create_subscriber(DDS_DomainParticipant *self, const DDS_SubscriberQos *qos,
                                                        const DDS_SubscriberListener *listener, DDS_StatusMask mask);

/* NULL entity: 0 with no hook called. */
DDS_ReturnCode_t DDS_DomainParticipant_delete_publisher(DDS_DomainParticipant *self, DDS_Publisher *publisher);
DDS_ReturnCode_t DDS_DomainParticipant_delete_subscriber(DDS_DomainParticipant *self, DDS_Subscriber *subscriber);
/* 0, 3 without a participant, 4 for another participant's entity, 12 when illegal for the calling thread. */
DDS_ReturnCode_t DDS_DomainParticipant_get_delete_publisher_permissionI(DDS_DomainParticipant *self,
                                                                        DDS_Publisher *publisher);
DDS_ReturnCode_t DDS_DomainParticipant_get_delete_subscriber_permissionI(DDS_DomainParticipant *self,
                                                                         DDS_Subscriber *subscriber);

/*
 * The user publishers (subscribers): an owned sequence grows to hold them
 * all; a loaned one keeps what fits and gives 5.
 */
DDS_ReturnCode_t DDS_DomainParticipant_get_publishers(DDS_DomainParticipant *self, DDS_PublisherSeq *publishers);
DDS_ReturnCode_t DDS_DomainParticipant_get_subscribers(DDS_DomainParticipant *self, DDS_SubscriberSeq *subscribers);

/* The implicit entities, made (at most one, under the table area) and enabled on first use. */
DDS_Publisher *DDS_DomainParticipant_get_implicit_publisherI(DDS_DomainParticipant *self, DDS_Boolean *created,
                                                             DDS_Boolean *needEnable, DDS_Boolean create);
DDS_Subscriber *DDS_DomainParticipant_get_implicit_subscriberI(DDS_DomainParticipant *self, DDS_Boolean *created,
                                                               DDS_Boolean *needEnable, DDS_Boolean create);
DDS_Publisher *DDS_DomainParticipant_get_implicit_publisher(DDS_DomainParticipant *self);
DDS_Subscriber *DDS_DomainParticipant_get_implicit_subscriber(DDS_DomainParticipant *self);
DDS_ReturnCode_t DDS_DomainParticipant_deleteImplicitEntities(DDS_DomainParticipant *self, REDAWorker *worker);

/* The builtin publisher (kind 0x88) and builtin subscribers (by entity kind), made on demand. */
DDS_Publisher *DDS_DomainParticipant_create_builtin_publisher_disabledI(DDS_DomainParticipant *self,
                                                                        DDS_Boolean *needEnable);
DDS_Publisher *DDS_DomainParticipant_get_builtin_publisherI(DDS_DomainParticipant *self, DDS_Boolean *created,
                                                            DDS_Boolean *needEnable, DDS_Boolean create);
DDS_Publisher *DDS_DomainParticipant_get_builtin_publisher(DDS_DomainParticipant *self);
DDS_Subscriber *DDS_DomainParticipant_create_builtin_subscriber_disabledI(DDS_DomainParticipant *self,
                                                                          DDS_Boolean *needEnable, DDS_Long entityKind);
DDS_Subscriber *DDS_DomainParticipant_get_builtin_subscriberI(DDS_DomainParticipant *self, DDS_Boolean *created,
                                                              DDS_Boolean *needEnable, DDS_Boolean create,
                                                              DDS_Long entityKind);

#endif
