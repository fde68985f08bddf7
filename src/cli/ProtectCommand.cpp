/*
 * Runs the protect command: it reads one folder argument, opens the installation and checks the
 * folder. It then builds a protect job either from a smart-key drive or from a typed user ID and
 * password, runs the job, and reports any files left behind. Typed secrets live in a holder that
 * wipes them on every return path. The return code is 2 for bad arguments and 1 for a failed
 * prompt. Other failures return what run.Fail gives, and a completed run returns the operation's
 * own status.
 */
#include "cli/CliSupport.h"
#include "cli/Options.h"
#include "cli/Secrets.h"
#include "storage/OperationChecks.h"
#include "storage/OperationRun.h"
#include "store/AppSettings.h"
#include "store/Settings.h"

#include <ostream>

namespace corvane::cli {

// extern gives this const array external linkage, which a namespace-scope const would otherwise
// lack, so other files can refer to it by name.
extern const char* const kProtectHelp =
    "Usage: corvane-cli protect FOLDER [--recovery-key] [--smart-key ROOT]\n"
    "\n"
    "Packs FOLDER into a new encrypted container in the protected data location,\n"
    "records it in the index and then, as the settings choose, leaves, deletes or\n"
    "overwrites and deletes the folder. Nothing is deleted before the container is\n"
    "proven on disk.\n"
    "\n"
    "Asks for, in this order:\n"
    "  1. User ID: at least 4 bytes, at most 255, shown as typed\n"
    "  2. Password: at least 4 bytes, at most 25 characters\n"
    "  3. Confirm Password: the password again\n"
    "  4. Recovery Key: at least 4 bytes, at most 255, when the installation has\n"
    "     password recovery on or --recovery-key is given\n"
    "The shortest lengths count the text as typed, as the windows do; blanks at\n"
    "either end are not stored and do not count towards the longest, so blanks\n"
    "alone are refused. Each answer is one line of at most 1024 bytes.\n"
    "With --smart-key nothing is asked: the drive is the key.\n"
    "\n"
    "Options:\n"
    "  --recovery-key    also ask for a recovery key, which can show the user ID and\n"
    "                    password again later (corvane-cli recover)\n"
    "  --smart-key ROOT  protect with the removable drive mounted at ROOT instead of a\n"
    "                    password; required when the installation has smart\n"
    "                    protection on\n";

namespace {

// Holds every typed answer, so that each early return below still wipes all four through the
// destructor.
struct TypedCredentials {
    std::string UserId, Password, Confirm, RecoveryKey;
    ~TypedCredentials() {
        WipeSecret(UserId);
        WipeSecret(Password);
        WipeSecret(Confirm);
        WipeSecret(RecoveryKey);
    }
};

} // namespace

int Protect(CliContext& context, const std::vector<std::string>& args) {
    const CommandRun run(context, "protect");
    ParsedOptions options;
    std::string argument;
    // "--recovery-key" is a flag and "--smart-key" takes a value, as the help text describes.
    if (!run.ParseArguments(args, {{"--recovery-key", false}, {"--smart-key", true}}, options, argument, "FOLDER")) {
        return 2;
    }
    if (!run.OpenInstallation()) {
        return 1;
    }
    // One local Settings object serves the folder check, the smart-protection test, the recovery
    // choice and the job, so all of them see the same values.
    const corvane::Settings settings(CurrentSettings());
    ProtectTarget target;
    // The drop zone calls the same check with ResolveAndShow. Here the Refuse choice is passed,
    // and any refusal ends the command with its message.
    if (const Refusal refusal = PrepareProtect(argument, settings, FinalLink::Refuse, target); !refusal.Ok) {
        return run.Fail(refusal.Message);
    }
    // The job uses the folder that PrepareProtect settled on, not the raw argument.
    const std::string& folder = target.Folder;

    ProtectJob job;
    if (options.Has("--smart-key")) {
        // An empty identity is the only sign that no ready removable drive sits at ROOT.
        const std::string identity = SmartKeyIdentityAt(options.Value("--smart-key"));
        if (identity.empty()) {
            return run.Fail("No Valid SmartKey Found in System (\"" + options.Value("--smart-key") +
                            "\" is not the mount point of a ready removable drive)");
        }
        if (!MakeSmartProtectJob(folder, settings, identity, job)) {
            return run.Fail("no container name could be made");
        }
    } else {
        // The administrator's choice of smart protection is not for a user to
        // step around with a password.
        if (settings.SmartProtection) {
            return run.Fail("smart protection is on in this installation: give --smart-key ROOT");
        }
        // Declared only on the password path, so a smart-key run never holds typed secrets.
        TypedCredentials typed;
        // Only the User ID is asked with true, which matches "shown as typed" in the help. The
        // confirmation is a separate prompt that CheckProtectCredentials compares.
        if (!run.Ask("User ID", typed.UserId, true) || !run.Ask("Password", typed.Password) ||
            !run.Ask("Confirm Password", typed.Confirm)) {
            return 1;
        }
        if (const CredentialProblem problem = CheckProtectCredentials(typed.UserId, typed.Password, typed.Confirm);
            !problem.Ok()) {
            return run.Fail(problem.Message);
        }
        // Without either condition, RecoveryKey stays empty and is passed to the job as it is.
        if (settings.PasswordRecovery || options.Has("--recovery-key")) {
            if (!run.Ask("Recovery Key", typed.RecoveryKey)) {
                return 1;
            }
            if (const CredentialProblem problem = CheckRecoveryKey(typed.RecoveryKey); !problem.Ok()) {
                return run.Fail(problem.Message);
            }
        }
        if (!MakePasswordProtectJob(folder, settings, typed.UserId, typed.Password, typed.RecoveryKey, job)) {
            return run.Fail("no container name could be made");
        }
    }

    std::vector<std::string> kept;
    OperationEvents events;
    // The lambda holds kept by reference, which is fine because both live until RunOperation has
    // returned.
    events.OnErrorList = [&kept](const std::vector<std::string>& files) { kept = files; };
    const int status = run.RunOperation(job, std::move(events));
    // The list is printed even when the operation failed, so the user learns which paths were left
    // in place.
    if (!kept.empty()) {
        context.err << "These were not protected and stay where they are:\n";
        for (const std::string& path : kept) {
            context.err << "  " << path << '\n';
        }
    }
    if (status == 0) {
        // The container path is printed only on success.
        context.out << "Container: " << job.StoragePath << '\n';
    }
    return status;
}

} // namespace corvane::cli
