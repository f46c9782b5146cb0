#pragma once
// Recording a run's input (--record) and playing it back (--replay).
#include <string>

#include "platform/input/input_log.h"
#include "shell/options.h"

namespace eng {
class World;
class PrefStore;
}  // namespace eng

namespace shell {

// What the run starts from: the step, the wall clock, the language and the store.
eng::InputLogHeader startHeader(eng::World& world);
// The store as the header's "prefs" object.
std::string prefsSnapshot(eng::PrefStore& prefs);

// Installs the journal (the crash ring always; the file with --record) and
// writes the header. False with `error` when the recording cannot be made.
bool startJournal(eng::World& world, const Options& o, std::string& error);
// A scene the shell loads at once, noted in the journal.
void loadSceneNoted(eng::World& world, const std::string& name);

// Plays a journal back headless with its step from its start state; prints
// the frames run, the game time and the state hash. Exit code 0, or 2 for a
// file that cannot be read (the message names the line and the field).
int runReplay(eng::World& world, const Options& o);

}  // namespace shell
