#pragma once
#include <functional>
#include <memory>

// Reads from a source that can hang without failing (a network share or a FUSE mount
// that stopped answering: the read then waits in the kernel, deaf even to signals) run
// on a thread of their own, so the job can walk away from one when the user stops it.
// A thread walked away from ends by itself once its read returns, whenever that is: what
// a task touches must be its own (duplicated descriptors, a buffer it shares).
class PatientIo
{
public:
    PatientIo();
    ~PatientIo();
    PatientIo(const PatientIo &) = delete;
    PatientIo &operator=(const PatientIo &) = delete;

    // Runs task on the worker and waits for it, asking cancelled() five times a second.
    // False when cancelled first: the worker is left to finish task alone, and this
    // object takes no further task.
    bool run(std::function<void()> task, const std::function<bool()> &cancelled);
    bool abandoned() const { return m_abandoned; }

private:
    struct State;
    std::shared_ptr<State> m_state;
    bool m_abandoned = false;
};

// Closes fd where closing cannot hold the caller: on a thread of its own when the file's
// mount may hang (a FUSE close waits for the file system's answer), at once otherwise.
void closeSource(int fd, bool mayHang);

// True when the file open at fd lies on a file system that can stop answering without
// failing: network shares (NFS, SMB, 9P, Ceph, AFS) and FUSE mounts.
bool mayHang(int fd);
