/*
 * Parses long options against a spec into a ParsedOptions, with "--name=value", "--name value" and
 * bare flags, and can gather every other argument as a positional. Arguments are read left to
 * right in one pass, and the first problem ends the parse with a message in error. On failure,
 * parsed keeps whatever was read before the problem, since only the start resets it.
 */
#include "cli/Options.h"

#include <algorithm>

namespace corvane::cli {

bool ParseOptions(const std::vector<std::string>& args, const std::vector<OptionSpec>& spec, ParsedOptions& parsed,
                  std::string& error, std::vector<std::string>* positionals) {
    parsed = {};
    if (positionals != nullptr) {
        positionals->clear();
    }
    bool onlyPositionals = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "--" starts with "--", so it never lands here the first time and is caught by the
        // next test. After it, even "--x" is taken as a positional.
        if (positionals != nullptr && (onlyPositionals || arg.rfind("--", 0) != 0)) {
            positionals->push_back(arg);
            continue;
        }
        if (positionals != nullptr && arg == "--") {
            onlyPositionals = true;
            continue;
        }
        // With no '=', find gives npos and substr takes the whole argument as the name.
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const auto option = std::find_if(spec.begin(), spec.end(), [&](const OptionSpec& o) { return o.name == name; });
        // Without positionals, a bare word such as "folder" reaches this test and is refused as an
        // unknown option.
        if (arg.rfind("--", 0) != 0 || option == spec.end()) {
            error = "unknown option \"" + arg + "\"";
            return false;
        }
        // Has checks both maps, so "--a" followed by "--a=1" also counts as given twice.
        if (parsed.Has(name)) {
            error = name + " is given twice";
            return false;
        }
        if (!option->takesValue) {
            if (equals != std::string::npos) {
                error = name + " takes no value";
                return false;
            }
            parsed.flags.insert(name);
            continue;
        }
        // "--name=" stores an empty value rather than failing.
        if (equals != std::string::npos) {
            parsed.values[name] = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken as it is, even if it starts with "--": "--smart-key --x"
            // gives the value "--x".
            parsed.values[name] = args[++i];
        } else {
            error = name + " needs a value";
            return false;
        }
    }
    return true;
}

} // namespace corvane::cli
