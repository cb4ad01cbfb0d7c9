#include "platform/sql/engine_room.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/sql/huge_pages.h"

namespace sql {

namespace {
thread_local EngineRoom* current = nullptr;
sqlite3_mem_methods engine{};  // the engine's own allocator, which does the work
}  // namespace

// The counted blocks, each with the room it counts in. Only blocks of
// kCountedFrom or more come here, so the engine's many small blocks pass
// with a comparison.
struct EngineBlocks {
    struct Block {
        EngineRoom* room;
        uint64_t bytes;
    };
    std::mutex mutex;
    std::unordered_map<void*, Block> blocks;
    std::atomic<size_t> count{0};

    static EngineBlocks& all() {
        static auto* blocks = new EngineBlocks;  // never destroyed: the engine may free blocks at exit
        return *blocks;
    }
    static bool large(int n) { return n >= 0 && static_cast<uint64_t>(n) >= EngineRoom::kCountedFrom; }

    // The counted block at `p` taken out of the count; none where it is not counted.
    std::optional<Block> forget(void* p) {
        if (count.load(std::memory_order_acquire) == 0 || !large(engine.xSize(p))) return std::nullopt;
        const std::lock_guard lock(mutex);
        const auto found = blocks.find(p);
        if (found == blocks.end()) return std::nullopt;
        const Block block = found->second;
        block.room->live_ -= block.bytes;
        blocks.erase(found);
        count.fetch_sub(1, std::memory_order_release);
        return block;
    }
    void note(void* p, EngineRoom* room, uint64_t bytes) {
        const std::lock_guard lock(mutex);
        blocks.emplace(p, Block{room, bytes});
        room->live_ += bytes;
        count.fetch_add(1, std::memory_order_release);
    }
    // Whether the room may hold `bytes` more beside what it holds.
    bool allows(EngineRoom* room, uint64_t bytes) {
        if (!room->stepping_) return true;
        uint64_t live;
        {
            const std::lock_guard lock(mutex);
            live = room->live_;
        }
        try {
            return room->ask_(live + bytes);
        } catch (...) {
            return false;  // nothing may cross the engine's frames
        }
    }

    static void* malloc(int n) {
        if (!large(n)) return engine.xMalloc(n);
        EngineRoom* room = current;
        if (room && !all().allows(room, static_cast<uint64_t>(n))) return nullptr;
        void* p = engine.xMalloc(n);
        if (!p) return nullptr;
        adviseHugePages(p, static_cast<size_t>(n));  // a value read into it fills it from its start
        if (room) all().note(p, room, static_cast<uint64_t>(n));
        return p;
    }
    static void free(void* p) {
        all().forget(p);
        engine.xFree(p);
    }
    // A block grown stays as it was counted: one counted counts as it grows,
    // one that was not (a sort's buffer grows so) is not counted now.
    static void* realloc(void* p, int n) {
        const std::optional<Block> was = all().forget(p);
        void* q = engine.xRealloc(p, n);
        if (was) {
            if (!q) all().note(p, was->room, was->bytes);  // the block stays as it was
            else if (large(n)) all().note(q, was->room, static_cast<uint64_t>(n));
        }
        return q;
    }
    static int size(void* p) { return engine.xSize(p); }
    static int roundup(int n) { return engine.xRoundup(n); }
    static int init(void*) { return engine.xInit(engine.pAppData); }
    static void shutdown(void*) { engine.xShutdown(engine.pAppData); }

    // Sets the engine's allocator to pass through here; only before the engine's first use.
    static bool install() {
        if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &engine) != SQLITE_OK || !engine.xMalloc) return false;
        all();
        static const sqlite3_mem_methods counted{&EngineBlocks::malloc, &EngineBlocks::free, &EngineBlocks::realloc,
                                                 &EngineBlocks::size,   &EngineBlocks::roundup, &EngineBlocks::init,
                                                 &EngineBlocks::shutdown, nullptr};
        return sqlite3_config(SQLITE_CONFIG_MALLOC, &counted) == SQLITE_OK;
    }
};

namespace {
// Before main, so before any connection is opened.
[[maybe_unused]] const bool installed = EngineBlocks::install();
}  // namespace

EngineRoom::EngineRoom(Ask ask) : ask_(std::move(ask)), outer_(current) { current = this; }

EngineRoom::~EngineRoom() {
    current = outer_;
    // Blocks it counted that outlive it (freed as the statement ends) are no longer counted.
    EngineBlocks& all = EngineBlocks::all();
    const std::lock_guard lock(all.mutex);
    for (auto it = all.blocks.begin(); it != all.blocks.end();) {
        if (it->second.room == this) {
            it = all.blocks.erase(it);
            all.count.fetch_sub(1, std::memory_order_release);
        } else {
            ++it;
        }
    }
}

}  // namespace sql
