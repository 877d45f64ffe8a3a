#ifndef QEL_TESTS_XCDR_TESTBINDING_H
#define QEL_TESTS_XCDR_TESTBINDING_H

#include <stddef.h>
#include <string.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "cdr/TypeCodeBuilder.h"
#include "xcdr/SampleAccessInfo.h"

/*
 * A dynamic-data style binding over real C structs: member offsets from
 * offsetof, one access-info record per type, owned by the binding.
 */
class TestBinding {
public:
    /* Attaches an access info to type: element size and member offsets (unions: discriminator first). */
    QELXCdrSampleAccessInfo *bind(QELCdrTypeCode *type, uint32_t size, std::initializer_list<uint32_t> offsets)
    {
        records_.push_back(std::make_unique<Record>());
        Record &r = *records_.back();
        memset(&r.info, 0, sizeof(r.info));
        r.info.languageBinding = QEL_XCDR_BINDING_DYNAMIC_DATA;
        for (uint32_t &s : r.info.elementSizes) s = size;
        for (uint32_t offset : offsets) {
            QELXCdrMemberAccessInfo m;
            memset(&m, 0, sizeof(m));
            for (uint32_t &o : m.offsets) o = offset;
            r.members.push_back(m);
        }
        r.info.memberAccessInfos = r.members.empty() ? nullptr : r.members.data();
        type->sampleAccessInfo = &r.info;
        return &r.info;
    }

private:
    struct Record {
        QELXCdrSampleAccessInfo info;
        std::vector<QELXCdrMemberAccessInfo> members;
    };
    std::vector<std::unique_ptr<Record>> records_;
};

#endif
