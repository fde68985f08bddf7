#include "system/PartialItem.h"

#include "crypto/Cipher.h"
#include "system/Directory.h"
#include "system/File.h"
#include "system/Path.h"

#include <cerrno>
#include <cstdio>

// What temporary items are on every system: their names, how a name is
// drawn, and how one is made and locked; each system's file adds how a folder
// is made and locked, committed and swept.
namespace corvane {
namespace {

constexpr std::string_view kPartialPrefix = ".corvane-partial-";
constexpr std::size_t kRandomDigits = 16;
// A clash of 64 random bits, or a sweep that takes a new item for a stale one
// before it is locked, is rare; more than a few in a row means something else
// is wrong.
constexpr int kAttempts = 8;

bool RandomName(std::string& name) {
    unsigned char bytes[kRandomDigits / 2];
    if (!RandomBytes(bytes, sizeof bytes)) {
        errno = EIO;
        return false;
    }
    name = kPartialPrefix;
    for (const unsigned char byte : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        name += digits;
    }
    return true;
}

} // namespace

bool SameItem(const File& file, const std::string& path) {
    FileStatus open;
    DirectoryItem named;
    return file.Status(open) && StatItem(path, named) && named.Kind != ItemKind::Link && open.Device == named.Device &&
           open.Inode == named.Inode;
}

bool IsPartialName(std::string_view name) {
    if (!name.starts_with(kPartialPrefix) || name.size() != kPartialPrefix.size() + kRandomDigits) {
        return false;
    }
    for (const char c : name.substr(kPartialPrefix.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

PartialItem::~PartialItem() {
    Discard();
}

void PartialItem::Release() {
    (void)lock_.Close();
}

bool PartialItem::CreateItem(const std::string& folder, bool isFolder,
                             const std::function<int(const std::string& path)>& make,
                             const std::function<bool(const std::string& path)>& lock) {
    Discard();
    folder_ = folder;
    isFolder_ = isFolder;
    committed_ = false;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string name;
        if (!RandomName(name)) {
            error_ = errno;
            return false;
        }
        const std::string path = JoinPath(folder, name);
        if (const int error = make(path); error != 0) {
            error_ = error;
            if (error_ == EEXIST) {
                continue;
            }
            return false;
        }
        // A sweep may have taken the new item for a stale one before it was
        // locked: then it is gone, or about to go.
        if (lock(path)) {
            name_ = name;
            path_ = path;
            return true;
        }
        (void)lock_.Close();
    }
    error_ = EEXIST;
    return false;
}

bool PartialItem::CreateNewFile(const std::string& folder, unsigned permissions, File& file) {
    return CreateItem(
        folder, false,
        [&](const std::string& path) {
            return file.Open(path, File::Mode::CreateNew, permissions) ? 0 : file.LastError();
        },
        [&](const std::string& path) {
            FileStatus created;
            FileStatus locked;
            if (lock_.Open(path, File::Mode::Read) && lock_.LockWithin(true, 0) && SameItem(lock_, path) &&
                file.Status(created) && lock_.Status(locked) && created.Device == locked.Device &&
                created.Inode == locked.Inode) {
                return true;
            }
            (void)file.Close();
            return false;
        });
}

} // namespace corvane
