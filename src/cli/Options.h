#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace corvane::cli {

struct OptionSpec {
    std::string name; // with its leading "--"
    bool takesValue = false;
};

struct ParsedOptions {
    std::map<std::string, std::string> values;
    std::set<std::string> flags;

    [[nodiscard]] bool Has(const std::string& name) const { return values.count(name) != 0 || flags.count(name) != 0; }
    [[nodiscard]] std::string Value(const std::string& name) const {
        const auto it = values.find(name);
        return it == values.end() ? std::string{} : it->second;
    }
};

// Reads "--name value", "--name=value" and "--flag" against spec. With
// positionals, every other argument (and everything after a lone "--") is
// collected there in order; without, it is an error. False with error on an
// unknown option or argument, a missing value, or an option given twice.
[[nodiscard]] bool ParseOptions(const std::vector<std::string>& args, const std::vector<OptionSpec>& spec,
                                ParsedOptions& parsed, std::string& error,
                                std::vector<std::string>* positionals = nullptr);

} // namespace corvane::cli
