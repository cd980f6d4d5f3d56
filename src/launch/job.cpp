// Job objects, looked up at run time: Windows 95/98/Me and NT 4 have none, and
// an import of them would keep the stub from loading there.
#include "launch/job.h"

typedef HANDLE(WINAPI *CreateJobObjectFn)(LPSECURITY_ATTRIBUTES attributes, LPCSTR name);
typedef BOOL(WINAPI *AssignProcessToJobObjectFn)(HANDLE job, HANDLE process);
typedef BOOL(WINAPI *QueryInformationJobObjectFn)(HANDLE job, JOBOBJECTINFOCLASS kind, LPVOID info, DWORD size,
                                                  LPDWORD returned);
typedef BOOL(WINAPI *TerminateJobObjectFn)(HANDLE job, UINT exitCode);

static void *KernelRoutine(const char *name)
{
    return (void *)GetProcAddress(GetModuleHandleA("kernel32.dll"), name);
}

HANDLE PutIntoJob(HANDLE process)
{
    CreateJobObjectFn create = (CreateJobObjectFn)KernelRoutine("CreateJobObjectA");
    AssignProcessToJobObjectFn assign = (AssignProcessToJobObjectFn)KernelRoutine("AssignProcessToJobObject");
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
    QueryInformationJobObjectFn query = (QueryInformationJobObjectFn)KernelRoutine("QueryInformationJobObject");
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting;
    if (!query || !query(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting, NULL))
        return FALSE;
    return accounting.ActiveProcesses != 0;
}

void EndJob(HANDLE job)
{
    TerminateJobObjectFn terminate = (TerminateJobObjectFn)KernelRoutine("TerminateJobObject");
    if (terminate)
        terminate(job, 0);
}
