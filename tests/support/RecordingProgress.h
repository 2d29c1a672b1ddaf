#pragma once

#include "support/Progress.h"

#include <string>
#include <vector>

namespace vxo::test {

// What long work reported: each begin with its total and its last step. A step before any
// begin, backwards or past the total is noted as wrong.
class RecordingProgress final : public Progress {
public:
    struct Run {
        std::string title;
        std::uint64_t total = 0;
        std::uint64_t last = 0;
        std::size_t steps = 0;
    };
    void begin(std::string_view title, std::uint64_t total) override {
        runs.push_back({std::string(title), total});
    }
    void step(std::uint64_t done, std::string_view) override {
        if (runs.empty() || done < runs.back().last || done > runs.back().total) {
            wrong = true;
            return;
        }
        runs.back().last = done;
        ++runs.back().steps;
    }
    void end() override { ++ends; }
    std::vector<std::string> titles() const {
        std::vector<std::string> t;
        for (const Run& r : runs)
            t.push_back(r.title);
        return t;
    }

    std::vector<Run> runs;
    int ends = 0;
    bool wrong = false;
};

} // namespace vxo::test
