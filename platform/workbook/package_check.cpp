#include "platform/workbook/package_check.h"

#include <fcntl.h>
#include <unistd.h>
#include <unzip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string_view>

namespace wb {

namespace {

// The first and last bytes of a part, enough to see its root element and end tag.
class Ends {
public:
    void add(const char* p, size_t n) {
        if (head_.size() < kKeep) head_.append(p, std::min(n, kKeep - head_.size()));
        if (n >= kKeep) tail_.assign(p + n - kKeep, kKeep);
        else {
            tail_.append(p, n);
            if (tail_.size() > kKeep) tail_.erase(0, tail_.size() - kKeep);
        }
    }
    // An XML part is whole when it ends with its root element's end tag.
    bool closesRoot() const {
        size_t at = 0;
        while ((at = head_.find('<', at)) != std::string::npos && at + 1 < head_.size() &&
               (head_[at + 1] == '?' || head_[at + 1] == '!'))
            ++at;
        if (at == std::string::npos) return false;
        const size_t end = head_.find_first_of(" \t\r\n/>", at + 1);
        if (end == std::string::npos) return false;
        const std::string endTag = "</" + head_.substr(at + 1, end - at - 1) + ">";
        const size_t last = tail_.find_last_not_of(" \t\r\n");
        return last != std::string::npos && last + 1 >= endTag.size() &&
               tail_.compare(last + 1 - endTag.size(), endTag.size(), endTag) == 0;
    }

private:
    static constexpr size_t kKeep = 512;
    std::string head_, tail_;
};

struct ZipCloser {
    void operator()(unzFile z) const { unzClose(z); }
};
using Zip = std::unique_ptr<std::remove_pointer_t<unzFile>, ZipCloser>;

bool isXml(std::string_view name) {
    return name.ends_with(".xml") || name.ends_with(".rels") || name.ends_with(".vml");
}

// A failed read leaves the system's reason in errno (`err`); anything else is damage.
PackageDefect damaged(std::string what, int code, int err = errno) {
    return {std::move(what), code == UNZ_ERRNO ? err : 0};
}

// Unpacks the current entry piece by piece: a big sheet is never held whole.
std::optional<PackageDefect> checkCurrentPart(unzFile zip) {
    unz_file_info64 info{};
    std::array<char, 1024> nameBuffer{};
    errno = 0;
    if (const int got = unzGetCurrentFileInfo64(zip, &info, nameBuffer.data(), nameBuffer.size() - 1, nullptr, 0,
                                                nullptr, 0);
        got != UNZ_OK)
        return damaged("the zip directory is damaged", got);
    const std::string name(nameBuffer.data());
    const auto defect = [&](const std::string& what, int code = UNZ_OK, int err = errno) {
        return damaged("the part " + name + " " + what, code, err);
    };

    // Refused for a damaged local header or a way of packing the reader does not know.
    errno = 0;
    if (const int opened = unzOpenCurrentFile(zip); opened != UNZ_OK) return defect("cannot be opened", opened);
    Ends ends;
    uint64_t size = 0;
    std::array<char, 1 << 16> out;
    int read = 0;
    errno = 0;
    while ((read = unzReadCurrentFile(zip, out.data(), unsigned(out.size()))) > 0) {
        size += uint64_t(read);
        ends.add(out.data(), size_t(read));
    }
    const int readError = errno;
    // Closing compares the checksum, but only once the recorded size was read.
    const int closed = unzCloseCurrentFile(zip);
    if (read < 0) return defect("cannot be unpacked", read, readError);
    if (size != info.uncompressed_size || closed == UNZ_CRCERROR)
        return defect("does not match its recorded size and checksum");
    if (closed != UNZ_OK) return defect("cannot be unpacked");
    if (isXml(name) && !ends.closesRoot()) {
        PackageDefect cut = defect("is cut short");
        cut.cutShort = true;
        cut.partBytes = size;
        return cut;
    }
    return std::nullopt;
}

}  // namespace

std::optional<PackageDefect> packageDefect(const std::filesystem::path& file) {
    errno = 0;
    const Zip zip(unzOpen64(file.c_str()));
    if (!zip) {
        // The reader says only that it failed: open the file to learn whether it can be read at all.
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return PackageDefect{"the file cannot be opened", errno};
        ::close(fd);
        return PackageDefect{"the file has no zip directory or it is damaged"};
    }
    unz_global_info64 global{};
    errno = 0;
    if (const int got = unzGetGlobalInfo64(zip.get(), &global); got != UNZ_OK)
        return damaged("the zip directory is damaged", got);
    if (global.number_entry == 0) return PackageDefect{"the zip directory is damaged"};
    errno = 0;
    int at = unzGoToFirstFile(zip.get());
    for (uint64_t i = 0; i < global.number_entry; ++i) {
        if (at != UNZ_OK) return damaged("the zip directory is damaged", at);
        if (auto defect = checkCurrentPart(zip.get())) return defect;
        errno = 0;
        at = unzGoToNextFile(zip.get());
    }
    return std::nullopt;
}

core::WriteFailure readBackFailure(const PackageDefect& defect) {
    if (defect.cutShort) return core::WriteFailure::cutShortAt(defect.partBytes);
    if (defect.error != 0) {
        const core::WriteFailure why = core::WriteFailure::fromErrno(defect.error);
        if (why.cause != core::WriteFailure::Cause::Other) return why;
        return {"the written file cannot be read back to check it (" + why.reason + ")"};
    }
    return {"the written file is damaged (" + defect.what + ")"};
}

}  // namespace wb
