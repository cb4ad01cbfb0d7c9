#include "platform/workbook/package_check.h"

#include <unzip.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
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

// Unpacks the current entry piece by piece: a big sheet is never held whole.
std::optional<std::string> checkCurrentPart(unzFile zip) {
    unz_file_info64 info{};
    std::array<char, 1024> nameBuffer{};
    if (unzGetCurrentFileInfo64(zip, &info, nameBuffer.data(), nameBuffer.size() - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
        return "the zip directory is damaged";
    const std::string name(nameBuffer.data());
    const auto defect = [&](const std::string& what) { return "the part " + name + " " + what; };

    // Refused for a damaged local header or a way of packing the reader does not know.
    if (unzOpenCurrentFile(zip) != UNZ_OK) return defect("cannot be opened");
    Ends ends;
    uint64_t size = 0;
    std::array<char, 1 << 16> out;
    int read = 0;
    while ((read = unzReadCurrentFile(zip, out.data(), unsigned(out.size()))) > 0) {
        size += uint64_t(read);
        ends.add(out.data(), size_t(read));
    }
    // Closing compares the checksum, but only once the recorded size was read.
    const int closed = unzCloseCurrentFile(zip);
    if (read < 0) return defect("cannot be unpacked");
    if (size != info.uncompressed_size || closed == UNZ_CRCERROR)
        return defect("does not match its recorded size and checksum");
    if (closed != UNZ_OK) return defect("cannot be unpacked");
    if (isXml(name) && !ends.closesRoot()) return defect("is cut short");
    return std::nullopt;
}

}  // namespace

std::optional<std::string> packageDefect(const std::filesystem::path& file) {
    const Zip zip(unzOpen64(file.c_str()));
    if (!zip) {
        if (!std::ifstream(file, std::ios::binary)) return "Cannot open " + file.string();
        return std::string("the file has no zip directory or it is damaged");
    }
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK || global.number_entry == 0)
        return std::string("the zip directory is damaged");
    int at = unzGoToFirstFile(zip.get());
    for (uint64_t i = 0; i < global.number_entry; ++i) {
        if (at != UNZ_OK) return std::string("the zip directory is damaged");
        if (auto defect = checkCurrentPart(zip.get())) return defect;
        at = unzGoToNextFile(zip.get());
    }
    return std::nullopt;
}

}  // namespace wb
