// Preloaded into a run of a test binary (file_call_faults.h): the system's
// read calls of a chosen file fail as a bad drive fails them, or are held a
// while, its flushes fail, and its closes and changes of modes are held, so whatever sits
// between (a database engine) meets them as it does in the field. Unarmed, every call goes on to
// the next definition (the C library, or a sanitizer's interceptor) as it came.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;

struct Armed {
    atomic_int on;
    int anywhere;  // the path holds pathEnd anywhere, not only at its end
    char pathEnd[4096];
    long left;      // reads: the armed one is the next when 1
    int failWith;   // reads: 0 holds only
    long holdMs;
};
static struct Armed reads, flushes, folderFlushes, closes, modeChanges;

static void armCall(struct Armed* armed, const char* end, long nth, int err, long hold) {
    pthread_mutex_lock(&mutex);
    armed->anywhere = armed == &modeChanges || armed == &folderFlushes;
    snprintf(armed->pathEnd, sizeof armed->pathEnd, "%s", end ? end : "");
    armed->left = nth;
    armed->failWith = err;
    armed->holdMs = hold;
    atomic_store(&armed->on, nth > 0);
    pthread_mutex_unlock(&mutex);
}

// The `nth` read call (1: the next) of a file whose path ends with `end`
// waits `hold` milliseconds, then fails with `err` (0: goes through); nth 0
// disarms.
void core_testing_arm_read(const char* end, long nth, int err, long hold) { armCall(&reads, end, nth, err, hold); }

// The `nth` flush (fsync or fdatasync, 1: the next) of a file or folder whose path ends
// with `end` fails with `err`, as a drive that cannot write it fails it; nth
// 0 disarms.
void core_testing_arm_flush(const char* end, long nth, int err) { armCall(&flushes, end, nth, err, 0); }

// Every flush of a folder whose path holds `part` fails with `err`, as a file
// system that cannot flush folders (EINVAL) or a drive that cannot write them
// (EIO) fails it; 0 disarms.
void core_testing_fail_folder_flushes(const char* part, int err) { armCall(&folderFlushes, part, err != 0, err, 0); }

// Every close of a file whose path ends with `end` waits `hold` milliseconds
// before the descriptor goes; 0 disarms.
void core_testing_hold_closes(const char* end, long hold) { armCall(&closes, end, hold > 0, 0, hold); }

// Every change of the modes (fchmod) of a file whose path holds `part` waits
// `hold` milliseconds before it is made; 0 disarms.
void core_testing_hold_mode_changes(const char* part, long hold) { armCall(&modeChanges, part, hold > 0, 0, hold); }

static void holdFor(long ms) {
    const struct timespec length = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&length, NULL);
}

// Whether the call on `fd` is the armed one; its hold, and its error in `err`.
static int armedCall(struct Armed* armed, int fd, int once, long* hold, int* err) {
    if (!atomic_load_explicit(&armed->on, memory_order_relaxed)) return 0;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = '\0';
    pthread_mutex_lock(&mutex);
    const size_t endLength = strlen(armed->pathEnd);
    const int matches = atomic_load(&armed->on) &&
                        (armed->anywhere ? strstr(path, armed->pathEnd) != NULL
                                         : (size_t)n >= endLength && strcmp(path + n - endLength, armed->pathEnd) == 0);
    const int now = matches && (!once || --armed->left == 0);
    if (now && once) atomic_store(&armed->on, 0);
    *hold = armed->holdMs;
    *err = armed->failWith;
    pthread_mutex_unlock(&mutex);
    return now;
}

// 0, or -1 and errno where this read of `fd` fails.
static int armedRead(int fd) {
    long hold = 0;
    int err = 0;
    if (!armedCall(&reads, fd, 1, &hold, &err)) return 0;
    if (hold > 0) holdFor(hold);
    if (err == 0) return 0;
    errno = err;
    return -1;
}

// The definitions this file stands before, found once.
#define NEXT(name)                                                                      \
    static _Atomic(__typeof__(&name)) next_##name;                                      \
    __typeof__(&name) call = atomic_load_explicit(&next_##name, memory_order_relaxed); \
    if (!call) {                                                                        \
        call = (__typeof__(&name))dlsym(RTLD_NEXT, #name);                              \
        atomic_store(&next_##name, call);                                               \
    }

ssize_t read(int fd, void* buf, size_t n) {
    NEXT(read)
    if (armedRead(fd) < 0) return -1;
    return call(fd, buf, n);
}
ssize_t pread(int fd, void* buf, size_t n, off_t at) {
    NEXT(pread)
    if (armedRead(fd) < 0) return -1;
    return call(fd, buf, n, at);
}
ssize_t pread64(int fd, void* buf, size_t n, off64_t at) {
    NEXT(pread64)
    if (armedRead(fd) < 0) return -1;
    return call(fd, buf, n, at);
}
ssize_t readv(int fd, const struct iovec* iov, int count) {
    NEXT(readv)
    if (armedRead(fd) < 0) return -1;
    return call(fd, iov, count);
}
ssize_t preadv(int fd, const struct iovec* iov, int count, off_t at) {
    NEXT(preadv)
    if (armedRead(fd) < 0) return -1;
    return call(fd, iov, count, at);
}
// Whether this flush of `fd` fails, with its error in `err`.
static int failedFlush(int fd, int* err) {
    long hold = 0;
    if (armedCall(&flushes, fd, 1, &hold, err)) return 1;
    if (!atomic_load_explicit(&folderFlushes.on, memory_order_relaxed)) return 0;
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && armedCall(&folderFlushes, fd, 0, &hold, err);
}

int fsync(int fd) {
    NEXT(fsync)
    int err = 0;
    if (failedFlush(fd, &err)) {
        errno = err;
        return -1;
    }
    return call(fd);
}
// The engine flushes with fdatasync where the system has it.
int fdatasync(int fd) {
    NEXT(fdatasync)
    int err = 0;
    if (failedFlush(fd, &err)) {
        errno = err;
        return -1;
    }
    return call(fd);
}
int fchmod(int fd, mode_t mode) {
    NEXT(fchmod)
    long hold = 0;
    int err = 0;
    if (armedCall(&modeChanges, fd, 0, &hold, &err) && hold > 0) holdFor(hold);
    return call(fd, mode);
}
int close(int fd) {
    NEXT(close)
    long hold = 0;
    int err = 0;
    if (armedCall(&closes, fd, 0, &hold, &err) && hold > 0) holdFor(hold);
    return call(fd);
}
