/*
 * Shared steps for the commands. CommandRun holds the context and the command's name, so that
 * every failure reaches standard error as "corvane-cli COMMAND: message". A command calls
 * OpenInstallation and then Login before its real work, as the settings and passwd commands do.
 * Each step prints its own failure, so callers only return. RunOperation starts an engine
 * operation, draws the progress and status output from callbacks under a mutex, and waits for the
 * end even if a termination signal arrives. The free functions shape text for output: escaped
 * bytes, canonical paths and protection kinds.
 */
#include "cli/CliSupport.h"

#include "cli/Secrets.h"
#include "storage/CoreEngine.h"
#include "storage/Worker.h"
#include "store/AppSettings.h"
#include "store/ProgramPaths.h"
#include "system/Drives.h"
#include "system/FileOps.h"
#include "system/Path.h"
#include "system/Signals.h"
#include "system/Terminal.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <ostream>

namespace corvane::cli {

int CommandRun::Fail(const std::string& message, int status) const {
    std::string text = message;
    // Carriage returns become newlines, so no part of the message can overwrite an earlier part on
    // a terminal.
    std::replace(text.begin(), text.end(), '\r', '\n');
    context_.err << "corvane-cli " << command_ << ": " << text << '\n';
    return status;
}

bool CommandRun::ParseArguments(const std::vector<std::string>& args, const std::vector<OptionSpec>& spec,
                                ParsedOptions& options, std::string& positional, const std::string& what) const {
    std::vector<std::string> positionals;
    std::string error;
    if (!ParseOptions(args, spec, options, error, &positionals)) {
        Fail(error + "; see corvane-cli " + command_ + " --help", 2);
        return false;
    }
    // Exactly one positional argument is required; what names it in the message.
    if (positionals.size() != 1) {
        Fail("give exactly one " + what + "; see corvane-cli " + command_ + " --help", 2);
        return false;
    }
    positional = positionals[0];
    return true;
}

bool CommandRun::OpenInstallation() const {
    std::string error;
    if (!LoadInstallation(error)) {
        Fail(error);
        return false;
    }
    // The settings are read into the shared CurrentSettings only after the installation loads.
    if (!LoadSettings(CurrentSettings())) {
        Fail("Invalid Config File! Re-Install Application (" + ConfigDatabasePath() + " cannot be read)");
        return false;
    }
    return true;
}

bool CommandRun::Ask(const std::string& label, std::string& secret, bool echo) const {
    std::string error;
    // ReadSecret supplies the error text, which is printed here under the command's name.
    if (!ReadSecret(context_, label, false, secret, error, echo)) {
        Fail(error);
        return false;
    }
    return true;
}

bool CommandRun::Login(ConsoleRole role) const {
    std::string typed;
    const std::string label = role == ConsoleRole::Administrator ? "Administrator Password" : "Data Manager Password";
    if (!Ask(label, typed)) {
        return false;
    }
    // The typed password is wiped right after the check, before any message is printed.
    const LoginCheck check = CheckConsolePassword(role, typed);
    WipeSecret(typed);
    // An unreadable configuration and a refused password each print their own message; only
    // Accepted returns true.
    if (check == LoginCheck::Unreadable) {
        Fail(std::string(kInvalidConfigMessage) + " (" + ConfigDatabasePath() + " cannot be read)");
    } else if (check == LoginCheck::Refused) {
        Fail(std::string(InvalidCredentialsMessage(role)));
    }
    return check == LoginCheck::Accepted;
}

bool CommandRun::ReadRecord(const std::string& numberText, std::int32_t& number, IndexRecord& record) const {
    // Accepts the whole text only as a decimal number of at least 1: "12" gives 12, while "12a"
    // has trailing text, " 3" and "+3" fail to parse, "0" and "-1" are below 1, and a value too
    // large for int32 reports an error.
    const auto [end, error] = std::from_chars(numberText.data(), numberText.data() + numberText.size(), number);
    if (error != std::errc{} || end != numberText.data() + numberText.size() || number < 1) {
        Fail("\"" + numberText + "\" is no record number; \"corvane-cli list\" shows them", 2);
        return false;
    }
    // Zeroed first, so the failure messages below never read fields that ReadRecord left unset.
    std::memset(&record, 0, sizeof record);
    TConfigDatabase database;
    if (!database.Open(TConfigDatabase::Access::Read)) {
        Fail("Database corrupt/inaccessible");
        return false;
    }
    const bool read = database.ReadRecord(number, record);
    // The database is closed right after the one read, whatever its result.
    database.Close();
    if (!read) {
        Fail(EscapedText(record.FolderName.Get()) + " cannot read details from index (record " + numberText + ")");
        return false;
    }
    // A record is not enough: its storage path must also name an existing regular file.
    if (!IsRegularFile(record.StoragePath.Get())) {
        Fail(EscapedText(record.FolderName.Get()) + " Storage is Missing from System");
        return false;
    }
    return true;
}

int CommandRun::RunOperation(const OperationRequest& request, OperationEvents events) const {
    const Operation operation = KindOf(request);
    // The bar redraws its own line with a carriage return, so it is drawn only when standard error
    // is a terminal.
    const bool bar = StandardErrorIsTerminal();
    // The engine's events and the notice of a signal come from two threads.
    std::mutex output;
    // barShown tells whether the cursor still sits on the bar's line; endBar moves to a new line
    // before any other output, so messages never run into the bar.
    bool barShown = false;
    // The latest status code decides the exit status once the run ends; it stays 0 if no status
    // arrives.
    std::int32_t last = 0;
    auto endBar = [&] {
        if (barShown) {
            context_.err << '\n';
            barShown = false;
        }
    };
    events.OnStatus = [&](std::int32_t code) {
        const std::lock_guard lock(output);
        last = code;
        endBar();
        if (StatusReactionFor(code, operation) != StatusReaction::None) {
            context_.out << StatusMessage(code, operation) << std::endl;
        }
    };
    events.OnProgress = [&](std::int32_t percent) {
        const std::lock_guard lock(output);
        if (bar && percent >= 0 && percent <= 100) {
            constexpr int kWidth = 40;
            // Integer division: 55 percent fills 55 * 40 / 100 = 22 of the 40 columns; a value
            // outside 0 to 100 draws nothing.
            const int filled = percent * kWidth / 100;
            context_.err << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] " << percent
                         << "%" << std::flush;
            barShown = true;
        }
    };
    // While a protect only lists its folder nothing is written yet, and a
    // signal ends the program as it always would.
    std::mutex phase;
    // Only a protect starts in the listing phase, so for any other operation a signal never ends
    // the program early.
    bool listing = operation == Operation::Protect;
    // Wraps the caller's OnEnumerated: the first enumeration ends the listing phase, then the
    // result comes from the caller's handler, or is true when there is none.
    events.OnEnumerated = [&, next = std::move(events.OnEnumerated)](const FolderStats& stats) {
        {
            const std::lock_guard lock(phase);
            listing = false;
        }
        return !next || next(stats);
    };
    {
        // Ending half-way would leave a container half written or a folder
        // half erased; the run cannot be cancelled, so it is waited for.
        const TerminationSignalGuard guard([&](int signal) {
            {
                const std::lock_guard lock(phase);
                if (listing) {
                    EndAsSignalled(signal);
                }
            }
            const std::lock_guard lock(output);
            endBar();
            // Once the listing is over the signal only prints this notice, and the run goes on to
            // its end.
            context_.err << FinishingSafelyNotice(command_) << std::endl;
        });
        // Started and waited for inside the guard's scope, so a signal that arrives at any moment
        // of the run reaches the handler above.
        StartOperation(request, std::move(events));
        TWorker::WaitForAll();
    }
    endBar();
    // Success is judged from the last status code alone.
    if (IsSuccessStatus(last, operation)) {
        return 0;
    }
    // A final code the windows would not show still has to reach the user.
    if (StatusReactionFor(last, operation) == StatusReaction::None) {
        const std::string_view message = StatusMessage(last, operation);
        // Reads "MESSAGE (code N)", or "the operation ended with code N" when the code has no
        // message.
        Fail(message.empty() ? "the operation ended with code " + std::to_string(last)
                             : std::string(message) + " (code " + std::to_string(last) + ")");
    }
    return 1;
}

std::string FinishingSafelyNotice(const std::string& command) {
    return "corvane-cli " + command + ": finishing safely: what was begun runs to its end, then corvane-cli ends";
}

std::string EscapedText(std::string_view text) {
    // An escaped byte becomes \x and two lowercase hex digits, e.g. a tab becomes \x09, and a
    // backslash is doubled so that the escapes cannot be mistaken for text.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    auto escape = [&](unsigned char byte) {
        shown += "\\x";
        shown += kHex[byte >> 4];
        shown += kHex[byte & 0xF];
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\\') {
            shown += "\\\\";
            ++i;
            continue;
        }
        if (byte < 0x80) {
            // ASCII control bytes and DEL are escaped; every other ASCII byte is kept as it is.
            if (byte < 0x20 || byte == 0x7F) {
                escape(byte);
            } else {
                shown += static_cast<char>(byte);
            }
            ++i;
            continue;
        }
        // A whole, shortest-form UTF-8 sequence of a character that is not a
        // C1 control is shown as it is; anything else byte by byte.
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
        std::uint32_t code = length == 4 ? byte & 0x07u : length == 3 ? byte & 0x0Fu : byte & 0x1Fu;
        bool whole = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            whole = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3Fu);
        }
        const std::uint32_t smallest = length == 4 ? 0x10000 : length == 3 ? 0x800 : 0x80;
        // Rejects overlong forms, values past the Unicode range, surrogates and code points below
        // 0xA0: C3 A9 decodes to 0xE9 and is kept, while C2 85 decodes to 0x85, a C1 control, and
        // is shown as \xc2\x85.
        whole = whole && code >= smallest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) && code >= 0xA0;
        if (whole) {
            shown.append(text.substr(i, length));
            i += length;
        } else {
            // Only the lead byte is escaped here; the bytes after it are looked at again from the
            // next position.
            escape(byte);
            ++i;
        }
    }
    return shown;
}

std::string CanonicalArgument(const std::string& path) {
    const std::string absolute = AbsolutePath(path);
    // Falls back to the path without trailing separators when AbsolutePath returns nothing.
    return absolute.empty() ? WithoutTrailingSeparators(path) : absolute;
}

std::string ProtectionKindText(std::int32_t kind) {
    // Any other kind is shown with its number, e.g. 7 as "kind 7".
    switch (kind) {
    case 0:
        return "password";
    case 1:
        return "password+recovery";
    case 2:
        return "smart key";
    default:
        return "kind " + std::to_string(kind);
    }
}

// Both the given root and each listed drive go through CanonicalArgument, so they are compared in
// the same form; an empty string means no smart-key drive matched.
std::string SmartKeyIdentityAt(const std::string& root) {
    std::vector<std::string> drives;
    GetSmartKeyDrives(drives);
    const std::string wanted = CanonicalArgument(root);
    for (const std::string& drive : drives) {
        if (CanonicalArgument(drive) == wanted) {
            return GetSmartKeyId(drive);
        }
    }
    return {};
}

} // namespace corvane::cli
