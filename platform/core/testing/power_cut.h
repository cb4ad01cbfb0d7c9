#pragma once
// A power cut right after a writer ends, as the drive lays it: a real ext4
// file system on a loop image whose journal commits only every 60 s, so that
// what reaches the image is what a program flushed itself. The writer runs in
// a process of its own and ends; the image is
// then copied as it stands, the kernel's unflushed buffers left out, and the
// copy mounted (its journal replayed) for the test to read as the next start
// after the cut would.
//
//   PowerCut power;
//   if (!power.ready()) GTEST_SKIP() << power.whyNot();
//   ... set up in power.folder() ...;  power.settle();
//   const auto after = power.cutAfter([&] { ...write... });  // the same folder on the copy
//
// Needs the superuser, a loop device and mkfs.ext4 (e2fsprogs).

#include <filesystem>
#include <functional>
#include <string>

namespace core::testing {

class PowerCut {
public:
    PowerCut();
    // Unmounts both file systems and removes the images.
    ~PowerCut();
    PowerCut(const PowerCut&) = delete;
    PowerCut& operator=(const PowerCut&) = delete;

    // Whether the image is mounted; why not where it is not.
    bool ready() const { return whyNot_.empty(); }
    const std::string& whyNot() const { return whyNot_; }
    // A fresh folder on the image.
    const std::filesystem::path& folder() const { return folder_; }
    // Flushes what was written so far (the set-up) to the image.
    void settle() const;
    // Copies the image as the drive holds it now and mounts the copy: the
    // folder as it stands there. Throws std::runtime_error where it cannot.
    std::filesystem::path cut();
    // Runs `writer` in a child process, which then ends, and cuts the power:
    // cut()'s folder. Throws ChildFailed (child_process.h) where `writer` threw.
    std::filesystem::path cutAfter(const std::function<void()>& writer);

private:
    std::filesystem::path work_, folder_;
    std::string whyNot_;
    bool mounted_ = false, cutMounted_ = false;
};

}  // namespace core::testing
