// Work that root does for a user in the user's own files, done by a process
// that has wholly become that user: a link, a lock file or a swapped folder
// the user placed then leads only where the user could go anyway.
//
// RunAsUser starts this program anew (its own executable, reached through
// /proc/self/exe, never through a path or a shell) as the user: groups,
// group and user set for good (real, effective and saved, checked before the
// program starts, no way back), a session of its own (no controlling
// terminal), working folder "/", no descriptor of the caller's but one
// socket to it (and /dev/null as standard error), a small environment of
// its own. A program that asks for tasks must serve them in main(), or the
// new process runs that program's ordinary main as the user. The new process, at the very start of main(),
// finds the task asked for by ServeUserTask, runs it with the arguments sent
// and answers through the socket; the caller waits for that answer within a
// time limit and ends the process when it is late. The answer is what the
// user's process says: a caller reads it as the user's word, never as its
// own.
//
//   // once, at start-up of every program that asks for tasks:
//   qelwin::RegisterUserTask("write-note", &WriteNote);
//   int code = 0;
//   if (qelwin::ServeUserTask(argc, argv, code))
//       return code;
//   ...
//   qelwin::UserTaskReply reply;
//   if (qelwin::RunAsUser(uid, "write-note", {{path, text}, {}}, reply) != 0 || reply.status != 0)
//       ... failed ...
#pragma once

#include <platform/FileLock.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qelwin {

// What a task is given: texts, and descriptors of the caller's that the
// task needs (the caller's are not taken; the task finds them as
// descriptors 3, 4, ... in the same order). Hand over only what the user
// may hold: the user's process is the user's to look into.
struct UserTaskRequest {
    std::vector<std::string> arguments;
    std::vector<int> files;
};

// What a task gives back: its own result (0: success) and texts. No
// descriptor comes back: what the caller needs of the user's files the task
// sends as bytes (SendToUserTaskSink).
struct UserTaskReply {
    int status = 0;
    std::vector<std::string> values;
};

// The caller's own files that a task fills with bytes it sends through the
// socket, each within its bound and all within `total`: the user's process
// never holds them, it knows only their number and bounds; the caller
// writes what arrives for each (blocks of zeros as holes) and sets its
// size. `written` is filled in with what each got.
struct UserTaskSinks {
    std::vector<int> files;
    std::vector<uint64_t> limits;
    uint64_t total = UINT64_MAX;
    std::vector<uint64_t> written;
};

// A task, run in the user's process with the caller's request; its result
// becomes the reply's status.
using UserTask = int (*)(const UserTaskRequest& request, UserTaskReply& reply);

constexpr std::chrono::milliseconds kUserTaskTime{60000};

// The time by which every task this process asks from now on must have
// answered: each one's limit is cut to it, and one asked after it fails at
// once (ETIMEDOUT). A process that holds a turn others wait for sets it, so
// that the users' processes together keep the turn no longer than that.
void SetUserTasksDeadline(std::chrono::steady_clock::time_point deadline);
// The largest answer taken (texts, in bytes), the most texts, and the most
// descriptors handed to a task.
constexpr size_t kUserTaskReplyBytes = size_t{64} << 20;
constexpr size_t kUserTaskReplyTexts = size_t{1} << 16;
constexpr size_t kUserTaskRequestFiles = 64;

// In a task: the bytes the caller's sink `sink` may still take (its own
// bound and the total's); 0 for none (no such sink).
uint64_t UserTaskSinkRoom(size_t sink);
// In a task: `size` bytes more for the sink `sink`, sent at once; false
// when they exceed its room or cannot be sent (the caller refuses such an
// answer).
bool SendToUserTaskSink(size_t sink, const void* data, size_t size);

// Makes `task` known under `name` (before ServeUserTask and RunAsUser).
void RegisterUserTask(const std::string& name, UserTask task);

// In main(), before anything else: true when this process was started by
// RunAsUser; the task has then run and `exitCode` is the process' exit code.
bool ServeUserTask(int argc, char** argv, int& exitCode);

// Runs the task `name` as the user `uid` (with the groups of its account, or
// group 65534 and no others when it has none), in a process that starts
// from the account's defaults (niceness 0, oom_score_adj 0, the resource
// limits of init's process, umask 077): 0 and the task's `reply` (and what
// it sent into `sinks`), or errno: EPERM when this process may not become
// that user (it is not root and `uid` is not its own), ETIMEDOUT when the
// task did not answer within `limit` (cut to the deadline of
// SetUserTasksDeadline; the process is then killed), EPROTO for an answer
// that is not one (the process died, said too much, too many texts or
// nothing, sent more than a sink's bound or any descriptor), or that of a
// failed start. The socket takes no descriptor at all (the kernel refuses
// them to the sender, or drops them unopened), so that no file of the
// user's is ever closed here; a killed process that does not end within a
// few seconds (a tracer of the user's holds it, or its own file system
// daemon) is left unreaped: the call never takes much longer than `limit`.
// `uid` 0 runs the task as root, in a process of its own all the same.
int RunAsUser(uid_t uid, const std::string& name, const UserTaskRequest& request, UserTaskReply& reply,
              std::chrono::milliseconds limit = kUserTaskTime, UserTaskSinks* sinks = nullptr);

} // namespace qelwin
