#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace quillmark {

// The temporary files of writes in progress, known to the signal handlers
// below so that an interrupted run leaves none behind. Registering and
// unregistering are thread-safe; the handler only reads the registry.
class TemporaryRegistration {
  public:
    TemporaryRegistration() = default;
    // A path too long for the registry goes unregistered (and so stays
    // behind if the program is killed); writes still work.
    explicit TemporaryRegistration(const char* path);
    TemporaryRegistration(TemporaryRegistration&& other) noexcept;
    TemporaryRegistration& operator=(TemporaryRegistration&& other) noexcept;
    TemporaryRegistration(const TemporaryRegistration&) = delete;
    TemporaryRegistration& operator=(const TemporaryRegistration&) = delete;
    ~TemporaryRegistration();

    bool registered() const { return slot_ != nullptr; }
    void release();

  private:
    struct Slot* slot_ = nullptr;
};

// SIGINT and SIGTERM remove the live temporary files, then end the program
// by the same signal (so the shell sees the usual status).
void installTemporaryCleanup();

// The first SIGINT only sets the flag (the command stops between files and
// reports); a second one ends the program as installTemporaryCleanup does.
// The flag must outlive the program's use of signals.
void installInterruptFlag(std::atomic<bool>* flag);

// How many temporary files are live now (for tests).
std::size_t liveTemporaryCount();

// Temporaries that could not be removed where no message was on its way to
// name them (a run given up or cancelled): kept, thread-safe, until the run's
// end takes them to tell the user.
void noteLeftoverTemporary(std::string message);
std::vector<std::string> takeLeftoverTemporaries();

}  // namespace quillmark
