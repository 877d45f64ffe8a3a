#include "dds/dds.h"

#include "Sample12.h"
#include "pres/psservice/cyclone/ReaderStateScript.h"

ReaderStateAccesses ReaderState_runCyclone(int32_t domain)
{
    ReaderStateAccesses accesses;
    const dds_entity_t participant = dds_create_participant((dds_domainid_t)domain, nullptr, nullptr);
    if (participant < 0) {
        return accesses;
    }
    /* A failed operation empties the result: the comparison then fails on the number of reads and takes. */
    bool failed = false;
    const dds_entity_t topic =
        dds_create_topic(participant, &Oracle_Sample12_desc, "reader_state_oracle", nullptr, nullptr);
    dds_qos_t *qos = dds_create_qos();
    dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
    dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, 0);
    dds_qset_writer_data_lifecycle(qos, false);
    const dds_entity_t reader = dds_create_reader(participant, topic, qos, nullptr);
    const dds_entity_t writer = dds_create_writer(participant, topic, qos, nullptr);
    dds_delete_qos(qos);
    int32_t stamp = 0;
    for (const ReaderStateStep &step : kReaderStateScript) {
        Oracle_Sample12 sample = {step.key, stamp, 0};
        const dds_time_t time = DDS_MSECS(1000 + ++stamp);
        switch (step.op) {
        case RS_WRITE:
            failed |= dds_write_ts(writer, &sample, time) < 0;
            break;
        case RS_DISPOSE:
            failed |= dds_dispose_ts(writer, &sample, time) < 0;
            break;
        case RS_UNREGISTER:
            failed |= dds_unregister_instance_ts(writer, &sample, time) < 0;
            break;
        case RS_READ:
        case RS_TAKE: {
            Oracle_Sample12 buffers[64];
            void *samples[64];
            for (int i = 0; i < 64; ++i) {
                samples[i] = &buffers[i];
            }
            dds_sample_info_t infos[64];
            const int32_t count = step.op == RS_READ ? dds_read(reader, samples, infos, 64, 64)
                                                     : dds_take(reader, samples, infos, 64, 64);
            failed |= count < 0;
            accesses.emplace_back();
            for (int32_t i = 0; i < count; ++i) {
                const dds_sample_info_t &info = infos[i];
                /* Cyclone numbers views and instance states as mask bits of its own. */
                const int32_t sampleState = info.sample_state == DDS_SST_READ ? 1 : 2;
                const int32_t view = info.view_state == DDS_VST_NEW ? 1 : 2;
                const int32_t instance = info.instance_state == DDS_IST_ALIVE                ? 1
                                         : info.instance_state == DDS_IST_NOT_ALIVE_DISPOSED ? 2
                                                                                             : 4;
                accesses.back()[buffers[i].id].push_back({sampleState, view, instance, info.valid_data ? 1 : 0});
            }
            break;
        }
        }
    }
    dds_delete(participant);
    if (failed) {
        accesses.clear();
    }
    return accesses;
}
