#pragma once
// What the table layers tell the user (core::tellUser) while an object of
// this lives, collected for a test to read, one notice a line.

#include <string>

#include "platform/core/notices.h"

namespace core::testing {

class ToldNotices {
public:
    ToldNotices() : previous_(core::setNoticeSink([this](const std::string& text) { told_ += text + "\n"; })) {}
    ~ToldNotices() { core::setNoticeSink(previous_); }
    ToldNotices(const ToldNotices&) = delete;
    ToldNotices& operator=(const ToldNotices&) = delete;

    const std::string& text() const { return told_; }

private:
    std::string told_;
    core::NoticeSink previous_;
};

}  // namespace core::testing
