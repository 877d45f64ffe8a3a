/* Cyclone's side of the discovery benchmark, in C of its own: its names and ours share the DDS_ prefix. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "dds/dds.h"

#include "CycloneDiscoverySide.h"
#include "Keyed.h"

static double secondsNow(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

double CycloneDiscoverySide_run(char side, int domain, int endpoints, double bound)
{
    const double started = secondsNow();
    const dds_entity_t participant = dds_create_participant((dds_domainid_t)domain, NULL, NULL);
    if (participant < 0)
        return -1;
    const char other = side == 'A' ? 'B' : 'A';
    dds_entity_t *writers = calloc((size_t)endpoints, sizeof(dds_entity_t));
    dds_entity_t *readers = calloc((size_t)endpoints, sizeof(dds_entity_t));
    int made = writers != NULL && readers != NULL;
    for (int i = 0; made && i < endpoints; ++i) {
        char written[16], read[16];
        snprintf(written, sizeof(written), "%c%d", side, i);
        snprintf(read, sizeof(read), "%c%d", other, i);
        const dds_entity_t writtenTopic = dds_create_topic(participant, &interop_Keyed_desc, written, NULL, NULL);
        const dds_entity_t readTopic = dds_create_topic(participant, &interop_Keyed_desc, read, NULL, NULL);
        writers[i] = dds_create_writer(participant, writtenTopic, NULL, NULL);
        readers[i] = dds_create_reader(participant, readTopic, NULL, NULL);
        made = writtenTopic >= 0 && readTopic >= 0 && writers[i] >= 0 && readers[i] >= 0;
    }
    int matched = 0;
    while (made && matched < 2 * endpoints && secondsNow() < started + bound) {
        matched = 0;
        for (int i = 0; i < endpoints; ++i) {
            dds_publication_matched_status_t offered;
            dds_subscription_matched_status_t requested;
            if (dds_get_publication_matched_status(writers[i], &offered) == DDS_RETCODE_OK && offered.current_count > 0)
                ++matched;
            if (dds_get_subscription_matched_status(readers[i], &requested) == DDS_RETCODE_OK &&
                requested.current_count > 0)
                ++matched;
        }
        if (matched < 2 * endpoints)
            usleep(1000);
    }
    const double elapsed = secondsNow() - started;
    dds_delete(participant);
    free(writers);
    free(readers);
    return made && matched >= 2 * endpoints ? elapsed : -1;
}
