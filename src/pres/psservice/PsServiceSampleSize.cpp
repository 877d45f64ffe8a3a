#include "pres/common/TypePlugin.h"
#include "pres/psservice/PsService.h"

uint32_t PRESPsService_getSerializedSampleMaxSize(int32_t settingCount,
                                                  const PRESTransportEncapsulationProperty *settings,
                                                  const PRESTypePlugin *typePlugin, void *endpointData)
{
    uint32_t largest = 0;
    for (int32_t i = 0; i < settingCount; ++i) {
        for (int32_t e = 0; e < settings[i].encapsulationCount; ++e) {
            const uint32_t size =
                typePlugin->get_serialized_sample_max_size(endpointData, QEL_TRUE, settings[i].encapsulation[e], 0);
            if (size > largest) {
                largest = size;
            }
        }
    }
    return largest;
}
