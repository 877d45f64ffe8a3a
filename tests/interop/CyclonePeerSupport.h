#ifndef QEL_TESTS_INTEROP_CYCLONEPEERSUPPORT_H
#define QEL_TESTS_INTEROP_CYCLONEPEERSUPPORT_H

/*
 * What the Cyclone peer programs share: their participant, the matched counts
 * they print when they change, and the commands they read from standard
 * input, a line each.
 */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "dds/dds.h"

/* Standard output a line at a time, and the participant of the domain named; negative (and said why) on failure. */
static dds_entity_t PeerSupport_createParticipant(const char *domain)
{
    setvbuf(stdout, NULL, _IOLBF, 0);
    const dds_entity_t participant = dds_create_participant((dds_domainid_t)atoi(domain), NULL, NULL);
    if (participant < 0)
        fprintf(stderr, "dds_create_participant: %s\n", dds_strretcode(participant));
    return participant;
}

/* "matched publication|subscription <current count>", whenever a count changed since the last call. */
static void PeerSupport_reportMatched(dds_entity_t writer, dds_entity_t reader, int32_t *publications,
                                      int32_t *subscriptions)
{
    dds_publication_matched_status_t offered;
    if (dds_get_publication_matched_status(writer, &offered) == DDS_RETCODE_OK &&
        (int32_t)offered.current_count != *publications) {
        *publications = (int32_t)offered.current_count;
        printf("matched publication %d\n", (int)*publications);
    }
    dds_subscription_matched_status_t requested;
    if (dds_get_subscription_matched_status(reader, &requested) == DDS_RETCODE_OK &&
        (int32_t)requested.current_count != *subscriptions) {
        *subscriptions = (int32_t)requested.current_count;
        printf("matched subscription %d\n", (int)*subscriptions);
    }
}

struct PeerSupportCommands {
    char line[512];
    size_t filled;
};

/*
 * Waits up to milliseconds for standard input and hands each whole line to handle, which returns 0 to stop.
 * 0 once the input ended or handle stopped, else 1. A line longer than the buffer is dropped.
 */
static int PeerSupport_readCommands(struct PeerSupportCommands *self, int milliseconds,
                                    int (*handle)(const char *line, const void *context), const void *context)
{
    struct pollfd input = {0, POLLIN, 0};
    if (poll(&input, 1, milliseconds) <= 0)
        return 1;
    const ssize_t got = read(0, self->line + self->filled, sizeof(self->line) - 1 - self->filled);
    if (got <= 0)
        return 0;
    self->filled += (size_t)got;
    self->line[self->filled] = '\0';
    char *newline;
    while ((newline = strchr(self->line, '\n')) != NULL) {
        *newline = '\0';
        const int going = handle(self->line, context);
        const size_t consumed = (size_t)(newline + 1 - self->line);
        memmove(self->line, newline + 1, self->filled - consumed + 1);
        self->filled -= consumed;
        if (!going)
            return 0;
    }
    if (self->filled == sizeof(self->line) - 1)
        self->filled = 0;
    return 1;
}

#endif
