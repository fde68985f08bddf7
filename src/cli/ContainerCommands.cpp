/*
 * Implements the list, unprotect, export, import, recover and verify commands. Each command builds
 * a CommandRun, checks its arguments, opens the installation and logs in with the Data Manager
 * Password before it reads the index; the RECORD commands then read their index record through
 * StartRecordCommand. Unprotect, export and import check the container's credentials with
 * CheckAccess, then hand a job to RunOperation and return its status, printing a success line only
 * when it is 0. Verify passes each container through VerifyContainer and JudgeContainer, which
 * turns the report into a one-line verdict and a flag that decides the exit status.
 */
#include "cli/CliSupport.h"
#include "cli/Options.h"
#include "cli/Secrets.h"
#include "storage/EngineEnvironment.h"
#include "storage/ExportImportCoreManager.h"
#include "storage/OperationChecks.h"
#include "storage/UnProtectCoreManager.h"
#include "storage/VerifyContainer.h"
#include "store/AppSettings.h"
#include "system/FileOps.h"
#include "system/Path.h"
#include "system/SystemFolders.h"
#include "system/Terminal.h"
#include "system/Utilities.h"

#include <algorithm>
#include <charconv>
#include <ostream>
#include <vector>

namespace corvane::cli {

// The help texts are declared extern so that these const objects have external linkage and match
// the declarations in Command.h; the escaping the list text describes is done by EscapedText.
extern const char* const kListHelp = "Usage: corvane-cli list\n"
                                     "\n"
                                     "Lists the protected folders of the index, one line each, the fields separated\n"
                                     "by tabs: record number, folder name, size, time stamp, protection, container,\n"
                                     "and \"missing\" when the container is no longer there. Control characters and\n"
                                     "backslashes in the fields are shown escaped (\\x1b, \\\\).\n"
                                     "\n"
                                     "Asks for the Data Manager Password.\n";

// The prompt order described here is the one CheckAccess follows after the login: User ID with
// echo, then Password without.
extern const char* const kUnprotectHelp =
    "Usage: corvane-cli unprotect RECORD [--to DIR] [--smart-key ROOT] [--accept-changed]\n"
    "\n"
    "Restores the folder of index record RECORD (see corvane-cli list) into DIR, then\n"
    "deletes its container and record. Nothing is deleted before every restored file\n"
    "is proven on disk.\n"
    "\n"
    "The integrity record beside the container (its name + \".meta\") is checked as\n"
    "the container is read, and gives each file and folder back its permissions and\n"
    "last-write time (not its owner, access time or extended attributes; set-user-ID\n"
    "and set-group-ID bits never come back). A container that changed since it was\n"
    "protected, that is not the one its index record names, or whose integrity\n"
    "record is missing (every container of the index was given one) is restored as\n"
    "far as it goes and kept, with its index record. A container cut short is\n"
    "reported as incomplete and kept.\n"
    "\n"
    "Asks for, in this order:\n"
    "  1. Data Manager Password\n"
    "  2. User ID: the container's, shown as typed\n"
    "  3. Password: the container's\n"
    "For a smart-key container give --smart-key instead; then only 1 is asked.\n"
    "\n"
    "Options:\n"
    "  --to DIR          the folder to restore into (default: your Documents folder);\n"
    "                    not the data location nor the installation's folders\n"
    "  --smart-key ROOT  the removable drive, mounted at ROOT, that the container was\n"
    "                    protected with\n"
    "  --accept-changed  restore a container that does not match its integrity record\n"
    "                    (or has none) as it is, then delete it and its index record\n"
    "                    like any other; its modes and dates are not trusted: the\n"
    "                    restored folder is private (mode 0700) and its files get\n"
    "                    today's date\n";

extern const char* const kExportHelp =
    "Usage: corvane-cli export RECORD --to DIR [--remove] [--smart-key ROOT]\n"
    "\n"
    "Copies the container of index record RECORD byte for byte to DIR, under the\n"
    "folder's name, with its integrity record beside it (the name + \".meta\"). With\n"
    "--remove the container and its record go once the copy is proven on disk.\n"
    "The integrity record is checked as the container is copied: a container that\n"
    "changed since it was protected (or whose record is missing) is exported as it\n"
    "is, with its record as it is, but never removed, and the exit status is 1. A\n"
    "container cut short is not exported.\n"
    "\n"
    "Asks for, in this order:\n"
    "  1. Data Manager Password\n"
    "  2. User ID: the container's, shown as typed\n"
    "  3. Password: the container's\n"
    "For a smart-key container give --smart-key instead; then only 1 is asked.\n"
    "\n"
    "Options:\n"
    "  --to DIR          the destination folder (required)\n"
    "  --remove          delete the container and its index record after the copy\n"
    "  --smart-key ROOT  the removable drive, mounted at ROOT, that the container was\n"
    "                    protected with\n";

extern const char* const kImportHelp =
    "Usage: corvane-cli import FILE [--smart-key ROOT] [--accept-changed]\n"
    "\n"
    "Copies an exported container back into the protected data location and\n"
    "records it in the index. An integrity record beside FILE (FILE.meta) is checked\n"
    "against every byte copied, and a FILE that does not match it is refused. The\n"
    "imported container gets an integrity record either way; one made for a FILE\n"
    "that came without guards its bytes but holds no permissions or dates. The new\n"
    "container takes the name its header gives it; one of that name already in the\n"
    "data location stops the import. A FILE cut short is refused as incomplete.\n"
    "\n"
    "Asks for, in this order:\n"
    "  1. Data Manager Password\n"
    "  2. User ID: the container's, shown as typed\n"
    "  3. Password: the container's\n"
    "For a smart-key container give --smart-key instead; then only 1 is asked.\n"
    "\n"
    "Options:\n"
    "  --smart-key ROOT  the removable drive, mounted at ROOT, that the container was\n"
    "                    protected with\n"
    "  --accept-changed  import a FILE that does not match its integrity record as it\n"
    "                    is, and give it a new record that guards its bytes from now\n"
    "                    on but holds no permissions or dates\n";

extern const char* const kRecoverHelp =
    "Usage: corvane-cli recover RECORD --show\n"
    "\n"
    "Shows the user ID and password of the container of index record RECORD in clear\n"
    "text, for whoever knows its recovery key. --show is the confirmation that they\n"
    "may be displayed.\n"
    "\n"
    "Asks for, in this order:\n"
    "  1. Data Manager Password\n"
    "  2. Recovery Key\n";

extern const char* const kVerifyHelp =
    "Usage: corvane-cli verify RECORD|FILE\n"
    "       corvane-cli verify --all\n"
    "\n"
    "Decrypts the whole container of index record RECORD, or the container or\n"
    "exported file FILE, without writing anything, and reports whether every record\n"
    "and content is there and well formed. With the integrity record beside it\n"
    "(FILE.meta, written when the container was), every byte of the container and of\n"
    "the record is checked against the record's code, keyed by this installation's\n"
    "pass phrases: a changed byte anywhere, an edited record, or a container and\n"
    "record put back under the name of another (its header's name and its index\n"
    "record must match), is reported as a change. Every container of the index was\n"
    "given a record, so one of them without is reported as changed too. A FILE\n"
    "outside the index without one (made by another program) is checked for its\n"
    "structure only: a changed byte inside it can pass unnoticed.\n"
    "\n"
    "--all checks every container in the index, one line each: whole and unchanged\n"
    "since it was written; changed since it was written (or its record missing);\n"
    "incomplete; damaged; or missing. The exit status is 0 only when none is changed,\n"
    "incomplete, damaged or missing.\n"
    "\n"
    "Asks for the Data Manager Password.\n";

namespace {

// Holds the typed user ID and password for CheckAccess; the destructor passes both to WipeSecret
// on every exit from the scope, early refusals included.
struct Typed {
    std::string UserId, Password;
    ~Typed() {
        WipeSecret(UserId);
        WipeSecret(Password);
    }
};

// The credentials check of the unprotect, export and import windows; kind 2
// needs the drive, the others a user ID and password. The import window words
// two refusals its own way.
bool CheckAccess(const CommandRun& run, const ParsedOptions& options, const std::string& path, std::int32_t kind,
                 bool importing) {
    // Both branches assign check before the common test at the end unless they have already
    // refused, so that test sees a real result.
    HeaderCheck check;
    if (kind == PROTECTION_SMART_KEY) {
        if (!options.Has("--smart-key")) {
            // Status 2 marks a wrong invocation; refusals caused by the container or by what was
            // typed keep Fail's default status 1.
            run.Fail("this is a smart-key container: give --smart-key ROOT", 2);
            return false;
        }
        // An empty identity means the given root is no usable smart key, so the container is never
        // opened with it.
        const std::string identity = SmartKeyIdentityAt(options.Value("--smart-key"));
        if (identity.empty()) {
            run.Fail("No Valid SmartKey Found in System");
            return false;
        }
        check = CheckContainerSmartKey(path, identity);
        if (check == HeaderCheck::WrongCredentials) {
            run.Fail("Invalid Smart Key Found");
            return false;
        }
        // Only an import words an unreadable file this way; for the other commands, and for an
        // unreadable password-protected import file, it falls through to "Invalid Storage Found"
        // below.
        if (check == HeaderCheck::Unreadable && importing) {
            run.Fail("Invalid Import File");
            return false;
        }
    } else {
        if (options.Has("--smart-key")) {
            run.Fail("this container is protected with a password, not a smart key", 2);
            return false;
        }
        Typed typed;
        // Ask has already printed its own refusal when it fails, so nothing more is printed here.
        if (!run.Ask("User ID", typed.UserId, true) || !run.Ask("Password", typed.Password)) {
            return false;
        }
        // The form of the typed credentials is checked before the container is opened, so a
        // malformed entry is refused without reading it.
        if (const CredentialProblem problem = CheckEnteredCredentials(typed.UserId, typed.Password); !problem.Ok()) {
            run.Fail(problem.Message);
            return false;
        }
        check = CheckContainerCredentials(path, typed.UserId, typed.Password);
        if (check == HeaderCheck::WrongCredentials) {
            // Same check, different wording: the import window says "ID/Password mis-match" where
            // the others say "Invalid Credentials Found".
            run.Fail(importing ? "ID/Password mis-match" : "Invalid Credentials Found");
            return false;
        }
    }
    // Any result other than Ok that was not refused above, such as Unreadable outside an import,
    // ends here.
    if (check != HeaderCheck::Ok) {
        run.Fail("Invalid Storage Found");
        return false;
    }
    return true;
}

// Existence is tested before write access, so a path that is no folder gets the not-a-folder
// message rather than a denied-write one.
bool WritableFolder(const CommandRun& run, const std::string& folder) {
    if (!IsExistingFolder(folder)) {
        run.Fail(NotAFolderMessage(folder));
        return false;
    }
    if (!HasAccess(folder, Access::Write)) {
        run.Fail("Write to this location denied (" + folder + ")");
        return false;
    }
    return true;
}

// RECORD commands: the installation, the Data Manager login and the record.
bool StartRecordCommand(const CommandRun& run, const std::vector<std::string>& args,
                        const std::vector<OptionSpec>& spec, ParsedOptions& options, std::int32_t& number,
                        IndexRecord& record) {
    // The && chain stops at the first step that fails, and each step prints its own refusal; the
    // login always comes before the record is read.
    std::string argument;
    return run.ParseArguments(args, spec, options, argument, "RECORD") && run.OpenInstallation() &&
           run.Login(ConsoleRole::DataManager) && run.ReadRecord(argument, number, record);
}

} // namespace

// Prints one tab-separated line per readable index record on the output stream; notes about an
// empty or partly missing index go to the error stream, so the output holds records only.
int List(CliContext& context, const std::vector<std::string>& args) {
    const CommandRun run(context, "list");
    if (!args.empty()) {
        return run.Fail("list takes no arguments", 2);
    }
    if (!run.OpenInstallation() || !run.Login(ConsoleRole::DataManager)) {
        return 1;
    }
    TConfigDatabase database;
    if (!database.Open(TConfigDatabase::Access::Read)) {
        return run.Fail("Database corrupt/inaccessible");
    }
    // Records are numbered from 1 to RecordCount; an unreadable one is skipped silently, so the
    // printed numbers may have gaps but stay the numbers the RECORD commands take.
    const std::int64_t count = database.RecordCount();
    std::int64_t missing = 0;
    for (std::int64_t n = 1; n <= count; ++n) {
        IndexRecord record{};
        if (!database.ReadRecord(n, record)) {
            continue;
        }
        std::int64_t size = 0;
        const std::string sizeText = record.SizeText.Get();
        // The stored size is formatted only when the whole text is a number: "1048576" goes
        // through FormatSizeText, while "12 MB" (parsing stops at the space) or an empty text is
        // shown as stored.
        const auto [end, error] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
        const bool whole = error == std::errc{} && end == sizeText.data() + sizeText.size();
        const std::string shownSize = whole ? FormatSizeText(size) : sizeText;
        const std::string storage = record.StoragePath.Get();
        // The stored fields are escaped so a name cannot split the tab-separated line; the
        // protection text comes from ProtectionKindText and is written as it is.
        context.out << n << '\t' << EscapedText(record.FolderName.Get()) << '\t' << EscapedText(shownSize) << '\t'
                    << EscapedText(record.DateText.Get()) << '\t' << ProtectionKindText(record.ProtectionKind) << '\t'
                    << EscapedText(storage);
        // Anything that is not a regular file at the stored path counts as missing, and is tallied
        // for the note after the listing.
        if (!IsRegularFile(storage)) {
            context.out << "\tmissing";
            ++missing;
        }
        context.out << '\n';
    }
    database.Close();
    if (count == 0) {
        context.err << "No protected folders.\n";
    }
    if (missing > 0) {
        context.err << missing << (missing == 1 ? " container is" : " containers are")
                    << " missing from the data location (marked \"missing\").\n";
    }
    // Missing containers are reported but do not change the exit status.
    return 0;
}

int Unprotect(CliContext& context, const std::vector<std::string>& args) {
    const CommandRun run(context, "unprotect");
    ParsedOptions options;
    std::int32_t number = 0;
    IndexRecord record{};
    if (!StartRecordCommand(run, args, {{"--to", true}, {"--smart-key", true}, {"--accept-changed", false}}, options,
                            number, record)) {
        return 1;
    }
    // An explicit --to is made canonical; without it the user's Documents folder is the target.
    const std::string target = options.Has("--to") ? CanonicalArgument(options.Value("--to")) : UserDocumentsFolder();
    // Only the default target needs this test; an explicit --to is tested by WritableFolder with
    // its own message.
    if (!options.Has("--to") && !IsExistingFolder(target)) {
        return run.Fail("there is no Documents folder to restore into; give --to DIR", 2);
    }
    if (!WritableFolder(run, target)) {
        return 1;
    }
    // The destination is checked against the current settings, and a refusal carries its own
    // message.
    if (const Refusal refusal = CheckRestoreDestination(target, CurrentSettings()); !refusal.Ok) {
        return run.Fail(refusal.Message);
    }
    // The credentials are asked for last, so the user is not asked for secrets when the
    // destination is refused anyway.
    if (!CheckAccess(run, options, record.StoragePath.Get(), record.ProtectionKind, false)) {
        return 1;
    }
    UnprotectJob job;
    job.TargetFolder = target;
    job.StoragePath = record.StoragePath.Get();
    job.ProtectionKind = record.ProtectionKind;
    job.SelectedIndexRecord = number;
    job.AcceptChanged = options.Has("--accept-changed");
    // RunOperation returns 0 only for the operation's success code, so the success line below is
    // printed only then.
    const int status = run.RunOperation(job);
    if (status == 0) {
        // Avoids a doubled separator at the root: target "/" and folder "Tax" print "/Tax", while
        // "/home/u/Documents" prints "/home/u/Documents/Tax".
        context.out << "Restored: " << target << (target == "/" ? "" : "/") << EscapedText(record.FolderName.Get())
                    << '\n';
    }
    return status;
}

int Export(CliContext& context, const std::vector<std::string>& args) {
    const CommandRun run(context, "export");
    ParsedOptions options;
    std::int32_t number = 0;
    IndexRecord record{};
    if (!StartRecordCommand(run, args, {{"--to", true}, {"--remove", false}, {"--smart-key", true}}, options, number,
                            record)) {
        return 1;
    }
    // StartRecordCommand runs first, so a missing --to is reported only after the login and the
    // record read.
    if (!options.Has("--to")) {
        return run.Fail("--to DIR is required: the folder to export into", 2);
    }
    std::string destination = CanonicalArgument(options.Value("--to"));
    if (!WritableFolder(run, destination) ||
        !CheckAccess(run, options, record.StoragePath.Get(), record.ProtectionKind, false)) {
        return 1;
    }
    ExportJob job;
    // CanonicalArgument leaves no trailing separator, so one is added before the folder name:
    // "/mnt/usb" and "Tax" give "/mnt/usb/Tax".
    AddTrailingSeparator(destination);
    job.ExportPath = destination + record.FolderName.Get();
    job.StoragePath = record.StoragePath.Get();
    job.RemoveAfterExport = options.Has("--remove");
    job.SelectedIndexRecord = number;
    const int status = run.RunOperation(job);
    if (status == 0) {
        context.out << "Exported to: " << EscapedText(job.ExportPath) << '\n';
    }
    return status;
}

int Import(CliContext& context, const std::vector<std::string>& args) {
    const CommandRun run(context, "import");
    ParsedOptions options;
    std::string argument;
    // The arguments are parsed before the installation is opened, so a wrong invocation is refused
    // without asking for any password.
    if (!run.ParseArguments(args, {{"--smart-key", true}, {"--accept-changed", false}}, options, argument, "FILE")) {
        return 2;
    }
    if (!run.OpenInstallation() || !run.Login(ConsoleRole::DataManager)) {
        return 1;
    }
    // kind stays -1 until PrepareImport reads it from the file's header; CheckAccess uses it to
    // choose between the smart-key and the password branch.
    const std::string file = CanonicalArgument(argument);
    ImportJob job;
    std::int32_t kind = -1;
    const Refusal refusal = PrepareImport(file, CurrentSettings(), job, kind);
    if (!refusal.Ok) {
        // An empty refusal message falls back to the generic storage refusal.
        return run.Fail(refusal.Message.empty() ? "Invalid Storage Found" : refusal.Message);
    }
    // importing is true here, which selects the import window's wording in CheckAccess.
    if (!CheckAccess(run, options, file, kind, true)) {
        return 1;
    }
    job.AcceptChanged = options.Has("--accept-changed");
    const int status = run.RunOperation(job);
    if (status == 0) {
        // The container path is printed as it is, without EscapedText.
        context.out << "Container: " << job.StoragePath << '\n';
    }
    return status;
}

int Recover(CliContext& context, const std::vector<std::string>& args) {
    const CommandRun run(context, "recover");
    ParsedOptions options;
    std::int32_t number = 0;
    IndexRecord record{};
    if (!StartRecordCommand(run, args, {{"--show", false}}, options, number, record)) {
        return 1;
    }
    // Only a container protected with password recovery can give back its credentials; the folder
    // name in the refusal is escaped.
    if (record.ProtectionKind != PROTECTION_PASSWORD_RECOVERY) {
        return run.Fail(EscapedText(record.FolderName.Get()) + " Is not Recovery Enabled");
    }
    // --show is checked after the login and the record read but before the recovery key is asked
    // for.
    if (!options.Has("--show")) {
        return run.Fail("the credentials are shown in clear text only with --show", 2);
    }
    std::string key;
    if (!run.Ask("Recovery Key", key)) {
        return 1;
    }
    RecoveredCredentials credentials;
    const std::string problem = RecoverCredentials(record.StoragePath.Get(), key, credentials);
    // The key is wiped right after use, before any refusal is printed.
    WipeSecret(key);
    if (!problem.empty()) {
        return run.Fail(problem);
    }
    context.out << "User ID: " << credentials.UserId << "\nPassword: " << credentials.Password << '\n';
    return 0;
}

namespace {

// One line's verdict on a container, and whether it counts as sound.
struct Verdict {
    std::string Text;
    bool Sound = false;
};

// The checks run in a fixed order: incomplete, changed, record missing for an indexed container,
// damaged, then whole; only the last two verdicts count as sound.
Verdict JudgeContainer(const ContainerReport& report) {
    // Cut short explains every other finding, a changed code among them.
    if (report.Incomplete) {
        // When the header expects nothing and nothing was read, only the report's problem text can
        // explain the cut; otherwise the counts are given, e.g. 3 folders and 4 files of 10
        // entries give "holds 7 of the 10 entries".
        if (report.ExpectedEntries == 0 && report.Folders + report.Files == 0) {
            return {"incomplete: " + report.Problem + ". Unprotect, export and import keep it as it is.", false};
        }
        return {"incomplete: it holds " + std::to_string(report.Folders + report.Files) + " of the " +
                    std::to_string(report.ExpectedEntries) +
                    " entries its header counts (cut short, or made by a version that left unreadable files out). "
                    "Unprotect restores what it holds and keeps the container.",
                false};
    }
    if (report.Record == RecordState::Changed) {
        if (report.NotBound) {
            // The code holds, for another container than the one named here.
            return {"changed: " + report.Problem + ". Unprotect keeps it, with its index record.", false};
        }
        // What else the report found follows the change.
        const std::string more = report.OtherFindings.empty() ? "" : "; " + report.OtherFindings;
        return {"changed since it was written: the container or its integrity record no longer matches the code "
                "in the record" +
                    more + ". Unprotect keeps it, with its index record.",
                false};
    }
    // A missing record counts as a change only for a container of the index; a file outside the
    // index without one goes on to the structure checks below.
    if (report.Record == RecordState::Missing && report.Listed) {
        const std::string more = report.OtherFindings.empty() ? "" : "; " + report.OtherFindings;
        return {"changed: its integrity record is missing, though every container of the index was given one" + more +
                    ". Unprotect keeps it, with its index record; unprotect --accept-changed restores it as it is.",
                false};
    }
    if (!report.Ok) {
        return {"damaged: " + report.Problem, false};
    }
    // The shape line is built only for a container that passed every check above.
    const std::string shape = "Folder \"" + EscapedText(report.FolderName) + "\": " + std::to_string(report.Folders) +
                              " folders, " + std::to_string(report.Files) + " files, " + FormatSizeText(report.Bytes) +
                              ".";
    if (report.Record == RecordState::Unchanged) {
        return {"whole, and unchanged since it was written. " + shape, true};
    }
    // Every record state other than Unchanged that gets this far, such as Missing for a file
    // outside the index, is sound but checked for structure only.
    return {"whole; no record (a container made elsewhere), so a changed byte inside it would pass unnoticed. " + shape,
            true};
}

// A progress bar on the error stream, on a terminal only.
class ProgressBar {
public:
    // Whether the bar is drawn is fixed at construction, from whether the error stream is a
    // terminal.
    explicit ProgressBar(std::ostream& err) : err_(err), shown_(StandardErrorIsTerminal()) {}
    void Show(std::int64_t done, std::int64_t total) {
        if (!shown_ || total <= 0) {
            return;
        }
        // done is clamped to total so the bar never passes 100%; done 30 of total 120 gives 25%,
        // drawn as 10 of the 40 cells filled.
        const int percent = static_cast<int>(std::min<std::int64_t>(done, total) * 100 / total);
        // The bar is redrawn only when the whole percentage changes, not on every callback.
        if (percent == last_) {
            return;
        }
        last_ = percent;
        constexpr int kWidth = 40;
        const int filled = percent * kWidth / 100;
        err_ << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] " << percent << "%"
             << std::flush;
    }
    // 48 spaces cover the widest bar, "[" plus 40 cells plus "] " plus "100%" (47 characters);
    // resetting last_ lets the same bar start over for the next container.
    void End() {
        if (shown_ && last_ >= 0) {
            err_ << "\r" << std::string(48, ' ') << "\r" << std::flush;
        }
        last_ = -1;
    }

private:
    std::ostream& err_;
    bool shown_;
    int last_ = -1;
};

// Reads every index record first and closes the database before any container is verified, then
// prints one verdict line per container and a summary count.
int VerifyAll(const CommandRun& run) {
    CliContext& context = run.Context();
    TConfigDatabase database;
    if (!database.Open(TConfigDatabase::Access::Read)) {
        return run.Fail("Database corrupt/inaccessible");
    }
    struct Listed {
        std::int64_t Number;
        std::string FolderName;
        std::string StoragePath;
        IndexRecord Record;
    };
    std::vector<Listed> listed;
    const std::int64_t count = database.RecordCount();
    for (std::int64_t n = 1; n <= count; ++n) {
        IndexRecord record{};
        if (database.ReadRecord(n, record)) {
            // The whole record is kept so VerifyContainer can judge the container as one of the
            // index, bound to its record.
            listed.push_back({n, record.FolderName.Get(), record.StoragePath.Get(), record});
        }
    }
    database.Close();
    if (listed.empty()) {
        context.err << "No protected folders.\n";
        return 0;
    }
    std::int64_t unsound = 0;
    ProgressBar bar(context.err);
    for (const Listed& item : listed) {
        Verdict verdict;
        // A container that is not there is reported as missing without calling VerifyContainer.
        if (!IsRegularFile(item.StoragePath)) {
            verdict = {"missing from the data location", false};
        } else {
            verdict = JudgeContainer(VerifyContainer(
                item.StoragePath, [&](std::int64_t done, std::int64_t total) { bar.Show(done, total); }, &item.Record));
            // End runs after each container so the bar line is cleared before the verdict line is
            // printed.
            bar.End();
        }
        unsound += verdict.Sound ? 0 : 1;
        context.out << item.Number << '\t' << EscapedText(item.FolderName) << '\t' << EscapedText(item.StoragePath)
                    << '\t' << verdict.Text << '\n';
    }
    context.out << listed.size() << (listed.size() == 1 ? " container" : " containers") << " checked";
    if (unsound > 0) {
        context.out << "; " << unsound << " not sound";
    }
    context.out << ".\n";
    // Exit status 0 only when every container was judged sound; an index with no readable records
    // returns 0 early.
    return unsound == 0 ? 0 : 1;
}

} // namespace

int Verify(CliContext& context, const std::vector<std::string>& args) {
    const CommandRun run(context, "verify");
    ParsedOptions options;
    std::vector<std::string> positionals;
    std::string error;
    // Options are parsed directly rather than through ParseArguments, because --all takes no
    // positional argument while the other form takes exactly one.
    if (!ParseOptions(args, {{"--all"}}, options, error, &positionals)) {
        return run.Fail(error + "; see corvane-cli verify --help", 2);
    }
    const bool all = options.Has("--all");
    // With --all no positional is allowed; without it, exactly one.
    if (all ? !positionals.empty() : positionals.size() != 1) {
        return run.Fail("give exactly one RECORD or FILE, or --all; see corvane-cli verify --help", 2);
    }
    if (!run.OpenInstallation() || !run.Login(ConsoleRole::DataManager)) {
        return 1;
    }
    if (all) {
        return VerifyAll(run);
    }
    const std::string& argument = positionals[0];
    std::string path;
    IndexRecord record{};
    bool listed = false;
    // An argument of digits only names an index record ("12" is record 12); anything else, "./12"
    // among them, is taken as a path.
    if (!argument.empty() && argument.find_first_not_of("0123456789") == std::string::npos) {
        std::int32_t number = 0;
        if (!run.ReadRecord(argument, number, record)) {
            return 1;
        }
        path = record.StoragePath.Get();
        listed = true;
    } else {
        path = CanonicalArgument(argument);
        // The path must exist and must not be a folder; the refusal is printed before any
        // decryption.
        if (!PathExists(path) || IsFolder(path)) {
            return run.Fail("Storage Missing (" + path + ")");
        }
        // A container of the index named by its path is judged as one.
        listed = FindIndexRecordOf(path, record);
    }
    ProgressBar bar(context.err);
    const ContainerReport report = VerifyContainer(
        path, [&](std::int64_t done, std::int64_t total) { bar.Show(done, total); }, listed ? &record : nullptr);
    bar.End();
    const Verdict verdict = JudgeContainer(report);
    // An unsound verdict goes to the error stream through Fail with status 1; a sound one goes to
    // the output stream with status 0.
    if (!verdict.Sound) {
        return run.Fail(path + " is " + verdict.Text);
    }
    context.out << path << ": " << verdict.Text << "\n";
    return 0;
}

} // namespace corvane::cli
