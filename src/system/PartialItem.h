#pragma once

#include "system/File.h"

#include <functional>
#include <string>
#include <string_view>

namespace corvane {

// A new container, exported copy or restored folder is written under a
// temporary name beside its final place and takes its final name only once it
// is proven, so that an operation cut short never leaves a part of it under a
// name that looks whole, or one that blocks the next try. The temporary item is
// locked for as long as its operation lives: one whose lock is free was left by
// an operation that died, and the next operation in that folder sweeps it away.

// True for the names temporary items get: ".corvane-partial-" followed by 16
// lower-case hex digits. Nothing else is ever swept.
[[nodiscard]] bool IsPartialName(std::string_view name);

// True when path itself (not what a link leads to) is the item open as file.
[[nodiscard]] bool SameItem(const File& file, const std::string& path);

enum class CommitResult {
    Committed,
    Exists, // something is at the final name already; it was left alone
    Failed,
};

class PartialItem {
public:
    PartialItem() = default;
    // Removes the item unless it was committed.
    ~PartialItem();
    PartialItem(const PartialItem&) = delete;
    PartialItem& operator=(const PartialItem&) = delete;

    // Creates an empty file with permissions in folder under a fresh temporary
    // name, locks it, and opens it for reading and writing in file.
    [[nodiscard]] bool CreateNewFile(const std::string& folder, unsigned permissions, File& file);
    // Creates an empty folder in folder under a fresh temporary name, locked,
    // with exactly permissions.
    [[nodiscard]] bool CreateFolder(const std::string& folder, unsigned permissions);

    // The temporary path, the final one once committed; empty until a create
    // succeeded.
    [[nodiscard]] const std::string& Path() const { return path_; }
    // The error number of the last create or commit that failed.
    [[nodiscard]] int LastError() const { return error_; }

    // Gives the item finalName in its folder, never replacing anything there,
    // and flushes the folder so that the new name is on the device. Anything
    // but Committed leaves the item temporary, to be removed; only when the
    // flush fails and the way back fails too does it keep its final name.
    [[nodiscard]] CommitResult Commit(const std::string& finalName);

    // Removes the item now, a folder with everything in it, unless committed.
    void Discard();

private:
    // Tries fresh temporary names in folder until make creates an item there
    // (giving 0, or the errno of its failure) that lock then holds as the
    // same item.
    [[nodiscard]] bool CreateItem(const std::string& folder, bool isFolder,
                                  const std::function<int(const std::string& path)>& make,
                                  const std::function<bool(const std::string& path)>& lock);
    void Release();

    std::string folder_;
    std::string name_;
    std::string path_;
    File lock_; // open on the item, holding its lock
    bool isFolder_ = false;
    bool committed_ = false;
    int error_ = 0;
};

// Removes every temporary item directly in folder whose lock is free. Never
// touches another name, a link, or anything inside a temporary folder that lies
// on another file system; never follows a link.
void SweepPartialItems(const std::string& folder);

} // namespace corvane
