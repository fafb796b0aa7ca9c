#include "output/temporary_files.h"

#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <mutex>
#include <utility>

namespace quillmark {

// Slots live in chunks that are linked once and never freed, so the signal
// handler can walk them at any moment without locks or allocation.
struct Slot {
    static constexpr int kFree = 0;
    static constexpr int kFilling = 1;
    static constexpr int kLive = 2;
    std::atomic<int> state{kFree};
    char path[4096];
};

namespace {

struct Chunk {
    Slot slots[64];
    std::atomic<Chunk*> next{nullptr};
};

Chunk firstChunk;
// Where the last slot was claimed: a run that holds thousands of temporaries
// at once (a split's pieces before their flush) would otherwise walk every
// full chunk before each claim.
std::atomic<Chunk*> claimHint{&firstChunk};
std::atomic<std::atomic<bool>*> interruptFlag{nullptr};

std::mutex leftoverMutex;
std::vector<std::string> leftovers;

Slot* claimIn(Chunk* chunk) {
    for (Slot& slot : chunk->slots) {
        int expected = Slot::kFree;
        if (slot.state.compare_exchange_strong(expected, Slot::kFilling)) {
            claimHint.store(chunk, std::memory_order_release);
            return &slot;
        }
    }
    return nullptr;
}

Slot* claimSlot() {
    Chunk* const hint = claimHint.load(std::memory_order_acquire);
    // From the hint to the end, then from the start up to the hint, then a
    // fresh chunk at the end.
    Chunk* last = hint;
    for (Chunk* chunk = hint; chunk != nullptr;
         chunk = chunk->next.load(std::memory_order_acquire)) {
        if (Slot* slot = claimIn(chunk)) {
            return slot;
        }
        last = chunk;
    }
    for (Chunk* chunk = &firstChunk; chunk != hint;
         chunk = chunk->next.load(std::memory_order_acquire)) {
        if (Slot* slot = claimIn(chunk)) {
            return slot;
        }
    }
    for (Chunk* chunk = last;;) {
        Chunk* next = chunk->next.load(std::memory_order_acquire);
        if (next == nullptr) {
            auto* fresh = new Chunk;  // never freed: the handler may read it
            if (chunk->next.compare_exchange_strong(next, fresh)) {
                next = fresh;
            } else {
                delete fresh;
            }
        }
        chunk = next;
        if (Slot* slot = claimIn(chunk)) {
            return slot;
        }
    }
}

void removeLiveTemporaries() {
    for (Chunk* chunk = &firstChunk; chunk != nullptr;
         chunk = chunk->next.load(std::memory_order_acquire)) {
        for (Slot& slot : chunk->slots) {
            if (slot.state.load(std::memory_order_acquire) == Slot::kLive) {
                ::unlink(slot.path);
            }
        }
    }
}

extern "C" void onTerminatingSignal(int signal) {
    const int savedErrno = errno;
    std::atomic<bool>* flag = interruptFlag.load();
    if (signal == SIGINT && flag != nullptr && !flag->exchange(true)) {
        errno = savedErrno;
        return;
    }
    removeLiveTemporaries();
    // Blocked while we handle it: delivered, with the default action, on return.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    errno = savedErrno;
}

void installHandler(int signal) {
    struct sigaction action {};
    action.sa_handler = onTerminatingSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

TemporaryRegistration::TemporaryRegistration(const char* path) {
    const std::size_t length = std::strlen(path);
    if (length >= sizeof(Slot::path)) {
        return;
    }
    slot_ = claimSlot();
    std::memcpy(slot_->path, path, length + 1);
    slot_->state.store(Slot::kLive, std::memory_order_release);
}

TemporaryRegistration::TemporaryRegistration(TemporaryRegistration&& other) noexcept
    : slot_(std::exchange(other.slot_, nullptr)) {}

TemporaryRegistration& TemporaryRegistration::operator=(TemporaryRegistration&& other) noexcept {
    if (this != &other) {
        release();
        slot_ = std::exchange(other.slot_, nullptr);
    }
    return *this;
}

TemporaryRegistration::~TemporaryRegistration() {
    release();
}

void TemporaryRegistration::release() {
    if (slot_ != nullptr) {
        std::exchange(slot_, nullptr)->state.store(Slot::kFree, std::memory_order_release);
    }
}

void installTemporaryCleanup() {
    installHandler(SIGINT);
    installHandler(SIGTERM);
}

void installInterruptFlag(std::atomic<bool>* flag) {
    interruptFlag.store(flag);
    installTemporaryCleanup();
}

std::size_t liveTemporaryCount() {
    std::size_t count = 0;
    for (Chunk* chunk = &firstChunk; chunk != nullptr; chunk = chunk->next.load()) {
        for (const Slot& slot : chunk->slots) {
            count += slot.state.load() == Slot::kLive ? 1 : 0;
        }
    }
    return count;
}

void noteLeftoverTemporary(std::string message) {
    const std::lock_guard lock(leftoverMutex);
    leftovers.push_back(std::move(message));
}

std::vector<std::string> takeLeftoverTemporaries() {
    const std::lock_guard lock(leftoverMutex);
    return std::exchange(leftovers, {});
}

}  // namespace quillmark
