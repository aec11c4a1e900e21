// One Python process per test program that runs every Python script of it
// (pyworker.py): each script runs in a fork of that process as it would run
// as `python3 script args... 2>&1` from this process, but NumPy, GDAL,
// OpenCV and SciPy are imported once per program, not once per script.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace pyrun {

// The worker's script (pyworker.py in this folder).
const char* workerScript();

class Worker
{
public:
    // The worker of this process, started on first use.
    static Worker& instance()
    {
        static Worker w;
        return w;
    }

    // Runs the script argv[0] with the arguments after it, in this process's
    // working folder and environment; returns its exit status (as
    // `python3` returns it; -1 when the worker could not run it) and puts
    // its standard output and error, in the order written, in `output`.
    int run(const std::vector<std::string>& argv, std::string& output)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        output.clear();
        if (m_owner != getpid() && !start()) {
            output = "pyworker: cannot start " + python() + " " + workerScript();
            return -1;
        }
        std::vector<std::string> fields = {m_outPath, currentFolder(), std::to_string(argv.size())};
        fields.insert(fields.end(), argv.begin(), argv.end());
        for (char** e = environ; *e; ++e)
            fields.emplace_back(*e);
        std::string request = std::to_string(fields.size()) + "\n";
        for (const std::string& f : fields)
            request += std::to_string(f.size()) + "\n" + f;
        std::string answer;
        if (!sendAll(request) || !readLine(answer)) {
            stop();
            output = "pyworker: the worker ended";
            return -1;
        }
        std::ifstream in(m_outPath, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        output = s.str();
        return std::atoi(answer.c_str());
    }

private:
    Worker() = default;
    ~Worker()
    {
        stop();
        if (!m_outPath.empty())
            std::remove(m_outPath.c_str());
    }

    static std::string python()
    {
        const char* py = std::getenv("SUITE_PYTHON");
        return py && *py ? py : "/usr/bin/python3";
    }

    static std::string currentFolder()
    {
        char buf[4096];
        return getcwd(buf, sizeof buf) ? buf : ".";
    }

    bool start()
    {
        stop();
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            return false;
        const std::string py = python();
        const std::string script = workerScript();
        const std::string fd = "3";
        char* args[] = {const_cast<char*>(py.c_str()), const_cast<char*>(script.c_str()),
                        const_cast<char*>(fd.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, py.c_str(), &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            return false;
        }
        m_pid = pid;
        m_socket = fds[0];
        m_owner = getpid();
        if (m_outPath.empty()) {
            const char* base = std::getenv("SUITE_TEST_TMP");
            m_outPath = std::string(base && *base ? base : "/tmp") + "/pyworker-" + std::to_string(getpid()) + ".out";
        }
        return true;
    }

    void stop()
    {
        if (m_socket >= 0 && m_owner == getpid()) {
            close(m_socket);
            int status;
            waitpid(m_pid, &status, 0);
        }
        m_socket = -1;
        m_pid = -1;
        m_owner = -1;
    }

    bool sendAll(const std::string& data)
    {
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = send(m_socket, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }

    bool readLine(std::string& line)
    {
        line.clear();
        char c;
        for (;;) {
            const ssize_t n = recv(m_socket, &c, 1, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            if (c == '\n')
                return true;
            line += c;
        }
    }

    std::mutex m_lock;
    pid_t m_pid = -1;
    pid_t m_owner = -1;
    int m_socket = -1;
    std::string m_outPath;
};

// Runs a Python script (argv[0]) with its arguments through the worker;
// returns its exit status and its output.
inline int runScript(const std::vector<std::string>& argv, std::string& output)
{
    return Worker::instance().run(argv, output);
}

} // namespace pyrun
