#pragma once
// The tests' own content folder in front of the shipped one: test-only scenes
// live there and find the shipped templates, sounds and pictures behind it.
#include <string>

#include "platform/scene/world.h"

namespace test {

inline eng::ContentFolders testContent() {
    return eng::ContentFolders({SC_TEST_CONTENT, eng::World::defaultContentDir()});
}
// The command-line form, for the real program.
inline std::string testContentDir() {
    return SC_TEST_CONTENT;
}

}  // namespace test
