// The outputs' paths: what each kind of path is written through, the
// temporary file beside a regular one, and what removes it when the process
// ends before the rename.
#include "graph_files.hpp"

#include "process.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace edge_swaps {

namespace {

using common::format;

// The temporary files, for the signal handler and exit to remove: a table
// of slots made before the first output is opened (output_reserve), each
// holding the name of its output's temporary file while the file exists.
// Lock-free pointers, so a handler reads them as any thread left them.
std::atomic<const char*>* asides = nullptr;
std::size_t aside_slots = 0;
std::atomic<std::size_t> next_slot{0};

void remove_asides() {
    for (std::size_t k = 0; k < aside_slots; ++k) {
        if (const char* p = asides[k].exchange(nullptr)) unlink(p);
    }
}

void remove_aside(output_target& t) {
    if (asides[t.slot].exchange(nullptr)) unlink(t.aside.c_str());
}

void on_signal(int sig) {
    remove_asides();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// The signals whose default action ends the process without a core file,
// which a user, a shell's job control, a scheduler or a limit (CPU time,
// timers) sends.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM};

// A signal the process was started with ignored (nohup's HUP, a background
// job's INT) stays ignored.
void guard_asides() {
    static const bool installed = [] {
        if (!asides) output_reserve(1);
        std::atexit(remove_asides);
        struct sigaction a {}, before {};
        a.sa_handler = on_signal;
        sigemptyset(&a.sa_mask);
        for (int sig : ending_signals) {
            if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) sigaction(sig, &a, nullptr);
        }
        // Past a file-size limit (ulimit -f) write() then fails with EFBIG,
        // which is said and cleaned up like any write error.
        std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)installed;
}

// The path a chain of symlinks ends at (the path itself when it is none);
// a dangling link's target is where a new file goes.
std::string follow_links(const std::string& path, std::string* why) {
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::string target(4096, '\0');
        const ssize_t length = readlink(p.c_str(), target.data(), target.size());
        if (length < 0) return *why = std::strerror(errno), "";
        target.resize(std::size_t(length));
        const std::size_t slash = p.rfind('/');
        p = target[0] == '/' || slash == std::string::npos ? target : p.substr(0, slash + 1) + target;
    }
    *why = std::strerror(ELOOP);
    return "";
}

// A file beside final, registered for removal before any signal can come
// to this thread between its making and its registration.
int make_aside(const std::string& final, output_target& t) {
    t.slot = next_slot++;
    if (t.slot >= aside_slots) return errno = EMFILE, -1;
    t.aside = final + ".XXXXXX";
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    const int fd = mkostemp(t.aside.data(), O_CLOEXEC);
    const int err = errno;
    if (fd >= 0) asides[t.slot] = t.aside.c_str();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = err;
    return fd;
}

// Read once, at the first output (umask can only be read by setting it,
// which threads writing outputs at once must not race on).
mode_t new_file_mode() {
    static const mode_t mode = [] {
        const mode_t mask = umask(0);
        umask(mask);
        return 0666 & ~mask;
    }();
    return mode;
}

int open_retrying(const char* path, int flags) {
    int fd;
    while ((fd = open(path, flags)) < 0 && errno == EINTR) {
    }
    return fd;
}

// A FIFO is opened without waiting first, so that a FIFO nobody reads yet
// is said before the wait for its reader.
int open_fifo(const std::string& final, const char* path) {
    const int fd = open_retrying(final.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    if (errno != ENXIO) return -1;
    std::fprintf(stderr, "output: %s is a FIFO with no reader: waiting for one\n", path);
    std::fflush(stderr);
    return open_retrying(final.c_str(), O_WRONLY | O_CLOEXEC);
}

}  // namespace

void output_reserve(std::size_t count) {
    asides = new std::atomic<const char*>[count]();
    aside_slots = count;
}

std::string output_open(const char* path, output_target& t) {
    t.path = path;
    t.kind = codec_of_name(t.path);
    t.format = output_format_of_name(t.path);
    guard_asides();
    if (t.path == "-") {
        t.fd = 1;
        t.to_stdout = true;
        return "";
    }
    if (t.path.empty()) return format("cannot write \"\": %s", std::strerror(ENOENT));
    new_file_mode();
    std::string why;
    const std::string final = follow_links(t.path, &why);
    if (!why.empty()) return format("cannot write %s: %s", path, why.c_str());
    struct stat st;
    const bool exists = stat(final.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return format("cannot write %s: %s", path, std::strerror(errno));
    if (exists && S_ISDIR(st.st_mode)) return format("cannot write %s: %s", path, std::strerror(EISDIR));
    if (exists && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        t.fd = S_ISFIFO(st.st_mode) ? open_fifo(final, path) : open_retrying(final.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        return t.fd < 0 ? format("cannot write %s: %s", path, std::strerror(errno)) : "";
    }
    if (exists && !S_ISREG(st.st_mode)) return format("cannot write %s: not a regular file, a FIFO or a character device", path);
    if (exists) {
        // Whether the user may write the file itself, as a shell's
        // redirection would open it: the rename needs only the folder's
        // permission, and would replace a file its owner keeps from them.
        const int probe = open_retrying(final.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (probe < 0) return format("cannot write %s: %s", path, std::strerror(errno));
        close(probe);
    }
    t.fd = make_aside(final, t);
    if (t.fd < 0) return format("cannot write beside %s: %s", path, std::strerror(errno));
    t.final = final;
    fchmod(t.fd, exists ? st.st_mode & 07777 : new_file_mode());
    if (exists && fchown(t.fd, st.st_uid, st.st_gid) != 0) {
        // Only root may give a file away: as anyone else it is theirs, as a new file would be.
    }
    return "";
}

std::string output_close(output_target& t, bool ok, std::string error) {
    if (ok && !t.final.empty() && fsync(t.fd) != 0) ok = false, error = std::strerror(errno);
    if (!t.to_stdout && close(t.fd) != 0 && ok) ok = false, error = std::strerror(errno);
    t.fd = -1;
    if (ok) return "";
    if (!t.final.empty()) remove_aside(t);
    return format("cannot write %s: %s", t.path.c_str(), error.c_str());
}

std::string output_commit(output_target& t) {
    if (t.final.empty()) return "";
    if (std::rename(t.aside.c_str(), t.final.c_str()) != 0) {
        const int err = errno;
        remove_aside(t);
        return format("cannot write %s: %s", t.path.c_str(), std::strerror(err));
    }
    asides[t.slot] = nullptr;
    return "";
}

}  // namespace edge_swaps
