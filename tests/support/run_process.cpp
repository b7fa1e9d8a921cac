/*
 * Runs a program as a child process and collects what it writes. The child gets /dev/null as
 * standard input and two pipes as standard output and error, then execs the program. The parent
 * polls both pipes until each reaches end of file, appending to out and err. Once the collected
 * err contains interruptWhen, it sends the SIGINTs a single time. Last, it reaps the child and
 * turns its status into exitCode.
 */
#include "tests/support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace pxr::test {

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& interruptWhen,
                         int interrupts) {
  ProcessResult result;
  int out[2], err[2];
  // If either pipe cannot be made, the default result is returned: exitCode -1 and empty output.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    const int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // 127 tells the parent that execv failed.
    _exit(127);
  }
  // The parent closes its copies of the write ends so that read returns 0 once the child exits;
  // otherwise the loop would never see end of file.
  close(out[1]);
  close(err[1]);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    // A minute with no data on either pipe, or a poll error, ends the reading early.
    if (poll(fds, 2, 60000) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
        // The whole of err is searched after every chunk, so a marker split across two reads is
        // still found. Zeroing interrupts keeps the signals from being sent again.
        if (!interruptWhen.empty() && result.err.find(interruptWhen) != std::string::npos) {
          for (int k = 0; k < interrupts; ++k) kill(pid, SIGINT);
          interrupts = 0;
        }
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal reports 128 plus the signal number, as shells do; SIGINT (2) gives
  // 130.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace pxr::test
