#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane::test {

// Each test class registers itself under its name; the runner runs one class
// named on the command line, or all of them.
struct SuiteEntry {
    std::string Name;
    std::function<std::unique_ptr<QObject>()> Make;
};

std::vector<SuiteEntry>& Suites();

template <typename Suite> struct RegisterSuite {
    explicit RegisterSuite(const char* name) {
        Suites().push_back({name, [] { return std::make_unique<Suite>(); }});
    }
};

} // namespace corvane::test
