/*
 * The QoS provider's profile URL grammar: the input is a ';'-separated list
 * of URL groups ("[a|b]" alternatives of "str://" documents and "file://"
 * names) loaded into one provider. Files resolve only inside the scratch
 * directory (see FuzzSupport.h), so "file://a.xml" and "file://bad.xml" are
 * the only names that exist.
 */

#include <stdint.h>

#include <string>

#include "FuzzSupport.h"
#include "dds/factory/QosProvider.h"

namespace {

struct Harness {
    DDS_QosProvider *provider = nullptr;

    Harness()
    {
        FuzzSupport_quietLogs();
        FuzzSupport_scratchDirectory();
        provider = DDS_QosProvider_new(nullptr);
        if (provider == nullptr) {
            __builtin_trap();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Harness harness;
    std::string text = FuzzSupport_text(data, size);
    DDS_QosProvider_get_url_pathI(text.c_str());
    DDS_QosProvider_load_profiles_from_url_listI(harness.provider, text.c_str());
    if (DDS_QosProvider_has_root(harness.provider)) {
        DDS_QosProvider_get_default_profile(harness.provider);
    }
    DDS_QosProvider_unload_profilesI(harness.provider);
    return 0;
}
