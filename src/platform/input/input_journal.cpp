/*
 * Acts as the tap on Input and turns each event into a line for the ring, the file or both. Input,
 * scene loads and step changes all pass through write(), which settles the header before the first
 * of them. finish() adds the end line; shutdown and destruction both call it, and it does nothing
 * once the file is closed.
 */
#include "platform/input/input_journal.h"

#include <cstring>

#include "platform/base/log.h"

namespace eng {

InputJournal::InputJournal(World& world) : world_(world) {
    world.service<Input>().setTap(this);
}

InputJournal::~InputJournal() {
    finish();
    // Input holds a plain pointer, so it must not outlive this object; a different tap set since
    // then is left in place.
    if (Input* in = world_.findService<Input>(); in && in->tap() == this) in->setTap(nullptr);
}

void InputJournal::setHeader(const InputLogHeader& h) {
    header_ = formatHeader(h);
}

bool InputJournal::record(const std::string& path, std::string& error) {
    file_.open(path, std::ios::binary | std::ios::trunc);
    if (!file_) {
        error = "cannot write the input recording \"" + path + "\"";
        return false;
    }
    path_ = path;
    // A later recording needs its own header line even though the header text already exists.
    headerWritten_ = false;
    return true;
}

void InputJournal::ensureHeader() {
    if (source_) {
        header_ = formatHeader(source_());
        source_ = nullptr;
    }
    if (header_.empty()) header_ = formatHeader({});
    if (file_.is_open() && !headerWritten_) {
        file_ << header_ << '\n';
        headerWritten_ = true;
    }
}

void InputJournal::keepRing(size_t slots, double seconds) {
    ring_ = std::make_unique<InputRing>(slots, seconds);
}

void InputJournal::noteScene(std::string_view name) {
    InputEventView e;
    e.frame = world_.clock().frameCount();
    e.kind = InputKind::Scene;
    e.name = name;
    write(e);
    // Written into the spare line, then switched to: a handler reads one whole line.
    int spare = 1 - sceneLine_.load();
    // Two bytes stay free for the newline and terminator, so the event gets at most 510 of 512.
    // One that does not fit gives n = 0 and leaves an empty string.
    size_t n = formatEvent(e, sceneLines_[spare], kSceneLine - 2);
    sceneLines_[spare][n] = n ? '\n' : '\0';
    sceneLines_[spare][n ? n + 1 : 0] = '\0';
    sceneLine_.store(spare);
    sceneFrame_.store(e.frame);
}

void InputJournal::onInput(const InputEventView& e) {
    if (!world_.inFrame()) write(e);
}

void InputJournal::onStage(Stage s) {
    if (s != Stage::HostMessages) return;
    const double step = world_.clock().realStep();
    // The default header step is the baseline, so a run at that step notes nothing.
    if (step_ < 0) step_ = InputLogHeader{}.step;
    if (step == step_) return;
    step_ = step;
    InputEventView e;
    e.frame = world_.clock().frameCount() - 1;  // said before the frame it is the step of
    e.kind = InputKind::Step;
    e.step = step;
    write(e);
}

void InputJournal::write(const InputEventView& e) {
    if (source_ || (file_.is_open() && !headerWritten_)) ensureHeader();
    if (ring_) ring_->add(e, world_.clock().realTime());
    if (file_.is_open()) file_ << formatEvent(e) << '\n';
}

void InputJournal::finish() {
    if (!file_.is_open()) return;
    // A recording without a single event still gets its header before the end line.
    ensureHeader();
    InputEventView end;
    end.frame = world_.clock().frameCount();
    end.kind = InputKind::End;
    file_ << formatEvent(end) << '\n';
    file_.close();
    // Checked after close(), which flushes, so a failure on the last buffered bytes shows too.
    if (!file_) logError("input: the recording \"", path_, "\" was not written whole");
}

}  // namespace eng
