#ifndef QEL_TESTS_PRES_PARTICIPANT_PROPERTYPOLICYBUILDER_H
#define QEL_TESTS_PRES_PARTICIPANT_PROPERTYPOLICYBUILDER_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pres/common/PRESLog.h"
#include "pres/common/PropertyQosPolicy.h"
#include "support/ModuleLogCapture.h"

using PRESLogCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

using PropertyPairs = std::vector<std::pair<std::string, std::string>>;

struct PolicyCapacity {
    uint32_t maximum;
    int32_t stringCapacity;
};

/* A property policy over its own entry slots and string area. */
class PropertyPolicyBuilder {
public:
    explicit PropertyPolicyBuilder(PolicyCapacity capacity)
        : entries_(capacity.maximum == 0 ? 1 : capacity.maximum),
          area_((size_t)(capacity.stringCapacity > 0 ? capacity.stringCapacity : 1))
    {
        policy_.maximum = capacity.maximum;
        policy_.length = 0;
        policy_.entries = entries_.data();
        policy_.stringCapacity = capacity.stringCapacity;
        policy_.stringUsed = 0;
        policy_.stringArea = area_.data();
    }
    PropertyPolicyBuilder(const PropertyPairs &properties)
        : PropertyPolicyBuilder(PolicyCapacity{(uint32_t)properties.size() + 1, 1024})
    {
        for (const auto &property : properties) {
            EXPECT_TRUE(
                PRESPropertyQosPolicy_addStringProperty(&policy_, property.first.c_str(), property.second.c_str()))
                << property.first;
        }
    }
    PropertyPolicyBuilder(const PropertyPolicyBuilder &) = delete;
    PropertyPolicyBuilder &operator=(const PropertyPolicyBuilder &) = delete;

    PRESPropertyQosPolicy *get() { return &policy_; }

private:
    std::vector<PRESProperty> entries_;
    std::vector<char> area_;
    PRESPropertyQosPolicy policy_{};
};

#endif
