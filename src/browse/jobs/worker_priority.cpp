// Puts the calling worker thread in the scheduler's and the disk's idle classes.
#include "browse/jobs/worker_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

void yieldDiskToOthers() {
    // ioprio_set has no C library call.
    constexpr int whoProcess = 1, idleClass = 3, classShift = 13;
    ::syscall(SYS_ioprio_set, whoProcess, int(::syscall(SYS_gettid)), idleClass << classShift);
}

void yieldProcessorAndDiskToOthers() {
    const sched_param none{};
    ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &none);
    yieldDiskToOthers();
}
