#pragma once
// A post request decoded into a spool as its bytes arrive. The query server
// hands it each piece as it reads it; it holds only what a change not yet
// whole takes, never the request, so a post costs the server a small and flat
// amount of memory whatever its size. Each change is checked whole (its form,
// and every value as the program could hold it) before it is kept as its
// bytes, so what reaches the spool reads back as it was sent.
//
//   PostIntake intake(msg.length, spool, room);
//   intake.take(msg.payload);
//   while (body.left() > 0) intake.take(body.next(65536));
//   QueryRequest request = intake.finish();

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sql/errors.h"
#include "platform/sql/net.h"
#include "platform/sql/query_service.h"

namespace sql {

class PostSpool;

// The intake's buffer found no room for a change longer than what it holds
// (room() said no).
class IntakeNoRoom : public SqlError {
public:
    using SqlError::SqlError;
};

class PostIntake {
public:
    // A post request of `length` bytes into `spool` (which takes its tables
    // and changes); `room` is asked before the buffer of a change not yet
    // whole comes to hold `bytes` in all: as its bytes arrive, never for
    // more than came (its buffer grows by doubling up to the change's length).
    PostIntake(uint64_t length, std::shared_ptr<PostSpool> spool, PayloadRoom room = {});
    // The request's next bytes, from its first. Throws SqlError on bytes that
    // are no well-formed post, ds::DatasetError on a value no table could
    // hold, IntakeNoRoom, or what the spool throws (SpoolFull).
    void take(std::string_view bytes);
    // Once all of its bytes were taken: the request, its posts in the spool
    // (their inserted keys asked for when the request's flags ask); its buffer
    // is given back.
    QueryRequest finish();
    // The room its buffer holds now.
    size_t heldBytes() const { return buffer_.capacity(); }
    // How long the change (or other item) now coming is, as far as its bytes so far tell.
    uint64_t comingBytes() const { return wanted_; }
    // The most a change taken whole holds once made: its bytes, and its names
    // and values as the apply makes them.
    uint64_t largestChange() const { return largest_; }

private:
    enum class Stage { Head, Table, Changes, Posts, Done };
    bool step();  // decodes the next item once all of it is in; false while more must come
    void decodeTable(std::string_view bytes, size_t& at);
    void compact();
    // A buffer larger than this is given back once it holds nothing.
    static constexpr size_t kKeptRoom = size_t{1} << 20;

    uint64_t length_;
    uint64_t consumed_ = 0;  // bytes of the request decoded (before buffer_'s start + at_)
    std::shared_ptr<PostSpool> spool_;
    PayloadRoom room_;
    std::string buffer_;
    size_t at_ = 0;  // where the next item begins in buffer_
    uint64_t wanted_ = 0;  // how long the item at at_ is at least
    uint64_t largest_ = 0;
    uint8_t flags_ = 0;
    QueryRequest request_;
    Stage stage_ = Stage::Head;
    bool firstTable_ = true;
    uint64_t changesLeft_ = 0;
    uint64_t tablesLeft_ = 0;
    uint64_t keyFields_ = 0;  // of the table whose changes come
};

}  // namespace sql
