#include "platform/core/notices.h"

#include <iostream>
#include <mutex>
#include <utility>

namespace core {

namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

NoticeSink& installed() {
    static NoticeSink sink;
    return sink;
}

}  // namespace

NoticeSink setNoticeSink(NoticeSink sink) {
    std::lock_guard lock(sinkMutex());
    return std::exchange(installed(), std::move(sink));
}

void tellUser(const std::string& text) {
    NoticeSink sink;
    {
        std::lock_guard lock(sinkMutex());
        sink = installed();
    }
    if (sink) sink(text);
    else std::cerr << text << '\n';
}

}  // namespace core
