#ifndef QEL_TESTS_PRES_READERQUEUE_COLLATORMODELRUN_H
#define QEL_TESTS_PRES_READERQUEUE_COLLATORMODELRUN_H

#include <gtest/gtest.h>
#include <stddef.h>
#include <stdint.h>

#include <sstream>
#include <string>
#include <vector>

/*
 * The seeded runs of a collator model: each case of the table under six seeds, named by the case and the seed. Param
 * is a record {config, seed}, config a case with a name.
 */
template <typename Param, typename Case, size_t N>
std::vector<Param> CollatorModelRun_params(const Case (&cases)[N])
{
    std::vector<Param> params;
    for (const Case &c : cases) {
        for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
            params.push_back({c, seed});
        }
    }
    return params;
}

template <typename Param>
std::string CollatorModelRun_name(const ::testing::TestParamInfo<Param> &info)
{
    return std::string(info.param.config.name) + "Seed" + std::to_string(info.param.seed);
}

/* The steps of a run so far, one a line, for a failure message. */
inline std::string CollatorModelRun_trail(uint32_t seed, const std::vector<std::string> &history)
{
    std::ostringstream s;
    s << "seed " << seed << ", " << history.size() << " steps:";
    for (size_t i = 0; i < history.size(); ++i) {
        s << "\n  " << i << ": " << history[i];
    }
    return s.str();
}

#endif
