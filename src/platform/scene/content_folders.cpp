/*
 * Joins a relative path to each folder in turn and returns the first hit; the constructor's
 * fallback entry keeps front() valid for find and primary.
 */
#include "platform/scene/content_folders.h"

namespace eng {

ContentFolders::ContentFolders(std::vector<std::filesystem::path> searchOrder) {
    for (auto& f : searchOrder)
        if (!f.empty()) folders_.push_back(std::move(f));
    if (folders_.empty()) folders_.push_back("content");
}

std::filesystem::path ContentFolders::find(const std::filesystem::path& relative) const {
    std::error_code ec;
    for (const auto& f : folders_) {
        std::filesystem::path p = f / relative;
        // The error_code overload turns a folder that cannot be examined into a miss instead of an
        // exception.
        if (std::filesystem::exists(p, ec)) return p;
    }
    return folders_.front() / relative;
}

}  // namespace eng
