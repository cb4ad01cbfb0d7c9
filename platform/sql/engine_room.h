#pragma once
// The engine's large blocks, counted before it holds anything in them.
// While an EngineRoom is open on a thread, every block of kCountedFrom bytes
// or more that the engine asks afresh of the allocator on that thread (a
// stored text or blob it is about to read, a row or a value it copies or
// makes) counts among the room's live bytes until it is freed, and `ask` is
// told first what the room's blocks would hold with it: where it says no,
// the engine gets no block and fails its step ("out of memory"), having
// read nothing into it. The engine asks for a value's whole length before
// it reads the value, so a caller that takes room as `ask` is told takes it
// before the engine holds the bytes. A block the engine grows (a sort's
// buffers grow so) is counted only where it was counted from the start, and
// never refused: the room was asked for as it was first given.

#include <cstdint>
#include <functional>

namespace sql {

class EngineRoom {
public:
    static constexpr uint64_t kCountedFrom = uint64_t{1} << 20;
    // Called inside the engine: what it throws is taken for a no.
    using Ask = std::function<bool(uint64_t liveBytes)>;

    explicit EngineRoom(Ask ask);
    ~EngineRoom();
    EngineRoom(const EngineRoom&) = delete;
    EngineRoom& operator=(const EngineRoom&) = delete;

    // Only while the engine steps is a block that `ask` refuses not given,
    // so the step fails; a block refused as a value is read out of the row
    // the step gave would be read as no value, so there every block is given,
    // and counted.
    class Stepping {
    public:
        explicit Stepping(EngineRoom& room) : room_(room) { room_.stepping_ = true; }
        ~Stepping() { room_.stepping_ = false; }
        Stepping(const Stepping&) = delete;
        Stepping& operator=(const Stepping&) = delete;

    private:
        EngineRoom& room_;
    };

private:
    friend struct EngineBlocks;
    Ask ask_;
    uint64_t live_ = 0;  // under the blocks' lock
    bool stepping_ = false;
    EngineRoom* outer_;
};

}  // namespace sql
