#ifndef QEL_TESTS_PRES_PSSERVICE_PSSERVICEEVENTQUEUE_H
#define QEL_TESTS_PRES_PSSERVICE_PSSERVICEEVENTQUEUE_H

#include <string.h>

#include <deque>

#include "event/Generator.h"
#include "pres/psservice/PsService.h"

/* A generator that queues the service's matching events for the test to run, and drops every other event. */
struct PsModelEventQueue {
    QELEventGenerator base;
    struct Post {
        const QELEventListener *listener;
        uint32_t storage[QEL_EVENT_LISTENER_STORAGE_SIZE / 4];
    };
    std::deque<Post> posts;
    const PRESPsService *service = nullptr;

    bool queued(const QELEventListener *listener) const
    {
        for (int32_t record :
             {PRES_PS_SERVICE_EVENT_LINK_TO_REMOTE_ENDPOINT, PRES_PS_SERVICE_EVENT_LINK_TO_LOCAL_ENDPOINT,
              PRES_PS_SERVICE_EVENT_MODIFY_REMOTE_ENDPOINT, PRES_PS_SERVICE_EVENT_MODIFY_LOCAL_ENDPOINT,
              PRES_PS_SERVICE_EVENT_REMOVE_REMOTE_ENDPOINT, PRES_PS_SERVICE_EVENT_REMOVE_MATCHING_REMOTE_ENDPOINTS}) {
            if (listener == &service->eventListeners[record].listener) {
                return true;
            }
        }
        return false;
    }
    static QELBool post(QELEventGenerator *self, const QELNtpTime *, const QELNtpTime *,
                        const QELEventListener *listener, const void *storage, int32_t)
    {
        PsModelEventQueue *queue = (PsModelEventQueue *)self;
        if (queue->queued(listener)) {
            Post p;
            p.listener = listener;
            memcpy(p.storage, storage, sizeof(p.storage));
            queue->posts.push_back(p);
        }
        return QEL_TRUE;
    }
};

#endif
