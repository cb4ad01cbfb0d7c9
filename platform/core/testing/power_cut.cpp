#include "platform/core/testing/power_cut.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/core/testing/child_process.h"

namespace core::testing {

namespace fs = std::filesystem;

namespace {

// Runs a command line quietly: whether it ended well.
bool ran(const std::string& line) { return std::system((line + " >/dev/null 2>&1").c_str()) == 0; }

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Room for a few small tables; made sparse, so it costs what is written.
constexpr const char* kImageSize = "32M";

}  // namespace

PowerCut::PowerCut() {
    if (::geteuid() != 0) {
        whyNot_ = "a power cut needs the superuser (to mount a loop image)";
        return;
    }
    if (!ran("command -v mkfs.ext4") || !ran("command -v mount")) {
        whyNot_ = "a power cut needs mkfs.ext4 (e2fsprogs) and mount (scripts/install-deps)";
        return;
    }
    std::string pattern = (fs::temp_directory_path() / "power-cut.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        whyNot_ = "no scratch folder for the image";
        return;
    }
    work_ = pattern;
    fs::create_directory(work_ / "m");
    fs::create_directory(work_ / "c");
    const fs::path image = work_ / "image";
    if (!ran("truncate -s " + std::string(kImageSize) + " " + quoted(image) + " && mkfs.ext4 -q -F " + quoted(image))) {
        whyNot_ = "mkfs.ext4 failed on a loop image";
        return;
    }
    // Its journal committed only every 60 s: nothing reaches the image unless flushed.
    if (!ran("mount -o loop,commit=60 " + quoted(image) + " " + quoted(work_ / "m"))) {
        whyNot_ = "no loop device can be mounted here";
        return;
    }
    mounted_ = true;
    folder_ = work_ / "m" / "d";
    fs::create_directory(folder_);
    settle();
}

PowerCut::~PowerCut() {
    // Detached where a file of it is still open.
    for (const auto& [mounted, at] : {std::pair{cutMounted_, "c"}, std::pair{mounted_, "m"}})
        if (mounted && ::umount2((work_ / at).c_str(), 0) != 0) ::umount2((work_ / at).c_str(), MNT_DETACH);
    std::error_code ec;
    if (!work_.empty()) fs::remove_all(work_, ec);
}

void PowerCut::settle() const {
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) throw std::runtime_error("cannot flush the power cut's image");
    ::close(fd);
}

fs::path PowerCut::cut() {
    // The loop device writes the image through the page cache this copy reads:
    // it holds what the file system on it wrote out, and nothing more.
    if (!ran("cp --sparse=always " + quoted(work_ / "image") + " " + quoted(work_ / "cut")))
        throw std::runtime_error("cannot copy the power cut's image");
    if (!ran("mount -o loop " + quoted(work_ / "cut") + " " + quoted(work_ / "c")))
        throw std::runtime_error("the image cut off does not mount");
    cutMounted_ = true;
    return work_ / "c" / "d";
}

fs::path PowerCut::cutAfter(const std::function<void()>& writer) {
    (void)answerWithin(kChildDeadline, [&] {
        writer();
        return std::string();
    });
    return cut();
}

}  // namespace core::testing
