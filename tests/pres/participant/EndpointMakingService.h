#ifndef QEL_TESTS_PRES_PARTICIPANT_ENDPOINTMAKINGSERVICE_H
#define QEL_TESTS_PRES_PARTICIPANT_ENDPOINTMAKINGSERVICE_H

#include <deque>
#include <string>
#include <vector>

#include "TestPresService.h"
#include "pres/participant/ServiceArguments.h"

/*
 * A service that makes groups and local endpoints for the builtin channels
 * and keeps what it was given; the object id in failingEndpoint (or any group
 * when failGroups) is refused, as a service out of resources would.
 */
struct EndpointMakingService : TestPresService {
    struct Group {
        PRESGroup group;
        PRESPsServiceGroupArguments arguments;
        bool enabled = false;
        bool destroyed = false;
    };
    struct Endpoint {
        PRESLocalEndpoint endpoint;
        uint32_t objectId;
        PRESGroup *group;
        bool reader;
        PRESPsWriterQos writerQos;
        PRESPsReaderQos readerQos;
        const void *listener;
        uint32_t listenerMask;
        std::vector<std::pair<std::string, std::string>> properties; /* the reader's, copied */
        PRESEndpointSecurityInfo security = {0, 0};                  /* the property's attribute words */
        bool enabled = false;
        bool destroyed = false;
        const void *property = nullptr; /* the last one set, valid during the call only */
    };
    std::deque<Group> groups; /* stable addresses */
    std::deque<Endpoint> endpoints;
    uint32_t failingEndpoint = 0;
    bool failGroups = false;
    int32_t propertiesSet = 0;
    std::vector<const void *> handedDestinations; /* a writer property's destination list at each setting */

    EndpointMakingService()
    {
        table.createGroup = &createGroup;
        table.destroyGroup = &destroyGroup;
        table.enableGroup = &enableGroup;
        table.createLocalEndpoint = &createEndpoint;
        table.destroyLocalEndpoint = &destroyEndpoint;
        table.enableLocalEndpoint = &enableEndpoint;
        table.setLocalEndpointProperty = &setProperty;
        table.setLocalEndpointListener = &setListener;
    }
    static EndpointMakingService *of(PRESService *self) { return (EndpointMakingService *)self; }
    /* Readers' object ids end in 4 or 7 (the low six bits of a reader kind). */
    static bool isReader(uint32_t objectId) { return (objectId & 0x7u) == 4u || (objectId & 0x7u) == 7u; }
    static PRESGroup *createGroup(PRESService *self, int32_t *status, int32_t *, const void *arguments, REDAWorker *)
    {
        EndpointMakingService *service = of(self);
        if (service->failGroups) {
            *status = 0x20d1001;
            return nullptr;
        }
        service->groups.emplace_back();
        Group &group = service->groups.back();
        group.group.service = self;
        group.arguments = *(const PRESPsServiceGroupArguments *)arguments;
        return &group.group;
    }
    Group *find(PRESGroup *group)
    {
        for (Group &entry : groups) {
            if (&entry.group == group) {
                return &entry;
            }
        }
        return nullptr;
    }
    Endpoint *find(PRESLocalEndpoint *endpoint)
    {
        for (Endpoint &entry : endpoints) {
            if (&entry.endpoint == endpoint) {
                return &entry;
            }
        }
        return nullptr;
    }
    Endpoint *byObjectId(uint32_t objectId)
    {
        for (Endpoint &entry : endpoints) {
            if (entry.objectId == objectId) {
                return &entry;
            }
        }
        return nullptr;
    }
    int32_t liveEndpoints() const
    {
        int32_t count = 0;
        for (const Endpoint &entry : endpoints) {
            count += entry.destroyed ? 0 : 1;
        }
        return count;
    }
    int32_t liveGroups() const
    {
        int32_t count = 0;
        for (const Group &entry : groups) {
            count += entry.destroyed ? 0 : 1;
        }
        return count;
    }
    static QELBool destroyGroup(PRESService *self, int32_t *, PRESGroup *group, REDAWorker *)
    {
        of(self)->find(group)->destroyed = true;
        return QEL_TRUE;
    }
    static QELBool enableGroup(PRESService *self, int32_t *, PRESGroup *group, REDAWorker *)
    {
        of(self)->find(group)->enabled = true;
        return QEL_TRUE;
    }
    static PRESLocalEndpoint *createEndpoint(PRESService *self, int32_t *status, int32_t kind, PRESGroup *group,
                                             const void *, void *, const void *arguments, REDAWorker *)
    {
        EndpointMakingService *service = of(self);
        if ((uint32_t)kind == service->failingEndpoint) {
            *status = 0x20d1001;
            return nullptr;
        }
        const PRESPsServiceLocalEndpointArguments &given = *(const PRESPsServiceLocalEndpointArguments *)arguments;
        service->endpoints.emplace_back();
        Endpoint &endpoint = service->endpoints.back();
        endpoint.endpoint.service = self;
        endpoint.objectId = (uint32_t)kind;
        endpoint.group = group;
        endpoint.reader = isReader((uint32_t)kind);
        if (endpoint.reader) {
            endpoint.readerQos = ((const PRESPsReaderProperty *)given.property)->qos;
            endpoint.security = ((const PRESPsReaderProperty *)given.property)->securityAttributes;
            const PRESPropertyQosPolicy &list = endpoint.readerQos.property;
            for (uint32_t i = 0; i < list.length; ++i) {
                endpoint.properties.push_back({list.entries[i].name, list.entries[i].value});
            }
        } else {
            endpoint.writerQos = ((const PRESPsWriterProperty *)given.property)->qos;
            endpoint.security = ((const PRESPsWriterProperty *)given.property)->securityAttributes;
        }
        endpoint.listener = given.listener;
        endpoint.listenerMask = given.listenerMask;
        return &endpoint.endpoint;
    }
    static QELBool destroyEndpoint(PRESService *self, int32_t *status, PRESGroup *group, PRESLocalEndpoint *endpoint,
                                   REDAWorker *worker)
    {
        of(self)->find(endpoint)->destroyed = true;
        return TestPresService::destroyEndpoint(self, status, group, endpoint, worker);
    }
    static QELBool enableEndpoint(PRESService *self, int32_t *, PRESLocalEndpoint *endpoint, REDAWorker *)
    {
        of(self)->find(endpoint)->enabled = true;
        return QEL_TRUE;
    }
    static QELBool setProperty(PRESService *self, int32_t *, PRESLocalEndpoint *endpoint, const void *property,
                               REDAWorker *)
    {
        Endpoint *entry = of(self)->find(endpoint);
        entry->property = property;
        if (!entry->reader) {
            of(self)->handedDestinations.push_back(((const PRESPsWriterProperty *)property)->destinationList);
        }
        ++of(self)->propertiesSet;
        return QEL_TRUE;
    }
    static QELBool setListener(PRESService *self, int32_t *, PRESLocalEndpoint *endpoint, const void *listener,
                               uint32_t mask, REDAWorker *)
    {
        Endpoint *entry = of(self)->find(endpoint);
        entry->listener = listener;
        entry->listenerMask = mask;
        return QEL_TRUE;
    }
};

#endif
