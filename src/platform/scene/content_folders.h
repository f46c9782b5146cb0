#pragma once
// Where content files are looked up: folders in search order. A test or a mod
// puts its own folder in front of the shipped one; a file found there wins,
// anything else comes from the folders behind it.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class ContentFolders {
  public:
    // One folder (implicit, so a plain path still names the content).
    ContentFolders(std::filesystem::path folder) : folders_{std::move(folder)} {}
    ContentFolders(const char* folder) : ContentFolders(std::filesystem::path(folder)) {}
    ContentFolders(const std::string& folder) : ContentFolders(std::filesystem::path(folder)) {}
    // Folders in search order; empty entries are dropped. At least one is kept.
    explicit ContentFolders(std::vector<std::filesystem::path> searchOrder);

    // The first folder: where files are reported missing from.
    const std::filesystem::path& primary() const { return folders_.front(); }
    const std::vector<std::filesystem::path>& all() const { return folders_; }

    // The first existing file or folder at `relative`; when none exists, the
    // place it would have in the first folder.
    std::filesystem::path find(const std::filesystem::path& relative) const;

  private:
    std::vector<std::filesystem::path> folders_;
};

}  // namespace eng
