#ifndef QEL_TESTS_PRES_PARTICIPANT_KEEPINGGENERATOR_H
#define QEL_TESTS_PRES_PARTICIPANT_KEEPINGGENERATOR_H

#include <string.h>

#include <vector>

#include "event/Generator.h"

/* An event generator that keeps what is posted; an event of the same listener and identity bytes is replaced. */
struct KeepingGenerator {
    QELEventGenerator parent;
    struct Posted {
        QELNtpTime time;
        const QELEventListener *listener;
        unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
        int32_t compareSize;
    };
    std::vector<Posted> posted;
    KeepingGenerator() { parent.postEvent = &post; }
    static QELBool post(QELEventGenerator *self, const QELNtpTime *time, const QELNtpTime *,
                        const QELEventListener *listener, const void *storage, int32_t compareSize)
    {
        KeepingGenerator *generator = (KeepingGenerator *)self;
        for (Posted &event : generator->posted) {
            if (compareSize > 0 && event.listener == listener &&
                memcmp(event.storage, storage, (size_t)compareSize) == 0) {
                event.time = *time;
                memcpy(event.storage, storage, sizeof(event.storage));
                return QEL_TRUE;
            }
        }
        Posted event;
        event.time = *time;
        event.listener = listener;
        memcpy(event.storage, storage, sizeof(event.storage));
        event.compareSize = compareSize;
        generator->posted.push_back(event);
        return QEL_TRUE;
    }
    size_t countOf(QELEventListenerOnEventFunction handler) const
    {
        size_t n = 0;
        for (const Posted &event : posted) {
            n += event.listener->onEvent == handler ? 1 : 0;
        }
        return n;
    }
};

#endif
