#include "system/Directory.h"

#include "system/FileAttributes.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace corvane {
namespace {

void Describe(const std::string& name, const struct stat& st, DirectoryItem& item) {
    item.Name = name;
    item.Size = 0;
    item.ModifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    std::uint32_t attributes = 0;
    if (S_ISLNK(st.st_mode)) {
        item.Kind = ItemKind::Link;
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    } else if (S_ISDIR(st.st_mode)) {
        item.Kind = ItemKind::Folder;
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else if (S_ISREG(st.st_mode)) {
        item.Kind = ItemKind::File;
        item.Size = static_cast<std::int64_t>(st.st_size);
        attributes |= FILE_ATTRIBUTE_ARCHIVE;
    } else {
        item.Kind = ItemKind::Other;
    }
    if ((st.st_mode & S_IWUSR) == 0) {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    if (!name.empty() && name.front() == '.') {
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    }
    item.Attributes = attributes;
}

std::string OwnName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool ListDirectory(const std::string& folder, std::vector<DirectoryItem>& items) {
    items.clear();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
    if (!dir) {
        ::close(fd);
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            return errno == 0;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue; // gone since the listing read it
        }
        DirectoryItem item;
        Describe(name, st, item);
        items.push_back(std::move(item));
    }
}

bool StatItem(const std::string& path, DirectoryItem& item) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return false;
    }
    Describe(OwnName(path), st, item);
    return true;
}

} // namespace corvane
