#pragma once

#include "cli/Command.h"
#include "cli/Options.h"
#include "storage/OperationRun.h"
#include "storage/StatusCodes.h"
#include "store/ConfigDatabase.h"
#include "store/ConsoleAccess.h"

#include <string>
#include <string_view>
#include <vector>

namespace corvane::cli {

// Shared steps of the commands. Each prints its refusal to the error stream,
// prefixed with "corvane-cli COMMAND: ", and returns false.
class CommandRun {
public:
    CommandRun(CliContext& context, std::string command) : context_(context), command_(std::move(command)) {}

    // Prints message (carriage returns become line ends) and returns status.
    int Fail(const std::string& message, int status = 1) const;

    // Parses args against spec with exactly one positional argument, what
    // naming it in the refusal.
    [[nodiscard]] bool ParseArguments(const std::vector<std::string>& args, const std::vector<OptionSpec>& spec,
                                      ParsedOptions& options, std::string& positional, const std::string& what) const;

    // Loads corvane.conf and the settings of the installation.
    [[nodiscard]] bool OpenInstallation() const;

    // Asks for the console password of role and checks it as the login does.
    [[nodiscard]] bool Login(ConsoleRole role) const;

    // Reads one secret line, or asks "label: " on a terminal, without echo
    // unless echo is set (a user ID is shown as typed, as in the windows).
    [[nodiscard]] bool Ask(const std::string& label, std::string& secret, bool echo = false) const;

    // Reads index record number (as typed) into record, as the data management
    // console does before an operation: the record must be readable and its
    // container must exist.
    [[nodiscard]] bool ReadRecord(const std::string& numberText, std::int32_t& number, IndexRecord& record) const;

    // Runs request to its end (StartOperation), printing its messages and, on
    // a terminal, a progress bar; events may add OnErrorList and OnEnumerated.
    // The exit status is 0 only for the operation's success code. A signal
    // asking the program to end does not cut the run short: the user is told
    // once that it is finishing, and the program ends after it.
    int RunOperation(const OperationRequest& request, OperationEvents events = {}) const;

    [[nodiscard]] CliContext& Context() const { return context_; }

private:
    CliContext& context_;
    std::string command_;
};

// An argument naming a file or folder as an absolute path without "." or ".."
// components and without a trailing separator. The last component is not
// resolved, so a link stays a link.
[[nodiscard]] std::string CanonicalArgument(const std::string& path);

// What the user is told, once, when a signal asks the program to end while
// command is in the middle of work that must not be cut short.
[[nodiscard]] std::string FinishingSafelyNotice(const std::string& command);

// text as it may be shown on a terminal: control characters (C0, DEL, C1),
// bytes that are no UTF-8 and the backslash itself are written as \xHH (the
// backslash as \\), so that a name cannot move the cursor, recolour the
// terminal or split a tab-separated line.
[[nodiscard]] std::string EscapedText(std::string_view text);

// The text of a protection kind in listings.
[[nodiscard]] std::string ProtectionKindText(std::int32_t kind);

// The smart-key identity of the drive mounted at root, as the smart-key
// windows compute it for a listed drive; empty when root is no usable key.
[[nodiscard]] std::string SmartKeyIdentityAt(const std::string& root);

} // namespace corvane::cli
