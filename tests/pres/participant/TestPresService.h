#ifndef QEL_TESTS_PRES_PARTICIPANT_TESTPRESSERVICE_H
#define QEL_TESTS_PRES_PARTICIPANT_TESTPRESSERVICE_H

#include <string.h>

#include <vector>

#include "pres/participant/Participant.h"

/*
 * A presentation service that records the remote-endpoint work it is asked
 * to do; removals of the object ids listed in missing report not found.
 */
struct TestPresService {
    PRESService table;
    std::vector<MIGRtpsGuid> removed;
    std::vector<MIGRtpsGuid> patterns;
    std::vector<uint32_t> missing;
    std::vector<MIGRtpsGuid> asserted;
    int32_t assertStatus = 0x20d1000;
    bool assertResult = true;
    std::vector<PRESLocalEndpoint *> destroyed;
    void *entity = nullptr;

    TestPresService()
    {
        memset(&table, 0, sizeof(table));
        table.removeRemoteEndpoint = &removeEndpoint;
        table.removeMatchingRemoteEndpoints = &removeMatching;
        table.assertRemoteEndpoint = &assertEndpoint;
        table.lookupEntity = &lookup;
        table.hasGroup = &noGroup;
        table.destroyLocalEndpoint = &destroyEndpoint;
    }
    static QELBool destroyEndpoint(PRESService *self, int32_t *, PRESGroup *, PRESLocalEndpoint *endpoint, REDAWorker *)
    {
        of(self)->destroyed.push_back(endpoint);
        return QEL_TRUE;
    }
    static TestPresService *of(PRESService *self) { return (TestPresService *)self; }
    static QELBool removeEndpoint(PRESService *self, int32_t *status, const MIGRtpsGuid *guid, REDAWorker *)
    {
        TestPresService *service = of(self);
        service->removed.push_back(*guid);
        for (uint32_t objectId : service->missing) {
            if (objectId == guid->objectId) {
                *status = 0x20d1008;
                return QEL_FALSE;
            }
        }
        *status = 0x20d1000;
        return QEL_TRUE;
    }
    static QELBool removeMatching(PRESService *self, const MIGRtpsGuid *pattern, int32_t, REDAWorker *)
    {
        of(self)->patterns.push_back(*pattern);
        return QEL_TRUE;
    }
    /* data begins with the remote endpoint's GUID */
    static QELBool assertEndpoint(PRESService *self, int32_t *status, const void *data, const void *, REDAWorker *)
    {
        TestPresService *service = of(self);
        service->asserted.push_back(*(const MIGRtpsGuid *)data);
        *status = service->assertStatus;
        return service->assertResult ? QEL_TRUE : QEL_FALSE;
    }
    static void *lookup(PRESService *self, int32_t *, const MIGRtpsGuid *, REDAWorker *) { return of(self)->entity; }
    static QELBool noGroup(PRESService *, REDAWorker *) { return QEL_FALSE; }
};

#endif
