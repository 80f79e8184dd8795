#include "platform/files/crash_cleanup.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <utility>

#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace avi2orv::files {

namespace {

// The handler may run on any thread at any moment, so the table is fixed in
// size and read without locks: a slot's path is complete before it is marked
// ready, and unmarked before the slot is given up.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<bool> ready{false};
    char path[PATH_MAX];
};

constexpr int kSlots = 256;
Slot slots[kSlots];

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<void (*)() noexcept>::is_always_lock_free);

const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

std::atomic<void (*)() noexcept> alsoOnCrash{nullptr};

int claimSlot(const std::string& path)
{
    if (path.empty() || path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (slots[i].taken.exchange(true, std::memory_order_acquire)) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].ready.store(true, std::memory_order_release);
        return i;
    }
    return -1;  // a full table costs only the clean-up after a crash
}

std::atomic<bool> crashing{false};

void removeReady()
{
    for (Slot& slot : slots)
        if (slot.ready.load(std::memory_order_acquire)) ::unlink(slot.path);
}

extern "C" void onCrash(int number)
{
    crashing.store(true);
    removeReady();
    if (auto also = alsoOnCrash.load()) also();
    // Other threads go on while this one cleans up: one that was making a
    // scratch file as the crash came has made it by now, and makes no more.
    const timespec pause{0, 20'000'000};
    ::nanosleep(&pause, nullptr);
    removeReady();
    // The handler was installed to run once: the signal now does what it would have.
    ::raise(number);
}

}  // namespace

bool Crashing() { return crashing.load(); }

void RemoveScratchFilesOnCrash(void (*also)() noexcept)
{
    alsoOnCrash.store(also);
    struct sigaction action {};
    action.sa_handler = onCrash;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int number : kCrashSignals) ::sigaction(number, &action, nullptr);
}

ScratchFile::ScratchFile(std::string path) : path_(std::move(path)), slot_(claimSlot(path_)) {}

ScratchFile::~ScratchFile()
{
    remove();
}

ScratchFile::ScratchFile(ScratchFile&& other) noexcept : path_(std::move(other.path_)), slot_(other.slot_)
{
    other.path_.clear();
    other.slot_ = -1;
}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept
{
    if (this != &other) {
        remove();
        path_ = std::move(other.path_);
        slot_ = std::exchange(other.slot_, -1);
        other.path_.clear();
    }
    return *this;
}

void ScratchFile::remove()
{
    if (!path_.empty()) ::unlink(path_.c_str());
    forget();
}

void ScratchFile::keep()
{
    forget();
    path_.clear();
}

void ScratchFile::forget()
{
    if (slot_ < 0) return;
    slots[slot_].ready.store(false, std::memory_order_release);
    slots[slot_].taken.store(false, std::memory_order_release);
    slot_ = -1;
}

}  // namespace avi2orv::files
