#ifndef QEL_TESTS_DDS_DYNAMICDATA_DYNAMICDATATYPECODEFIXTURE_H
#define QEL_TESTS_DDS_DYNAMICDATA_DYNAMICDATATYPECODEFIXTURE_H

#include <gtest/gtest.h>

#include <vector>

#include "../typecode/TypeCodeTestSupport.h"

/* A fixture owning the TypeCodes a test builds: deleted after it, newest first (outer types refer to inner ones). */
class DynamicDataTypeCodeFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (auto it = types_.rbegin(); it != types_.rend(); ++it)
            tcDelete(*it);
        types_.clear();
    }
    DDS_TypeCode *keep(DDS_TypeCode *tc)
    {
        types_.push_back(tc);
        return tc;
    }

private:
    std::vector<DDS_TypeCode *> types_;
};

#endif
