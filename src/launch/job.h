// The command's job: the process the command started and every process that
// one starts, so that a temporary folder goes only when none of them is left.
// Job objects exist from Windows 2000 on; elsewhere every call answers as if
// there were none.
#ifndef SFX_JOB_H
#define SFX_JOB_H

#include <windows.h>

// A new job holding `process`, or null (no job objects, or the process could
// not be put into one: it is already in a job that allows no nesting, or it
// has ended).
HANDLE PutIntoJob(HANDLE process);

// TRUE while a process of the job is alive; FALSE too when that cannot be told.
BOOL JobHasProcesses(HANDLE job);

// Ends every process of the job (the Windows session is ending).
void EndJob(HANDLE job);

#endif
