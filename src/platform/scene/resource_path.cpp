/*
 * Tests a resource path part by part and, if it passes, gives path plus extension to the folder
 * lookup; a refused path returns empty before any lookup.
 */
#include "platform/scene/resource_path.h"

#include <string>

namespace eng {

bool isSafeResourcePath(std::string_view p) {
    if (p.empty() || p.front() == '/' || p.find('\\') != std::string_view::npos ||
        p.find('\0') != std::string_view::npos)
        return false;
    size_t start = 0;
    while (true) {
        size_t end = p.find('/', start);
        std::string_view part =
            p.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // The empty test also catches "A//B" and a trailing slash: "Sounds/" leaves an empty part
        // after its last separator.
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

std::filesystem::path resourceFile(const ContentFolders& content, std::string_view path,
                                   std::string_view extension) {
    if (!isSafeResourcePath(path)) return {};
    return content.find(std::string(path) + std::string(extension));
}

}  // namespace eng
