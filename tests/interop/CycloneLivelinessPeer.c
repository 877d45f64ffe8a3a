/*
 * A Cyclone participant of domain argv[1] (configured through CYCLONEDDS_URI)
 * whose one writer of interop::Keyed on topic argv[2] has AUTOMATIC
 * liveliness with a 1 s lease: the participant then asserts its liveliness to
 * the participants it discovers. It prints "self participant <guid>" (32
 * hexadecimal digits, network order), lives argv[3] seconds and ends with
 * "bye".
 */
#include <stdio.h>
#include <stdlib.h>

#include "dds/dds.h"

#include "Keyed.h"

int main(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    setvbuf(stdout, NULL, _IONBF, 0);
    const dds_entity_t participant = dds_create_participant((dds_domainid_t)atoi(argv[1]), NULL, NULL);
    if (participant < 0)
        return 1;
    const dds_entity_t topic = dds_create_topic(participant, &interop_Keyed_desc, argv[2], NULL, NULL);
    dds_qos_t *qos = dds_create_qos();
    dds_qset_liveliness(qos, DDS_LIVELINESS_AUTOMATIC, DDS_SECS(1));
    const dds_entity_t writer = topic < 0 ? topic : dds_create_writer(participant, topic, qos, NULL);
    dds_delete_qos(qos);
    if (writer < 0) {
        dds_delete(participant);
        return 1;
    }
    dds_guid_t guid;
    if (dds_get_guid(participant, &guid) == DDS_RETCODE_OK) {
        printf("self participant ");
        for (int i = 0; i < 16; ++i)
            printf("%02x", guid.v[i]);
        printf("\n");
    }
    dds_sleepfor(DDS_SECS(atoi(argv[3])));
    dds_delete(participant);
    printf("bye\n");
    return 0;
}
