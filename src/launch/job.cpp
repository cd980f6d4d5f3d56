// Job objects, looked up at run time: Windows 95/98/Me and NT 4 have none, and
// an import of them would keep the stub from loading there.
#include "launch/job.h"
#include "base/syslib.h"

HANDLE PutIntoJob(HANDLE process)
{
    CreateJobObjectFn create = (CreateJobObjectFn)SystemRoutine(SYSLIB_KERNEL32, "CreateJobObjectA");
    AssignProcessToJobObjectFn assign =
        (AssignProcessToJobObjectFn)SystemRoutine(SYSLIB_KERNEL32, "AssignProcessToJobObject");
    if (!process || !create || !assign)
        return NULL;
    HANDLE job = create(NULL, NULL);
    if (job && !assign(job, process)) {
        CloseHandle(job);
        job = NULL;
    }
    return job;
}

BOOL JobHasProcesses(HANDLE job)
{
    QueryInformationJobObjectFn query =
        (QueryInformationJobObjectFn)SystemRoutine(SYSLIB_KERNEL32, "QueryInformationJobObject");
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting;
    if (!query || !query(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting, NULL))
        return FALSE;
    return accounting.ActiveProcesses != 0;
}

void EndJob(HANDLE job)
{
    TerminateJobObjectFn terminate = (TerminateJobObjectFn)SystemRoutine(SYSLIB_KERNEL32, "TerminateJobObject");
    if (terminate)
        terminate(job, 0);
}
