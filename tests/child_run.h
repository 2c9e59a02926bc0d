// Runs of the real gamepack program (or gameview) in a child process set up
// the way a test needs: its folder, arguments, a file-size limit, a umask, the user it
// runs as, and a deadline after which it is killed so that a hang fails the
// test instead of stalling it.
#ifndef GAMEPACK_TESTS_CHILD_RUN_H
#define GAMEPACK_TESTS_CHILD_RUN_H

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testutil.h"

struct ChildRun {
    std::string program = GAMEPACK_EXE;
    std::string dir;                // the working folder
    std::vector<std::string> args;  // after the program's name
    long long fileSizeLimit = -1;   // RLIMIT_FSIZE in bytes, or -1 for none
    int umask = -1;                 // or -1 to inherit
    long long uid = -1, gid = -1;   // the user and group to run as, or -1 to inherit
    unsigned deadlineSeconds = 30;  // SIGALRM ends a run that hangs
};

struct ChildResult {
    int status;  // exit status, or -1 when the program did not exit
    int signal;  // the signal that ended it, or 0
    std::string out;
    std::string err;
};

// Forks and sets the child up; returns its pid. Standard output and error go
// to the files outPath and errPath (or /dev/null when empty).
inline pid_t startChild(const ChildRun &run, const std::string &outPath, const std::string &errPath)
{
    std::vector<std::string> args{run.program};
    args.insert(args.end(), run.args.begin(), run.args.end());
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid != 0)
        return pid;
    // The child: only async-signal-safe calls from here to exec.
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.empty() ? "/dev/null" : outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.empty() ? "/dev/null" : errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
        _exit(127);
    if (chdir(run.dir.c_str()) != 0)
        _exit(127);
    if (run.fileSizeLimit >= 0) {
        auto limit = static_cast<rlim_t>(run.fileSizeLimit);
        struct rlimit r = {limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &r) != 0)
            _exit(127);
        // A write past the limit then fails with EFBIG instead of ending the process.
        signal(SIGXFSZ, SIG_IGN);
    }
    if (run.umask >= 0)
        umask(static_cast<mode_t>(run.umask));
    // A test that ends a run by SIGQUIT wants no core file.
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // The program is opened before the user changes, so that the folders
    // above the build need not be open to that user.
    int exe = open(argv[0], O_RDONLY | O_CLOEXEC);
    if (exe < 0)
        _exit(127);
    if (run.gid >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(run.gid)) != 0))
        _exit(127);
    if (run.uid >= 0 && setuid(static_cast<uid_t>(run.uid)) != 0)
        _exit(127);
    alarm(run.deadlineSeconds);
    fexecve(exe, argv.data(), environ);
    _exit(127);
}

inline ChildResult waitChild(pid_t pid)
{
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0) {
    }
    ChildResult r{-1, 0, std::string(), std::string()};
    if (WIFEXITED(raw))
        r.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        r.signal = WTERMSIG(raw);
    return r;
}

// Sets the run up to be made by an unprivileged user (nobody), who is given
// the folder and the files in it: the superuser writes files whatever their
// mode, so a test of what a file's mode refuses runs as its owner would.
inline bool runUnprivileged(ChildRun &run)
{
    const struct passwd *nobody = getpwnam("nobody");
    uid_t uid = nobody ? nobody->pw_uid : 65534;
    gid_t gid = nobody ? nobody->pw_gid : 65534;
    if (chown(run.dir.c_str(), uid, gid) != 0)
        return false;
    if (DIR *d = opendir(run.dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != ".." && lchown((run.dir + "/" + name).c_str(), uid, gid) != 0) {
                closedir(d);
                return false;
            }
        }
        closedir(d);
    }
    run.uid = uid;
    run.gid = gid;
    return true;
}

// Runs gamepack as set up and waits for it.
inline ChildResult runChild(const ChildRun &run)
{
    std::string scratch = makeTempDir();
    std::string outPath = scratch + "/out", errPath = scratch + "/err";
    ChildResult r = waitChild(startChild(run, outPath, errPath));
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

// The names in dir that start with a full stop, "." and ".." aside: where
// temporary files would be.
inline std::vector<std::string> hiddenFiles(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name[0] == '.' && name != "." && name != "..")
                names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

inline void sleepMicroseconds(long us)
{
    struct timespec t = {us / 1000000, (us % 1000000) * 1000};
    while (nanosleep(&t, &t) != 0) {
    }
}

// The id of a process that has ended (a child that exited at once and was
// waited for), as a leftover of an ended run carries it; -1 when no child
// could be made.
inline pid_t endedProcessId()
{
    pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    if (ended > 0)
        waitChild(ended);
    return ended;
}

// The signals that end a run from outside and that it can catch, as strace
// names them.
inline const char *const ENDING_SIGNALS[] = {"SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT"};

// How a program traced by strace ended, from strace's log: its last
// "+++ ... +++" line, such as "killed by SIGINT" or "exited with 0".
inline std::string tracedEnd(const std::string &log)
{
    std::size_t end = log.rfind(" +++");
    std::size_t start = end == std::string::npos ? end : log.rfind("+++ ", end);
    return start == std::string::npos ? std::string() : log.substr(start + 4, end - start - 4);
}

#endif
